// Option 2 of the register: the course screen, the code typed key by key, the
// duplicate scan, name and credits, and the course file "CURSO.txt" checked
// byte for byte (the faults of its file are in fallos_archivo_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "textos_pantalla.h"

namespace {

using arnes::escribirArchivo;
using arnes::leerArchivoOVacio;
using arnes::Sesion;
using pantalla::comprobarPantalla;
using pantalla::linea;
using pantalla::menuVisible;
using pantalla::teclas;
using registros::enteroLE;

constexpr int BLANCO_BRILLANTE = 15;
constexpr int NORMAL = arnes::kColorPorDefecto;
constexpr std::size_t TAMANO = 50;  // one Curso record
constexpr int COLUMNA_DATO = 32;    // first cell after each field's prompt
constexpr int COLUMNA_RESPUESTA = 54;

constexpr const char* REGISTRADO = " CURSO REGISTRADO... !!! ";
constexpr const char* REPETIDO = " Registro DE CURSO YA EXISTE ...!!!";

// ---------------------------------------------------------------------------
// Files

// The meaningful bytes of record `indice`: the 6 code bytes, the name up to
// its NUL, the credits. Bytes after the name's NUL carry no meaning.
void comprobarCurso(const std::string& archivo, std::size_t indice, const std::string& codigo,
                    const std::string& nombre, std::int32_t creditos) {
  SCOPED_TRACE("record " + std::to_string(indice));
  ASSERT_GE(archivo.size(), (indice + 1) * TAMANO);
  const std::string r = archivo.substr(indice * TAMANO, TAMANO);
  EXPECT_EQ(r.substr(0, 6), codigo);
  EXPECT_EQ(r.substr(6, nombre.size()), nombre);
  EXPECT_EQ(r[6 + nombre.size()], '\0');
  EXPECT_EQ(r.substr(46, 4), enteroLE(creditos));
}

// ---------------------------------------------------------------------------
// Screen

// Code, name and credits of one course; the program then stands at the
// confirmation or wherever the lines led it.
void ingresar(Sesion& s, const std::string& codigo, const std::string& nombre, const std::string& creditos) {
  teclas(s, codigo);
  linea(s, nombre);
  linea(s, creditos);
}

// pregunta1 in the test's directory at option 2, and CURSO.txt there.
class Cursos : public pantalla::OpcionConArchivo {
 protected:
  Cursos() : OpcionConArchivo("2", "CURSO.txt") {}
};

// ---------------------------------------------------------------------------

// Two courses in one visit on a missing file: each screen cell by cell, the
// question, the course number, and each record in the file as soon as it is
// confirmed; a new visit counts from 1 again.
TEST_F(Cursos, DosCursosEnUnaVisita) {
  auto s = abrir();
  EXPECT_EQ(s->texto(12, 4, 26), " INGRESAR DATOS DEL CURSO ");
  pantalla::comprobarColor(*s, 4, 13, 36, BLANCO_BRILLANTE);
  EXPECT_EQ(s->color(38, 4), NORMAL);
  EXPECT_EQ(s->cursor(), (arnes::Posicion{COLUMNA_DATO, 6}));

  ingresar(*s, "AB123C", "Calculo", "3");
  comprobarPantalla(*s, {{12, 4, " INGRESAR DATOS DEL CURSO 1"},
                         {10, 6, " * Codigo del Curso : AB123C"},
                         {10, 7, " * Nombre del Curso : Calculo"},
                         {10, 8, " * Creditos         : 3"},
                         {10, 12, REGISTRADO}});
  // Handed to the system before the confirmation is shown.
  std::string archivo = leerArchivoOVacio(ruta());
  EXPECT_EQ(archivo.size(), TAMANO);
  comprobarCurso(archivo, 0, "AB123C", "Calculo", 3);

  teclas(*s, "x");
  comprobarPantalla(*s, {{10, 8, textos::PREGUNTA_CURSO}});
  EXPECT_EQ(s->cursor(), (arnes::Posicion{COLUMNA_RESPUESTA, 8}));
  teclas(*s, "q");  // asked again over itself, the key echoed as a capital
  comprobarPantalla(*s, {{10, 8, std::string(textos::PREGUNTA_CURSO) + "Q"}});
  teclas(*s, "s");
  EXPECT_EQ(s->texto(12, 4, 27), " INGRESAR DATOS DEL CURSO 2") << s->volcado();

  // Case counts: ab123c is another code.
  ingresar(*s, "ab123c", "", "05");
  EXPECT_TRUE(s->contiene(REGISTRADO, 12)) << s->volcado();
  teclas(*s, "x");
  teclas(*s, "n");
  EXPECT_TRUE(menuVisible(*s)) << s->volcado();

  archivo = leerArchivoOVacio(ruta());
  EXPECT_EQ(archivo.size(), 2 * TAMANO);
  comprobarCurso(archivo, 0, "AB123C", "Calculo", 3);
  comprobarCurso(archivo, 1, "ab123c", "", 5);

  linea(*s, "2");
  EXPECT_EQ(s->texto(12, 4, 27), " INGRESAR DATOS DEL CURSO 1") << s->volcado();
}

// The six keys are always read in full, each echoed as typed, before the shape
// letter, letter, digit, digit, digit, letter is checked.
TEST_F(Cursos, FormaDelCodigo) {
  const struct {
    const char* teclas;
    bool aceptado;
  } casos[] = {
      {"AB123C", true},
      {"zz000a", true},
      {"A1B23C", false},
      {"AB12C3", false},
      {"1B123C", false},
      {"AB1234", false},
      {"ABC23C", false},
      {"AB 23C", false},
      {"AB12\r3", false},  // Enter among the six
      {"AB12\x7f"
       "C",
       false},  // Backspace
      {"AB12-C", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("keys '") + c.teclas + "'");
    auto s = abrir();
    teclas(*s, c.teclas);
    if (c.aceptado) {
      EXPECT_EQ(s->texto(10, 6, 28), std::string(" * Codigo del Curso : ") + c.teclas) << s->volcado();
      EXPECT_TRUE(s->contiene(" * Nombre del Curso : ", 7)) << s->volcado();
    } else {
      // The row is cleared from the prompt on (an echoed Enter left its next
      // key at column 1, before it).
      EXPECT_EQ(s->texto(10, 6, 71), " * Codigo del Curso : " + std::string(49, ' ')) << s->volcado();
      EXPECT_EQ(s->cursor(), (arnes::Posicion{COLUMNA_DATO, 6}));
      EXPECT_FALSE(s->contiene("Nombre")) << s->volcado();
      // Not counted as errors: a fifth try with a good code still goes on.
      for (int i = 0; i < 3; ++i) teclas(*s, c.teclas);
      teclas(*s, "XY999Z");
      EXPECT_TRUE(s->contiene(" * Nombre del Curso : ", 7)) << s->volcado();
    }
  }
}

// A code already stored, from an earlier visit or earlier in this one: the
// message at column 1 of row 9, the file closed untouched, one echoed key,
// back to the menu. A code that differs only in case is not a duplicate.
TEST_F(Cursos, CodigoRepetido) {
  const std::string guardado = registros::curso("AB123C", "Fisica", 4);
  const struct {
    const char* nombre;
    std::vector<std::string> antes;  // courses entered earlier in the visit
    std::string codigo;
    bool repetido;
  } casos[] = {
      {"earlier visit", {}, "AB123C", true},
      {"same visit", {"XY999Z"}, "XY999Z", true},
      {"other case", {}, "ab123c", false},
      {"after the earlier courses of the visit", {"XY999Z", "QR555S"}, "AB123C", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribirArchivo(ruta(), guardado);
    auto s = abrir();
    for (const auto& codigo : c.antes) {
      ingresar(*s, codigo, "Curso", "1");
      teclas(*s, "x");
      teclas(*s, "S");
    }
    const std::string antes = leerArchivoOVacio(ruta());
    teclas(*s, c.codigo);
    if (!c.repetido) {
      EXPECT_TRUE(s->contiene(" * Nombre del Curso : ", 7)) << s->volcado();
      continue;
    }
    EXPECT_EQ(s->linea(9), REPETIDO + std::string(80 - 35, ' ')) << s->volcado();
    EXPECT_FALSE(s->contiene("Nombre")) << s->volcado();
    EXPECT_EQ(leerArchivoOVacio(ruta()), antes);
    EXPECT_EQ(antes.size(), (1 + c.antes.size()) * TAMANO);
    teclas(*s, "k");
    EXPECT_TRUE(menuVisible(*s)) << s->volcado();
  }
}

// The lines typed for name and credits and what they lead to: the record
// stored, or the fourth rejected line of the field ending the program with
// nothing of the course written. Out-of-range credits ask again without
// counting and without resetting the count.
TEST_F(Cursos, NombreYCreditos) {
  const struct {
    std::vector<std::string> nombre;
    std::vector<std::string> creditos;
    std::string nombreGuardado;      // unused when the program ends
    std::int32_t creditosGuardados;  // 0: the program ends at the last line
  } casos[] = {
      {{"Calculo"}, {"05"}, "Calculo", 5},
      {{"Calculo"}, {"003"}, "Calculo", 3},
      {{"Calculo"}, {"1"}, "Calculo", 1},
      {{"Calculo"}, {"0", "6", "", "99999", "a", "a", "a", "2"}, "Calculo", 2},
      {{"Calculo"}, {"3a", "a", "a", "4"}, "Calculo", 4},
      {{"Calculo"}, {"3a", "a", "a", "a"}, "", 0},
      {{"Calculo"}, {"a", "9", "a", "a", "a"}, "", 0},
      {{""}, {"1"}, "", 1},
      {{"Ana Maria", "a1",
        "Nu\xc3\xb1"
        "ez",
        "Algebra"},
       {"x", "x", "x", "2"},
       "Algebra",
       2},
      {{"Ana Maria", "a1", "x-y", "Algebra."}, {}, "", 0},
      {{"Programacion"}, {"3"}, "Programaci", 3},  // a line keeps 10 characters
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("name '" + c.nombre.back() + "', credits '" + (c.creditos.empty() ? "" : c.creditos.back()) + "'");
    std::filesystem::remove(ruta());
    auto s = abrir();
    teclas(*s, "MN456P");
    for (const auto& l : c.nombre) linea(*s, l);
    for (const auto& l : c.creditos) linea(*s, l);
    if (c.creditosGuardados == 0) {
      EXPECT_TRUE(s->contiene("Paso el numero maximo de errores", 12)) << s->volcado();
      teclas(*s, "k");
      ASSERT_TRUE(s->esperarFin()) << s->volcado();
      EXPECT_EQ(s->codigoSalida(), 0);
      EXPECT_EQ(leerArchivoOVacio(ruta()), "");
      continue;
    }
    EXPECT_TRUE(s->contiene(REGISTRADO, 12)) << s->volcado();
    const std::string archivo = leerArchivoOVacio(ruta());
    EXPECT_EQ(archivo.size(), TAMANO);
    comprobarCurso(archivo, 0, "MN456P", c.nombreGuardado, c.creditosGuardados);
  }
}

}  // namespace
