// The screen model: what the terminal layer notes of every write, checked
// against the screen a terminal of 80x25 would show.
#include "pantalla.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds program text to the model as the terminal layer does: 8 back, 13 to
// column 1, 9 to the next tab stop, 10 to column 1 of the next row (stream
// output), every other byte a cell in `color`.
void escribirEn(ModeloPantalla& m, const std::string& texto, int color = COLOR_DE_CONSOLA) {
  // Reading each byte as unsigned char keeps values from 0x80 up positive where plain char is
  // signed.
  for (unsigned char c : texto) {
    if (c == '\b')
      retroceder(m);
    else if (c == '\r')
      retornoDeCarro(m);
    else if (c == '\t')
      tabular(m);
    else if (c == '\n')
      nuevaLinea(m);
    else
      ponerCaracter(m, c, color);
  }
}

// Rebuilds row `f` cell by cell from column 1, so the result is always COLUMNAS_PANTALLA
// characters long and a comparison must include the trailing blanks.
std::string fila(const ModeloPantalla& m, int f) {
  std::string t;
  for (int c = 1; c <= COLUMNAS_PANTALLA; ++c) t.push_back(static_cast<char>(celdaEn(m, c, f).caracter));
  return t;
}

// Columns and rows count from 1, and the text must fit in its row: a longer one would stretch the
// expected string and the comparison would fail.
struct Texto {
  int columna, fila;
  std::string texto;
};

struct Caso {
  const char* nombre;
  int columna, fila;  // where writing starts
  std::string texto;
  // Anything not listed here is expected to be blank, so stray characters fail the row too.
  std::vector<Texto> esperado;  // every text on the screen afterwards
  int columnaFinal, filaFinal;
  // True when the last column has just been written and the wrap is still pending.
  bool finDeFila;
};

TEST(ModeloPantalla, EscrituraComoEnLaConsola) {
  // In the first row A, B and C fill columns 78 to 80 and the cursor stays on 80; only D wraps to
  // row 2, and E leaves the cursor at column 3. In the third row the backspace only drops the
  // pending wrap, so X replaces B at column 80. Tab goes from column 3 to 9, but from 79 it is
  // held at 80.
  const Caso casos[] = {
      {"wraps past the last column", 78, 1, "ABCDE", {{78, 1, "ABC"}, {1, 2, "DE"}}, 3, 2, false},
      {"the last column leaves the cursor on it", 79, 1, "AB", {{79, 1, "AB"}}, 80, 1, true},
      {"a backspace after the last column steps onto it", 79, 1, "AB\bX", {{79, 1, "AX"}}, 80, 1, true},
      {"the bottom-right corner scrolls on the next character",
       80,
       25,
       "AB",
       {{80, 24, "A"}, {1, 25, "B"}},
       2,
       25,
       false},
      {"a line feed on the last row scrolls", 1, 25, "fin\nx", {{1, 24, "fin"}, {1, 25, "x"}}, 2, 25, false},
      {"a backspace stops at column 1", 1, 3, "\b\bZ", {{1, 3, "Z"}}, 2, 3, false},
      {"backspace then blank erases", 10, 4, "abc\b \b", {{10, 4, "ab"}}, 12, 4, false},
      {"carriage return goes to column 1", 5, 2, "abc\rX", {{1, 2, "X"}, {5, 2, "abc"}}, 2, 2, false},
      {"tab stops every 8 columns", 3, 1, "\tT", {{9, 1, "T"}}, 10, 1, false},
      {"tab stops at the last column", 79, 1, "\tT", {{80, 1, "T"}}, 80, 1, true},
      {"a line feed goes to column 1 of the next row", 40, 10, "a\nb", {{40, 10, "a"}, {1, 11, "b"}}, 2, 11, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ModeloPantalla m;
    limpiarModelo(m);
    ASSERT_TRUE(moverCursor(m, c.columna, c.fila));
    escribirEn(m, c.texto);
    // One extra row at index 0 stays unused, so that indexes match the screen's rows, which start
    // at 1.
    std::vector<std::string> filas(FILAS_PANTALLA + 1, std::string(COLUMNAS_PANTALLA, ' '));
    for (const auto& t : c.esperado) filas[t.fila].replace(t.columna - 1, t.texto.size(), t.texto);
    for (int f = 1; f <= FILAS_PANTALLA; ++f) EXPECT_EQ(fila(m, f), filas[f]) << "row " << f;
    EXPECT_EQ(m.columna, c.columnaFinal);
    EXPECT_EQ(m.fila, c.filaFinal);
    EXPECT_EQ(m.finDeFila, c.finDeFila);
  }
}

// Unlike a line feed, moving down keeps the column: after "ab" from column 5 the cursor is at 7,
// so "c" lands at column 7 of row 3. The result tells whether the screen scrolled; on row 25 it
// does, which lifts "z" to row 24 and "c" to row 2, and the pending wrap is dropped.
TEST(ModeloPantalla, BajarFilaConservaLaColumna) {
  ModeloPantalla m;
  limpiarModelo(m);
  moverCursor(m, 5, 2);
  escribirEn(m, "ab");
  EXPECT_FALSE(bajarFila(m));
  escribirEn(m, "c");
  EXPECT_EQ(celdaEn(m, 7, 3).caracter, 'c');
  moverCursor(m, 80, 25);
  escribirEn(m, "z");  // last column: pending wrap
  EXPECT_TRUE(bajarFila(m)) << "scrolls on the last row";
  EXPECT_EQ(m.columna, 80);
  EXPECT_FALSE(m.finDeFila);
  EXPECT_EQ(celdaEn(m, 80, 24).caracter, 'z');
  EXPECT_EQ(celdaEn(m, 7, 2).caracter, 'c');
}

// One position past each of the four edges is refused, and the "x" written afterwards shows that
// the cursor is still at 10, 5.
TEST(ModeloPantalla, PosicionFueraDeLaPantallaNoMueve) {
  ModeloPantalla m;
  limpiarModelo(m);
  moverCursor(m, 10, 5);
  for (auto [c, f] : {std::pair{10, 26}, {81, 1}, {0, 5}, {5, 0}}) EXPECT_FALSE(moverCursor(m, c, f));
  escribirEn(m, "x");
  EXPECT_EQ(celdaEn(m, 10, 5).caracter, 'x');
}

// Clearing includes the cursor's own cell: from column 5, four marks stay and 76 cells turn blank,
// back in the console colour.
TEST(ModeloPantalla, LimpiarRestoDeFilaDejaElCursor) {
  ModeloPantalla m;
  limpiarModelo(m);
  escribirEn(m, std::string(80, '#'), 15);
  moverCursor(m, 5, 1);
  limpiarRestoDeFila(m);
  EXPECT_EQ(fila(m, 1), "####" + std::string(76, ' '));
  EXPECT_EQ(celdaEn(m, 4, 1).color, 15);
  EXPECT_EQ(celdaEn(m, 5, 1).color, COLOR_DE_CONSOLA);
  EXPECT_EQ(m.columna, 5);
}

TEST(ModeloPantalla, ColoresPorCelda) {
  ModeloPantalla m;
  limpiarModelo(m);
  escribirEn(m, "ab", 15);
  escribirEn(m, "c");
  EXPECT_EQ(celdaEn(m, 1, 1).color, 15);
  EXPECT_EQ(celdaEn(m, 2, 1).color, 15);
  EXPECT_EQ(celdaEn(m, 3, 1).color, COLOR_DE_CONSOLA);
  limpiarModelo(m);
  EXPECT_EQ(celdaEn(m, 1, 1).color, COLOR_DE_CONSOLA);
  EXPECT_EQ(celdaEn(m, 1, 1).caracter, ' ');
}

// Many scrolls: rows keep their order however far the ring has turned.
TEST(ModeloPantalla, DesplazamientosLargos) {
  ModeloPantalla m;
  limpiarModelo(m);
  for (int i = 0; i < 60; ++i) escribirEn(m, std::to_string(i) + "\n");
  for (int f = 1; f <= 24; ++f) EXPECT_EQ(fila(m, f).substr(0, 2), std::to_string(35 + f)) << f;
  EXPECT_EQ(fila(m, 25), std::string(80, ' '));
  EXPECT_EQ(m.fila, 25);
}

// A run is cut at the end of the row and the count written is returned: columns 75 to 80 take 6 of
// the 10 characters. While the wrap is pending nothing is written, so a caller must move to the
// next row before passing the rest.
TEST(ModeloPantalla, TramoHastaElFinDeLaFila) {
  ModeloPantalla m;
  limpiarModelo(m);
  moverCursor(m, 75, 1);
  const char* texto = "0123456789";
  EXPECT_EQ(ponerTramo(m, texto, 10, 14), 6u);
  EXPECT_TRUE(m.finDeFila);
  EXPECT_EQ(ponerTramo(m, texto + 6, 4, 14), 0u) << "the caller wraps first";
  nuevaLinea(m);
  EXPECT_EQ(ponerTramo(m, texto + 6, 4, 14), 4u);
  EXPECT_EQ(fila(m, 1).substr(74), "012345");
  EXPECT_EQ(fila(m, 2).substr(0, 5), "6789 ");
  EXPECT_EQ(celdaEn(m, 4, 2).color, 14);
  EXPECT_EQ(m.columna, 5);
}

TEST(ModeloPantalla, UltimaFilaConTexto) {
  ModeloPantalla m;
  limpiarModelo(m);
  EXPECT_EQ(ultimaFilaConTexto(m), 0);
  moverCursor(m, 1, 20);
  // The explicit length of 4 keeps the NUL and the blank after it in the string; 0 then means that
  // no row shows text.
  escribirEn(m, std::string("  \0 ", 4));  // blanks and a NUL show nothing
  EXPECT_EQ(ultimaFilaConTexto(m), 0);
  moverCursor(m, 80, 12);
  escribirEn(m, "x");
  EXPECT_EQ(ultimaFilaConTexto(m), 12);
  moverCursor(m, 1, 25);
  escribirEn(m, "\x01");  // a control byte held in a cell shows as a symbol
  EXPECT_EQ(ultimaFilaConTexto(m), 25);
}

}  // namespace
