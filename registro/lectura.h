// Reading a record file of the register from its first record to its end,
// for the orders that only read.
#pragma once

#include <cstdint>

#include "archivo.h"
#include "clases.h"

// What a record file that does not exist means to the order reading it.
enum class SiNoExiste {
  Falla,  // said ("ALUMNO.txt no existe"), and the open fails
  Vacio   // a register with no records of the kind: the open succeeds
};

// Opens the kind's file for reading only: the one way every order does it.
// False, said on standard error, when it cannot be read (or does not exist
// and must). A missing file taken as empty leaves `flujo` closed, so reading
// it gives no record and no error.
bool abrirParaLeer(Flujo& flujo, const Clase& clase, SiNoExiste siNoExiste);

// Says on standard error that the file could not be read to its end, when so.
bool avisarSiNoLeido(const Flujo& flujo, const Clase& clase);

// Calls alRegistro(registro, numero) for every whole record in order,
// numero from 0. False, said on standard error, when a read failed before
// the end.
template <typename F>
bool recorrer(Flujo& flujo, const Clase& clase, F&& alRegistro) {
  unsigned char registro[MAXIMO_REGISTRO];
  std::uint64_t numero = 0;
  while (leerRegistro(flujo, registro, clase.tamano)) alRegistro(static_cast<const unsigned char*>(registro), numero++);
  return !avisarSiNoLeido(flujo, clase);
}

// The whole file of the kind through alRegistro, a missing file as an empty
// one, and closed again. False, said on standard error, when it could not be
// read to its end.
template <typename F>
bool leerArchivo(Flujo& flujo, const Clase& clase, F&& alRegistro) {
  if (!abrirParaLeer(flujo, clase, SiNoExiste::Vacio)) return false;
  const bool leido = recorrer(flujo, clase, alRegistro);
  cerrar(flujo, false);
  return leido;
}

// Bytes past the last whole record of the open file now.
std::uint64_t bytesSobrantes(const Flujo& flujo, const Clase& clase);

// Says on standard error that those bytes are not a whole record and are
// left out, when there are any. True when there were.
bool avisarSobrante(const Flujo& flujo, const Clase& clase);
