#include "terminal_modos.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal_estado.h"
#include "terminal_primer_plano.h"

namespace consola {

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
// between puts back the one that is about to be in force. Only in the
// foreground: from the background the change would be the shell's modes
// changed under it, or a stop (SIGTTOU). A stop that cuts the change short
// all the same (moved to the background in between) breaks it with EINTR
// once the program continues; it is looked at again then.
void aplicarModo(Modo modo) {
  terminal.modoVigente = modo;
  if (!terminal.entradaEsTerminal) return;
  terminal.modoPorPoner = 0;
  while (enPrimerPlano(STDIN_FILENO)) {
    if (tcsetattr(STDIN_FILENO, TCSANOW, &ajustes(modo)) == 0 || errno != EINTR) return;
  }
  terminal.modoPorPoner = 1;
}

}  // namespace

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

void ponerModo(Modo modo) {
  if (!terminal.entradaEsTerminal || (terminal.modoVigente == modo && !terminal.modoPorPoner)) return;
  aplicarModo(modo);
}

void reponerModo() {
  if (terminal.entradaEsTerminal && terminal.modoPorPoner) aplicarModo(terminal.modoVigente);
}

void devolverModoOriginal() { aplicarModo(Modo::Original); }

}  // namespace consola
