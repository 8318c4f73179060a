// registro: the register's data from a shell or a script.
#include "descriptores.h"
#include "ordenes.h"

int main(int argc, char** argv) {
  // A closed standard descriptor would be given to the first file opened,
  // and the output or a message would be written into the register.
  if (!asegurarDescriptoresEstandar()) return FALLO;
  return ejecutar(argc, argv);
}
