// Option 3 of the register: the grade screen, the two codes taken as typed
// lines, the five grades, and the grade file "NOTAALUMNO.txt" checked byte for
// byte (the faults of its file are in fallos_archivo_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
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
constexpr std::size_t TAMANO = 35;  // one NotaAlumno record
constexpr int COLUMNA_RESPUESTA = 60;

using Notas5 = std::array<std::int32_t, 5>;

// ---------------------------------------------------------------------------
// Files

// A code field of `ancho` bytes holds the text, then a NUL unless the text
// fills it; bytes after the NUL carry no meaning.
void comprobarCodigo(const std::string& campo, const std::string& texto) {
  EXPECT_EQ(campo.substr(0, texto.size()), texto);
  if (texto.size() < campo.size()) {
    EXPECT_EQ(campo[texto.size()], '\0');
  }
}

void comprobarNota(const std::string& archivo, std::size_t indice, const std::string& alumno, const std::string& curso,
                   const Notas5& notas) {
  SCOPED_TRACE("record " + std::to_string(indice));
  ASSERT_GE(archivo.size(), (indice + 1) * TAMANO);
  const std::string r = archivo.substr(indice * TAMANO, TAMANO);
  comprobarCodigo(r.substr(0, 9), alumno);
  comprobarCodigo(r.substr(9, 6), curso);
  for (std::size_t i = 0; i < notas.size(); ++i)
    EXPECT_EQ(r.substr(15 + 4 * i, 4), enteroLE(notas[i])) << "grade " << i;
}

// ---------------------------------------------------------------------------
// Screen

// The two codes and five grade lines of one record.
void ingresar(Sesion& s, const std::string& alumno, const std::string& curso, const Notas5& notas) {
  linea(s, alumno);
  linea(s, curso);
  for (auto n : notas) linea(s, std::to_string(n));
}

// pregunta1 in the test's directory at option 3, and NOTAALUMNO.txt there.
class Notas : public pantalla::OpcionConArchivo {
 protected:
  Notas() : OpcionConArchivo("3", "NOTAALUMNO.txt") {}
};

// ---------------------------------------------------------------------------

// Two records for the same pair in one visit on a missing file: the screen
// cell by cell, the silent key wait, the question, the record number, each
// record in the file before the key, both kept in order.
TEST_F(Notas, DosRegistrosEnUnaVisita) {
  auto s = abrir();
  EXPECT_EQ(s->texto(10, 4, 27), " INGRESAR NOTAS DEL ALUMNO ");
  pantalla::comprobarColor(*s, 4, 11, 35, BLANCO_BRILLANTE);
  EXPECT_EQ(s->color(37, 4), NORMAL);
  EXPECT_EQ(s->cursor(), (arnes::Posicion{28, 7}));

  ingresar(*s, "12345678A", "AB123C", {11, 12, 13, 14, 15});
  comprobarPantalla(*s, {{10, 4, " INGRESAR NOTAS DEL ALUMNO 1"},
                         {10, 7, "Codigo Alumno   : 12345678A"},
                         {10, 8, "Codigo del curso: AB123C"},
                         {15, 10, " Ingreso de Evaluaciones "},
                         {15, 11, " Practica # 1   : 11"},
                         {15, 12, " Practica # 2   : 12"},
                         {15, 13, " Practica # 3   : 13"},
                         {15, 14, " Examen Parcial : 14"},
                         {15, 15, " Examen final   : 15"}});
  std::string archivo = leerArchivoOVacio(ruta());
  EXPECT_EQ(archivo.size(), TAMANO);
  comprobarNota(archivo, 0, "12345678A", "AB123C", {11, 12, 13, 14, 15});

  teclas(*s, "x");
  comprobarPantalla(*s, {{15, 8, textos::PREGUNTA_NOTAS}});
  EXPECT_EQ(s->cursor(), (arnes::Posicion{COLUMNA_RESPUESTA, 8}));
  teclas(*s, "q");
  comprobarPantalla(*s, {{15, 8, std::string(textos::PREGUNTA_NOTAS) + "Q"}});
  teclas(*s, "s");
  EXPECT_EQ(s->texto(10, 4, 28), " INGRESAR NOTAS DEL ALUMNO 2") << s->volcado();

  // Every grade has its own three rejected lines and its own range.
  linea(*s, "12345678A");
  linea(*s, "AB123C");
  for (const char* nota : {"20", "0", "", "7", "9"}) {
    for (const char* antes : {"x", "21", "x", "x"}) linea(*s, antes);
    linea(*s, nota);
  }
  teclas(*s, "x");
  teclas(*s, "n");
  EXPECT_TRUE(menuVisible(*s)) << s->volcado();

  archivo = leerArchivoOVacio(ruta());
  EXPECT_EQ(archivo.size(), 2 * TAMANO);
  comprobarNota(archivo, 0, "12345678A", "AB123C", {11, 12, 13, 14, 15});
  comprobarNota(archivo, 1, "12345678A", "AB123C", {20, 0, 0, 7, 9});

  linea(*s, "3");
  EXPECT_EQ(s->texto(10, 4, 28), " INGRESAR NOTAS DEL ALUMNO 1") << s->volcado();
}

// Codes are taken as typed lines, never checked, and cut to their fields.
TEST_F(Notas, Codigos) {
  const struct {
    const char* alumno;
    const char* curso;
    const char* alumnoGuardado;
    const char* cursoGuardado;
  } casos[] = {
      {"123456789", "AB123C", "123456789", "AB123C"},  // both full: no NUL anywhere
      {"123456789012", "AB123CDEF", "123456789", "AB123C"}, {"", "", "", ""}, {"1234", "X1", "1234", "X1"},
      {"Ana Maria", "a-b c", "Ana Maria", "a-b c"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("codes '") + c.alumno + "' '" + c.curso + "'");
    std::filesystem::remove(ruta());
    auto s = abrir();
    ingresar(*s, c.alumno, c.curso, {1, 2, 3, 4, 5});
    // The screen shows what is stored: a key past the field's width is refused.
    EXPECT_EQ(s->texto(28, 7, 12), (c.alumnoGuardado + std::string(12, ' ')).substr(0, 12)) << s->volcado();
    const std::string archivo = leerArchivoOVacio(ruta());
    EXPECT_EQ(archivo.size(), TAMANO);
    comprobarNota(archivo, 0, c.alumnoGuardado, c.cursoGuardado, {1, 2, 3, 4, 5});
  }
}

// The lines typed for the first grade and what they lead to: the value stored
// (the other grades behind it in their places), or the fourth rejected line
// ending the program with nothing of the record written. Values above 20 ask
// again without counting and without resetting the count.
TEST_F(Notas, LineasDeUnaNota) {
  const struct {
    std::vector<std::string> lineas;
    std::optional<std::int32_t> guardada;  // nullopt: the program ends at the last line
  } casos[] = {
      {{"0"}, 0},
      {{"20"}, 20},
      {{""}, 0},
      {{"020"}, 20},
      {{"0000000007"}, 7},
      {{"21", "100", "9999999999", "a", "a", "a", "19"}, 19},
      {{"2a", "a", "a", "6"}, 6},
      {{"2a", "a", "a", "a"}, std::nullopt},
      {{"a", "21", "a", "a", "a"}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("lines ending in '" + c.lineas.back() + "'");
    std::filesystem::remove(ruta());
    auto s = abrir();
    linea(*s, "12345678A");
    linea(*s, "AB123C");
    for (const auto& l : c.lineas) linea(*s, l);
    if (!c.guardada) {
      EXPECT_TRUE(s->contiene("Paso el numero maximo de errores", 12)) << s->volcado();
      teclas(*s, "k");
      ASSERT_TRUE(s->esperarFin()) << s->volcado();
      EXPECT_EQ(s->codigoSalida(), 0);
      EXPECT_EQ(leerArchivoOVacio(ruta()), "");
      continue;
    }
    for (const char* nota : {"12", "13", "14", "15"}) linea(*s, nota);
    const std::string archivo = leerArchivoOVacio(ruta());
    EXPECT_EQ(archivo.size(), TAMANO);
    comprobarNota(archivo, 0, "12345678A", "AB123C", {*c.guardada, 12, 13, 14, 15});
  }
}

// The program ended by the error limit in the middle of a record: the records
// of the visit before it stay whole, nothing of that record is written.
TEST_F(Notas, FinPorErroresAMitadDeRegistro) {
  auto s = abrir();
  ingresar(*s, "12345678A", "AB123C", {1, 2, 3, 4, 5});
  teclas(*s, "x");
  teclas(*s, "s");
  linea(*s, "87654321B");
  linea(*s, "CD456E");
  linea(*s, "10");
  for (int i = 0; i < 4; ++i) linea(*s, "x");
  teclas(*s, "k");
  ASSERT_TRUE(s->esperarFin()) << s->volcado();
  EXPECT_EQ(s->codigoSalida(), 0);
  EXPECT_EQ(leerArchivoOVacio(ruta()), registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}));
}

}  // namespace
