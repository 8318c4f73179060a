/*
 * Keeps the screen as a ring of rows: `primera` is the stored row shown at the top, and writers
 * and readers turn a screen row into a stored one with the same modulo. A write into the last
 * column leaves the cursor there and sets finDeFila; the next ponerCaracter settles that wrap
 * through nuevaLinea, which scrolls only from the bottom row. moverCursor checks the position it
 * is given, while celdaEn indexes with it unchecked.
 */
#include "pantalla.h"

#include <algorithm>

namespace {

constexpr int TABULACION = 8;

CeldaPantalla* filaEn(ModeloPantalla& m, int fila) { return m.celdas[(m.primera + fila - 1) % FILAS_PANTALLA]; }

void blanquear(CeldaPantalla* desde, CeldaPantalla* hasta) { std::fill(desde, hasta, CeldaPantalla{}); }

// The top row leaves; a blank one comes in at the bottom.
void desplazar(ModeloPantalla& m) {
  // With `primera` at 24, stored row 24 is blanked, `primera` wraps to 0 and that same row becomes
  // screen row 25.
  CeldaPantalla* arriba = m.celdas[m.primera];
  blanquear(arriba, arriba + COLUMNAS_PANTALLA);
  m.primera = (m.primera + 1) % FILAS_PANTALLA;
}

}  // namespace

void limpiarModelo(ModeloPantalla& m) {
  blanquear(&m.celdas[0][0], &m.celdas[0][0] + FILAS_PANTALLA * COLUMNAS_PANTALLA);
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
  CeldaPantalla* fila = filaEn(m, m.fila);
  blanquear(fila + m.columna - 1, fila + COLUMNAS_PANTALLA);
  m.finDeFila = false;
}

bool ponerCaracter(ModeloPantalla& m, unsigned char caracter, int color) {
  // The wrap must come before filaEn, since it changes `fila` or `primera`.
  const bool desplazo = m.finDeFila && nuevaLinea(m);
  filaEn(m, m.fila)[m.columna - 1] = {caracter, static_cast<signed char>(color)};
  if (m.columna < COLUMNAS_PANTALLA)
    ++m.columna;
  else
    m.finDeFila = true;
  return desplazo;
}

std::size_t ponerTramo(ModeloPantalla& m, const char* texto, std::size_t n, int color) {
  if (m.finDeFila || n == 0) return 0;
  // From column 78, five characters give min(5, 3) = 3; the column reaches 81, is brought back to
  // 80 and finDeFila is set.
  const std::size_t cabe = std::min<std::size_t>(n, static_cast<std::size_t>(COLUMNAS_PANTALLA - m.columna + 1));
  CeldaPantalla* celda = filaEn(m, m.fila) + m.columna - 1;
  for (std::size_t i = 0; i < cabe; ++i)
    celda[i] = {static_cast<unsigned char>(texto[i]), static_cast<signed char>(color)};
  m.columna += static_cast<int>(cabe);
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
  // Columns 1 to 8 go to 9; from 73 on the stop would be 81, so 80 is taken, without a pending
  // wrap.
  if (!m.finDeFila) m.columna = std::min(((m.columna - 1) / TABULACION + 1) * TABULACION + 1, COLUMNAS_PANTALLA);
}

bool bajarFila(ModeloPantalla& m) {
  m.finDeFila = false;
  if (m.fila < FILAS_PANTALLA) {
    ++m.fila;
    return false;
  }
  desplazar(m);
  return true;
}

bool nuevaLinea(ModeloPantalla& m) {
  m.columna = 1;
  return bajarFila(m);
}

const CeldaPantalla& celdaEn(const ModeloPantalla& m, int columna, int fila) {
  return m.celdas[(m.primera + fila - 1) % FILAS_PANTALLA][columna - 1];
}

bool celdaVacia(const CeldaPantalla& c) { return c.caracter == ' ' || c.caracter == 0; }

int ultimaFilaConTexto(const ModeloPantalla& m) {
  // Colour does not count, only characters.
  for (int fila = FILAS_PANTALLA; fila >= 1; --fila)
    for (int columna = 1; columna <= COLUMNAS_PANTALLA; ++columna)
      if (!celdaVacia(celdaEn(m, columna, fila))) return fila;
  return 0;
}
