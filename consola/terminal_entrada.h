// Keyboard input: the one buffer that key and line reads share, the keys
// decoded from it (teclas.h), lines edited by the program on a terminal
// (editor.h) or read up to a line feed from a pipe or a file.
#pragma once

namespace consola {

// Takes one key from the terminal, all its bytes and no more, so keys typed
// after it stay for the program.
void tomarUnaTecla();

}  // namespace consola
