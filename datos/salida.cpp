/*
 * Empties a Salida's buffer into its string or descriptor; the first failed write stays in
 * `error`, so later calls drop their bytes and fail too.
 */
#include "salida.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

bool salidaCerrada = false;

}  // namespace

void anotarSalidaCerrada() { salidaCerrada = true; }

bool salidaEstabaCerrada() { return salidaCerrada; }

bool volcar(Salida& salida) {
  if (salida.texto) {
    salida.texto->append(salida.datos, salida.usado);
    salida.usado = 0;
    return true;
  }
  // With nothing gathered no error is set, so printing nothing to a closed output still succeeds.
  if (salidaCerrada && salida.descriptor == STDOUT_FILENO && salida.usado > 0 && salida.error == 0)
    salida.error = EBADF;
  std::size_t hecho = 0;
  while (hecho < salida.usado && salida.error == 0) {
    const ssize_t escritos = write(salida.descriptor, salida.datos + hecho, salida.usado - hecho);
    if (escritos < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno: without EIO the loop could spin forever.
    if (escritos <= 0)
      salida.error = escritos < 0 ? errno : EIO;
    else
      hecho += static_cast<std::size_t>(escritos);
  }
  // After a failure the rest is dropped: the order reports it at its end.
  salida.usado = 0;
  return salida.error == 0;
}
