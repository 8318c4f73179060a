// Keyboard input: the one buffer that key and line reads share, the keys
// decoded from it (teclas.h), lines edited by the program on a terminal
// (editor.h) or read up to a line feed from a pipe or a file.
#pragma once

namespace consola {

// Installs the window's hook that takes a key typed while the window is too
// small (terminal_ventana.h); called once at the start.
void prepararEntrada();

}  // namespace consola
