// Reading HISTORIAL.txt as a stream, whatever the length of its lines: a
// change of a million records is one line of a hundred megabytes, and a line
// may be anything a member of the register's group wrote. Nothing here holds
// more than one small piece of a line at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct LectorHistorial {
  int descriptor = -1;
  bool propio = true;         // opened here, closed by cerrarHistorial
  std::int64_t posicion = -1;  // where the next read starts, or -1: the descriptor's own offset
  std::size_t inicio = 0, fin = 0;
  std::int64_t inicioDatos = 0;  // the file offset of datos[0]
  bool agotado = false;  // end of file, or a read failed
  int error = 0;         // errno of a failed read; 0 if none
  char datos[1 << 16];
};

// Opens the history for reading from its start. False (errno set) when it cannot.
bool abrirHistorial(LectorHistorial& lector, const char* nombre);
// Reads the history open on `descriptor` (left open by cerrarHistorial)
// from byte `desde`, never moving the descriptor's offset.
void leerHistorialDesde(LectorHistorial& lector, int descriptor, std::int64_t desde);
void cerrarHistorial(LectorHistorial& lector);

// The file offset of the next byte the reader hands out.
inline std::int64_t posicionDe(const LectorHistorial& lector) {
  return lector.inicioDatos + static_cast<std::int64_t>(lector.inicio);
}

// How far leerHasta read the line at hand.
enum class Leido {
  Marca,   // up to and including the mark: the reader stands right after it
  Entera,  // the whole line, with no mark in it: the reader stands at the next line
  Larga,   // `maximo` bytes and no mark nor end yet: the reader stands among them
  Fin      // nothing: the end of the file
};

// The bytes of the line at hand into `inicio`, up to and including `marca`
// (none when empty), the line's end, or `maximo` bytes, whichever comes first.
Leido leerHasta(LectorHistorial& lector, std::string& inicio, std::string_view marca, std::size_t maximo);

// Passes over the rest of the line at hand, its end included.
void saltarLinea(LectorHistorial& lector);

// What comes next inside the list of a change's entries: an entry (one JSON
// object, whole, in `entrada`, at most `maximo` bytes), the list's end, or
// anything else (a damaged line), after which the line is to be passed over.
enum class Siguiente { Entrada, Fin, Danado };
Siguiente siguienteEntrada(LectorHistorial& lector, std::string& entrada, std::size_t maximo);
