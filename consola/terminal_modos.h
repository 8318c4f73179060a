// Terminal modes and signals: the modes saved at start, the one place that
// sets them, and the handlers that give the terminal back at every end and
// while the program is stopped.
#pragma once
#include <csignal>

#include "terminal_estado.h"

namespace consola {

// Puts mode `modo` in force; nothing when it already is or input is no
// terminal. TCSANOW, never TCSAFLUSH: switching between key and line reads
// must not throw away keys typed ahead. In the background the terminal is
// left alone and the mode is set once the program is back (reponerModo).
void ponerModo(Modo modo);

// Sets the mode in force again when it is still to reach the terminal (after
// every continue); nothing while the program is in the background.
void reponerModo();

// Whether the program's process group has the terminal open on `descriptor`
// in the foreground; true as well when that terminal is not the program's
// controlling one (no job control applies). Async-signal-safe.
bool enPrimerPlano(int descriptor);

// The signals after which the screen is looked at again: a resize and a
// continue after a stop.
sigset_t senalesDePantalla();

}  // namespace consola
