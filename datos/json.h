// The little JSON that the history needs: texts escaped for a JSON string
// and a reader of one line into values. The records themselves are written
// by the printed forms' JSON writer (formas.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `bytes` as a JSON string with its quotes: valid UTF-8 as itself (control
// characters, quotes and backslashes escaped), and each byte of an invalid
// sequence as the \u00XX of that byte.
std::string textoJson(std::string_view bytes);

enum class TipoJson { Nulo, Logico, Numero, Texto, Lista, Objeto };

// One parsed value; a Texto holds its UTF-8 bytes, a Numero its own text,
// and a Lista or Objeto keeps its members in order. `crudo` is the value's
// text as it stood in the line.
struct ValorJson {
  TipoJson tipo = TipoJson::Nulo;
  std::string texto;
  std::string_view crudo;
  std::vector<ValorJson> elementos;
  std::vector<std::pair<std::string, ValorJson>> miembros;

  const ValorJson* operator[](std::string_view clave) const;  // nullptr when missing
};

// Parses one JSON value that fills `linea` (spaces around allowed). False
// when it is not exactly one value. `crudo` views point into `linea`.
bool leerJson(std::string_view linea, ValorJson& valor);

// Whether `linea` is exactly one JSON value, by the same grammar as
// leerJson, keeping nothing of it: for a reader that passes the bytes on.
bool esJsonValido(std::string_view linea);
