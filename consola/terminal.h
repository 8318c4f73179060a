// Console services shared by both programs: cursor addressing, colours,
// clearing, text output and keyboard input on an ECMA-48 terminal through
// termios. The terminal layer is the only one that knows about escape
// sequences and terminal modes. Programs include this header only.
//
// The layer is made of parts stacked one on another; a part includes and
// calls only those below it, and one below that must set off something above
// it does so through a hook the part above installs. From the bottom:
// terminal_estado.h (their shared state), terminal_primer_plano (whether the
// program has the terminal), terminal_codificacion (UTF-8 or one byte a
// character), terminal_modos (modes), terminal_salida (the output buffer and
// escape sequences: volcarSalida), terminal_pantalla (the screen model kept in
// step, redrawing: the writes, notices and redibujarPantalla),
// terminal_ventana (the window's size and the wait while it is too small:
// atenderPantalla, atenderContinuacion), terminal_entrada (keys and lines)
// and, on top, terminal_inicio (iniciarTerminal, the signal handlers and
// every end). Each function here is defined in one of them.
//
// Positions are (columna, fila), 1-based, (1, 1) the top-left corner.
// Colours are the 16 PC text colours 0..15; titles use 15 (bright white).
// The programs' character set is one byte per character (Latin-1); on a
// UTF-8 terminal bytes 128..255 are shown as their UTF-8 characters.
//
// Output is gathered in one buffer and written out when the program is about
// to wait for a key or a line, when the buffer grows large, and at every end.
// When standard input or output is not a terminal the programs still run:
// keys and lines are read as bytes from standard input and the screen is
// taken as 80x25.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the screen size, saves the terminal's modes and arranges for them to
// be restored at every end (normal exit and the usual ending signals).
void iniciarTerminal();

void irA(int columna, int fila);  // a position off the screen does nothing
void limpiarPantalla();           // blank screen, cursor to (1, 1)
void limpiarLinea();              // blank from the cursor to the end of its row
void colorTexto(int color);       // colour of the next coloured writes
void escribirColor(const char* texto);

void escribir(const char* texto);
void escribir(char caracter);
void escribir(std::int32_t numero);
void escribir(double numero);
// Text that comes from a file: shown, never acted on. Every control byte,
// beep, backspace, tab, carriage return and line feed included, shows as a
// symbol, as an echoed control key does.
void escribirDato(const char* texto);

// Waits for one key, without echo. Enter is 13, Backspace 8; arrows, Home,
// End, Page Up/Down, Insert, Delete and F1..F12 give 0 and then their scan
// code on the next call. When input has ended for good the program ends.
int leerTecla();
// One key press where the program waits to go on or for an answer: as
// leerTecla, but a special key is taken whole and gives 0 alone; its scan
// code never comes as a key of its own.
int leerPulsacion();
// As leerPulsacion, then echoes the key at the cursor in the current colour
// (Enter goes to column 1 of the row, 0 shows as a blank).
int leerTeclaEco();
// Reads one line into `destino`: at most `maximo` characters, then NUL; the
// line end is not stored. On a terminal the program edits the line itself
// (editor.h) in the same mode as single keys, echoing at the cursor in the
// console's own colour; a key past `maximo` characters beeps and is not
// taken. From a pipe or a file the line runs to a line feed, carriage
// returns are dropped and characters past `maximo` too. When input has ended
// for good with nothing read, the program ends.
void leerLinea(char* destino, std::size_t maximo);

// Writes out everything still gathered in the output buffer.
void volcarSalida();

// A notice shown while the program waits for something that is not a key:
// `texto` at (columna, fila), then the cursor back where the screen had it,
// all written out at once. quitarAviso blanks that row from `columna` to its
// end and puts the cursor back the same way, so whatever the program writes
// next lands where it would have without the notice.
void mostrarAviso(int columna, int fila, const char* texto);
void quitarAviso(int columna, int fila);

// Draws the whole screen again as the program last drew it (Ctrl+L).
void redibujarPantalla();
// Sees to a resize or a return from a stop noted since the last call: draws
// the screen again. Called before every wait for input and whenever a signal
// breaks one.
void atenderPantalla();
// For a wait that is no wait for input (another terminal's lock): after a
// continue, sets the terminal's mode again and draws the screen, in the
// foreground only. Never waits.
void atenderContinuacion();

// The general format of reals: 6 significant digits, fixed notation when the
// decimal exponent is -4 to 5, trailing zeros and point dropped.
std::string textoReal(double numero);
