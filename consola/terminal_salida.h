// The output buffer and the escape sequences: everything the program shows
// is gathered here and written out in one piece (volcarSalida, terminal.h).
// Every escape sequence the terminal layer sends is one of these helpers.
#pragma once
#include <cstddef>
#include <string_view>

namespace consola {

// Sets room aside for a whole screen's output.
void prepararSalida();
// Adds text as it stands; writes the buffer out when it has grown large.
void agregar(std::string_view texto);
// Add text or one byte as it stands, without writing the buffer out: the
// caller writes it out when its whole piece is in (volcarSiLlena).
void agregarCrudo(std::string_view texto);
void agregarCrudo(char c);
// Writes the buffer out when it has grown large.
void volcarSiLlena();

// How one cell's byte is sent: Latin-1 bytes as UTF-8 on a UTF-8 terminal;
// control bytes and the C1 range as symbols (a '?' elsewhere), never raw.
void agregarGlifo(unsigned char c);

void secuenciaPosicion(int columna, int fila);  // CUP: the cursor to (columna, fila)
void secuenciaColor(int color);                 // SGR foreground of a PC colour 0..15
void secuenciaColorConsola();                   // SGR 0: the terminal's own colour
void secuenciaPluma(int color);                 // either of the two above, by `color`
void secuenciaBorrarPantalla();                 // home, erase the whole display
void secuenciaBorrarLinea();                    // erase from the cursor to the end of its row
void secuenciaBajarFila();                      // IND: down a row, same column, scrolls at the bottom
void secuenciaNuevaLinea();                     // CR LF: column 1 of the next row, scrolls at the bottom
void secuenciaRegionPantalla();                 // DECSTBM: scroll rows 1 to 25 only
void secuenciaRegionVentana();                  // DECSTBM: scroll the whole window again

}  // namespace consola
