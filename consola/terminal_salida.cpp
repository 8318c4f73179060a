#include "terminal_salida.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "codificacion.h"
#include "pantalla.h"
#include "terminal.h"
#include "terminal_estado.h"
#include "terminal_primer_plano.h"

namespace consola {

namespace {

constexpr std::size_t VOLCAR_DESDE = 1 << 16;  // output buffer size that forces a write

// How control characters look when shown as text, as on the PC console: a
// control byte sent raw would make the terminal act on it instead (Esc starts
// a sequence, Ctrl+N switches character sets).
constexpr const char* GLIFOS_CONTROL[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022", "\u25D8", "\u25CB", "\u25D9",
    "\u2642", "\u2640", "\u266A", "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7",
    "\u25AC", "\u21A8", "\u2191", "\u2193", "\uFFFD", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

}  // namespace

void prepararSalida() { terminal.salida.reserve(VOLCAR_DESDE * 2); }

void agregar(std::string_view texto) {
  terminal.salida.append(texto);
  volcarSiLlena();
}

void agregarCrudo(std::string_view texto) { terminal.salida.append(texto); }
void agregarCrudo(char c) { terminal.salida.push_back(c); }

void volcarSiLlena() {
  if (terminal.salida.size() >= VOLCAR_DESDE) volcarSalida();
}

void agregarGlifo(unsigned char c) {
  std::string& salida = terminal.salida;
  const bool utf8 = terminal.utf8;
  if (c < 0x20) {
    salida.append(utf8 ? GLIFOS_CONTROL[c] : "?");
  } else if (c == 0x7F) {
    salida.append(utf8 ? "\u2302" : "?");
  } else if (c >= 0x80 && c < 0xA0) {
    salida.append(utf8 ? "\uFFFD" : "?");
  } else if (utf8 && c >= 0xA0) {
    char bytes[2];
    salida.append(bytes, static_cast<std::size_t>(latin1AUtf8(c, bytes)));
  } else {
    salida.push_back(static_cast<char>(c));
  }
}

void secuenciaPosicion(int columna, int fila) {
  char s[32];
  std::snprintf(s, sizeof s, "\x1b[%d;%dH", fila, columna);
  agregar(s);
}

// PC colour numbers -> SGR foreground: PC 1 is blue, 4 red, 6 brown (yellow);
// 8..15 are the bright ones, SGR 90..97.
void secuenciaColor(int color) {
  static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = color >= 8 ? 90 : 30;
  char s[16];
  std::snprintf(s, sizeof s, "\x1b[%dm", base + ANSI[color & 7]);
  agregar(s);
}

void secuenciaColorConsola() { agregar("\x1b[0m"); }
void secuenciaBorrarPantalla() { agregar("\x1b[H\x1b[2J"); }
void secuenciaBorrarLinea() { agregar("\x1b[K"); }
void secuenciaBajarFila() {
  agregar(
      "\x1b"
      "D");
}
void secuenciaNuevaLinea() { agregar("\r\n"); }
void secuenciaRegionPantalla() { agregar("\x1b[1;25r"); }
void secuenciaRegionVentana() { agregar("\x1b[r"); }

void secuenciaPluma(int color) {
  if (color == COLOR_DE_CONSOLA)
    secuenciaColorConsola();
  else
    secuenciaColor(color);
}

}  // namespace consola

void volcarSalida() {
  std::string& salida = consola::terminal.salida;
  // In the background nothing is drawn over the shell: the screen model keeps
  // it all, and the whole screen is drawn once the program is back.
  if (consola::terminal.salidaEsTerminal && !salida.empty() && !consola::enPrimerPlano(STDOUT_FILENO)) {
    salida.clear();
    consola::terminal.redibujoPendiente = 1;
    return;
  }
  std::size_t hecho = 0;
  while (hecho < salida.size()) {
    const ssize_t n = write(STDOUT_FILENO, salida.data() + hecho, salida.size() - hecho);
    if (n > 0) {
      hecho += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      break;  // the screen is gone; nothing left to show it on
    }
  }
  salida.clear();
}
