// The cost floor of an export: reads one register file of the current
// directory in large blocks and writes the same bytes the export writes, in
// the plainest loop: each record formatted straight into an output block,
// the block written when full. No checks, no lock, no layers.
//
//   piso_exportar alumnos|cursos|notas csv|json > salida
//
// CSV: a header row, CRLF line ends, a field quoted when it holds a comma, a
// quote, CR or LF, its quotes doubled. JSON Lines: one object per record.
// Text is the stored text up to its NUL or its width, bytes 128-255 as their
// Latin-1 characters in UTF-8, control bytes escaped in JSON. A trailing
// partial record is left out.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tipos.h"

namespace {

constexpr size_t MAXIMO_REGISTRO = 1024;  // far more than one record's output

char salida[BLOQUE + MAXIMO_REGISTRO];
size_t llenos = 0;

void volcar() {
  for (size_t hechos = 0; hechos < llenos;) {
    const ssize_t n = write(1, salida + hechos, llenos - hechos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("write");
      std::_Exit(1);
    }
    hechos += static_cast<size_t>(n);
  }
  llenos = 0;
}

void poner(const char* texto, size_t largo) {
  std::memcpy(salida + llenos, texto, largo);
  llenos += largo;
}

void ponerByte(unsigned char b) {
  if (b < 0x80) {
    salida[llenos++] = static_cast<char>(b);
  } else {
    salida[llenos++] = static_cast<char>(0xC0 | (b >> 6));
    salida[llenos++] = static_cast<char>(0x80 | (b & 0x3F));
  }
}

void ponerEntero(const unsigned char* p) {
  int32_t valor;
  std::memcpy(&valor, p, sizeof valor);
  llenos = static_cast<size_t>(std::to_chars(salida + llenos, salida + sizeof salida, valor).ptr - salida);
}

void textoCsv(const unsigned char* p, size_t ancho) {
  const void* nulo = std::memchr(p, '\0', ancho);
  const size_t largo = nulo ? static_cast<size_t>(static_cast<const unsigned char*>(nulo) - p) : ancho;
  bool comillas = false;
  for (size_t i = 0; i < largo; ++i) comillas |= p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
  if (comillas) salida[llenos++] = '"';
  for (size_t i = 0; i < largo; ++i) {
    if (p[i] == '"') salida[llenos++] = '"';
    ponerByte(p[i]);
  }
  if (comillas) salida[llenos++] = '"';
}

void textoJson(const unsigned char* p, size_t ancho) {
  salida[llenos++] = '"';
  for (size_t i = 0; i < ancho && p[i] != '\0'; ++i) {
    const unsigned char b = p[i];
    if (b == '"' || b == '\\') {
      salida[llenos++] = '\\';
      salida[llenos++] = static_cast<char>(b);
    } else if (b < 0x20) {
      llenos += static_cast<size_t>(std::snprintf(salida + llenos, 7, "\\u%04x", b));
    } else {
      ponerByte(b);
    }
  }
  salida[llenos++] = '"';
}

void registroCsv(const Tipo& tipo, const unsigned char* r) {
  for (int i = 0; i < tipo.cuantos; ++i) {
    const Campo& c = tipo.campos[i];
    if (i) salida[llenos++] = ',';
    if (c.ancho)
      textoCsv(r + c.desplazamiento, c.ancho);
    else
      ponerEntero(r + c.desplazamiento);
  }
  poner("\r\n", 2);
}

void registroJson(const Tipo& tipo, const unsigned char* r) {
  for (int i = 0; i < tipo.cuantos; ++i) {
    const Campo& c = tipo.campos[i];
    poner(i ? ",\"" : "{\"", 2);
    poner(c.nombre, std::strlen(c.nombre));
    poner("\":", 2);
    if (c.ancho)
      textoJson(r + c.desplazamiento, c.ancho);
    else
      ponerEntero(r + c.desplazamiento);
  }
  poner("}\n", 2);
}

}  // namespace

int main(int argc, char** argv) {
  const Tipo* tipo = nullptr;
  for (const Tipo& t : TIPOS)
    if (argc == 3 && std::strcmp(argv[1], t.palabra) == 0) tipo = &t;
  const bool json = argc == 3 && std::strcmp(argv[2], "json") == 0;
  if (!tipo || (!json && std::strcmp(argv[2], "csv") != 0)) {
    std::fprintf(stderr, "uso: %s alumnos|cursos|notas csv|json\n", argv[0]);
    return 2;
  }
  const int descriptor = open(tipo->archivo, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(tipo->archivo);
    return 1;
  }
  if (!json) {
    for (int i = 0; i < tipo->cuantos; ++i) {
      if (i) salida[llenos++] = ',';
      poner(tipo->campos[i].nombre, std::strlen(tipo->campos[i].nombre));
    }
    poner("\r\n", 2);
  }
  static unsigned char entrada[BLOQUE];
  size_t guardados = 0;
  for (;;) {
    const ssize_t leidos = read(descriptor, entrada + guardados, sizeof entrada - guardados);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) {
      std::perror(tipo->archivo);
      return 1;
    }
    if (leidos == 0) break;  // a trailing partial record is left out
    guardados += static_cast<size_t>(leidos);
    size_t usados = 0;
    for (; guardados - usados >= tipo->tamano; usados += tipo->tamano) {
      if (json)
        registroJson(*tipo, entrada + usados);
      else
        registroCsv(*tipo, entrada + usados);
      if (llenos >= BLOQUE) volcar();
    }
    std::memmove(entrada, entrada + usados, guardados - usados);
    guardados -= usados;
  }
  volcar();
  return 0;
}
