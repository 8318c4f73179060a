/*
 * Builds the texts of messages and writes them to standard error. The builders return plain
 * strings, and avisar() does the escaping: it passes the whole text through visible(), adds the
 * prefix and newline, and writes the line. Stored text therefore has to become UTF-8 through
 * latin1Citable() before it is joined in, or its accented letters could show as \x escapes.
 */
#include "mensajes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codificacion.h"

namespace {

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
    // A bad byte is dropped alone, so the loop moves on even when `largo` is 0 and the next byte
    // is tried afresh: byte E9 followed by "a" gives \xe9 and then a.
    bytes.remove_prefix(largo == 0 ? 1 : largo);
  }
  // The escapes are plain ASCII and a backslash is copied as it is, which is why a second pass
  // changes nothing.
  return resultado;
}

std::string latin1Citable(std::string_view latin1) {
  std::string utf8;
  // A Latin-1 character takes at most two bytes in UTF-8, which also sizes `par`.
  utf8.reserve(2 * latin1.size());
  char par[2];
  for (unsigned char c : latin1) utf8.append(par, static_cast<std::size_t>(latin1AUtf8(c, par)));
  return utf8;
}

void avisar(const std::string& texto) {
  // The newline is added after visible(), which would otherwise turn it into the two characters
  // \n.
  const std::string linea = "registro: " + visible(texto) + "\n";
  std::fwrite(linea.data(), 1, linea.size(), stderr);
}

void avisarIlegible(std::string_view nombre, std::string_view motivo) {
  avisar("no se puede leer " + std::string(nombre) + ": " + std::string(motivo));
}

std::string cantidad(std::uint64_t cuantos, const char* singular, const char* plural) {
  return std::to_string(cuantos) + " " + (cuantos == 1 ? singular : plural);
}

std::string valorRechazado(const Campo& campo, std::string_view latin1, std::string_view motivo) {
  return std::string(campo.nombre) + ": " + std::string(motivo) + ": \"" + latin1Citable(latin1) + "\"";
}

std::string nombreDesconocido(std::string_view que, std::string_view citable, const Clase& clase) {
  return std::string(que) + ": \"" + std::string(citable) + "\" (se esperan " + nombresDe(clase) + ")";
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
  // Returning a std::string copies the text, so a later strerror() call cannot change it.
  return std::strerror(error);
}
