// Validated field input: one typed line, checked to hold only digits or only
// letters, with a count of rejected lines that ends the program at the fourth.
#pragma once
#include <cstdint>

inline constexpr int MAX_LINEA = 10;     // characters kept of a typed line
inline constexpr int LIMITE_ERRORES = 4;  // the rejected line that ends the program

extern char linea[MAX_LINEA + 1];  // the last line read, NUL-terminated
extern int valido;                 // 1 when the last line passed its check
extern int errores;                // rejected lines since a caller last set it to 0

// tipo 'd': digits 0-9 only; 'l': letters A-Z, a-z only. Plain ASCII, by
// unsigned byte value: blanks, punctuation and bytes 128-255 pass neither.
void leerValidado(char tipo);

// The check leerValidado makes on a line: every character of the
// NUL-terminated `texto` is of the kind `tipo` asks for ('d' or 'l').
bool lineaValida(const char* texto, char tipo);

bool esDigito(char c);
bool esLetra(char c);
// Whether `c` is of the kind 'd' (digit) or 'l' (letter).
bool esDeTipo(char c, char tipo);

// The digits of a line as a decimal number; an empty line gives 0. Exact for
// every line `linea` can hold (ten digits do not fit a 32-bit integer).
std::int64_t valorDecimal(const char* digitos);
