#include "terminal_pantalla.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pantalla.h"
#include "terminal.h"
#include "terminal_estado.h"
#include "terminal_salida.h"

// Rows change by explicit moves, never by the terminal's own wrap, so a
// window wider or taller than 80x25 shows the program's screen at its
// top-left just as an 80x25 one does.

namespace consola {

namespace {

ModeloPantalla& modelo = terminal.modelo;

void seguirCursor() { secuenciaPosicion(modelo.columna, modelo.fila); }

// The model has gone to another row; `alInicio` when to its column 1.
void seguirCambioDeFila(bool desplazo, bool alInicio) {
  const bool ventanaAlta = terminal.filas > FILAS_PANTALLA;
  const int enCurso = terminal.colorEnCurso;
  // In a window of 25 rows the terminal's own scroll is the model's.
  if (alInicio && (!desplazo || (!ventanaAlta && enCurso == COLOR_DE_CONSOLA))) {
    secuenciaNuevaLinea();
    return;
  }
  if (!desplazo) {
    seguirCursor();
    return;
  }
  // Scroll rows 1 to 25 only, in the console's colour, as an 80x25 console does.
  if (enCurso != COLOR_DE_CONSOLA) secuenciaColorConsola();
  if (ventanaAlta) secuenciaRegionPantalla();
  secuenciaPosicion(1, FILAS_PANTALLA);
  secuenciaBajarFila();
  if (ventanaAlta) secuenciaRegionVentana();
  if (enCurso != COLOR_DE_CONSOLA) secuenciaColor(enCurso);
  seguirCursor();
}

// One cell at the cursor, going on at the next row after the last column.
void agregarCelda(unsigned char c) {
  if (modelo.finDeFila) seguirCambioDeFila(nuevaLinea(modelo), true);
  ponerCaracter(modelo, c, terminal.colorEnCurso);
  agregarGlifo(c);
}

// Printable ASCII, one row's piece at a time.
void agregarTramo(const char* texto, std::size_t n) {
  while (n > 0) {
    if (modelo.finDeFila) seguirCambioDeFila(nuevaLinea(modelo), true);
    const std::size_t puestos = ponerTramo(modelo, texto, n, terminal.colorEnCurso);
    agregarCrudo(std::string_view(texto, puestos));
    texto += puestos;
    n -= puestos;
  }
}

// Text written straight to the screen: as agregarByte, and 10 down a row in
// the same column.
void agregarTextoPantalla(std::string_view texto) {
  for (unsigned char c : texto) {
    if (c == '\n')
      seguirCambioDeFila(bajarFila(modelo), false);
    else
      agregarByte(c);
  }
}

// One row of the model as it stands, from column 1 to its last non-blank cell.
void dibujarFila(int fila) {
  int ultima = COLUMNAS_PANTALLA;
  while (ultima >= 1 && celdaVacia(celdaEn(modelo, ultima, fila))) --ultima;
  if (ultima == 0) return;
  secuenciaPosicion(1, fila);
  int pluma = COLOR_DE_CONSOLA;
  for (int columna = 1; columna <= ultima; ++columna) {
    const CeldaPantalla celda = celdaEn(modelo, columna, fila);
    if (celda.color != pluma) secuenciaPluma(pluma = celda.color);
    agregarGlifo(celda.caracter);
  }
  if (pluma != COLOR_DE_CONSOLA) secuenciaColorConsola();
}

// Runs of plain printable ASCII, the bulk of every screen, go in as one
// piece; every other byte goes to `otro`.
template <typename Otro>
void escribirPorTramos(const char* texto, Otro otro) {
  const char* p = texto;
  while (*p) {
    const char* tramo = p;
    while (*p >= 0x20 && *p < 0x7F) ++p;
    agregarTramo(tramo, static_cast<std::size_t>(p - tramo));
    if (!*p) break;
    otro(static_cast<unsigned char>(*p++));
  }
  volcarSiLlena();
}

// The model's cursor before a notice, to go back to once it is drawn.
struct CursorGuardado {
  int columna, fila;
  bool finDeFila;
};

CursorGuardado guardarCursor() { return {modelo.columna, modelo.fila, modelo.finDeFila}; }

void volverCursor(const CursorGuardado& c) {
  irA(c.columna, c.fila);
  modelo.finDeFila = c.finDeFila;
  volcarSalida();
}

}  // namespace

void agregarByte(unsigned char c) {
  switch (c) {
    case 7: agregarCrudo('\a'); break;
    case 8:
      retroceder(modelo);
      seguirCursor();
      break;
    case 9:
      tabular(modelo);
      seguirCursor();
      break;
    case 13:
      retornoDeCarro(modelo);
      agregarCrudo('\r');
      break;
    default: agregarCelda(c);
  }
}

void conColor(std::string_view texto) {
  const int color = terminal.colorActual;
  terminal.colorEnCurso = color;
  if (color != COLOR_DE_CONSOLA) secuenciaColor(color);
  agregarTextoPantalla(texto);
  if (color != COLOR_DE_CONSOLA) secuenciaColorConsola();
  terminal.colorEnCurso = COLOR_DE_CONSOLA;
  volcarSiLlena();
}

void dejarCursorBajoElTexto() {
  if (!terminal.salidaEsTerminal) return;
  const int ultima = ultimaFilaConTexto(modelo);
  if (ultima < terminal.filas) {
    secuenciaPosicion(1, ultima + 1);
  } else {
    secuenciaPosicion(1, ultima);
    secuenciaNuevaLinea();
  }
}

}  // namespace consola

using namespace consola;

void redibujarPantalla() {
  secuenciaColorConsola();
  secuenciaBorrarPantalla();
  for (int fila = 1; fila <= FILAS_PANTALLA; ++fila) dibujarFila(fila);
  seguirCursor();
  volcarSalida();
}

void irA(int columna, int fila) {
  if (moverCursor(modelo, columna, fila)) secuenciaPosicion(columna, fila);
}

void limpiarPantalla() {
  limpiarModelo(modelo);
  secuenciaBorrarPantalla();
}

void limpiarLinea() {
  if (modelo.finDeFila) seguirCursor();  // onto the last column, whatever the terminal's wrap
  limpiarRestoDeFila(modelo);
  secuenciaBorrarLinea();
}

void colorTexto(int color) { terminal.colorActual = color & 0x0F; }

void escribirColor(const char* texto) { conColor(texto); }

void mostrarAviso(int columna, int fila, const char* texto) {
  const CursorGuardado antes = guardarCursor();
  irA(columna, fila);
  escribir(texto);
  volverCursor(antes);
}

void quitarAviso(int columna, int fila) {
  const CursorGuardado antes = guardarCursor();
  irA(columna, fila);
  limpiarLinea();
  volverCursor(antes);
}

void escribir(const char* texto) {
  escribirPorTramos(texto, [](unsigned char c) {
    if (c == '\n')
      seguirCambioDeFila(nuevaLinea(modelo), true);
    else
      agregarByte(c);
  });
}

// Stored text is shown, never acted on: every control byte is a symbol.
void escribirDato(const char* texto) { escribirPorTramos(texto, agregarCelda); }

void escribir(char caracter) {
  const char texto[2] = {caracter, '\0'};
  if (caracter == '\0')
    agregarByte(0);  // shown as a blank, like any control byte
  else
    escribir(texto);
}

void escribir(std::int32_t numero) {
  char texto[16];
  const auto fin = std::to_chars(texto, texto + sizeof texto, numero).ptr;
  *fin = '\0';
  escribir(texto);
}

void escribir(double numero) { escribir(textoReal(numero).c_str()); }

std::string textoReal(double numero) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%g", numero);
  return texto;
}
