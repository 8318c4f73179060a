// The one way every program changes the register: the write locks of its
// four files in their one order, a change left half done settled first, and
// each change written under the history as its journal (historial_archivo.h,
// pendiente.h), so a kill or a power cut leaves it before or after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archivo.h"
#include "cambio.h"

// The register as a changing program holds it: each record file open and
// write-locked (a missing one closed), and the history.
// Told, errno set, when a file of the register could not be opened or (when
// `alBloquear`) locked: each program says it in its own words.
using AlNoTomar = void (*)(const char* nombre, bool alBloquear);

struct ArchivosTomados {
  Flujo flujos[ARCHIVOS];
  Flujo historial;
  // How it was taken, to take it again on the files a rename put in place.
  AlNoTomar alNoTomar = nullptr;
  const Clase* crear = nullptr;
};

// Opens and write-locks ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt and
// HISTORIAL.txt in that order (`crear`'s file and the history made when
// missing; another file that is not there, or is removed while this one
// waits for it, left closed), gives a history it made the register's
// rights, settles a change left half done (when the settle replaced a file
// the locks are taken again, so what follows sees the files it left) and
// removes what killed rewrites left. False, told (a file that could not be
// taken through `alNoTomar`), when any step failed: then it holds nothing.
bool tomarArchivos(ArchivosTomados& tomados, AlNoTomar alNoTomar, const Clase* crear = nullptr);

// Releases what tomarArchivos took. Safe when it holds nothing.
void soltarArchivos(ArchivosTomados& tomados);

// What writing a change came to.
struct Escritura {
  bool hecho = false;                    // in the files and marked done in the history
  const char* sinSincronizar = nullptr;  // a file whose directory could not be synced: a power cut may lose it
  int errorSincronia = 0;
  // Not hecho: the step that failed, its errno, the scratch file it named
  // (a failed copy or rename), and whether the register was then put back
  // as it was (else the next program settles it).
  Etapa etapa = Etapa::Ninguna;
  int error = 0;
  std::string temporal;
  bool deshecho = false;
  // The change is whole in the files though not marked (its mark could not
  // be written): the next program marks it done.
  bool enLosArchivos = false;
};

// Writes the change (its order's words recorded with it) under the locks
// held: each file replaced whole written into its scratch file first, synced;
// a pending line of history with each file's sizes (and a replaced one's
// digest), every entry and the bytes of each record changed in place or
// removed, synced; each file that keeps its records written in place and
// synced; each that loses some rewritten through its scratch file and
// renamed over it, as each replaced one is; a line marking it
// done (not synced: a settle that finds every file holding the change whole
// marks it so). A step that fails after the pending line settles the change
// at once. Not `hecho`, told, when it failed: the register as before (or,
// once a rename landed, as after).
Escritura escribirCambio(ArchivosTomados& tomados, const Cambio& cambio, const std::vector<std::string>& orden);
