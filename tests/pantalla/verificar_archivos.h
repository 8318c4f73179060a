// Checks that the register's data files hold only what the programs may
// write: whole records, text fields terminated within their width, codes of
// their shape, numbers in their ranges. Read byte by byte at the records'
// offsets, independently of the programs' own structs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archivo_entero.h"
#include "registros_crudos.h"

namespace verificar {

inline constexpr const char* ARCHIVOS_ALUMNOS[] = {"ALUMNO.txt", "TEMPORAL.txt"};
inline constexpr const char* ARCHIVO_CURSOS = "CURSO.txt";
inline constexpr const char* ARCHIVO_NOTAS = "NOTAALUMNO.txt";

inline bool digito(char c) { return c >= '0' && c <= '9'; }
inline bool letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline std::int32_t entero(std::string_view r, std::size_t desde) { return registros::enteroEn(r, desde); }

// Faults of one record are gathered as text, so a failure shows them all.
class Informe {
 public:
  Informe(std::string archivo) : archivo_(std::move(archivo)) {}
  void registro(std::size_t n) { registro_ = n; }
  void falla(const std::string& que) {
    if (fallas_.size() < 20) fallas_.push_back(archivo_ + " record " + std::to_string(registro_) + ": " + que);
  }
  const std::vector<std::string>& fallas() const { return fallas_; }

 private:
  std::string archivo_;
  std::size_t registro_ = 0;
  std::vector<std::string> fallas_;
};

// A text field that must hold its NUL within `ancho` bytes, and letters only before it.
inline void textoDeLetras(Informe& inf, std::string_view r, std::size_t desde, std::size_t ancho, const char* campo) {
  const std::string_view valor = r.substr(desde, ancho);
  const std::size_t nulo = valor.find('\0');
  if (nulo == std::string_view::npos) {
    inf.falla(std::string(campo) + " has no terminator within its width");
    return;
  }
  for (std::size_t i = 0; i < nulo; ++i)
    if (!letra(valor[i])) inf.falla(std::string(campo) + " holds a character that is not a letter");
}

inline void enRango(Informe& inf, std::int32_t valor, std::int32_t minimo, std::int32_t maximo, const char* campo) {
  if (valor < minimo || valor > maximo)
    inf.falla(std::string(campo) + " = " + std::to_string(valor) + ", outside " + std::to_string(minimo) + ".." +
              std::to_string(maximo));
}

// Code, surname, first name and age of one 59-byte student record.
inline void alumno(Informe& inf, std::string_view r) {
  const std::string_view codigo = r.substr(0, 15);
  bool forma = codigo[9] == '\0' && letra(codigo[8]);
  for (std::size_t i = 0; i < 8; ++i) forma = forma && digito(codigo[i]);
  if (!forma) inf.falla("code is not 8 digits and a letter followed by its terminator");
  textoDeLetras(inf, r, 15, 20, "apellido");
  textoDeLetras(inf, r, 35, 20, "nombre");
  enRango(inf, entero(r, 55), 0, 60, "edad");
}

// A 50-byte course: code letter letter digit digit digit letter (no
// terminator), name of letters terminated within 40 bytes, credits 1 to 5.
inline void curso(Informe& inf, std::string_view r) {
  const char* forma = "lldddl";
  for (std::size_t i = 0; i < 6; ++i)
    if (forma[i] == 'l' ? !letra(r[i]) : !digito(r[i])) inf.falla("course code is not letter letter 3 digits letter");
  textoDeLetras(inf, r, 6, 40, "nombre");
  enRango(inf, entero(r, 46), 1, 5, "creditos");
}

// A 35-byte grade record: the two codes are taken as typed, any bytes,
// terminated only when shorter than their 9 and 6 bytes; five grades 0 to 20.
inline void nota(Informe& inf, std::string_view r) {
  const char* nombres[] = {"practica1", "practica2", "practica3", "examenParcial", "examenFinal"};
  for (std::size_t i = 0; i < 5; ++i) enRango(inf, entero(r, 15 + 4 * i), 0, 20, nombres[i]);
}

template <typename Comprobar>
std::vector<std::string> fallasDe(const std::string& nombre, const std::string& bytes, std::size_t tamano,
                                  Comprobar comprobar) {
  Informe inf(nombre);
  if (bytes.size() % tamano != 0)
    inf.falla("file of " + std::to_string(bytes.size()) + " bytes is not a whole number of " + std::to_string(tamano) +
              "-byte records");
  for (std::size_t n = 0; (n + 1) * tamano <= bytes.size(); ++n) {
    inf.registro(n);
    comprobar(inf, std::string_view(bytes).substr(n * tamano, tamano));
  }
  return inf.fallas();
}

// Every data file present in `directorio`; a missing file is fine.
inline std::vector<std::string> fallasDelRegistro(const std::string& directorio) {
  std::vector<std::string> todas;
  auto agregar = [&](const std::string& nombre, std::size_t tamano, auto comprobar) {
    if (auto bytes = arnes::leerArchivo(directorio + "/" + nombre)) {
      auto f = fallasDe(nombre, *bytes, tamano, comprobar);
      todas.insert(todas.end(), f.begin(), f.end());
    }
  };
  for (const char* nombre : ARCHIVOS_ALUMNOS) agregar(nombre, registros::TAM_ALUMNO, alumno);
  agregar(ARCHIVO_CURSOS, registros::TAM_CURSO, curso);
  agregar(ARCHIVO_NOTAS, registros::TAM_NOTA, nota);
  return todas;
}

// For EXPECT_TRUE / ASSERT_TRUE: every data file of the directory valid.
inline testing::AssertionResult registroValido(const std::string& directorio) {
  const auto fallas = fallasDelRegistro(directorio);
  if (fallas.empty()) return testing::AssertionSuccess();
  auto r = testing::AssertionFailure();
  for (const auto& f : fallas) r << "\n  " << f;
  return r;
}

}  // namespace verificar
