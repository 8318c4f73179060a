// The three kinds of record of the register, described as tables of fields:
// where each field sits in its record, what the entry screens let it hold,
// the name it carries in the machine forms of the output and the label that
// heads it for people. Every order walks these tables instead of spelling
// out each record type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

enum class Regla {
  Forma,   // a code of a fixed shape (forma: 'd' digit, 'l' letter per character)
  Letras,  // letters only, at most MAX_LETRAS of them
  Libre,   // as a line holds it, typed or piped: any byte but NUL, CR and LF, at most the field's width
  Numero   // digits only, a decimal value within [minimo, maximo]; empty is 0
};

struct Campo {
  const char* nombre;  // column or key name in CSV and JSON
  const char* rotulo;  // its heading for people, in Latin-1 with its accents ("Pr\xE1ctica 1")
  const char* corto;   // a heading for a narrow column ("Pract.1"); nullptr where the heading fits
  std::size_t desplazamiento;
  std::size_t ancho;  // bytes in the record (4 for a number)
  Regla regla;
  const char* forma;        // Regla::Forma only
  const char* descripcion;  // the shape in words, for messages (Regla::Forma only)
  bool terminado;           // the text always ends with a NUL inside the field
  int minimo, maximo;       // Regla::Numero only
};

struct Clase {
  const char* palabra;  // the order's word: alumnos, cursos, notas
  const char* archivo;  // the record file in the register's directory
  std::size_t tamano;   // bytes per record
  const Campo* campos;
  std::size_t cuantos;
  int campoUnico;  // index of the code that no two records may share; -1 for none
};

extern const Clase ALUMNOS, CURSOS, NOTAS;

// The record files in the one order their locks are taken by every program
// (HISTORIAL.txt is locked after them), and each kind's place in it.
enum Archivo : std::size_t { DE_ALUMNOS, DE_CURSOS, DE_NOTAS, ARCHIVOS };
inline const Clase* const CLASES_EN_ORDEN[ARCHIVOS] = {&ALUMNOS, &CURSOS, &NOTAS};

// The place of a kind, or of the kind whose file is named `archivo`; ARCHIVOS for none.
Archivo archivoDe(const Clase& clase);
Archivo archivoLlamado(std::string_view archivo);

// Bounds of every kind, for buffers of a record or of one entry per field.
inline constexpr std::size_t MAXIMO_REGISTRO = 64;  // bytes
inline constexpr std::size_t MAXIMO_CAMPOS = 16;

// Where each field sits in its kind's table, for code that names a field;
// clases.cpp checks every place against the field's name when it compiles.
enum CampoAlumno : std::size_t { ALUMNO_CODIGO, ALUMNO_APELLIDO, ALUMNO_NOMBRE, ALUMNO_EDAD };
enum CampoCurso : std::size_t { CURSO_CODIGO, CURSO_NOMBRE, CURSO_CREDITOS };
enum CampoNota : std::size_t {
  NOTA_ALUMNO,
  NOTA_CURSO,
  NOTA_PRACTICA1,  // the first of the five grades, which follow in order
  NOTA_PRACTICA2,
  NOTA_PRACTICA3,
  NOTA_PARCIAL,
  NOTA_FINAL
};

// The kind named by its order word; nullptr for any other word.
const Clase* claseDe(std::string_view palabra);

// The kind kept in the record file of that name (ALUMNO.txt, ...); nullptr
// for any other name.
const Clase* claseDeArchivo(std::string_view archivo);

// The kind's field of that name (as CSV and JSON name it); nullptr when the
// kind has none.
const Campo* campoDe(const Clase& clase, std::string_view nombre);

// The kind's field whose name is `nombre` but for the case of A-Z, as a
// spreadsheet's header or a command line may write it; nullptr for none.
const Campo* campoSinMayusculas(const Clase& clase, std::string_view nombre);

// The kind's field names in table order, "codigo, apellido, nombre, edad",
// for a message that tells which names are taken.
std::string nombresDe(const Clase& clase);

// The stored code that no two records of the kind may share (campoUnico);
// only for a kind that has one.
std::string_view codigoUnicoDe(const Clase& clase, const unsigned char* registro);

// The key no two records of a kind may hold, as one text of at most 15
// bytes, each code compared up to its text's end as the screens and the
// orders that name a record compare it: a student's or a course's code; a
// grade record's student code (zeros after its end, to its field's width)
// then its course code.
std::string llaveDeRegistro(const Clase& clase, const unsigned char* registro);

// Whether two records of a kind hold the same key, as llaveDeRegistro
// tells them apart, compared in place (no text made for each record).
bool mismaLlaveDeRegistro(const Clase& clase, const unsigned char* a, const unsigned char* b);

// The text of a field as stored: up to its first NUL or its width.
std::string_view textoDe(const Campo& campo, const unsigned char* registro);

// Whether a text field holds exactly `texto`, as textoDe would say, without
// a search for the field's end: its first byte settles nearly every record,
// which matters to the orders that scan a whole file for one code.
inline bool textoEs(const Campo& campo, const unsigned char* registro, std::string_view texto) {
  const unsigned char* p = registro + campo.desplazamiento;
  if (texto.empty()) return p[0] == 0;
  return texto.size() <= campo.ancho && p[0] == static_cast<unsigned char>(texto[0]) &&
         std::memcmp(p, texto.data(), texto.size()) == 0 && (texto.size() == campo.ancho || p[texto.size()] == 0) &&
         texto.find('\0') == std::string_view::npos;
}

// The value of a number field, little-endian.
std::int32_t numeroDe(const Campo& campo, const unsigned char* registro);

// Why the entry screens could not have taken `texto` (Latin-1 bytes) for
// this field; empty when they could. A number field takes it as typed
// digits. A text too long for its field, which a screen would cut, is
// refused here.
std::string motivoTexto(const Campo& campo, std::string_view texto);

// Why the stored field could not have been written by the entry screens
// (the above, a missing terminator, a stored number out of range); empty
// when it could.
std::string motivoGuardado(const Campo& campo, const unsigned char* registro);

// Puts a text that passed motivoTexto into the record: a text NUL-terminated
// when shorter than its field, a number as its value.
void ponerTexto(const Campo& campo, std::string_view texto, unsigned char* registro);
