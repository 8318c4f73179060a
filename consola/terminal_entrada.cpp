#include "terminal_entrada.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "editor.h"
#include "teclas.h"
#include "terminal.h"
#include "terminal_estado.h"
#include "terminal_modos.h"
#include "terminal_pantalla.h"
#include "terminal_primer_plano.h"
#include "terminal_ventana.h"

namespace consola {

namespace {

constexpr int ESPERA_ESCAPE_MS = 50;  // how long a lone Esc waits for the rest of a sequence

std::string& entrada = terminal.entrada;
std::size_t& usados = terminal.usados;

bool hayEntradaPendiente() { return usados < entrada.size(); }

// Waits until input can be read. The screen and the mode are seen to first
// (a resize or a return from a stop draws the screen again and sets the
// mode), and again whenever one of those signals breaks the wait: they are
// held back between the look and the wait, so none can slip in unseen. In
// the background there is no wait here: the read that follows stops the
// program (SIGTTIN) until `fg` continues it, as a shell's job control
// expects; a shell that brings a running job back sends no signal at all.
void esperarEntrada() {
  const sigset_t pantalla = senalesDePantalla();
  sigset_t previa;
  sigprocmask(SIG_BLOCK, &pantalla, &previa);
  for (;;) {
    atenderPantalla();
    volcarSalida();
    if (terminal.entradaEsTerminal && !enPrimerPlano(STDIN_FILENO)) break;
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
    const Tecla t = decodificarTecla(pendiente, agotada, terminal.utf8);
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
    if (esRestoDeRetorno(terminal.editor, t)) continue;  // the LF of a CR LF that ended a line
    if (t.tipo == TipoTecla::Caracter) return t.codigo;
    terminal.scanPendiente = t.codigo;
    return 0;
  }
}

// A signal key typed in a line: the signal goes where the terminal would
// have sent it, the foreground process group, and the keys typed after it
// are dropped as the terminal drops them. The handlers give the terminal back.
void senalDeTeclado(int senal) {
  volcarSalida();
  if (!(terminal.modoOriginal.c_lflag & NOFLSH)) {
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
  EditorLinea& editor = terminal.editor;
  terminal.scanPendiente = -1;  // the rest of a key already answered
  empezarLinea(editor, maximo);
  ponerModo(Modo::Tecla);
  for (;;) {
    volcarSalida();
    const Tecla t = teclaDecodificada();
    const EditorLinea antes = editor;
    const Edicion accion = editarLinea(editor, t, terminal.teclas);
    mostrarEco(ecoDeEdicion(antes, editor));
    switch (accion) {
      case Edicion::Sigue: break;
      case Edicion::Fin: ponerModo(Modo::Reposo); return editor.texto;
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
    if (decodificarTecla(tecla, agotada, terminal.utf8).tipo != TipoTecla::Incompleta) return;
    agotada = !llegaMasPronto();
  }
}

}  // namespace

void prepararEntrada() { alTeclearConVentanaChica(tomarUnaTecla); }

}  // namespace consola

using namespace consola;

int leerTecla() {
  if (terminal.scanPendiente >= 0) {
    const int codigo = terminal.scanPendiente;
    terminal.scanPendiente = -1;
    return codigo;
  }
  volcarSalida();
  ponerModo(Modo::Tecla);
  const int codigo = siguienteTecla();
  ponerModo(Modo::Reposo);
  return codigo;
}

int leerPulsacion() {
  terminal.scanPendiente = -1;  // the rest of a key already answered
  const int codigo = leerTecla();
  terminal.scanPendiente = -1;  // a special key is one press: its scan code goes with its 0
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
  const std::string linea = terminal.entradaEsTerminal ? lineaEditada(maximo) : lineaDeFlujo(maximo);
  std::memcpy(destino, linea.data(), linea.size());
  destino[linea.size()] = '\0';
}
