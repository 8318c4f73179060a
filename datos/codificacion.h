// The register stores one byte per character (Latin-1); the machine forms
// travel as UTF-8. Bytes 128-255 are their Latin-1 characters both ways, and
// a character with no Latin-1 byte is refused, never replaced. The one UTF-8
// decoder and encoder of every layer: the JSON reader and writer, the
// terminal's keys and the messages all use these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the UTF-8 form of the code point `punto` (at most U+10FFFF, no
// surrogate) at `destino` and returns the bytes written (1 to 4).
inline int puntoAUtf8(char32_t punto, char* destino) {
  if (punto < 0x80) {
    destino[0] = static_cast<char>(punto);
    return 1;
  }
  if (punto < 0x800) {
    destino[0] = static_cast<char>(0xC0 | (punto >> 6));
    destino[1] = static_cast<char>(0x80 | (punto & 0x3F));
    return 2;
  }
  if (punto < 0x10000) {
    destino[0] = static_cast<char>(0xE0 | (punto >> 12));
    destino[1] = static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
    destino[2] = static_cast<char>(0x80 | (punto & 0x3F));
    return 3;
  }
  destino[0] = static_cast<char>(0xF0 | (punto >> 18));
  destino[1] = static_cast<char>(0x80 | ((punto >> 12) & 0x3F));
  destino[2] = static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
  destino[3] = static_cast<char>(0x80 | (punto & 0x3F));
  return 4;
}

// Writes the UTF-8 form of the Latin-1 byte `c`, its own code point, at
// `destino` and returns the bytes written (1 or 2).
inline int latin1AUtf8(unsigned char c, char* destino) { return puntoAUtf8(c, destino); }

// The reason utf8ALatin1 gives for bytes that are not UTF-8 at all (rather
// than a character it cannot store), to be told apart by its address: an
// inline array, so every file sees the one address.
inline constexpr char UTF8_INVALIDO[] = "UTF-8 invalido";

// The reason for a NUL where a text is read: the register ends its texts there.
inline constexpr char BYTE_NUL[] = "un byte NUL";

// The UTF-8 sequence at the start of some bytes, as far as it goes.
struct SecuenciaUtf8 {
  std::size_t anunciados;  // the bytes its first byte announces: 1 (ASCII), 2 to 4 (a lead), 0 (no lead:
                           // a continuation byte, C0, C1, F5-FF)
  std::size_t presentes;   // of them, the lead and the continuation bytes right after it
  char32_t punto;          // the code point they spell, once all are there
  bool caracter;           // all are there and spell a character: no overlong form, surrogate or point
                           // beyond U+10FFFF
};

// The sequence at the start of `resto` (not empty). Inline: the decoders
// of whole texts below step through it once a character.
inline SecuenciaUtf8 secuenciaUtf8(std::string_view resto) {
  const auto c = static_cast<unsigned char>(resto[0]);
  if (c < 0x80) return {1, 1, c, true};
  std::size_t largo;
  char32_t punto;
  char32_t minimo;  // a smaller point in this length is an overlong form
  if (c >= 0xC2 && c <= 0xDF)
    largo = 2, punto = c & 0x1F, minimo = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    largo = 3, punto = c & 0x0F, minimo = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    largo = 4, punto = c & 0x07, minimo = 0x10000;
  else
    return {0, 0, 0, false};
  std::size_t presentes = 1;
  for (; presentes < largo && presentes < resto.size(); ++presentes) {
    const auto b = static_cast<unsigned char>(resto[presentes]);
    if ((b & 0xC0) != 0x80) break;
    punto = (punto << 6) | (b & 0x3F);
  }
  const bool caracter =
      presentes == largo && punto >= minimo && punto <= 0x10FFFF && (punto < 0xD800 || punto > 0xDFFF);
  return {largo, presentes, punto, caracter};
}

// Bytes of the UTF-8 character at the start of `resto` (not empty), or 0
// when it is not one (bad lead, missing or bad continuation, overlong,
// surrogate, beyond U+10FFFF); its code point in `punto`.
std::size_t caracterUtf8(std::string_view resto, char32_t& punto);

// Whether `bytes` are UTF-8 characters from end to end.
bool esUtf8(std::string_view bytes);

// Whether the bytes of `bytes` that are not UTF-8 look like Windows-1252
// rather than Latin-1: one of them is a byte 0x80-0x9F that Windows-1252
// prints (curly quotes, dashes, the euro) and Latin-1 holds as a control.
bool pareceWindows1252(std::string_view bytes);

// Decodes UTF-8 `bytes` into Latin-1 bytes appended to `destino`. Returns
// nullptr, or why it could not: invalid UTF-8 (UTF8_INVALIDO), a NUL
// (BYTE_NUL), or a character above U+00FF. Bytes that are not UTF-8 or a
// NUL are told at once; a character above U+00FF once the rest is known to
// be UTF-8.
const char* utf8ALatin1(std::string_view bytes, std::string& destino);

// Appends the code point `punto` to `destino` as its Latin-1 byte. Returns
// nullptr, or why it could not: a NUL (BYTE_NUL), or a point above U+00FF.
const char* agregarPunto(char32_t punto, std::string& destino);
