// The school's settings, kept in AJUSTES.txt beside the register (a small
// UTF-8 file of CLAVE=VALOR lines): what the printed cards and class lists
// say of the school, the pass mark, the decimal mark and the paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "archivo.h"

enum class Papel { A4, Carta };

struct Ajustes {
  std::string escuela;         // Latin-1, as the register's texts; empty: not set
  std::string periodo;         // Latin-1; empty: not set
  std::int64_t aprobatoria = 1100;  // the pass mark in hundredths of a point, 0 to 2000
  char decimal = '.';          // '.' (punto) or ',' (coma)
  Papel papel = Papel::A4;
};

inline constexpr const char* ARCHIVO_AJUSTES = "AJUSTES.txt";

// The settings of the register in the current directory: the defaults where
// AJUSTES.txt is missing or says nothing of a key. False, said on standard
// error, when it cannot be read or holds a line that is not a setting.
bool leerAjustes(Ajustes& ajustes);

// Whether an average (in hundredths) passes: at or above the pass mark.
inline bool aprueba(const Ajustes& ajustes, std::int64_t centesimas) { return centesimas >= ajustes.aprobatoria; }

// ---- For the order that shows and sets them (ajustes_orden.cpp).

// The keys, in the order they are shown.
inline constexpr const char* CLAVES_AJUSTES[] = {"escuela", "periodo", "aprobatoria", "decimal", "papel"};
inline constexpr std::size_t CUANTAS_CLAVES = std::size(CLAVES_AJUSTES);

// The most characters of the school's and the term's names.
inline constexpr std::size_t MAXIMO_NOMBRE_AJUSTE = 60;

// AJUSTES.txt as read: its lines (UTF-8, without their ends), what they
// say, and which keys a line sets (one flag per key of CLAVES_AJUSTES).
struct ArchivoAjustes {
  std::vector<std::string> lineas;
  Ajustes ajustes;
  bool dada[CUANTAS_CLAVES] = {};
};

// Reads AJUSTES.txt as leerAjustes does; a missing file gives no lines.
bool leerArchivoAjustes(ArchivoAjustes& archivo);

// The file's whole text, read from the stream's first byte. False (errno
// set) when a read failed.
bool leerTextoAjustes(Flujo& flujo, std::string& texto);

// What the file's text says, line by line, into `archivo`. False, said on
// standard error with the line's number, at a line that is not a setting.
bool entenderAjustes(ArchivoAjustes& archivo, std::string_view texto);

// The key a line sets (its place in CLAVES_AJUSTES); CUANTAS_CLAVES for a
// comment, a blank line or anything else.
std::size_t claveDeLinea(std::string_view linea);

// The key's place in CLAVES_AJUSTES; CUANTAS_CLAVES for another word.
std::size_t claveAjuste(std::string_view clave);

// Gives the key (of CLAVES_AJUSTES) its value, UTF-8 as the file holds it.
// nullptr, or why the value is refused (`ajustes` then unchanged).
const char* fijarAjuste(Ajustes& ajustes, std::size_t clave, std::string_view valor);

// The key's value as the file writes it (UTF-8).
std::string valorAjuste(const Ajustes& ajustes, std::size_t clave);
