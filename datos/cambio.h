// A change of the register as a program plans it: for each record file, the
// records it changes, adds and removes, each with its bytes before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clases.h"

// Agrega: a record after the last one. Inserta: a record put in among the
// others (a removed one put back), which makes the file rewritten.
enum class Accion : unsigned char { Cambia, Agrega, Quita, Inserta };

// A record's place in Ediciones' bytes before or after, counted in records;
// NINGUNO where there is none (an added record has no bytes before, a
// removed one none after).
inline constexpr std::uint32_t NINGUNO = 0xFFFFFFFF;

struct EdicionRegistro {
  std::uint64_t numero;  // the record's place from 0: in the file as it is; an added or put-in one, its new place
  std::uint32_t antes, despues;
  Accion accion;
};

// One file's edits, in the order of their records, those added or put in
// last (by their new places), with the bytes of each record before and
// after, each held once.
struct Ediciones {
  const Clase* clase;
  std::vector<EdicionRegistro> lista = {};
  std::vector<unsigned char> antes = {}, despues = {};
  // The scratch file's name of a rewrite, beside the file; nullptr: "TEMPORAL.<file>".
  const char* temporal = nullptr;
  // A file replaced whole (a restore), with no edit in `lista`: its whole
  // content after, kept alive by the caller until the change is written,
  // and that content's SHA-256 as hexSha256 writes it, which the caller has
  // worked out (the pending line records it; a settle checks the files by it).
  std::optional<std::string_view> reemplazo = std::nullopt;
  std::string resumen = {};
};

// Where writing a change failed, for a program that tells it in its own words.
enum class Etapa : unsigned char {
  Ninguna,
  Seguir,     // the file's name could not be followed to the file it holds
  Crear,      // a scratch file could not be made
  Leer,       // the file could not be read to its end
  Copiar,     // the scratch file could not be written
  Historial,  // the pending line could not be written
  Escribir,   // a record could not be written in place
  Renombrar,  // the scratch file could not be put in the file's place
  Marcar,     // the line marking it done could not be written
};

// Adds an edit, its records' bytes copied (nullptr: none).
void editar(Ediciones& ediciones, std::uint64_t numero, Accion accion, const unsigned char* antes,
            const unsigned char* despues);

// Adds an edit whose record after is already in ediciones.despues, at place
// `despues` (in records): for a change of many rows, held once.
void editarCon(Ediciones& ediciones, std::uint64_t numero, Accion accion, const unsigned char* antes,
               std::uint32_t despues);

// Edit `e`'s record before and after; nullptr where there is none.
const unsigned char* antesDe(const Ediciones& ediciones, std::size_t e);
const unsigned char* despuesDe(const Ediciones& ediciones, std::size_t e);

// A change edits records or replaces files whole, never both.
struct Cambio {
  Ediciones ediciones[ARCHIVOS] = {{&ALUMNOS}, {&CURSOS}, {&NOTAS}};
  // For people, in its pending line: what it is ("restaurado desde ..."),
  // asked for only as that line is written, once every copy of a file is:
  // a restore's names the copy's digest, worked out meanwhile. None: no note.
  std::function<std::string()> nota = {};
};

// How many edits a change makes: each record's, and each file replaced whole as one.
std::uint64_t contar(const Cambio& cambio);
