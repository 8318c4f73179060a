#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "teclas.h"

namespace {

/*** State ***/

constexpr int COLOR_CONSOLA = -1;       // the terminal's own colour
constexpr int ESPERA_ESCAPE_MS = 50;    // how long a lone Esc waits for the rest of a sequence
constexpr std::size_t VOLCAR_DESDE = 1 << 16;  // output buffer size that forces a write

bool iniciado = false;
bool entradaEsTerminal = false;
bool salidaEsTerminal = false;
bool terminalUtf8 = false;
int columnas = 80;
int filas = 25;
int colorActual = COLOR_CONSOLA;

termios modoOriginal{};
termios modoReposo{};  // between reads: no echo, so keys typed ahead stay unseen until read
termios modoTecla{};   // single keys: also no line editing and no signals
termios modoLinea{};   // lines: the terminal's own echo and editing
volatile sig_atomic_t modoVigente = 0;  // 0 original, 1 rest, 2 key, 3 line

std::string salida;      // gathered output
std::string entrada;     // bytes read and not yet used
std::size_t usados = 0;  // bytes of `entrada` already used
int scanPendiente = -1;  // scan code owed after a special key's 0

/*** Terminal modes ***/

const termios& modo(int cual) {
  switch (cual) {
    case 1: return modoReposo;
    case 2: return modoTecla;
    case 3: return modoLinea;
    default: return modoOriginal;
  }
}

// TCSANOW, never TCSAFLUSH: switching between key and line reads must not
// throw away keys typed ahead.
void ponerModo(int cual) {
  if (!entradaEsTerminal || modoVigente == cual) return;
  modoVigente = cual;
  tcsetattr(STDIN_FILENO, TCSANOW, &modo(cual));
}

void prepararModos() {
  modoReposo = modoOriginal;
  modoReposo.c_lflag &= ~(ICANON | ECHO);
  modoReposo.c_cc[VMIN] = 1;
  modoReposo.c_cc[VTIME] = 0;

  modoTecla = modoReposo;
  modoTecla.c_lflag &= ~(ISIG | IEXTEN);  // Ctrl+C arrives as 3, Ctrl+V as 22
  modoTecla.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);  // Enter as 13; Ctrl+S as a key

  modoLinea = modoOriginal;
  modoLinea.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
  modoLinea.c_iflag |= ICRNL;
  modoLinea.c_iflag &= ~(INLCR | IGNCR);
}

/*** Restoring at every end ***/

// Async-signal-safe: only tcsetattr, poll and write. The mode in force is
// noted as the original first, so a stop signal taken in the middle of an
// ending puts the terminal's own modes back, not the program's. The write is
// made only when the terminal takes it at once: with its output stopped
// (Ctrl+S in a line read) it would wait for ever, and an ending signal would
// never end the program.
void restaurarDesdeSenal() {
  modoVigente = 0;
  if (entradaEsTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &modoOriginal);
  if (salidaEsTerminal) {
    static const char normal[] = "\x1b[0m\x1b[?25h";  // default colour, cursor shown
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
      ssize_t r = write(STDOUT_FILENO, normal, sizeof normal - 1);
      (void)r;
    }
  }
}

void alSalir() {
  volcarSalida();
  restaurarDesdeSenal();
}

// Takes the default action of a signal now, from inside its handler (where
// the signal is blocked until the handler returns).
void accionPorDefecto(int senal) {
  signal(senal, SIG_DFL);
  sigset_t conjunto;
  sigemptyset(&conjunto);
  sigaddset(&conjunto, senal);
  sigprocmask(SIG_UNBLOCK, &conjunto, nullptr);
  raise(senal);
}

// The terminal is put back as it was found, then the signal ends the program
// as the system's default would.
void senalFinal(int senal) {
  restaurarDesdeSenal();
  accionPorDefecto(senal);
}

// Ctrl+Z: hand the terminal back while stopped, take it again on return.
void senalParada(int senal) {
  const int vigente = modoVigente;
  restaurarDesdeSenal();
  accionPorDefecto(senal);
  // Execution resumes here after SIGCONT (or at once when the stop was refused).
  signal(senal, senalParada);
  modoVigente = vigente;
  if (entradaEsTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &modo(vigente));
}

void instalarSenales() {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) signal(s, senalFinal);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
  // Under the sanitizers their own handlers report these; leave them be.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(s, senalFinal);
#endif
  signal(SIGTSTP, senalParada);
  signal(SIGPIPE, SIG_IGN);  // a closed output is reported by write, not a silent death
}

/*** Output buffer and escape sequences ***/

void agregar(std::string_view texto) {
  salida.append(texto);
  if (salida.size() >= VOLCAR_DESDE) volcarSalida();
}

// How control characters look when shown as text, as on the PC console: a
// control byte sent raw would make the terminal act on it instead (Esc starts
// a sequence, Ctrl+N switches character sets).
constexpr const char* GLIFOS_CONTROL[32] = {
    " ",            "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\uFFFD", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

bool esControlActivo(unsigned char c) { return c == 7 || c == 8 || c == 9 || c == 13; }

// One byte of program text. Latin-1 bytes become UTF-8 on a UTF-8 terminal;
// control bytes other than beep, backspace, tab and carriage return, and the
// C1 range, are shown as symbols (a '?' on other terminals), never sent raw.
void agregarByte(unsigned char c) {
  if (c < 0x20 && !esControlActivo(c)) {
    salida.append(terminalUtf8 ? GLIFOS_CONTROL[c] : "?");
  } else if (c == 0x7F) {
    salida.append(terminalUtf8 ? "\u2302" : "?");
  } else if (c >= 0x80 && c < 0xA0) {
    salida.append(terminalUtf8 ? "\uFFFD" : "?");
  } else if (terminalUtf8 && c >= 0xA0) {
    salida.push_back(static_cast<char>(0xC0 | (c >> 6)));
    salida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    salida.push_back(static_cast<char>(c));
  }
}

void secuenciaPosicion(int columna, int fila) {
  char s[32];
  std::snprintf(s, sizeof s, "\x1b[%d;%dH", fila, columna);  // CUP: cursor position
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

void secuenciaColorConsola() { agregar("\x1b[0m"); }   // SGR 0: the terminal's default
void secuenciaBorrarPantalla() { agregar("\x1b[H\x1b[2J"); }  // home, erase display
void secuenciaBorrarLinea() { agregar("\x1b[K"); }      // erase to end of line
void secuenciaBajarFila() { agregar("\x1b" "D"); }      // IND: down a row, same column, scrolls at bottom

// Text written straight to the screen: 7 beeps, 8 back a column (the
// terminal stops at column 1), 10 down a row, 13 to column 1.
void agregarTextoPantalla(std::string_view texto) {
  for (unsigned char c : texto) {
    if (c == '\n') secuenciaBajarFila();
    else agregarByte(c);
  }
}

void conColor(std::string_view texto) {
  if (colorActual != COLOR_CONSOLA) secuenciaColor(colorActual);
  agregarTextoPantalla(texto);
  if (colorActual != COLOR_CONSOLA) secuenciaColorConsola();
  if (salida.size() >= VOLCAR_DESDE) volcarSalida();
}

/*** Input ***/

bool hayEntradaPendiente() { return usados < entrada.size(); }

// Reads what is available (blocking until something is), into the one input
// buffer shared by key and line reads. False when input has ended for good.
bool llenarEntrada() {
  if (usados > 0 && usados == entrada.size()) {
    entrada.clear();
    usados = 0;
  }
  char bloque[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, bloque, sizeof bloque);
    if (n > 0) {
      entrada.append(bloque, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;  // end of file, hang-up (EIO) or a broken input
  }
}

// Waits a moment for more bytes of a sequence that has begun.
bool llegaMasPronto() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r;
  do r = poll(&p, 1, ESPERA_ESCAPE_MS);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

[[noreturn]] void finDeEntrada() {
  // Input has ended for good: end as the program's own normal end does.
  std::exit(0);
}

int siguienteTecla() {
  bool agotada = false;
  for (;;) {
    std::string_view pendiente(entrada.data() + usados, entrada.size() - usados);
    const Tecla t = decodificarTecla(pendiente, agotada, terminalUtf8);
    usados += t.consumidos;
    switch (t.tipo) {
      case TipoTecla::Caracter: return t.codigo;
      case TipoTecla::Especial: scanPendiente = t.codigo; return 0;
      case TipoTecla::Ignorada: agotada = false; continue;
      case TipoTecla::Incompleta: break;
    }
    if (pendiente.empty()) {
      if (!llenarEntrada()) finDeEntrada();
    } else if (agotada || !llegaMasPronto() || !llenarEntrada()) {
      agotada = true;
    }
  }
}

bool localeUtf8() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* valor = std::getenv(v);
    if (valor && *valor) {
      return std::strstr(valor, "UTF-8") || std::strstr(valor, "utf8") ||
             std::strstr(valor, "UTF8") || std::strstr(valor, "utf-8");
    }
  }
  return false;
}

void leerTamano() {
  winsize w{};
  if (salidaEsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    columnas = w.ws_col;
    filas = w.ws_row;
  }
}

}  // namespace

/*** Public operations ***/

void iniciarTerminal() {
  if (iniciado) return;
  iniciado = true;
  entradaEsTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &modoOriginal) == 0;
  salidaEsTerminal = isatty(STDOUT_FILENO);
  terminalUtf8 = localeUtf8() || (entradaEsTerminal && (modoOriginal.c_iflag & IUTF8));
  leerTamano();
  salida.reserve(VOLCAR_DESDE * 2);
  if (entradaEsTerminal) prepararModos();
  instalarSenales();
  std::atexit(alSalir);
  ponerModo(1);
}

void volcarSalida() {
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

void irA(int columna, int fila) {
  if (columna < 1 || fila < 1 || columna > columnas || fila > filas) return;
  secuenciaPosicion(columna, fila);
}

void limpiarPantalla() { secuenciaBorrarPantalla(); }

void limpiarLinea() { secuenciaBorrarLinea(); }

void colorTexto(int color) { colorActual = color & 0x0F; }

void escribirColor(const char* texto) { conColor(texto); }

// Runs of plain printable ASCII, the bulk of every screen, go in as one piece.
void escribir(const char* texto) {
  const char* p = texto;
  while (*p) {
    const char* tramo = p;
    while (*p >= 0x20 && *p < 0x7F) ++p;
    salida.append(tramo, static_cast<std::size_t>(p - tramo));
    if (!*p) break;
    if (*p == '\n') salida.append("\r\n");
    else agregarByte(static_cast<unsigned char>(*p));
    ++p;
  }
  if (salida.size() >= VOLCAR_DESDE) volcarSalida();
}

void escribir(char caracter) {
  const char texto[2] = {caracter, '\0'};
  if (caracter == '\0') agregarByte(0);  // shown as a blank, like any control byte
  else escribir(texto);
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

int leerTecla() {
  if (scanPendiente >= 0) {
    const int codigo = scanPendiente;
    scanPendiente = -1;
    return codigo;
  }
  volcarSalida();
  ponerModo(2);
  const int codigo = siguienteTecla();
  ponerModo(1);
  return codigo;
}

int leerTeclaEco() {
  const int codigo = leerTecla();
  if (codigo == 13) {
    conColor("\r");
  } else if (codigo == 0) {
    conColor(" ");
  } else {
    const char texto[2] = {static_cast<char>(codigo), '\0'};
    conColor(texto);
  }
  return codigo;
}

void leerLinea(char* destino, std::size_t maximo) {
  volcarSalida();
  ponerModo(3);
  std::string linea;
  bool leido = false;
  bool fin = false;
  for (;;) {
    if (!hayEntradaPendiente() && !llenarEntrada()) {
      fin = true;
      break;
    }
    const char c = entrada[usados++];
    leido = true;
    // On a terminal a carriage return can only be an Enter typed before the
    // line read began; from a pipe it is dropped.
    if (c == '\n' || (c == '\r' && entradaEsTerminal)) break;
    if (c == '\r') continue;
    if (linea.size() < maximo) linea.push_back(c);
  }
  ponerModo(1);
  if (fin && !leido) finDeEntrada();
  std::memcpy(destino, linea.data(), linea.size());
  destino[linea.size()] = '\0';
}
