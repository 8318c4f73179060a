// What the tests of registro share: a register directory of their own (its
// records built by the harness' raw builders, independently of the
// program's structs), and a run of the real program with its input, output,
// errors and exit status.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archivo_entero.h"
#include "directorio.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace prueba {

using registros::alumno;
using registros::curso;
using registros::nota;

// The harness' temporary directory, with its files written and read by name.
class Directorio {
 public:
  const std::string& ruta() const { return dir_.ruta(); }
  std::string en(const std::string& nombre) const { return dir_.archivo(nombre); }

  void escribir(const std::string& nombre, const std::string& bytes) const {
    arnes::escribirArchivo(en(nombre), bytes);
  }
  std::string leer(const std::string& nombre) const { return arnes::leerArchivoOVacio(en(nombre)); }
  bool existe(const std::string& nombre) const { return access(en(nombre).c_str(), F_OK) == 0; }

 private:
  arnes::DirectorioTemporal dir_;
};

using arnes::Resultado;

// Runs registro in `directorio` with `argumentos`, `entrada` on its standard
// input. Killed, and the test failed, past the deadline.
inline Resultado ejecutar(const std::string& directorio, const std::vector<std::string>& argumentos,
                          const std::string& entrada = "", arnes::Plazo plazo = std::chrono::minutes(2)) {
  return arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = directorio}, entrada,
                         plazo);
}

}  // namespace prueba
