// How pregunta1 takes the register for a change (diario.h): each file opened
// and write-locked in the one order, a missing record file left closed, the
// history made when missing. A failure (errno set) is told by the screen
// that asked.
#pragma once

#include "archivo.h"

bool tomarParaPantalla(Flujo& flujo, const char* nombre, bool crear);

// The file whose open or lock failed last.
const char* archivoNoTomado();
