// An entry of the screens: one record appended to its kind's file as a
// change of the register, under the journal (diario.h) as every change is,
// its code checked first against the records stored.
#pragma once

#include <string>
#include <vector>

#include "archivo.h"
#include "clases.h"
#include "diario.h"

// The outcome of an entry.
enum class Agregado {
  Hecho,     // the record is at the end of the file
  Repetido,  // a stored record carries its code: nothing was written
  Fallo      // it could not be written (errno set): the file is as it was
};

// Takes the register (diario.h, the kind's file made when missing),
// which settles what a program left half done; then, when `conCodigo` is
// given, looks for `codigo` in every record of the file that `flujo` (a
// stream of the kind's file that stays open between entries) has not read
// yet, or in the whole file when its name now holds another file (`flujo` is
// then opened on that one). A trailing partial record is cut off and the
// record appended after the last whole one, as a change recorded with the
// words `orden`. Then the register is let go. Repetido: nothing written.
// Fallo (errno set): the register as it was, and what failed told
// (notificacion.h).
Agregado agregarComoCambio(Flujo& flujo, const Clase& clase, const void* registro, ConCodigo conCodigo,
                           const char* codigo, AlNoTomar alNoTomar, const std::vector<std::string>& orden);
