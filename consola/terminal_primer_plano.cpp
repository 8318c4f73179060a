/*
 * Compares the terminal's foreground group with the program's own.
 */
#include "terminal_primer_plano.h"

#include <unistd.h>

namespace consola {

bool enPrimerPlano(int descriptor) {
  const pid_t grupo = tcgetpgrp(descriptor);
  // A failed query (-1) counts as foreground.
  return grupo <= 0 || grupo == getpgrp();
}

}  // namespace consola
