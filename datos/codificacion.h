// The register stores one byte per character (Latin-1); the machine forms
// travel as UTF-8. Bytes 128-255 are their Latin-1 characters both ways, and
// a character with no Latin-1 byte is refused, never replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the UTF-8 form of the Latin-1 byte `c` at `destino` and returns
// the bytes written (1 or 2).
inline int latin1AUtf8(unsigned char c, char* destino) {
  if (c < 0x80) {
    destino[0] = static_cast<char>(c);
    return 1;
  }
  destino[0] = static_cast<char>(0xC0 | (c >> 6));
  destino[1] = static_cast<char>(0x80 | (c & 0x3F));
  return 2;
}

// The reason utf8ALatin1 gives for bytes that are not UTF-8 at all (rather
// than a character it cannot store), to be told apart by its address: an
// inline array, so every file sees the one address.
inline constexpr char UTF8_INVALIDO[] = "UTF-8 invalido";

// Bytes of the UTF-8 character at the start of `resto` (not empty), or 0
// when it is not one (bad lead, missing or bad continuation, overlong,
// surrogate, beyond U+10FFFF); its code point in `punto`.
std::size_t caracterUtf8(std::string_view resto, char32_t& punto);

// Whether the bytes of `bytes` that are not UTF-8 look like Windows-1252
// rather than Latin-1: one of them is a byte 0x80-0x9F that Windows-1252
// prints (curly quotes, dashes, the euro) and Latin-1 holds as a control.
bool pareceWindows1252(std::string_view bytes);

// Decodes UTF-8 `bytes` into Latin-1 bytes appended to `destino`. Returns
// nullptr, or why it could not: invalid UTF-8 (bad sequences, overlong
// forms, surrogates, beyond U+10FFFF), a NUL, or a character above U+00FF.
const char* utf8ALatin1(std::string_view bytes, std::string& destino);

// Appends the UTF-8 form of the code point `punto` (at most U+00FF) to
// `destino`, as a Latin-1 byte. Returns nullptr or why it could not.
const char* agregarPunto(char32_t punto, std::string& destino);
