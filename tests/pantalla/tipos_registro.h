// The three appended record kinds as the screen tests drive them: each with
// its file, how to type record i on its screen, what the screen shows once
// it is stored, and how to read a stored record back as its meaningful
// fields (bytes after a text field's NUL carry no meaning and may be
// anything). Tables of cases run over all three.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arnes.h"
#include "registros_crudos.h"

namespace tipos {

struct Tipo {
  const char* nombre;
  const char* archivo;
  std::size_t tamano;
  std::string opcion;                                     // menu line that opens its screen
  std::function<std::string(int)> bytes;                  // record i as another run stored it
  std::function<std::vector<std::string>(int)> teclas;    // record i typed on its screen
  std::function<bool(const arnes::Sesion&)> confirmado;   // the screen reports it stored
  std::vector<std::string> otro;                          // from that report to the next record's screen
  std::function<std::string(const std::string&)> campos;  // a stored record's meaning
  // The screen looks for the typed code in the file before the next field:
  // the first keys of teclas(i) are the code, and `siguiente` is the prompt
  // it then shows. Empty: no look.
  const char* siguiente;
};

inline std::string codigoAlumno(int i) {
  char c[16];
  std::snprintf(c, sizeof c, "%08dA", 10000000 + i);
  return c;
}

inline std::string codigoCurso(int i) {
  char c[8];
  std::snprintf(c, sizeof c, "AB%03dC", i % 1000);
  return c;
}

inline constexpr const char* NO_GRABADO = " ERROR: no se pudo grabar el registro";

inline const Tipo ALUMNO{
    "student",
    "ALUMNO.txt",
    registros::TAM_ALUMNO,
    "1\r",
    [](int i) {
      return registros::registro(registros::Alumno{codigoAlumno(i), "Ruiz", "Ana", i % 61});
    },
    [](int i) {
      return std::vector<std::string>{codigoAlumno(i), "Ruiz\r", "Ana\r", std::to_string(i % 61) + "\r"};
    },
    [](const arnes::Sesion& s) { return s.contiene("Desea ingresar datos de otro alumno", 8); },
    {"S"},
    [](const std::string& r) { return testing::PrintToString(registros::alumnoDe(r)); },
    " * Apellido del alumno : ",
};

inline const Tipo CURSO{
    "course",
    "CURSO.txt",
    registros::TAM_CURSO,
    "2\r",
    [](int i) {
      return registros::registro(registros::Curso{codigoCurso(i), "Calculo", 1 + i % 5});
    },
    [](int i) {
      return std::vector<std::string>{codigoCurso(i), "Calculo\r", std::to_string(1 + i % 5) + "\r"};
    },
    [](const arnes::Sesion& s) { return s.contiene(" CURSO REGISTRADO... !!! ", 12); },
    {"k", "S"},
    [](const std::string& r) { return testing::PrintToString(registros::cursoDe(r)); },
    " * Nombre del Curso : ",
};

inline const Tipo NOTA{
    "grade",
    "NOTAALUMNO.txt",
    registros::TAM_NOTA,
    "3\r",
    [](int i) {
      registros::Nota n{codigoAlumno(i), codigoCurso(i), {}};
      for (int g = 0; g < 5; ++g) n.notas[static_cast<std::size_t>(g)] = (i + g) % 21;
      return registros::registro(n);
    },
    [](int i) {
      std::vector<std::string> t{codigoAlumno(i) + "\r", codigoCurso(i) + "\r"};
      for (int g = 0; g < 5; ++g) t.push_back(std::to_string((i + g) % 21) + "\r");
      return t;
    },
    // Nothing is shown after a stored grade record: only a failure is told.
    [](const arnes::Sesion& s) { return s.contiene(" Examen final   : ", 15) && !s.contiene(NO_GRABADO, 20); },
    {"k", "S"},
    [](const std::string& r) { return testing::PrintToString(registros::notaDe(r)); },
    "",
};

inline const Tipo* const TODOS[] = {&ALUMNO, &CURSO, &NOTA};

// The meaning of every whole record of a file.
inline std::vector<std::string> camposDe(const Tipo& tipo, const std::string& bytes) {
  std::vector<std::string> lista;
  for (std::size_t r = 0; r + tipo.tamano <= bytes.size(); r += tipo.tamano)
    lista.push_back(tipo.campos(bytes.substr(r, tipo.tamano)));
  return lista;
}

}  // namespace tipos
