// A change of the register as a program plans it: for each record file, the
// records it changes, adds and removes, each with its bytes before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clases.h"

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

// The record files in the one order their locks are taken by every program
// that changes the register (HISTORIAL.txt is locked after them).
enum Archivo : std::size_t { DE_ALUMNOS, DE_CURSOS, DE_NOTAS, ARCHIVOS };

// The kind of each, in that order.
inline const Clase* const CLASES_DEL_REGISTRO[ARCHIVOS] = {&ALUMNOS, &CURSOS, &NOTAS};

struct Cambio {
  Ediciones ediciones[ARCHIVOS] = {{&ALUMNOS}, {&CURSOS}, {&NOTAS}};
};

// How many records a change edits.
std::uint64_t contar(const Cambio& cambio);
