#include "toma.h"

#include <cerrno>

namespace {

const char* noTomado = "";

}  // namespace

bool tomarParaPantalla(Flujo& flujo, const char* nombre, bool crear) {
  const bool abrio = crear ? abrirLecturaAgregado(flujo, nombre) : abrirActualizacion(flujo, nombre);
  // Removed while this terminal waited: closed, as a missing file is.
  if (abrio ? bloquearVigente(flujo) || errno == ENOENT : errno == ENOENT) return true;
  noTomado = nombre;
  return false;
}

const char* archivoNoTomado() { return noTomado; }
