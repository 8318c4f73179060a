// The one rewrite of a record file with a change's edits: the file as it is,
// each record changed, left out or added as the edits say, copied forward
// into a scratch file beside it. The change's engine and the settle of a
// change left half done both rewrite through it.
#pragma once

#include <string>

#include "archivo.h"
#include "cambio.h"
#include "reescritura.h"

// Copies the kind's file open and locked on `flujo` with `ediciones` applied
// into a new scratch file (ediciones.temporal, "TEMPORAL.<file>" unless
// given) beside the file that holds it (the file behind a link), synced with
// its directory, for the caller to rename over `destino`, that file's path.
// Empty when done; else why not, with the step in `etapa` when given, and
// nothing is left behind.
std::string copiarConEdiciones(Flujo& flujo, const Clase& clase, const Ediciones& ediciones, Temporal& temporal,
                               std::string& destino, Etapa* etapa = nullptr);
