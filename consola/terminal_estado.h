// The terminal layer's state, in one place: what the terminal is, its modes,
// the output being gathered, the screen model and the input not yet used.
// Only the terminal_*.cpp parts include this; the programs see terminal.h.
// It sits below every part, so any of them may read and set it.
#pragma once
#include <termios.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>

#include "editor.h"
#include "pantalla.h"

namespace consola {

// The terminal's modes, one in force at a time.
enum class Modo {
  Original,  // as the program found it (and leaves it)
  Reposo,    // between reads: no echo, so keys typed ahead stay unseen until read
  Tecla,     // keys and lines: also no line editing and no signals
};

struct EstadoTerminal {
  bool iniciado = false;
  bool entradaEsTerminal = false;
  bool salidaEsTerminal = false;
  bool utf8 = false;
  int columnas = 80;  // the window's size; the program's screen is its top-left 80x25
  int filas = 25;

  termios modoOriginal{};
  termios modoReposo{};
  termios modoTecla{};
  std::atomic<Modo> modoVigente{Modo::Original};  // read and set by the signal handlers too
  // The mode in force is still to reach the terminal: the program continued
  // after a stop (the shell set its own modes meanwhile), or it was in the
  // background when the mode changed.
  volatile sig_atomic_t modoPorPoner = 0;
  TeclasTerminal teclas;  // the terminal's own erase, kill and signal keys

  std::string salida;  // gathered output
  int colorActual = COLOR_DE_CONSOLA;
  int colorEnCurso = COLOR_DE_CONSOLA;  // colour of the text being added now

  ModeloPantalla modelo;                        // what has been drawn, to draw it again
  volatile sig_atomic_t redibujoPendiente = 0;  // the window was resized, or the program continued after a stop
  bool tamanoPorVer = false;                    // the window's size is looked at before the first wait for input

  std::string entrada;     // bytes read and not yet used
  std::size_t usados = 0;  // bytes of `entrada` already used
  int scanPendiente = -1;  // scan code owed after a special key's 0
  EditorLinea editor;      // the line being typed, and whether a LF may still close its Enter
};

static_assert(std::atomic<Modo>::is_always_lock_free, "the signal handlers read and set the mode");

extern EstadoTerminal terminal;

}  // namespace consola
