// JSON (RFC 8259) as the register reads and writes it: texts escaped for a
// JSON string, and the one reader of a JSON text, strict to the grammar,
// for the history's lines and importar's rows alike. The records themselves
// are written by the printed forms' JSON writer (formas.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `bytes` as a JSON string with its quotes: valid UTF-8 as itself (control
// characters, quotes and backslashes escaped), and each byte of an invalid
// sequence as the \u00XX of that byte.
std::string textoJson(std::string_view bytes);

enum class TipoJson { Nulo, Logico, Numero, Texto, Lista, Objeto };

// A set of kinds of value, one bit each.
constexpr unsigned bitJson(TipoJson tipo) { return 1u << static_cast<unsigned>(tipo); }
inline constexpr unsigned CUALQUIER_JSON = 0x3F;

// The reason for a byte that starts no value, or a word that is not true,
// false or null.
inline constexpr char VALOR_MAL_ESCRITO[] = "valor mal escrito";

// How a reader takes a text beyond the grammar: how its strings' bytes are
// kept, which kinds of value it admits where, whether a name may come twice.
// A value of a kind not admitted is refused at its first byte, so what the
// user is told of a text is its first fault in reading order.
struct FormaJson {
  bool latin1 = false;                       // strings in Latin-1 bytes, refused as utf8ALatin1 refuses
                                             // them (codificacion.h); else in UTF-8, checked
  bool nombresUnicos = false;                // a name twice in one object is refused
  unsigned raiz = CUALQUIER_JSON;            // the kinds the whole text may be
  const char* otraRaiz = VALOR_MAL_ESCRITO;  // the reason for another
  unsigned dentro = CUALQUIER_JSON;          // the kinds of every value inside it
  const char* otroDentro = VALOR_MAL_ESCRITO;
};

struct MiembroJson;

// One parsed value; a Texto holds its bytes (as its FormaJson says), a
// Numero its own text, and a Lista or Objeto keeps its members in order.
// `crudo` is the value's text as it stood in the line.
struct ValorJson {
  TipoJson tipo = TipoJson::Nulo;
  std::string texto;
  std::string_view crudo;
  std::vector<ValorJson> elementos;
  std::vector<MiembroJson> miembros;

  const ValorJson* operator[](std::string_view clave) const;  // nullptr when missing
};

// A member of an object. A struct of its own rather than a pair: a vector
// of pairs of a type not yet complete is not one every compiler takes.
struct MiembroJson {
  std::string nombre;
  ValorJson valor;
};

// Parses `linea`, exactly one JSON value with blanks around it, into
// `valor` as `forma` says. Returns nullptr, or the line's first fault in
// words for the user. A value parsed into `valor` reuses the room of what it
// held; `crudo` views point into `linea`.
const char* leerJsonSegun(std::string_view linea, const FormaJson& forma, ValorJson& valor);

// leerJsonSegun in the plain form (any value, strings in UTF-8): whether
// `linea` is one JSON value.
bool leerJson(std::string_view linea, ValorJson& valor);

// Whether `linea` is exactly one JSON value, as leerJson reads it, keeping
// nothing of it: for a reader that passes the bytes on.
bool esJsonValido(std::string_view linea);
