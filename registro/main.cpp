// registro: the register's data from a shell or a script.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "descriptores.h"
#include "despacho.h"
#include "estados.h"
#include "salida.h"

int main(int argc, char** argv) {
  // A closed standard descriptor would be given to the first file opened,
  // and the output or a message would be written into the register. A
  // closed standard output is still a failure of every order that prints.
  const bool salidaCerrada = fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
  if (!asegurarDescriptoresEstandar()) return FALLO;
  if (salidaCerrada) anotarSalidaCerrada();
  return ejecutar(argc, argv);
}
