// The history's changes in order, numbered as people name them: 1 for the
// first change recorded, each change line counted whether or not it was
// done, so a number never moves once given.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "json.h"
#include "lineas_historial.h"

// The places (line starts) of the changes marked done: each one's mark, or
// the next change's head that says it again (historial_archivo.h). False
// (errno set) when the history open on `descriptor` cannot be read.
bool cambiosHechos(int descriptor, std::set<std::int64_t>& hechos);

struct CambioDelHistorial {
  std::uint64_t numero = 0;  // from 1
  std::int64_t inicio = 0;   // where its line starts
  // Marked done, and its line where its number says: a line that claims
  // another change's number is not that change.
  bool hecho = false;
  const ValorJson* cabeza = nullptr;  // its head, up to its entries; nullptr when unreadable
  LectorHistorial* lector = nullptr;  // at its first entry, for `cada` to read on in the line
};

// Calls `cada` for every change line of the history open on `descriptor`,
// in order, until it returns false; the line's rest is passed over after
// each. False (errno set) when the history could not be read.
bool recorrerCambios(int descriptor, const std::set<std::int64_t>& hechos,
                     const std::function<bool(const CambioDelHistorial&)>& cada);
