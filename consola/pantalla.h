// What the program has drawn on its 80x25 screen: the character and colour of
// every cell and the cursor, kept as the terminal layer writes, so the screen
// can be drawn again after a stop, a resize or Ctrl+L. Pure: it knows nothing
// of escape sequences, and tests drive it without a terminal.
//
// Cells hold bytes of the programs' character set (Latin-1); a control byte
// held in a cell is one shown as a symbol. Positions are (columna, fila),
// 1-based. Rows scroll in a ring, so a scroll costs one row, not the screen.
#pragma once
#include <cstddef>

inline constexpr int COLUMNAS_PANTALLA = 80;
inline constexpr int FILAS_PANTALLA = 25;
inline constexpr int COLOR_DE_CONSOLA = -1;  // the terminal's own colour

struct CeldaPantalla {
  unsigned char caracter = ' ';
  signed char color = COLOR_DE_CONSOLA;  // PC colour 0..15, or the console's own
};

// Characters and colours are kept apart, each row of them contiguous, so a
// run of text is a plain copy into one array and a fill of the other, which
// the compiler widens to several cells a store.
struct ModeloPantalla {
  unsigned char caracteres[FILAS_PANTALLA][COLUMNAS_PANTALLA] = {};
  signed char colores[FILAS_PANTALLA][COLUMNAS_PANTALLA] = {};
  int primera = 0;  // index in `caracteres` and `colores` of the top row
  int columna = 1;
  int fila = 1;
  // The last column was just written: the cursor stays on it, and the next
  // character goes to column 1 of the next row (the terminals' pending wrap).
  bool finDeFila = false;

  // A blank screen, as limpiarModelo leaves it.
  constexpr ModeloPantalla() {
    for (auto& fila : caracteres)
      for (unsigned char& c : fila) c = ' ';
    for (auto& fila : colores)
      for (signed char& c : fila) c = COLOR_DE_CONSOLA;
  }
};

// Blank screen, cursor at (1, 1).
void limpiarModelo(ModeloPantalla& m);
// Moves the cursor; false (and nothing changes) for a position off the screen.
bool moverCursor(ModeloPantalla& m, int columna, int fila);
// Blanks from the cursor to the end of its row; the cursor stays.
void limpiarRestoDeFila(ModeloPantalla& m);

// Writes one cell at the cursor and moves past it; after a pending wrap it
// first goes to column 1 of the next row. True when that wrap scrolled.
bool ponerCaracter(ModeloPantalla& m, unsigned char caracter, int color);
// Writes up to `n` characters on the cursor's row, no further than its last
// column; returns how many it wrote. The caller wraps (nuevaLinea) first when
// finDeFila is set.
std::size_t ponerTramo(ModeloPantalla& m, const char* texto, std::size_t n, int color);

// Byte 8: back a column, never past column 1. After a pending wrap it stays
// on the last column, over the character just written.
void retroceder(ModeloPantalla& m);
// Byte 13: column 1.
void retornoDeCarro(ModeloPantalla& m);
// Byte 9: the next tab stop (every 8 columns), at most the last column.
void tabular(ModeloPantalla& m);
// Down a row in the same column; past the last row the screen scrolls up.
// True when it scrolled.
bool bajarFila(ModeloPantalla& m);
// Column 1 of the next row, scrolling past the last. True when it scrolled.
bool nuevaLinea(ModeloPantalla& m);

CeldaPantalla celdaEn(const ModeloPantalla& m, int columna, int fila);
// True when the cell shows nothing: a blank (or a NUL, shown as one).
bool celdaVacia(const CeldaPantalla& c);
// The lowest row that shows something, 0 on a blank screen.
int ultimaFilaConTexto(const ModeloPantalla& m);
