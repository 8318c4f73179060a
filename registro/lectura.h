// Reading a record file of the register from its first record to its end,
// for the orders that only read.
#pragma once

#include <cstdint>

#include "archivo.h"
#include "clases.h"

enum class Abierto { Si, NoExiste, No };

// Opens the kind's file for reading only. When it cannot be read for any
// other reason than not existing, says why on standard error.
Abierto abrirParaLeer(Flujo& flujo, const Clase& clase);

// Says on standard error that the file could not be read to its end, when so.
bool avisarSiNoLeido(const Flujo& flujo, const Clase& clase);

// Calls alRegistro(registro, numero) for every whole record in order,
// numero from 0. False, said on standard error, when a read failed before
// the end.
template <typename F>
bool recorrer(Flujo& flujo, const Clase& clase, F&& alRegistro) {
  unsigned char registro[64];
  std::uint64_t numero = 0;
  while (leerRegistro(flujo, registro, clase.tamano)) alRegistro(static_cast<const unsigned char*>(registro), numero++);
  return !avisarSiNoLeido(flujo, clase);
}

// Bytes past the last whole record of the open file now.
std::uint64_t bytesSobrantes(const Flujo& flujo, const Clase& clase);

// Says on standard error that those bytes are not a whole record and are
// left out, when there are any. True when there were.
bool avisarSobrante(const Flujo& flujo, const Clase& clase);
