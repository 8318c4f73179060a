// Line editing for fields typed on a terminal: fed one decoded key at a time
// (teclas.h), it keeps the line and its cursor and says what the key asks
// for. Pure, so tests drive it without a terminal; the terminal layer reads
// the keys, shows the changes (ecoDeEdicion) and acts on the signal keys.
//
// Keys, as in a shell's line: printable characters insert at the cursor;
// Backspace (BS, DEL, the terminal's erase character) erases before it,
// Delete and Ctrl+D under it; Left, Right, Home (Ctrl+A), End (Ctrl+E) move;
// Ctrl+U (and the terminal's kill character) erases back to the start,
// Ctrl+W the word before the cursor; Enter (CR, LF, or CR LF as one) ends
// the line; Ctrl+D on an empty line is end of input; Ctrl+L asks for the
// screen again. Unknown sequences and other special keys do nothing; other
// control keys and a character the field has no room for beep.
//
// Every character is one byte of the programs' set (Latin-1): a UTF-8
// character arrives decoded as one key and is stored, shown and erased as one.
#pragma once
#include <cstddef>
#include <string>

#include "teclas.h"

// The keys the terminal has set for erasing and for its signals, taken from
// its modes; 0 for one it has not set.
struct TeclasTerminal {
  int borrar = 0x7F;       // erase (VERASE)
  int borrarLinea = 0x15;  // kill (VKILL)
  int finEntrada = 0x04;   // end of input (VEOF)
  int interrumpir = 0x03;  // SIGINT (VINTR)
  int salir = 0x1C;        // SIGQUIT (VQUIT)
  int suspender = 0x1A;    // SIGTSTP (VSUSP)
};

struct EditorLinea {
  std::string texto;         // the line as it will be stored
  std::size_t cursor = 0;    // 0..texto.size()
  std::size_t maximo = 0;    // characters the field keeps
  bool pitido = false;       // the last key was refused
  bool trasRetorno = false;  // the last line ended at a CR: a LF right after it is the same Enter
};

enum class Edicion {
  Sigue,        // keep reading keys
  Fin,          // Enter: the line is done
  FinEntrada,   // Ctrl+D on an empty line
  Redibujar,    // Ctrl+L
  Interrumpir,  // Ctrl+C: end as SIGINT does
  Salir,        // Ctrl+\: end as SIGQUIT does
  Suspender,    // Ctrl+Z: stop as SIGTSTP does
};

// An empty line for a field of `maximo` characters. trasRetorno carries over.
void empezarLinea(EditorLinea& editor, std::size_t maximo);

// Applies one decoded key (never TipoTecla::Incompleta).
Edicion editarLinea(EditorLinea& editor, const Tecla& tecla, const TeclasTerminal& teclas);

// For reads between lines: whether `tecla` is the LF of a CR LF whose CR
// ended the last line (then it is no key of its own). Clears the mark.
bool esRestoDeRetorno(EditorLinea& editor, const Tecla& tecla);

// What to write, from the screen showing `antes` with its cursor, so that it
// shows `despues` with its cursor: the line's characters (one cell each),
// blanks over erased cells, 8 to step back a cell and 7 for a refused key.
std::string ecoDeEdicion(const EditorLinea& antes, const EditorLinea& despues);
