/*
 * Flushes an output for the last time and words the failure, telling a closed standard output from
 * other write errors.
 */
#include "fin_de_salida.h"

#include <unistd.h>
#include <string>

#include "mensajes.h"

bool terminarSalida(Salida& salida) {
  if (volcar(salida)) return true;
  if (salidaEstabaCerrada() && salida.descriptor == STDOUT_FILENO)
    avisar("no se pudo escribir la salida: la salida estandar estaba cerrada");
  else
    avisar(std::string("no se pudo escribir la salida: ") + enPalabras(salida.error));
  return false;
}
