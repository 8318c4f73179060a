// Screen helpers for the end-to-end tests of pregunta1: starting it in a
// test's directory (alone, or in a fixture for one menu option and its file),
// typing keys and lines with a failure message that shows the screen, opening
// a menu option, the colour of a title's cells, and every row of the screen
// compared with the texts a test expects at their columns.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arnes.h"

namespace pantalla {

// --- Starting pregunta1 ------------------------------------------------------

// pregunta1 with `dir` as its working directory.
inline arnes::Opciones opcionesPregunta1(const arnes::DirectorioTemporal& dir, std::function<void()> antesDeExec = {}) {
  return {.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .antesDeExec = std::move(antesDeExec)};
}

// --- Keys that must bring the program back to a key wait -------------------
// Two styles: `teclas` and `linea` record a fatal failure and return; the
// `teclear` ones hand back an AssertionResult for the caller to assert.

inline void teclas(arnes::Sesion& s, const std::string& bytes) { ASSERT_TRUE(s.enviarYEsperar(bytes)) << s.volcado(); }
inline void linea(arnes::Sesion& s, const std::string& texto) { teclas(s, texto + "\r"); }

inline testing::AssertionResult teclear(arnes::Sesion& s, std::string_view teclas) {
  if (s.enviarYEsperar(teclas)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "sin espera tras \"" << teclas << "\"\n" << s.volcado();
}

inline testing::AssertionResult teclearTodo(arnes::Sesion& s, const std::vector<std::string>& pasos) {
  for (const auto& teclas : pasos)
    if (auto r = teclear(s, teclas); !r) return r;
  return testing::AssertionSuccess();
}

// --- The menu ----------------------------------------------------------------

inline constexpr const char* MENU = "BASE DE DATOS DE ALUMNOS";  // its title, on row 3

inline bool menuVisible(const arnes::Sesion& s) {
  return s.contiene(MENU, 3) && s.contiene(" < Edite Opcion > ==> ", 19);
}

// From the menu: the option's line, once the menu waits for it.
inline testing::AssertionResult abrirOpcion(arnes::Sesion& s, std::string_view opcion) {
  if (!s.esperarInactivo()) return testing::AssertionFailure() << "el menu no espera\n" << s.volcado();
  return teclear(s, std::string(opcion) + "\r");
}

// A test with a fresh directory of its own, for one option of pregunta1's
// menu and the file that option keeps there.
class OpcionConArchivo : public arnes::EnDirectorio {
 protected:
  OpcionConArchivo(std::string opcion, std::string archivo)
      : opcion_(std::move(opcion)), archivo_(std::move(archivo)) {}

  std::string ruta() const { return dir.archivo(archivo_); }

  // pregunta1 in the test's directory, at the option.
  std::unique_ptr<arnes::Sesion> abrir(std::function<void()> antesDeExec = {}) const {
    auto s = std::make_unique<arnes::Sesion>(opcionesPregunta1(dir, std::move(antesDeExec)));
    EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
    linea(*s, opcion_);
    return s;
  }

 private:
  std::string opcion_, archivo_;
};

// --- The screen --------------------------------------------------------------

// Each cell of row `fila` from column `desde` to `hasta` that shows something
// is in `color`.
inline void comprobarColor(const arnes::Sesion& s, int fila, int desde, int hasta, int color) {
  for (int c = desde; c <= hasta; ++c) {
    if (s.caracter(c, fila) != " ") {
      EXPECT_EQ(s.color(c, fila), color) << "column " << c;
    }
  }
}

struct Texto {
  int columna, fila;
  std::string texto;
};

// Every row of the screen: the texts given at their columns, blanks elsewhere.
inline void comprobarPantalla(const arnes::Sesion& s, const std::vector<Texto>& textos) {
  std::vector<std::string> filas(arnes::kFilas + 1, std::string(arnes::kColumnas, ' '));
  for (const auto& t : textos) filas[t.fila].replace(t.columna - 1, t.texto.size(), t.texto);
  for (int f = 1; f <= arnes::kFilas; ++f) EXPECT_EQ(s.linea(f), filas[f]) << "row " << f << s.volcado();
}

}  // namespace pantalla
