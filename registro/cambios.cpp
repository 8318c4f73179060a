#include "cambios.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "antes_de_cambiar.h"
#include "cerrojo.h"
#include "fin_de_salida.h"
#include "informe_cambios.h"
#include "lectura.h"
#include "mensajes.h"

namespace {

const auto& CLASES = CLASES_EN_ORDEN;

void esperando() { avisar("otro terminal esta usando el registro; esperando..."); }

// A file of the register that could not be taken, in registro's words.
void noTomado(const char* nombre, bool alBloquear) {
  if (alBloquear)
    avisar(std::string("no se pudo bloquear ") + nombre + ": " + std::strerror(errno));
  else
    avisar(std::string("no se puede abrir ") + nombre + ": " + motivoDeApertura(errno));
}

bool tomarParaCambiar(ArchivosTomados& tomados, const Clase* crear) {
  alEsperarCerrojo(esperando, nullptr);
  return tomarArchivos(tomados, noTomado, crear);
}

// A simulation changes nothing and settles nothing: it reads the register as
// every read does, under the shared locks, so it sees the state a writer
// leaves and never one it is halfway through.
bool tomarParaSimular(ArchivosTomados& tomados) {
  Lectura lecturas[ARCHIVOS];
  for (std::size_t a = 0; a < ARCHIVOS; ++a) lecturas[a] = {&tomados.flujos[a], CLASES[a]};
  return abrirJuntos(lecturas, ARCHIVOS, SiNoExiste::Vacio);
}

int informar(const Opciones& opciones, const Cambio& cambio) {
  static Salida salida;
  salida.separador = opciones.separador;
  imprimirCabeceraCambios(salida, opciones.formato);
  for (const Ediciones& ed : cambio.ediciones)
    for (std::size_t e = 0; e < ed.lista.size(); ++e)
      imprimirEdicion(salida, opciones.formato, *ed.clase, ed.lista[e].numero + 1, antesDe(ed, e), despuesDe(ed, e));
  if (opciones.formato == Formato::Texto)
    agregar(salida, cantidad(contar(cambio), "registro cambiado", "registros cambiados") +
                        (opciones.simular ? "; simulacion: no se guardo nada\n" : "\n"));
  return terminarSalida(salida) ? HECHO : FALLO;
}

// The change written, after the check every file it touches must pass.
int escribir(ArchivosTomados& tomados, const Opciones& opciones, const Cambio& cambio) {
  // A file that a rewrite would lose something of is left as it is.
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (!cambio.ediciones[a].lista.empty() && tomados.flujos[a].descriptor >= 0 &&
        !comprobarAntesDeCambiar(tomados.flujos[a], *CLASES[a]))
      return PROBLEMAS;
  const Escritura escrita = escribirCambio(tomados, cambio, opciones.orden);
  if (!escrita.hecho) return FALLO;
  if (!escrita.sinSincronizar) return HECHO;
  avisarSinSincronizar(escrita.sinSincronizar, escrita.errorSincronia);
  return FALLO;
}

}  // namespace

bool asentarHistorial() {
  const auto registro = std::make_unique<ArchivosTomados>();
  if (!tomarParaCambiar(*registro, nullptr)) return false;
  soltarArchivos(*registro);
  return true;
}

int cambiar(const Opciones& opciones, const Planificar& planificar, const Clase* crear, bool imprimir) {
  // Four streams with their buffers: on the heap, for the one change of the order.
  const auto registro = std::make_unique<ArchivosTomados>();
  if (opciones.simular ? !tomarParaSimular(*registro) : !tomarParaCambiar(*registro, crear)) {
    soltarArchivos(*registro);
    return FALLO;
  }
  Cambio cambio;
  int estado = planificar(*registro, cambio);
  if (estado == HECHO && !opciones.simular && contar(cambio) > 0) estado = escribir(*registro, opciones, cambio);
  soltarArchivos(*registro);
  if (estado != HECHO || !imprimir) return estado;
  return informar(opciones, cambio);
}
