// The scratch copies a change renames over its files: the one rewrite of a
// record file with a change's edits (the file as it is, each record
// changed, left out or added as the edits say, copied forward into a
// scratch file beside it), through which the change's engine and the settle
// of a change left half done both rewrite; and a file's whole new content
// when a change replaces it.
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

// Writes `ediciones.reemplazo`, the kind's file's whole content after, into
// its scratch file by the fixed name "TEMPORAL.<file>" beside the file that
// holds it (the file behind a link), synced with its directory, for the
// caller to rename over `destino`, that file's path: a settle finds it by
// that name alone. The file open and locked on `flujo`, or closed when it
// is not there (its copy then made as a new record file is, 0660 less the
// umask); the copy takes the file's owner, group, rights and attributes as
// every rewrite does. Its size before in `tamano`. Empty when done; else
// why not, with the step in `etapa`, and nothing is left behind.
std::string copiarReemplazo(Flujo& flujo, const Clase& clase, const Ediciones& ediciones, Temporal& temporal,
                            std::string& destino, std::uint64_t& tamano, Etapa& etapa);
