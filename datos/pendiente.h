// A change that a program left half done (killed, or the power cut between
// its pending line of history and the line that marks it), settled by the
// next program that takes the register's locks, before it reads anything.
#pragma once

#include <string>

#include "archivo.h"

// What a settle did.
enum class Asiento {
  Ninguno,     // no change was pending
  Llegado,     // every file held it whole already: only marked done
  Deshecho,    // taken back: every file as before it
  Completado,  // finished: every file as after it
  SinTocar,    // a line it could not act on, marked not done; no file touched
  Ajeno,       // to be finished by a rename over a file this user may not replace (a sticky
               // directory, another user's file): left for its owner or root; nothing done
  Alterado,    // a replacement whose copy of a file not yet replaced is gone or is not the one
               // its line records (someone else's doing): marked not done, no file touched, those
               // already replaced left so
};

// With every lock held, `flujos` the record files in their one order
// (cambio.h's Archivo; a missing one closed) and the history open on
// `historial`: when its last line is a pending change, settles it from the
// register's own files and what the line holds, never from a name or path
// in it. Until one of its rewritten files has landed the change is taken
// back (each record written in place gets its bytes before again where it
// holds the change's, whole or in part, as a write cut short between two
// pages leaves it; the appended ones are cut off; the scratch files go);
// once one has, the rest is finished (the records the line names are
// left out of each file not yet rewritten, where they still are). A change
// that replaces files whole is only ever rolled forward: its line was
// written once every copy was whole on disk, so a file that holds the
// content the line's digest names is done, and one whose scratch file by
// the fixed name holds it gets that copy renamed over it; when any copy is
// missing or another, nothing is taken on trust (Alterado). A line it
// cannot read, or whose files do not fit it, touches nothing. The line is
// then marked "hecho" or "no hecho", with a note of what did not fit, and
// what was done told in one line (notificacion.h), unless `asiento` is
// given: then it gets what was done (or, when it failed after putting the
// files right, what it did to them), and the caller tells that and any
// failure. Killed anywhere and
// run again, it ends as one settle would. False, said, when it could not
// finish: then nothing may change.
bool asentarPendiente(Flujo* flujos, int historial, Asiento* asiento = nullptr);

// For verificar: with `flujos` the record files open for reading, what the
// next program that changes the register will do with a pending last line
// of history (Ninguno: there is none; SinTocar: it cannot be settled, and is
// only marked not done), and its order ("?" when it cannot be read). Reads
// only. False, told, when the history or a file could not be read.
// `ajeno`, for Ajeno: the file this user may not replace; for Alterado: the
// file whose copy is missing or another.
bool cambioPendiente(Flujo* flujos, int historial, std::string& orden, Asiento& asiento, std::string* ajeno = nullptr);
