// The one engine of every order that changes the register (corregir,
// borrar, importar): the locks, the look-up under them, the rewrite of each
// changed file through a scratch file and a rename, and the history around
// it, so every change keeps the promises of a deletion and an import.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "clases.h"
#include "ordenes.h"

enum class Accion : unsigned char { Cambia, Agrega, Quita };

struct Edicion {
  std::uint64_t numero;  // the record's place from 0: in the file as it is; an added one, its new place
  Accion accion;
};

// One file's edits, in the order of their records (added ones last), with
// each record before and after (zeros where there is none).
struct Ediciones {
  const Clase* clase;
  std::vector<Edicion> lista = {};
  std::vector<unsigned char> antes = {}, despues = {};
};

void editar(Ediciones& ediciones, std::uint64_t numero, Accion accion, const unsigned char* antes,
            const unsigned char* despues);

// The record files in the one order their locks are taken by every order
// that changes several (HISTORIAL.txt is locked after them).
enum Archivo : std::size_t { DE_ALUMNOS, DE_CURSOS, DE_NOTAS, ARCHIVOS };

struct Cambio {
  Ediciones ediciones[ARCHIVOS] = {{&ALUMNOS}, {&CURSOS}, {&NOTAS}};
};

using AlRegistro = std::function<void(const unsigned char* registro, std::uint64_t numero)>;

// Every whole record of one of the files as it is now (held under its lock
// by cambiar), numbered from 0; a missing file has none. False, said, when
// it could not be read to its end. Only while a Planificar runs.
bool recorrerBloqueado(Archivo archivo, const AlRegistro& alRegistro);

// Looks the records up under the locks and fills the change; returns HECHO
// to make it, or (having said why) the exit status that refuses it.
using Planificar = std::function<int(Cambio& cambio)>;

// Runs a changing order in the register's directory: takes the write locks
// of ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt and HISTORIAL.txt in that order
// (`crear`'s file made when missing), first settles a change that an
// earlier order left half done, plans, and writes each changed file whole
// through its scratch file, synced and renamed over it, between a pending
// line of history and the line that marks it done; then prints each edit.
// A file that would lose something (antes_de_cambiar.h) is left as it is.
// With --simular nothing is locked or written: the edits are
// printed as they would be made.
// `informar` false: the order tells what it did itself (importar's counts).
int cambiar(const Opciones& opciones, const Planificar& planificar, const Clase* crear = nullptr, bool informar = true);

// Takes the same locks and only settles a change left half done: for the
// orders that read the history. False, said, when it could not.
bool asentarHistorial();

// Releases what cambiar or asentarHistorial holds.
void soltarRegistro();
