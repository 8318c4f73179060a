// Field rules: the checks every field goes through, whether typed on a screen
// or read from a file. Pure: no terminal and no I/O, so any program that
// stores records, and the tests, use them alone. Texts are given as a pointer
// and a length; a NUL in them is a character like any other, of no kind.
//
// Digits are the 10 characters 0-9 and letters the 52 characters A-Z and
// a-z, taken by unsigned byte value whatever the locale: blanks,
// punctuation and every byte from 128 to 255 are neither.
#pragma once
#include <cstddef>
#include <cstdint>

// Characters kept of a typed line: the most a letters or digits field holds.
inline constexpr int MAX_LINEA = 10;

bool esDigito(char c);
bool esLetra(char c);

// Whether `c` is of kind `tipo`: 'd' a digit, 'l' a letter. Any other kind
// refuses every character.
bool esDeTipo(char c, char tipo);

// Whether every character of the text is of kind `tipo` ('d' or 'l'). An
// empty text holds nothing to refuse and passes either kind; any other kind
// refuses every text, the empty one too.
bool cumpleTipo(const char* texto, std::size_t largo, char tipo);

// The decimal value of the digits at the start of the text, up to its first
// non-digit (all of it, for a text that passes kind 'd'): an empty text gives
// 0 and leading zeros add nothing. A value past the largest std::int64_t
// gives that largest value, so a long run of digits is out of every range
// instead of wrapping round into one.
std::int64_t valorDecimal(const char* texto, std::size_t largo);

// Whether a code has the shape `forma`, one kind letter per character
// ("ddddddddl": eight digits and a letter): as many characters as `forma`
// has letters, each of the kind in its place. `forma` is NUL-terminated.
bool cumpleForma(const char* codigo, std::size_t largo, const char* forma);
