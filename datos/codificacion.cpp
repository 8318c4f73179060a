#include "codificacion.h"

namespace {

constexpr const char* SIN_LATIN1 = "un caracter sin byte Latin-1 (solo U+0000 a U+00FF)";

}  // namespace

std::size_t caracterUtf8(std::string_view resto, char32_t& punto) {
  const SecuenciaUtf8 secuencia = secuenciaUtf8(resto);
  punto = secuencia.punto;
  return secuencia.caracter ? secuencia.anunciados : 0;
}

bool esUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII without a call: the texts checked are mostly ASCII.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const SecuenciaUtf8 secuencia = secuenciaUtf8(bytes.substr(i));
    if (!secuencia.caracter) return false;
    i += secuencia.anunciados;
  }
  return true;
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
  if (punto == 0) return BYTE_NUL;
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
      if (c == 0) return BYTE_NUL;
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
