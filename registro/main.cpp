// registro: the register's data from a shell or a script.
#include "ordenes.h"

int main(int argc, char** argv) { return ejecutar(argc, argv); }
