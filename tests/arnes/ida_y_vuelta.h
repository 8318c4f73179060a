// What the round-trip tests share: a grade code as a line from a pipe brings
// it into the screens, and one kind of record taken out of a register by
// registro exportar and put into another by registro importar.
#pragma once

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "proceso.h"

namespace arnes {

// A grade code as the screens store it from a pipe: up to `maximo` bytes, any
// but NUL (where the stored text would stop), CR (dropped) and LF (the line's
// end). One byte in four is one that CSV and JSON must quote or escape, or
// that a terminal or a UTF-8 reader takes for something else: a quote, a
// backslash, either separator, a control byte, a Latin-1 letter.
inline std::string codigoTecleado(std::mt19937& azar, int maximo) {
  static const char ESPECIALES[] = "\"\\,;\t\x01\x1b\x7f\x85\x9b\xe9";
  std::string texto(std::uniform_int_distribution<int>(0, maximo)(azar), ' ');
  for (char& c : texto) {
    int b;
    if (std::uniform_int_distribution<int>(0, 3)(azar) == 0)
      b = static_cast<unsigned char>(ESPECIALES[std::uniform_int_distribution<int>(0, sizeof ESPECIALES - 2)(azar)]);
    else
      do b = std::uniform_int_distribution<int>(1, 0xFF)(azar);
      while (b == '\r' || b == '\n');
    c = static_cast<char>(b);
  }
  return texto;
}

struct IdaYVuelta {
  Resultado exportado;
  Resultado importado;  // not run (estado -1) when the export failed
};

// The records of `clase` (alumnos, cursos, notas) exported in `forma` (csv,
// json) by the registro at `programa` from the register in `origen`, with
// the export's further `opciones` (--separador), and what it printed
// imported into the register in `destino`, with the import's further
// `deImportar` (--permitir-desconocidos).
inline IdaYVuelta exportarEImportar(const std::string& programa, const std::string& origen, const std::string& destino,
                                    const std::string& forma, const std::string& clase,
                                    const std::vector<std::string>& opciones = {},
                                    const std::vector<std::string>& deImportar = {}) {
  const Plazo plazo = std::chrono::minutes(2);  // a few thousand records under the sanitizers on a busy machine
  IdaYVuelta r;
  std::vector<std::string> argumentos = {"exportar", "--formato", forma, clase};
  argumentos.insert(argumentos.end(), opciones.begin(), opciones.end());
  r.exportado = ejecutar({.programa = programa, .argumentos = argumentos, .directorio = origen}, {}, plazo);
  if (r.exportado.estado == 0) {
    std::vector<std::string> importar = {"importar", "--formato", forma};
    importar.insert(importar.end(), deImportar.begin(), deImportar.end());
    importar.insert(importar.end(), {clase, "-"});
    r.importado =
        ejecutar({.programa = programa, .argumentos = importar, .directorio = destino}, r.exportado.salida, plazo);
  }
  return r;
}

}  // namespace arnes
