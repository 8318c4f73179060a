// Reading a record file of the register from its first record to its end,
// for the orders that only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archivo.h"
#include "clases.h"

// What a record file that does not exist means to the order reading it.
enum class SiNoExiste {
  Falla,  // said ("ALUMNO.txt no existe"), and the open fails
  Vacio   // a register with no records of the kind: the open succeeds
};

// Opens the kind's file for reading only and takes its shared lock, held
// until the stream is closed, so the read sees the file between two changes
// (no record a writer has not finished or has taken back): the one way
// every order does it. A writer that holds the file longer than a moment is
// waited for, and the wait said on standard error. False, said on standard
// error, when it cannot be read (or does not exist and must). A missing
// file taken as empty leaves `flujo` closed, so reading it gives no record
// and no error. On a file system without locks the file is read unlocked:
// no writer can change it there either.
bool abrirParaLeer(Flujo& flujo, const Clase& clase, SiNoExiste siNoExiste);

// One file of several that an order reads as one moment of the register.
struct Lectura {
  Flujo* flujo;
  const Clase* clase;
};

// Opens and locks every file of `lecturas` as abrirParaLeer, all held
// together until each stream is closed. The locks are taken in the one
// fixed order of the register's files (ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt),
// whatever the order of `lecturas`, so readers and writers that lock
// several files never wait for each other in a ring. False, with every one
// opened closed again, when one cannot be read.
bool abrirJuntos(const Lectura* lecturas, std::size_t cuantas, SiNoExiste siNoExiste);

// The register's three files, for the orders that read them as one moment.
struct TresArchivos {
  Flujo alumnos, cursos, notas;
};

// Opens and locks the three together, as abrirJuntos, a missing file read
// as an empty one. False, said, with none left open.
bool abrirLosTres(TresArchivos& tres);

// Closes the three (and their locks).
void cerrarLosTres(TresArchivos& tres);

// Says on standard error that the file could not be read to its end, when so.
bool avisarSiNoLeido(const Flujo& flujo, const Clase& clase);

// Calls alRegistro(registro, numero) for every whole record in order,
// numero from 0. False, said on standard error, when a read failed before
// the end.
template <typename F>
bool recorrer(Flujo& flujo, const Clase& clase, F&& alRegistro) {
  std::uint64_t numero = 0;
  size_t cuantos;
  while (const unsigned char* registros = leerRegistros(flujo, clase.tamano, cuantos))
    for (const unsigned char* fin = registros + cuantos * clase.tamano; registros != fin; registros += clase.tamano)
      alRegistro(registros, numero++);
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

// Bytes past the last whole record, as the read that just reached the end
// of the file saw them (not a later look at the file's size).
std::uint64_t bytesSobrantes(const Flujo& flujo);

// Says on standard error that those bytes are not a whole record and are
// left out, when there are any. True when there were. After a read to the
// end of the file.
bool avisarSobrante(const Flujo& flujo, const Clase& clase);

// Why a register's file could not be opened, in words (enPalabras); ELOOP,
// which the data layer's opens give only for another user's symbolic link
// (a loop of links gives EINVAL), is named as that.
std::string motivoDeApertura(int error);
