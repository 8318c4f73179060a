#include "codificacion.h"

namespace {

constexpr const char* SIN_LATIN1 = "un caracter sin byte Latin-1 (solo U+0000 a U+00FF)";
constexpr const char* CON_NUL = "un byte NUL";

// A byte that follows the lead byte of a sequence.
bool continuacion(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

const char* agregarPunto(char32_t punto, std::string& destino) {
  if (punto == 0) return CON_NUL;
  if (punto > 0xFF) return SIN_LATIN1;
  destino.push_back(static_cast<char>(punto));
  return nullptr;
}

const char* utf8ALatin1(std::string_view bytes, std::string& destino) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* fin = p + bytes.size();
  // Any well-formed character above U+00FF is refused for its code point,
  // so a sequence is decoded in full before its point is judged.
  const char* sinLatin1 = nullptr;
  while (p < fin) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c == 0) return CON_NUL;
      destino.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    // Bytes that follow, and the smallest point the length may carry (a
    // smaller one is an overlong form).
    int siguen;
    char32_t punto, minimo;
    if ((c & 0xE0) == 0xC0)
      siguen = 1, punto = c & 0x1F, minimo = 0x80;
    else if ((c & 0xF0) == 0xE0)
      siguen = 2, punto = c & 0x0F, minimo = 0x800;
    else if ((c & 0xF8) == 0xF0)
      siguen = 3, punto = c & 0x07, minimo = 0x10000;
    else
      return UTF8_INVALIDO;
    if (fin - p <= siguen) return UTF8_INVALIDO;
    for (int i = 1; i <= siguen; ++i) {
      if (!continuacion(p[i])) return UTF8_INVALIDO;
      punto = (punto << 6) | (p[i] & 0x3F);
    }
    if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) return UTF8_INVALIDO;
    if (punto > 0xFF)
      sinLatin1 = SIN_LATIN1;
    else
      destino.push_back(static_cast<char>(punto));
    p += siguen + 1;
  }
  return sinLatin1;
}
