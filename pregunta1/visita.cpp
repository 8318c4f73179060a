#include "visita.h"

#include "campos.h"
#include "terminal.h"

namespace {

bool abrir(const Visita& visita) {
  for (int intento = 0; intento < visita.intentos; ++intento)
    if (abrirLecturaAgregado(visita.flujo, visita.archivo)) return true;
  return false;
}

void trasRegistro(const Visita& visita) {
  if (visita.registrado) {
    irA(10, 12);
    escribir(visita.registrado);
  }
  if (visita.teclaTrasRegistro) leerTeclaEco();
}

bool otro(const Visita& visita) {
  limpiarPantalla();
  return preguntarSiNo(visita.columnaPregunta, visita.filaPregunta, visita.pregunta) == 'S';
}

}  // namespace

void visitar(const Visita& visita) {
  if (visita.limpiarAntes) limpiarPantalla();
  if (!abrir(visita)) {
    avisarSinArchivo(visita.archivo);
    return;
  }
  for (int numero = 1;; ++numero) {
    if (!visita.ingresar(visita.flujo, numero)) break;
    trasRegistro(visita);
    if (!otro(visita)) {
      // Each record was synced as it was stored, a change of the register
      // (alta.h): the visit's stream, which only reads, needs no sync.
      cerrar(visita.flujo, false);
      if (visita.teclaTrasNo) leerTeclaEco();
      return;
    }
  }
  cerrar(visita.flujo, false);
}
