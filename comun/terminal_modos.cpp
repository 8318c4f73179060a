#include "terminal_modos.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "terminal.h"
#include "terminal_pantalla.h"
#include "terminal_salida.h"
#include "terminal_ventana.h"

namespace consola {

EstadoTerminal terminal;

namespace {

const termios& ajustes(Modo modo) {
  switch (modo) {
    case Modo::Reposo: return terminal.modoReposo;
    case Modo::Tecla: return terminal.modoTecla;
    case Modo::Original: break;
  }
  return terminal.modoOriginal;
}

// The one place a mode reaches the terminal. Async-signal-safe: the handlers
// use it too. The mode is noted before it is set, so a stop signal taken in
// between puts back the one that is about to be in force.
void aplicarModo(Modo modo) {
  terminal.modoVigente = modo;
  if (terminal.entradaEsTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &ajustes(modo));
}

void prepararModos() {
  terminal.modoReposo = terminal.modoOriginal;
  terminal.modoReposo.c_lflag &= ~(ICANON | ECHO);
  terminal.modoReposo.c_iflag &= ~(ICRNL | INLCR | IGNCR);  // an Enter typed while busy is 13 too
  terminal.modoReposo.c_cc[VMIN] = 1;
  terminal.modoReposo.c_cc[VTIME] = 0;

  terminal.modoTecla = terminal.modoReposo;
  terminal.modoTecla.c_lflag &= ~(ISIG | IEXTEN);  // Ctrl+C arrives as 3, Ctrl+V as 22
  terminal.modoTecla.c_iflag &= ~IXON;             // Ctrl+S as a key

  // Lines are edited by the program, with the keys the terminal would use.
  const cc_t* cc = terminal.modoOriginal.c_cc;
  terminal.teclas = {cc[VERASE], cc[VKILL], cc[VEOF], cc[VINTR], cc[VQUIT], cc[VSUSP]};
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

/*** Restoring at every end ***/

// Async-signal-safe: only tcsetattr, poll and write. The mode in force is
// noted as the original first, so a stop signal taken in the middle of an
// ending puts the terminal's own modes back, not the program's. The write is
// made only when the terminal takes it at once: with its output stopped
// (Ctrl+S in a line read) it would wait for ever, and an ending signal would
// never end the program.
void restaurarDesdeSenal() {
  aplicarModo(Modo::Original);
  if (terminal.salidaEsTerminal) {
    static const char normal[] = "\x1b[0m\x1b[?25h";  // default colour, cursor shown
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
      ssize_t r = write(STDOUT_FILENO, normal, sizeof normal - 1);
      (void)r;
    }
  }
}

// The program's own end: the shell's prompt goes below the last text, and
// keys typed ahead that the program never read do not go to the shell.
void alSalir() {
  dejarCursorBajoElTexto();
  volcarSalida();
  if (terminal.entradaEsTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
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
  const Modo vigente = terminal.modoVigente;
  restaurarDesdeSenal();
  accionPorDefecto(senal);
  // Execution resumes here after SIGCONT (or at once when the stop was refused).
  signal(senal, senalParada);
  aplicarModo(vigente);
  terminal.redibujoPendiente = 1;  // the shell wrote over the screen meanwhile
  errno = errnoAntes;
}

// A resize, or a continue however the program was stopped: the screen is
// drawn again at the next wait for input (atenderPantalla), not here.
void senalPantalla(int) { terminal.redibujoPendiente = 1; }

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

}  // namespace

void ponerModo(Modo modo) {
  if (!terminal.entradaEsTerminal || terminal.modoVigente == modo) return;
  aplicarModo(modo);
}

sigset_t senalesDePantalla() {
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGWINCH);
  sigaddset(&senales, SIGCONT);
  return senales;
}

}  // namespace consola

using namespace consola;

void iniciarTerminal() {
  if (terminal.iniciado) return;
  terminal.iniciado = true;
  terminal.entradaEsTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal.modoOriginal) == 0;
  terminal.salidaEsTerminal = isatty(STDOUT_FILENO);
  terminal.utf8 = localeUtf8() || (terminal.entradaEsTerminal && (terminal.modoOriginal.c_iflag & IUTF8));
  leerTamano();
  terminal.tamanoPorVer = true;
  prepararSalida();
  if (terminal.entradaEsTerminal) prepararModos();
  instalarSenales();
  std::atexit(alSalir);
  ponerModo(Modo::Reposo);
}
