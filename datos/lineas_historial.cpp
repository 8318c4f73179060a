#include "lineas_historial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether a byte is buffered, reading more when none is. False at the end.
bool hayByte(LectorHistorial& l) {
  if (l.inicio < l.fin) return true;
  if (l.agotado) return false;
  for (;;) {
    const ssize_t leidos = l.posicion < 0 ? read(l.descriptor, l.datos, sizeof l.datos)
                                          : pread(l.descriptor, l.datos, sizeof l.datos, l.posicion);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) l.error = errno;
    if (leidos <= 0) {
      l.agotado = true;
      return false;
    }
    l.inicioDatos += static_cast<std::int64_t>(l.fin);
    l.inicio = 0;
    l.fin = static_cast<std::size_t>(leidos);
    if (l.posicion >= 0) l.posicion += leidos;
    return true;
  }
}

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The bytes that can change where an entry ends: everything else is passed
// over in a tight loop.
constexpr struct Especiales {
  bool de[256] = {};
  constexpr Especiales() {
    for (const char c : {'"', '\\', '{', '}', '[', ']', '\n'}) de[static_cast<unsigned char>(c)] = true;
  }
} ESPECIALES;

}  // namespace

bool abrirHistorial(LectorHistorial& lector, const char* nombre) {
  lector.descriptor = open(nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  lector.propio = true;
  lector.posicion = -1;
  lector.inicio = lector.fin = 0;
  lector.inicioDatos = 0;
  lector.agotado = false;
  lector.error = 0;
  if (lector.descriptor < 0) return false;
  const int estado = fcntl(lector.descriptor, F_GETFL);
  if (estado >= 0) fcntl(lector.descriptor, F_SETFL, estado & ~O_NONBLOCK);
  return true;
}

void leerHistorialDesde(LectorHistorial& lector, int descriptor, std::int64_t desde) {
  lector.descriptor = descriptor;
  lector.propio = false;
  lector.posicion = desde;
  lector.inicio = lector.fin = 0;
  lector.inicioDatos = desde;
  lector.agotado = false;
  lector.error = 0;
}

void cerrarHistorial(LectorHistorial& lector) {
  if (lector.descriptor >= 0 && lector.propio) close(lector.descriptor);
  lector.descriptor = -1;
}

Leido leerHasta(LectorHistorial& lector, std::string& inicio, std::string_view marca, std::size_t maximo) {
  inicio.clear();
  if (!hayByte(lector)) return Leido::Fin;
  while (hayByte(lector)) {
    const char c = lector.datos[lector.inicio];
    if (c == '\n') {
      ++lector.inicio;
      return Leido::Entera;
    }
    if (inicio.size() >= maximo) return Leido::Larga;
    ++lector.inicio;
    inicio += c;
    if (!marca.empty() && inicio.size() >= marca.size() &&
        inicio.compare(inicio.size() - marca.size(), marca.size(), marca) == 0)
      return Leido::Marca;
  }
  return Leido::Entera;  // a last line with no end
}

void saltarLinea(LectorHistorial& lector) {
  while (hayByte(lector)) {
    const char* desde = lector.datos + lector.inicio;
    const void* salto = std::memchr(desde, '\n', lector.fin - lector.inicio);
    if (salto) {
      lector.inicio += static_cast<std::size_t>(static_cast<const char*>(salto) - desde) + 1;
      return;
    }
    lector.inicio = lector.fin;
  }
}

Siguiente siguienteEntrada(LectorHistorial& lector, std::string& entrada, std::size_t maximo) {
  entrada.clear();
  while (hayByte(lector) && (esBlanco(lector.datos[lector.inicio]) || lector.datos[lector.inicio] == ','))
    ++lector.inicio;
  if (!hayByte(lector)) return Siguiente::Danado;
  if (lector.datos[lector.inicio] == ']') {
    ++lector.inicio;
    return Siguiente::Fin;
  }
  if (lector.datos[lector.inicio] != '{') return Siguiente::Danado;
  // One object, its nesting followed outside its strings; the bytes of each
  // buffer looked at in place and appended at once.
  int hondura = 0;
  bool enTexto = false, escapado = false;
  while (hayByte(lector)) {
    const char* desde = lector.datos + lector.inicio;
    const char* fin = lector.datos + lector.fin;
    const char* p = desde;
    bool cerrado = false, roto = false;
    // Never past what the entry may hold.
    const std::size_t cabe = maximo > entrada.size() ? maximo - entrada.size() : 0;
    const char* tope = static_cast<std::size_t>(fin - desde) > cabe ? desde + cabe : fin;
    for (; p < fin; ++p) {
      // The byte after a backslash is taken whatever it is; past it, only
      // the bytes that can matter are looked at.
      if (!escapado)
        while (p < tope && !ESPECIALES.de[static_cast<unsigned char>(*p)]) ++p;
      if (p == fin) break;
      const char c = *p;
      if (c == '\n' || p >= tope) {
        roto = true;  // the line's end left for saltarLinea
        break;
      }
      if (enTexto) {
        if (escapado)
          escapado = false;
        else if (c == '\\')
          escapado = true;
        else if (c == '"')
          enTexto = false;
      } else if (c == '"') {
        enTexto = true;
      } else if (c == '{' || c == '[') {
        ++hondura;
      } else if ((c == '}' || c == ']') && --hondura == 0) {
        cerrado = true;
        ++p;
        break;
      }
    }
    entrada.append(desde, static_cast<std::size_t>(p - desde));
    lector.inicio += static_cast<std::size_t>(p - desde);
    if (roto) return Siguiente::Danado;
    if (cerrado) return Siguiente::Entrada;
  }
  return Siguiente::Danado;
}
