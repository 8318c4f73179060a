// Validated field input: one typed line, checked to hold only digits or only
// letters (reglas.h), with a count of rejected lines that ends the program at
// the fourth since a field began.
#pragma once
#include <cstddef>

#include "reglas.h"

inline constexpr int LIMITE_ERRORES = 4;  // the rejected line that ends the program

// One line as typed and the outcome of its check.
struct LineaLeida {
  char texto[MAX_LINEA + 1];  // at most MAX_LINEA characters, NUL-terminated; no line end
  std::size_t largo;          // characters before the first NUL
  bool valida;                // every one of them is of the kind asked for
};

// A field's first line comes next: the count of rejected lines starts again
// at 0. The main menu never calls it, so its rejected lines add to what the
// last field left.
void empezarCampo();

// Reads one line at the cursor and checks it against `tipo` ('d' digits,
// 'l' letters); a rejected line counts one. At the fourth rejected line since
// empezarCampo it does not return: the program ends here, after a closing
// screen and a key.
LineaLeida leerValidado(char tipo);
