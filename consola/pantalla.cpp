/*
 * Applies cursor moves and text to a grid of cells held in the caller's ModeloPantalla. Screen
 * rows turn into storage rows through indiceDeFila, so scrolling only moves `primera`. Scrolling
 * happens in bajarFila alone, which nuevaLinea and, through it, ponerCaracter rely on. A full row
 * leaves the cursor on column 80 with finDeFila set; ponerCaracter resolves that wrap itself,
 * while ponerTramo leaves it to its caller.
 */
#include "pantalla.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int TABULACION = 8;

// Every write looks its row up: a compare, not a division.
int indiceDeFila(const ModeloPantalla& m, int fila) {
  // At most 24 + 25 - 1 = 48, so one subtraction is enough: with `primera` 24, row 2 gives 25,
  // which is index 0.
  const int indice = m.primera + fila - 1;
  return indice < FILAS_PANTALLA ? indice : indice - FILAS_PANTALLA;
}

// Columns desde..hasta - 1 (0-based) of the row at `indice` left blank.
void blanquear(ModeloPantalla& m, int indice, int desde, int hasta) {
  std::memset(m.caracteres[indice] + desde, ' ', static_cast<std::size_t>(hasta - desde));
  // memset works here because -1 fills each byte with 0xFF, which a signed char reads back as -1.
  std::memset(m.colores[indice] + desde, COLOR_DE_CONSOLA, static_cast<std::size_t>(hasta - desde));
}

// The top row leaves; a blank one comes in at the bottom.
void desplazar(ModeloPantalla& m) {
  // Blanked before `primera` advances, since this same storage row becomes the bottom one.
  blanquear(m, m.primera, 0, COLUMNAS_PANTALLA);
  m.primera = (m.primera + 1) % FILAS_PANTALLA;
}

}  // namespace

void limpiarModelo(ModeloPantalla& m) {
  for (int indice = 0; indice < FILAS_PANTALLA; ++indice) blanquear(m, indice, 0, COLUMNAS_PANTALLA);
  m.primera = 0;
  m.columna = 1;
  m.fila = 1;
  m.finDeFila = false;
}

bool moverCursor(ModeloPantalla& m, int columna, int fila) {
  if (columna < 1 || fila < 1 || columna > COLUMNAS_PANTALLA || fila > FILAS_PANTALLA) return false;
  m.columna = columna;
  m.fila = fila;
  m.finDeFila = false;
  return true;
}

void limpiarRestoDeFila(ModeloPantalla& m) {
  // After a pending wrap the cursor is still on column 80, so the character just written there is
  // erased too.
  blanquear(m, indiceDeFila(m, m.fila), m.columna - 1, COLUMNAS_PANTALLA);
  m.finDeFila = false;
}

bool ponerCaracter(ModeloPantalla& m, unsigned char caracter, int color) {
  // The wrap comes before the index is taken, because it changes `fila` or `primera`.
  const bool desplazo = m.finDeFila && nuevaLinea(m);
  const int indice = indiceDeFila(m, m.fila);
  m.caracteres[indice][m.columna - 1] = caracter;
  m.colores[indice][m.columna - 1] = static_cast<signed char>(color);
  if (m.columna < COLUMNAS_PANTALLA)
    ++m.columna;
  else
    m.finDeFila = true;
  return desplazo;
}

std::size_t ponerTramo(ModeloPantalla& m, const char* texto, std::size_t n, int color) {
  if (m.finDeFila || n == 0) return 0;
  // From column 78 three cells fit: 80 - 78 + 1.
  const std::size_t cabe = std::min<std::size_t>(n, static_cast<std::size_t>(COLUMNAS_PANTALLA - m.columna + 1));
  const int indice = indiceDeFila(m, m.fila);
  unsigned char* caracteres = m.caracteres[indice] + m.columna - 1;
  signed char* colores = m.colores[indice] + m.columna - 1;
  // A loop the compiler widens in place: a run is a few cells, too short for
  // a call to memcpy and memset to pay for itself.
  for (std::size_t i = 0; i < cabe; ++i) {
    caracteres[i] = static_cast<unsigned char>(texto[i]);
    colores[i] = static_cast<signed char>(color);
  }
  m.columna += static_cast<int>(cabe);
  // A run that fills the row leaves 81 here; it is brought back to 80 so the column stays a valid
  // one.
  if (m.columna > COLUMNAS_PANTALLA) {
    m.columna = COLUMNAS_PANTALLA;
    m.finDeFila = true;
  }
  return cabe;
}

void retroceder(ModeloPantalla& m) {
  if (m.finDeFila)
    m.finDeFila = false;
  else if (m.columna > 1)
    --m.columna;
}

void retornoDeCarro(ModeloPantalla& m) {
  m.columna = 1;
  m.finDeFila = false;
}

void tabular(ModeloPantalla& m) {
  // Columns 1 to 8 go to 9, and 9 goes to 17; from 73 on the stop would be 81, so it is held at
  // 80.
  if (!m.finDeFila) m.columna = std::min(((m.columna - 1) / TABULACION + 1) * TABULACION + 1, COLUMNAS_PANTALLA);
}

bool bajarFila(ModeloPantalla& m) {
  m.finDeFila = false;
  if (m.fila < FILAS_PANTALLA) {
    ++m.fila;
    return false;
  }
  // `fila` stays at 25, now naming the blank row.
  desplazar(m);
  return true;
}

bool nuevaLinea(ModeloPantalla& m) {
  m.columna = 1;
  return bajarFila(m);
}

CeldaPantalla celdaEn(const ModeloPantalla& m, int columna, int fila) {
  const int indice = indiceDeFila(m, fila);
  return {m.caracteres[indice][columna - 1], m.colores[indice][columna - 1]};
}

// Colour is not looked at, so a coloured blank counts as empty.
bool celdaVacia(const CeldaPantalla& c) { return c.caracter == ' ' || c.caracter == 0; }

int ultimaFilaConTexto(const ModeloPantalla& m) {
  for (int fila = FILAS_PANTALLA; fila >= 1; --fila)
    for (int columna = 1; columna <= COLUMNAS_PANTALLA; ++columna)
      if (!celdaVacia(celdaEn(m, columna, fila))) return fila;
  return 0;
}
