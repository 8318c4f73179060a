// Terminal modes and signals: the modes saved at start, the one place that
// sets them, and the handlers that give the terminal back at every end and
// while the program is stopped.
#pragma once
#include <csignal>

#include "terminal_estado.h"

namespace consola {

// Puts mode `modo` in force; nothing when it already is or input is no
// terminal. TCSANOW, never TCSAFLUSH: switching between key and line reads
// must not throw away keys typed ahead.
void ponerModo(Modo modo);

// The signals after which the screen is looked at again: a resize and a
// continue after a stop.
sigset_t senalesDePantalla();

}  // namespace consola
