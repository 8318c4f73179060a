// Start and every end: the part on top of the others. It reads what the
// terminal is, prepares each part and installs their hooks, and installs the
// signal handlers that give the terminal back at every end and while the
// program is stopped.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal.h"
#include "terminal_codificacion.h"
#include "terminal_entrada.h"
#include "terminal_estado.h"
#include "terminal_modos.h"
#include "terminal_pantalla.h"
#include "terminal_primer_plano.h"
#include "terminal_salida.h"
#include "terminal_ventana.h"

namespace consola {

namespace {

// UTF-8 unless the locale names another character set, or names none and
// the terminal does not say it takes UTF-8 input.
bool hablaUtf8() {
  const VariablesLocale locale{std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")};
  return terminalEnUtf8(locale, terminal.entradaEsTerminal && (terminal.modoOriginal.c_iflag & IUTF8));
}

/*** Restoring at every end ***/

// Async-signal-safe: only tcsetattr, poll and write. The mode in force is
// noted as the original first, so a stop signal taken in the middle of an
// ending puts the terminal's own modes back, not the program's. The write is
// made only when the terminal takes it at once: with its output stopped
// (Ctrl+S in a line read) it would wait for ever, and an ending signal would
// never end the program.
void restaurarDesdeSenal() {
  devolverModoOriginal();
  if (terminal.salidaEsTerminal && enPrimerPlano(STDOUT_FILENO)) {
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
  if (terminal.entradaEsTerminal && enPrimerPlano(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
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
  // Execution resumes here after SIGCONT (or at once when the stop was
  // refused). The mode goes back, and the screen (the shell wrote over it),
  // at the next wait for input, once the program is in the foreground: it may
  // well have been continued in the background.
  signal(senal, senalParada);
  terminal.modoVigente = vigente;
  terminal.modoPorPoner = 1;
  terminal.redibujoPendiente = 1;
  errno = errnoAntes;
}

// A resize: the screen is drawn again at the next wait for input
// (atenderPantalla), not here.
void senalVentana(int) { terminal.redibujoPendiente = 1; }

// A continue, however the program was stopped: the shell set its own modes
// and wrote over the screen meanwhile. Both are put back at the next wait for
// input, not here.
void senalContinuar(int) {
  terminal.modoPorPoner = 1;
  terminal.redibujoPendiente = 1;
}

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
  sigemptyset(&pantalla.sa_mask);
  pantalla.sa_handler = senalVentana;
  sigaction(SIGWINCH, &pantalla, nullptr);
  pantalla.sa_handler = senalContinuar;
  sigaction(SIGCONT, &pantalla, nullptr);
}

}  // namespace

}  // namespace consola

using namespace consola;

void iniciarTerminal() {
  if (terminal.iniciado) return;
  terminal.iniciado = true;
  terminal.entradaEsTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal.modoOriginal) == 0;
  terminal.salidaEsTerminal = isatty(STDOUT_FILENO);
  terminal.utf8 = hablaUtf8();
  leerTamano();
  terminal.tamanoPorVer = true;
  prepararSalida();
  prepararEntrada();
  if (terminal.entradaEsTerminal) prepararModos();
  instalarSenales();
  std::atexit(alSalir);
  ponerModo(Modo::Reposo);
}
