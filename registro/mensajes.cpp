#include "mensajes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codificacion.h"

namespace {

// Bytes of the UTF-8 character at the start of `resto`, or 0 when it is
// not one (bad lead, missing or bad continuation, overlong, surrogate,
// beyond U+10FFFF); its code point in `punto`.
std::size_t caracterUtf8(std::string_view resto, char32_t& punto) {
  const auto c = static_cast<unsigned char>(resto[0]);
  std::size_t largo;
  char32_t minimo;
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

void escape(std::string& destino, const char* forma, unsigned valor) {
  char texto[8];
  std::snprintf(texto, sizeof texto, forma, valor);
  destino += texto;
}

}  // namespace

std::string visible(std::string_view bytes) {
  std::string resultado;
  resultado.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t punto = 0;
    const std::size_t largo = caracterUtf8(bytes, punto);
    if (largo == 0)
      escape(resultado, "\\x%02x", static_cast<unsigned char>(bytes[0]));
    else if (punto == '\t')
      resultado += "\\t";
    else if (punto == '\n')
      resultado += "\\n";
    else if (punto == '\r')
      resultado += "\\r";
    else if (punto < 0x20 || punto == 0x7F)
      escape(resultado, "\\x%02x", static_cast<unsigned>(punto));
    else if (punto >= 0x80 && punto < 0xA0)
      escape(resultado, "\\u%04x", static_cast<unsigned>(punto));
    else
      resultado.append(bytes.substr(0, largo));
    bytes.remove_prefix(largo == 0 ? 1 : largo);
  }
  return resultado;
}

std::string latin1Citable(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(2 * latin1.size());
  char par[2];
  for (unsigned char c : latin1) utf8.append(par, static_cast<std::size_t>(latin1AUtf8(c, par)));
  return utf8;
}

void avisar(const std::string& texto) {
  const std::string linea = "registro: " + visible(texto) + "\n";
  std::fwrite(linea.data(), 1, linea.size(), stderr);
}

void avisarIlegible(std::string_view nombre, std::string_view motivo) {
  avisar("no se puede leer " + std::string(nombre) + ": " + std::string(motivo));
}

std::string cantidad(std::uint64_t cuantos, const char* singular, const char* plural) {
  return std::to_string(cuantos) + " " + (cuantos == 1 ? singular : plural);
}

std::string enPalabras(int error) {
  struct Palabras {
    int error;
    const char* texto;
  };
  static constexpr Palabras TABLA[] = {
      {ENOENT, "no existe"},
      {EACCES, "no tiene permiso"},
      {EPERM, "no tiene permiso"},
      {EISDIR, "es un directorio"},
      {ENOTDIR, "una parte del camino no es un directorio"},
      {ELOOP, "demasiados enlaces simbolicos seguidos, o un enlace que no se sigue"},
      {ENAMETOOLONG, "el nombre es demasiado largo"},
      {ENOSPC, "el disco esta lleno"},
      {EDQUOT, "se agoto la cuota de disco"},
      {EROFS, "el disco es de solo lectura"},
      {EIO, "error de lectura o escritura del disco"},
      {EMFILE, "demasiados archivos abiertos"},
      {ENFILE, "demasiados archivos abiertos en el sistema"},
      {ENOMEM, "no queda memoria"},
      {EBADF, "no esta abierto"},
      {EPIPE, "el otro extremo de la tuberia se cerro"},
      {EFBIG, "el archivo es demasiado grande"},
      {ETXTBSY, "el archivo esta en uso"},
      {EBUSY, "el archivo esta en uso"},
  };
  for (const Palabras& p : TABLA)
    if (p.error == error) return p.texto;
  return std::strerror(error);
}
