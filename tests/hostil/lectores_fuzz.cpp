// Fuzz target of importar's readers, CSV and JSON Lines. The first byte of
// the input picks the form (its low bit: JSON) and the size of the pieces the
// rest is handed over in (1 to 128 bytes); the rest is the file.
//
// Properties, besides no crash, leak or undefined behaviour:
// - the rows do not depend on how the file is cut into pieces: read in one
//   piece and piece by piece, they are the same rows;
// - rows come out in order of their first line, each after the one before;
// - no value holds more bytes than a row may have;
// - a row read without error, written back in the same form (CSV: every field
//   quoted; JSON: one object, strings escaped), reads back as the same row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lectores.h"

namespace {

struct Copia {
  std::uint64_t linea;
  std::string error;
  std::vector<std::string> nombres;
  std::vector<std::string> textos;
  std::vector<bool> cadenas;
  bool operator==(const Copia&) const = default;
};

std::vector<Copia> leer(bool json, std::string_view datos, std::size_t pieza) {
  std::vector<Copia> filas;
  Lector lector;
  empezarLector(lector, json);
  const AlLeerFila guardar = [&](const Fila& f) {
    Copia c{f.linea, f.error, f.nombres, {}, {}};
    for (const Valor& v : f.valores) {
      c.textos.push_back(v.texto);
      c.cadenas.push_back(v.cadena);
    }
    filas.push_back(std::move(c));
  };
  for (std::size_t i = 0; i < datos.size(); i += pieza) leerBytes(lector, datos.substr(i, pieza), guardar);
  terminarLector(lector, guardar);
  return filas;
}

[[noreturn]] void romper(const char* que, const std::string& detalle = "") {
  std::fprintf(stderr, "%s %s\n", que, detalle.c_str());
  std::abort();
}

// A Latin-1 byte as UTF-8, written here apart from the reader's own decoder.
void utf8(std::string& destino, unsigned char b) {
  if (b < 0x80) {
    destino.push_back(static_cast<char>(b));
  } else {
    destino.push_back(static_cast<char>(0xC0 | (b >> 6)));
    destino.push_back(static_cast<char>(0x80 | (b & 0x3F)));
  }
}

std::string campoCsv(const std::string& latin1) {
  std::string s = "\"";
  for (unsigned char b : latin1) {
    if (b == '"') s.push_back('"');
    utf8(s, b);
  }
  return s + "\"";
}

std::string cadenaJson(const std::string& latin1) {
  std::string s = "\"";
  for (unsigned char b : latin1) {
    if (b == '"' || b == '\\') {
      s.push_back('\\');
      s.push_back(static_cast<char>(b));
    } else if (b < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      s += escape;
    } else {
      utf8(s, b);
    }
  }
  return s + "\"";
}

std::string escribir(bool json, const Copia& c) {
  std::string s;
  if (json) {
    s = "{";
    for (std::size_t i = 0; i < c.textos.size(); ++i)
      s += (i ? "," : "") + cadenaJson(c.nombres[i]) + ":" + (c.cadenas[i] ? cadenaJson(c.textos[i]) : c.textos[i]);
    return s + "}\n";
  }
  for (std::size_t i = 0; i < c.textos.size(); ++i) s += (i ? "," : "") + campoCsv(c.textos[i]);
  return s + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo == 0) return 0;
  const bool json = datos[0] & 1;
  const std::size_t pieza = 1 + (datos[0] >> 1);
  const std::string_view archivo(reinterpret_cast<const char*>(datos) + 1, largo - 1);

  const std::vector<Copia> entera = leer(json, archivo, archivo.size() + 1);
  if (leer(json, archivo, pieza) != entera) romper("the rows depend on the pieces, size", std::to_string(pieza));

  std::uint64_t anterior = 0;
  for (const Copia& c : entera) {
    if (c.linea <= anterior) romper("a row's line is not after the one before:", std::to_string(c.linea));
    anterior = c.linea;
    for (const std::string& t : c.textos)
      if (t.size() > MAXIMO_FILA) romper("a value longer than a row may be");
    if (!c.error.empty()) continue;
    const std::string otra = escribir(json, c);
    if (otra.size() > MAXIMO_FILA) continue;  // written back it would be too long a row
    std::vector<Copia> leida = leer(json, otra, otra.size() + 1);
    if (leida.size() != 1) romper("a row written back reads as rows:", std::to_string(leida.size()));
    leida[0].linea = c.linea;
    if (!(leida[0] == c)) romper("a row written back reads otherwise:", otra + " -> " + leida[0].error);
  }
  return 0;
}
