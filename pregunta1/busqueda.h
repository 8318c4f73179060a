// The scan of the student file for a code, shared by the entry (duplicates)
// and the deletion (the student to remove).
#pragma once

enum class Busqueda {
  NoEsta,  // every record was read and none carries the code
  Esta,    // at least one record carries it
  SinLeer  // a read failed before any match: the records not reached are unknown
};

// Reads the open student file from its first record to its end into the
// record buffer, comparing each code with `codigo` as exact text.
Busqueda buscarCodigo(const char* codigo);
