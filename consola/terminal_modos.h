// Terminal modes: the ones the program uses, made from the terminal's own at
// start, and the one place that sets them.
#pragma once

#include "terminal_estado.h"

namespace consola {

// Makes the key and rest modes and the line-editing keys from the terminal's
// own modes (terminal.modoOriginal, already read).
void prepararModos();

// Puts mode `modo` in force; nothing when it already is or input is no
// terminal. TCSANOW, never TCSAFLUSH: switching between key and line reads
// must not throw away keys typed ahead. In the background the terminal is
// left alone and the mode is set once the program is back (reponerModo).
void ponerModo(Modo modo);

// Sets the mode in force again when it is still to reach the terminal (after
// every continue); nothing while the program is in the background.
void reponerModo();

// Puts the terminal's own modes back now, even when they are noted as in
// force already. Async-signal-safe: the ending and stop handlers use it.
void devolverModoOriginal();

}  // namespace consola
