// The course every entry visit takes (students, courses, grades): open the
// record file or say why not, one numbered screen per record, the S/N
// question after each, and the file closed on every path. What differs
// between the three is a row of Visita, not a copy of the loop.
#pragma once

#include "archivo.h"

struct Visita {
  const char* archivo;  // the record file, opened for reading and appending
  Flujo& flujo;         // its stream, open for the whole visit
  bool limpiarAntes;    // the screen is cleared before the file is opened
  int intentos;         // opens tried before the file is reported unusable
  // One record's screen, numbered from 1 within the visit. False when the
  // visit ends with it: what went wrong was told and its key awaited (the
  // screen may have closed the file before that key).
  bool (*ingresar)(Flujo& flujo, int numero);
  const char* registrado;  // said at (10, 12) after each stored record; nullptr: nothing
  bool teclaTrasRegistro;  // a key awaited after each stored record
  int columnaPregunta;     // where the S/N question goes, on a cleared screen
  int filaPregunta;
  const char* pregunta;
  bool teclaTrasNo;  // a key awaited after the answer N, the file closed
};

// Runs one visit as its row says and returns to the menu.
void visitar(const Visita& visita);
