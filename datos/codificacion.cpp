#include "codificacion.h"

namespace {

constexpr const char* SIN_LATIN1 = "un caracter sin byte Latin-1 (solo U+0000 a U+00FF)";
constexpr const char* CON_NUL = "un byte NUL";

}  // namespace

std::size_t caracterUtf8(std::string_view resto, char32_t& punto) {
  const auto c = static_cast<unsigned char>(resto[0]);
  std::size_t largo;
  char32_t minimo;  // a smaller point in this length is an overlong form
  if (c < 0x80) return punto = c, 1;
  if ((c & 0xE0) == 0xC0)
    largo = 2, punto = c & 0x1F, minimo = 0x80;
  else if ((c & 0xF0) == 0xE0)
    largo = 3, punto = c & 0x0F, minimo = 0x800;
  else if ((c & 0xF8) == 0xF0)
    largo = 4, punto = c & 0x07, minimo = 0x10000;
  else
    return 0;
  if (resto.size() < largo) return 0;
  for (std::size_t i = 1; i < largo; ++i) {
    const auto b = static_cast<unsigned char>(resto[i]);
    if ((b & 0xC0) != 0x80) return 0;
    punto = (punto << 6) | (b & 0x3F);
  }
  if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) return 0;
  return largo;
}

bool pareceWindows1252(std::string_view bytes) {
  // The five bytes of 0x80-0x9F that Windows-1252 leaves undefined.
  constexpr std::string_view SIN_CARACTER = "\x81\x8D\x8F\x90\x9D";
  while (!bytes.empty()) {
    char32_t punto;
    const std::size_t largo = caracterUtf8(bytes, punto);
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (largo == 0 && b >= 0x80 && b <= 0x9F && SIN_CARACTER.find(bytes[0]) == std::string_view::npos) return true;
    bytes.remove_prefix(largo == 0 ? 1 : largo);
  }
  return false;
}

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
    char32_t punto;
    const std::size_t largo =
        caracterUtf8({reinterpret_cast<const char*>(p), static_cast<std::size_t>(fin - p)}, punto);
    if (largo == 0) return UTF8_INVALIDO;
    if (punto > 0xFF)
      sinLatin1 = SIN_LATIN1;
    else
      destino.push_back(static_cast<char>(punto));
    p += largo;
  }
  return sinLatin1;
}
