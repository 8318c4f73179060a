// Readers of the two machine forms that importar takes: CSV (RFC 4180, also
// with LF line ends, a UTF-8 byte-order mark and, as spreadsheets of some
// languages write it, ';' for the separator: the first of ',' and ';' in the
// header row decides) and JSON Lines (each line one object, read by the
// data layer's JSON reader). Pure: bytes go in, in pieces of any size, and
// each row comes out as soon as it ends, read or refused with its reason. No
// file, no system call, no limit on the input's length: a row holds at most
// MAXIMO_FILA bytes in memory, and a longer one is refused while the rest of
// it streams past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

// More than any row of the register can take in either form.
inline constexpr std::size_t MAXIMO_FILA = 4096;

struct Valor {
  std::string texto;   // Latin-1 bytes, decoded from UTF-8 (JSON: a number's own text)
  bool cadena = true;  // JSON: a string, not a number; CSV: always
};

struct Fila {
  std::uint64_t linea = 0;           // where the row starts, from 1
  std::string error;                 // why it cannot be read; empty when it was
  std::vector<std::string> nombres;  // JSON: each value's key, in order; CSV: empty
  std::vector<Valor> valores;        // CSV: the fields in order; JSON: the values
  bool conTexto = false;             // anything but its line end (JSON: but blanks)
  // Why nothing past this row can be read as meant, or nullptr: bytes that
  // are not UTF-8 (UTF8_INVALIDO, or NO_UTF8_WINDOWS_1252), a spreadsheet's
  // own file (HOJA_DE_CALCULO), a NUL, a row past MAXIMO_FILA, a CR alone as
  // line end. Set as soon as it is seen, before the row ends.
  const char* corte = nullptr;
};

// Fila::corte of bytes that are not UTF-8 where some are Windows-1252's own
// characters (pareceWindows1252), told apart from UTF8_INVALIDO by address.
inline constexpr char NO_UTF8_WINDOWS_1252[] = "UTF-8 invalido (Windows-1252)";

// Fila::corte, and the row's error, of an input that starts as a spreadsheet
// file does (xlsx and ods are ZIP archives, xls an OLE2 compound file).
inline constexpr char HOJA_DE_CALCULO[] = "es una hoja de calculo: guardela como CSV";

// Called once per row, in input order. The row is reused after the call.
using AlLeerFila = std::function<void(const Fila&)>;

enum class Estado { InicioCampo, SinComillas, EnComillas, TrasComilla, TrasRetorno };

struct Lector {
  bool json = false;
  bool principioVisto = false;  // the byte-order mark is settled
  std::string principio;        // the first bytes, until they are or are not the mark
  std::string firma;            // the first bytes after it, until they are or are not a spreadsheet's
  std::uint64_t linea = 1;      // line of the next byte
  std::size_t bytesFila = 0;
  bool filaEmpezada = false;
  std::uint64_t filas = 0;  // rows handed out so far
  Fila fila;
  // CSV
  Estado estado = Estado::InicioCampo;
  char separador = 0;  // ',' or ';' once the header row has shown one
  std::string campo;   // the current field's UTF-8 bytes
  // JSON Lines
  std::string renglon;       // the current line's bytes
  ValorJson objeto;          // the current line's object, read by the data layer's JSON reader
  bool trasRetorno = false;  // the last byte was a CR
};

// A reader for CSV, or for JSON Lines when `json`.
void empezarLector(Lector& lector, bool json);

// Reads on through `datos`; every row that ends in it goes to `alLeer`.
void leerBytes(Lector& lector, std::string_view datos, const AlLeerFila& alLeer);

// The input is over: the last row, even without its line end, goes out, or
// the error of a quote left open.
void terminarLector(Lector& lector, const AlLeerFila& alLeer);
