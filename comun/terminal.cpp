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

#include "editor.h"
#include "pantalla.h"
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
int columnas = 80;  // the window's size; the program's screen is its top-left 80x25
int filas = 25;
int colorActual = COLOR_CONSOLA;
int colorEnCurso = COLOR_CONSOLA;  // colour of the text being added now

ModeloPantalla modelo;  // what has been drawn, to draw it again
volatile sig_atomic_t redibujoPendiente = 0;  // the window was resized, or the program continued after a stop
bool tamanoPorVer = false;  // the window's size is looked at before the first wait for input

termios modoOriginal{};
termios modoReposo{};  // between reads: no echo, so keys typed ahead stay unseen until read
termios modoTecla{};   // keys and lines: also no line editing and no signals
volatile sig_atomic_t modoVigente = 0;  // 0 original, 1 rest, 2 key

std::string salida;      // gathered output
std::string entrada;     // bytes read and not yet used
std::size_t usados = 0;  // bytes of `entrada` already used
int scanPendiente = -1;  // scan code owed after a special key's 0

EditorLinea editor;             // the line being typed, and whether a LF may still close its Enter
TeclasTerminal teclasTerminal;  // the terminal's own erase, kill and signal keys

/*** Terminal modes ***/

const termios& modo(int cual) {
  switch (cual) {
    case 1: return modoReposo;
    case 2: return modoTecla;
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
  modoReposo.c_iflag &= ~(ICRNL | INLCR | IGNCR);  // an Enter typed while busy is 13 too
  modoReposo.c_cc[VMIN] = 1;
  modoReposo.c_cc[VTIME] = 0;

  modoTecla = modoReposo;
  modoTecla.c_lflag &= ~(ISIG | IEXTEN);  // Ctrl+C arrives as 3, Ctrl+V as 22
  modoTecla.c_iflag &= ~IXON;             // Ctrl+S as a key

  // Lines are edited by the program, with the keys the terminal would use.
  const cc_t* cc = modoOriginal.c_cc;
  teclasTerminal = {cc[VERASE], cc[VKILL], cc[VEOF], cc[VINTR], cc[VQUIT], cc[VSUSP]};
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

void dejarCursorBajoElTexto();

// The program's own end: the shell's prompt goes below the last text, and
// keys typed ahead that the program never read do not go to the shell.
void alSalir() {
  dejarCursorBajoElTexto();
  volcarSalida();
  if (entradaEsTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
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
  const int errnoAntes = errno;
  const int vigente = modoVigente;
  restaurarDesdeSenal();
  accionPorDefecto(senal);
  // Execution resumes here after SIGCONT (or at once when the stop was refused).
  signal(senal, senalParada);
  modoVigente = vigente;
  if (entradaEsTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &modo(vigente));
  redibujoPendiente = 1;  // the shell wrote over the screen meanwhile
  errno = errnoAntes;
}

// A resize, or a continue however the program was stopped: the screen is
// drawn again at the next wait for input (atenderPantalla), not here.
void senalPantalla(int) { redibujoPendiente = 1; }

void instalarSenales() {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) signal(s, senalFinal);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
  // Under the sanitizers their own handlers report these; leave them be.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(s, senalFinal);
#endif
  signal(SIGTSTP, senalParada);
  signal(SIGPIPE, SIG_IGN);  // a closed output is reported by write, not a silent death
  // Without SA_RESTART, so that they break a wait for input.
  struct sigaction pantalla {};
  pantalla.sa_handler = senalPantalla;
  sigemptyset(&pantalla.sa_mask);
  for (int s : {SIGWINCH, SIGCONT}) sigaction(s, &pantalla, nullptr);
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

// How one cell's byte is sent. Latin-1 bytes become UTF-8 on a UTF-8
// terminal; control bytes and the C1 range are shown as symbols (a '?' on
// other terminals), never sent raw.
void agregarGlifo(unsigned char c) {
  if (c < 0x20) {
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
void secuenciaPluma(int color) {
  if (color == COLOR_CONSOLA) secuenciaColorConsola();
  else secuenciaColor(color);
}

/*** The screen model, kept in step with what is sent ***/

// Every write goes through the model first (pantalla.h); the terminal's
// cursor is then sent where the model's went. Rows change by explicit moves,
// never by the terminal's own wrap, so a window wider or taller than 80x25
// shows the program's screen at its top-left just as an 80x25 one does.

void seguirCursor() { secuenciaPosicion(modelo.columna, modelo.fila); }

// The model has gone to another row; `alInicio` when to its column 1.
void seguirCambioDeFila(bool desplazo, bool alInicio) {
  const bool ventanaAlta = filas > FILAS_PANTALLA;
  // In a window of 25 rows the terminal's own scroll is the model's.
  if (alInicio && (!desplazo || (!ventanaAlta && colorEnCurso == COLOR_CONSOLA))) {
    agregar("\r\n");
    return;
  }
  if (!desplazo) {
    seguirCursor();
    return;
  }
  // Scroll rows 1 to 25 only, in the console's colour, as an 80x25 console does.
  if (colorEnCurso != COLOR_CONSOLA) secuenciaColorConsola();
  if (ventanaAlta) agregar("\x1b[1;25r");  // DECSTBM: scroll region rows 1-25
  secuenciaPosicion(1, FILAS_PANTALLA);
  secuenciaBajarFila();
  if (ventanaAlta) agregar("\x1b[r");  // the whole window again
  if (colorEnCurso != COLOR_CONSOLA) secuenciaColor(colorEnCurso);
  seguirCursor();
}

// One cell at the cursor, going on at the next row after the last column.
void agregarCelda(unsigned char c) {
  if (modelo.finDeFila) seguirCambioDeFila(nuevaLinea(modelo), true);
  ponerCaracter(modelo, c, colorEnCurso);
  agregarGlifo(c);
}

// Printable ASCII, one row's piece at a time.
void agregarTramo(const char* texto, std::size_t n) {
  while (n > 0) {
    if (modelo.finDeFila) seguirCambioDeFila(nuevaLinea(modelo), true);
    const std::size_t puestos = ponerTramo(modelo, texto, n, colorEnCurso);
    salida.append(texto, puestos);
    texto += puestos;
    n -= puestos;
  }
}

// One byte of program text: 7 beeps, 8 goes back a column (not past column
// 1), 9 to the next tab stop, 13 to column 1; every other byte is a cell.
void agregarByte(unsigned char c) {
  switch (c) {
    case 7: salida.push_back('\a'); break;
    case 8: retroceder(modelo); seguirCursor(); break;
    case 9: tabular(modelo); seguirCursor(); break;
    case 13: retornoDeCarro(modelo); salida.push_back('\r'); break;
    default: agregarCelda(c);
  }
}

// Text written straight to the screen: as agregarByte, and 10 down a row in
// the same column.
void agregarTextoPantalla(std::string_view texto) {
  for (unsigned char c : texto) {
    if (c == '\n') seguirCambioDeFila(bajarFila(modelo), false);
    else agregarByte(c);
  }
}

void conColor(std::string_view texto) {
  colorEnCurso = colorActual;
  if (colorActual != COLOR_CONSOLA) secuenciaColor(colorActual);
  agregarTextoPantalla(texto);
  if (colorActual != COLOR_CONSOLA) secuenciaColorConsola();
  colorEnCurso = COLOR_CONSOLA;
  if (salida.size() >= VOLCAR_DESDE) volcarSalida();
}

// One row of the model as it stands, from column 1 to its last non-blank cell.
void dibujarFila(int fila) {
  int ultima = COLUMNAS_PANTALLA;
  while (ultima >= 1 && celdaVacia(celdaEn(modelo, ultima, fila))) --ultima;
  if (ultima == 0) return;
  secuenciaPosicion(1, fila);
  int pluma = COLOR_CONSOLA;
  for (int columna = 1; columna <= ultima; ++columna) {
    const CeldaPantalla& celda = celdaEn(modelo, columna, fila);
    if (celda.color != pluma) secuenciaPluma(pluma = celda.color);
    agregarGlifo(celda.caracter);
  }
  if (pluma != COLOR_CONSOLA) secuenciaColorConsola();
}

// Column 1 of the row below the last text, the window scrolling when that
// text is on its bottom row.
void dejarCursorBajoElTexto() {
  if (!salidaEsTerminal) return;
  const int ultima = ultimaFilaConTexto(modelo);
  if (ultima < filas) {
    secuenciaPosicion(1, ultima + 1);
  } else {
    secuenciaPosicion(1, ultima);
    agregar("\r\n");
  }
}

bool ventanaChica() { return columnas < COLUMNAS_PANTALLA || filas < FILAS_PANTALLA; }

// The signals after which the screen is looked at again: a resize and a
// continue after a stop.
sigset_t senalesDePantalla() {
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGWINCH);
  sigaddset(&senales, SIGCONT);
  return senales;
}

void leerTamano();
bool llegaMasPronto();

// Takes one key from the terminal, all its bytes and no more, so keys typed
// after it stay for the program.
void tomarUnaTecla() {
  std::string tecla;
  bool agotada = false;
  for (;;) {
    char byte;
    if (!agotada) {
      if (read(STDIN_FILENO, &byte, 1) != 1) return;
      tecla.push_back(byte);
    }
    if (decodificarTecla(tecla, agotada, terminalUtf8).tipo != TipoTecla::Incompleta) return;
    agotada = !llegaMasPronto();
  }
}

// Says on one line that the window is too small and waits until it is large
// enough, or for a key, which goes no further. A resize breaks the wait.
void esperarVentana() {
  const sigset_t senales = senalesDePantalla();
  sigset_t previa;
  sigprocmask(SIG_BLOCK, &senales, &previa);
  sigset_t espera = previa;
  sigdelset(&espera, SIGWINCH);
  sigdelset(&espera, SIGCONT);
  while (ventanaChica()) {
    char aviso[96];
    std::snprintf(aviso, sizeof aviso, "Agrande la ventana a %dx%d como minimo (ahora es de %dx%d)",
                  COLUMNAS_PANTALLA, FILAS_PANTALLA, columnas, filas);
    secuenciaColorConsola();
    secuenciaBorrarPantalla();
    agregar(aviso);
    volcarSalida();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = ppoll(&p, 1, nullptr, &espera);
    if (r > 0) {
      tomarUnaTecla();
      break;
    }
    if (r < 0 && errno != EINTR) break;
    redibujoPendiente = 0;
    leerTamano();
  }
  sigprocmask(SIG_SETMASK, &previa, nullptr);
}

/*** Input ***/

bool hayEntradaPendiente() { return usados < entrada.size(); }

// Waits until input can be read. The screen is seen to first (a resize or a
// return from a stop draws it again), and again whenever one of those
// signals breaks the wait: they are held back between the look and the wait,
// so none can slip in unseen.
void esperarEntrada() {
  const sigset_t pantalla = senalesDePantalla();
  sigset_t previa;
  sigprocmask(SIG_BLOCK, &pantalla, &previa);
  for (;;) {
    atenderPantalla();
    volcarSalida();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &previa) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &previa, nullptr);
}

// Reads what is available (blocking until something is), into the one input
// buffer shared by key and line reads. False when input has ended for good.
bool llenarEntrada() {
  if (usados > 0 && usados == entrada.size()) {
    entrada.clear();
    usados = 0;
  }
  char bloque[1 << 16];
  for (;;) {
    esperarEntrada();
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

// The next key, a character or a special key; unknown sequences are dropped.
Tecla teclaDecodificada() {
  bool agotada = false;
  for (;;) {
    std::string_view pendiente(entrada.data() + usados, entrada.size() - usados);
    const Tecla t = decodificarTecla(pendiente, agotada, terminalUtf8);
    usados += t.consumidos;
    switch (t.tipo) {
      case TipoTecla::Caracter:
      case TipoTecla::Especial: return t;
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

int siguienteTecla() {
  for (;;) {
    const Tecla t = teclaDecodificada();
    if (esRestoDeRetorno(editor, t)) continue;  // the LF of a CR LF that ended a line
    if (t.tipo == TipoTecla::Caracter) return t.codigo;
    scanPendiente = t.codigo;
    return 0;
  }
}

// A signal key typed in a line: the signal goes where the terminal would
// have sent it, the foreground process group, and the keys typed after it
// are dropped as the terminal drops them. The handlers give the terminal back.
void senalDeTeclado(int senal) {
  volcarSalida();
  if (!(modoOriginal.c_lflag & NOFLSH)) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    entrada.clear();
    usados = 0;
  }
  const pid_t grupo = tcgetpgrp(STDIN_FILENO);
  if (grupo <= 0 || kill(-grupo, senal) != 0) raise(senal);
}

// Shows what an edit changed: the line's characters one cell each, 8 a step
// back, 7 a beep.
void mostrarEco(const std::string& eco) {
  for (unsigned char c : eco) agregarByte(c);
}

// A line typed on the terminal, edited by the program in key mode, so every
// key is shown and edited when the line takes it, whenever it arrived.
std::string lineaEditada(std::size_t maximo) {
  scanPendiente = -1;  // the rest of a key already answered
  empezarLinea(editor, maximo);
  ponerModo(2);
  for (;;) {
    volcarSalida();
    const Tecla t = teclaDecodificada();
    const EditorLinea antes = editor;
    const Edicion accion = editarLinea(editor, t, teclasTerminal);
    mostrarEco(ecoDeEdicion(antes, editor));
    switch (accion) {
      case Edicion::Sigue: break;
      case Edicion::Fin: ponerModo(1); return editor.texto;
      case Edicion::FinEntrada: finDeEntrada();
      case Edicion::Redibujar: redibujarPantalla(); break;
      case Edicion::Interrumpir: senalDeTeclado(SIGINT); break;
      case Edicion::Salir: senalDeTeclado(SIGQUIT); break;
      case Edicion::Suspender: senalDeTeclado(SIGTSTP); break;
    }
  }
}

// A line from a pipe or a file: up to a line feed, carriage returns dropped.
std::string lineaDeFlujo(std::size_t maximo) {
  std::string linea;
  bool leido = false;
  for (;;) {
    if (!hayEntradaPendiente() && !llenarEntrada()) {
      if (!leido) finDeEntrada();
      break;
    }
    const char c = entrada[usados++];
    leido = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (linea.size() < maximo) linea.push_back(c);
  }
  return linea;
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

void redibujarPantalla() {
  secuenciaColorConsola();
  secuenciaBorrarPantalla();
  for (int fila = 1; fila <= FILAS_PANTALLA; ++fila) dibujarFila(fila);
  seguirCursor();
  volcarSalida();
}

void atenderPantalla() {
  if (!salidaEsTerminal || (!redibujoPendiente && !tamanoPorVer)) return;
  bool redibujar = redibujoPendiente;
  redibujoPendiente = 0;
  tamanoPorVer = false;
  leerTamano();
  if (ventanaChica() && entradaEsTerminal) {
    esperarVentana();
    redibujar = true;
  }
  if (redibujar) redibujarPantalla();
}

void iniciarTerminal() {
  if (iniciado) return;
  iniciado = true;
  entradaEsTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &modoOriginal) == 0;
  salidaEsTerminal = isatty(STDOUT_FILENO);
  terminalUtf8 = localeUtf8() || (entradaEsTerminal && (modoOriginal.c_iflag & IUTF8));
  leerTamano();
  tamanoPorVer = true;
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

void colorTexto(int color) { colorActual = color & 0x0F; }

namespace {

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

void escribirColor(const char* texto) { conColor(texto); }

namespace {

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
  if (salida.size() >= VOLCAR_DESDE) volcarSalida();
}

}  // namespace

void escribir(const char* texto) {
  escribirPorTramos(texto, [](unsigned char c) {
    if (c == '\n') seguirCambioDeFila(nuevaLinea(modelo), true);
    else agregarByte(c);
  });
}

// Stored text is shown, never acted on: every control byte is a symbol.
void escribirDato(const char* texto) { escribirPorTramos(texto, agregarCelda); }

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

int leerPulsacion() {
  scanPendiente = -1;  // the rest of a key already answered
  const int codigo = leerTecla();
  scanPendiente = -1;  // a special key is one press: its scan code goes with its 0
  return codigo;
}

int leerTeclaEco() {
  const int codigo = leerPulsacion();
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
  const std::string linea = entradaEsTerminal ? lineaEditada(maximo) : lineaDeFlujo(maximo);
  std::memcpy(destino, linea.data(), linea.size());
  destino[linea.size()] = '\0';
}
