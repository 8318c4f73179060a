/*
 * Reads and checks lines while one counter, shared by all callers, runs on until empezarCampo
 * resets it.
 */
#include "validado.h"

#include <cstdlib>
#include <cstring>

#include "reglas.h"
#include "terminal.h"

namespace {

int errores = 0;  // rejected lines since the last empezarCampo

[[noreturn]] void cerrarPorErrores() {
  limpiarPantalla();
  irA(25, 25);
  colorTexto(14);
  escribirColor("Nota: numero maximo de errores por ingreso de datos = 3");
  irA(20, 12);
  escribir("Paso el numero maximo de errores.....Vuelva otro dia");
  leerTeclaEco();
  std::exit(0);
}

}  // namespace

void empezarCampo() { errores = 0; }

LineaLeida leerValidado(char tipo) {
  LineaLeida linea;
  leerLinea(linea.texto, MAX_LINEA);
  linea.largo = std::strlen(linea.texto);
  linea.valida = cumpleTipo(linea.texto, linea.largo, tipo);
  if (!linea.valida) ++errores;
  // Equality is enough: the count grows by one per call, and the program exits as soon as it
  // reaches 4.
  if (errores == LIMITE_ERRORES) cerrarPorErrores();
  return linea;
}
