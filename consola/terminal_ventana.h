// The window the program's 80x25 screen shows in: its size, read at start and
// after a resize, the signals that have the screen looked at again, and the
// wait while the window is too small for the screen (atenderPantalla).
#pragma once
#include <csignal>

namespace consola {

// Takes the window's size from the terminal; kept as it was when output is no
// terminal or the terminal does not say.
void leerTamano();

// The signals after which the screen is looked at again: a resize and a
// continue after a stop.
sigset_t senalesDePantalla();

// Takes a key typed while the window is too small from the terminal, so it
// goes no further; input is read above this part, which only hears of it.
using TomaDeTecla = void (*)();
// Installs that hook, once at the start; until then (or with nullptr) such
// a key ends the wait and stays for the program's next read.
void alTeclearConVentanaChica(TomaDeTecla tomar);

}  // namespace consola
