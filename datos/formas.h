// The three forms in which orders print records: plain text in aligned
// columns for people, CSV (RFC 4180: CRLF, quotes where needed) and JSON
// Lines for programs. Stored text is Latin-1 and goes out as UTF-8; in the
// machine forms every byte stored comes out, control bytes included (JSON
// escapes them), so nothing is lost or changed. Each form's separators,
// quoting, escaping, numbers and line ends are written in one place, which
// the column writer, the whole-record writer and the row writer all go
// through. CSV separates fields with the output's `separador`: ',' or, for
// spreadsheets in languages that write decimals with a comma, ';', and then
// its decimals take a comma (12,40) so that they are read as numbers. The
// output's `decimal` is the mark of the text form and of CSV otherwise (a
// comma there with ',' between fields quotes the number: "12,40"); JSON's
// numbers always take a point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "clases.h"
#include "salida.h"

// Html is boletin's and lista's printable page (html.h); the writers below
// take only the other three.
enum class Formato { Texto, Csv, Json, Html };

// One printed row, built column by column.
struct FilaImpresa {
  Salida& salida;
  Formato formato;
  bool primera = true;  // no column written yet
  int separacion = 2;   // spaces between columns in the text form
};

// A column of a printed table: its name, and its width in the text form.
struct Columna {
  const char* nombre;
  int ancho;
  bool numero;  // right-aligned in the text form
};

// The column of a record field: its name, and a width that holds what the
// entry screens store and the name itself.
Columna columnaDe(const Campo& campo);

// The header row: CSV names, the text form's names in their columns
// (`separacion` spaces apart); nothing in JSON Lines.
void imprimirCabecera(Salida& salida, Formato formato, const Columna* columnas, std::size_t cuantas,
                      int separacion = 2);

void columnaTexto(FilaImpresa& fila, const Columna& columna, std::string_view latin1);
void columnaNumero(FilaImpresa& fila, const Columna& columna, std::int64_t valor);
// A number given in hundredths, printed with two decimals after the output's
// decimal mark (12.40), or a comma in CSV separated by ';' (12,40).
void columnaCentesimas(FilaImpresa& fila, const Columna& columna, std::int64_t centesimas);
// Hundredths as the text and HTML forms print them, two decimals after
// `decimal` (12.40, or 12,40).
std::string centesimasEnTexto(std::int64_t centesimas, char decimal = '.');
// A value that does not exist: empty in CSV and text, null in JSON.
void columnaVacia(FilaImpresa& fila, const Columna& columna);
void terminarFila(FilaImpresa& fila);

// Every field of a stored record, as one row: the bytes of a column per
// field, written in one go (exportar's speed).
void imprimirRegistro(Salida& salida, Formato formato, const Clase& clase, const unsigned char* registro);
void imprimirCabecera(Salida& salida, Formato formato, const Clase& clase);

// The separators CSV may be written with, ',' the first.
inline constexpr std::string_view SEPARADORES_CSV = ",;";

// A CSV row of fields already in UTF-8, each quoted when it must be, with
// the output's separator and CRLF.
void renglonCsv(Salida& salida, std::initializer_list<std::string_view> campos);
