// The screen model kept in step with what is sent: every write goes through
// the model first (pantalla.h) and the terminal's cursor is then sent where
// the model's went, so the screen can be drawn again as it stands.
#pragma once
#include <string_view>

namespace consola {

// One byte of program text: 7 beeps, 8 goes back a column (not past column
// 1), 9 to the next tab stop, 13 to column 1; every other byte is a cell.
void agregarByte(unsigned char c);
// Text written straight to the screen in the current colour (escribirColor).
void conColor(std::string_view texto);
// Column 1 of the row below the last text, the window scrolling when that
// text is on its bottom row; nothing when output is no terminal.
void dejarCursorBajoElTexto();

}  // namespace consola
