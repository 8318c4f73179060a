// The window the program's 80x25 screen shows in: its size, read at start and
// after a resize, and the wait while it is too small for the screen.
#pragma once

namespace consola {

// Takes the window's size from the terminal; kept as it was when output is no
// terminal or the terminal does not say.
void leerTamano();

}  // namespace consola
