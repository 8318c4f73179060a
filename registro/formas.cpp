#include "formas.h"

#include <charconv>
#include <cstring>
#include <string>

#include "codificacion.h"

namespace {

constexpr int ANCHO_LETRAS = 10;
constexpr int ANCHO_NUMERO = 3;

// Worst case of one stored byte in any form: a JSON \u00XX escape.
constexpr std::size_t MAXIMO_POR_BYTE = 6;

void separar(Renglon& r, const Columna& columna) {
  if (r.formato == Formato::Json) {
    agregar(r.salida, r.primera ? "{\"" : ",\"");
    agregar(r.salida, columna.nombre);
    agregar(r.salida, "\":");
  } else if (!r.primera) {
    agregar(r.salida, r.formato == Formato::Csv ? "," : "  ");
  }
  r.primera = false;
}

void blancos(Salida& salida, int cuantos) {
  for (; cuantos > 0; --cuantos) agregar(salida, " ");
}

bool pideComillas(std::string_view texto) {
  return texto.find_first_of(",\"\r\n") != std::string_view::npos;
}

char* escapeJson(char* p, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (c) {
    case '\b': *p++ = 'b'; return p;
    case '\f': *p++ = 'f'; return p;
    case '\n': *p++ = 'n'; return p;
    case '\r': *p++ = 'r'; return p;
    case '\t': *p++ = 't'; return p;
    default: break;
  }
  *p++ = 'u';
  *p++ = '0';
  *p++ = '0';
  *p++ = hex[c >> 4];
  *p++ = hex[c & 0xF];
  return p;
}

// Text in the form's encoding; `largo` bytes of it fit in the reserved room.
char* codificar(char* p, Formato formato, std::string_view latin1) {
  for (unsigned char c : latin1) {
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (formato == Formato::Json && (control || c == '"' || c == '\\')) {
      if (control) p = escapeJson(p, c);
      else *p++ = '\\', *p++ = static_cast<char>(c);
    } else if (formato == Formato::Csv && c == '"') {
      *p++ = '"', *p++ = '"';
    } else if (formato == Formato::Texto && control) {
      *p++ = '?';  // shown, never acted on by the terminal
    } else {
      p += latin1AUtf8(c, p);
    }
  }
  return p;
}

}  // namespace

Columna columnaDe(const Campo& campo) {
  int ancho = 0;
  switch (campo.regla) {
    case Regla::Forma: ancho = static_cast<int>(std::strlen(campo.forma)); break;
    case Regla::Letras: ancho = ANCHO_LETRAS; break;
    case Regla::Libre: ancho = static_cast<int>(campo.ancho); break;
    case Regla::Numero: ancho = ANCHO_NUMERO; break;
  }
  const int nombre = static_cast<int>(std::strlen(campo.nombre));
  return {campo.nombre, ancho > nombre ? ancho : nombre, campo.regla == Regla::Numero};
}

void imprimirCabecera(Salida& salida, Formato formato, const Columna* columnas, std::size_t cuantas) {
  if (formato == Formato::Json) return;
  for (std::size_t i = 0; i < cuantas; ++i) {
    if (i > 0) agregar(salida, formato == Formato::Csv ? "," : "  ");
    agregar(salida, columnas[i].nombre);
    if (formato == Formato::Texto && i + 1 < cuantas)
      blancos(salida, columnas[i].ancho - static_cast<int>(std::strlen(columnas[i].nombre)));
  }
  agregar(salida, formato == Formato::Csv ? "\r\n" : "\n");
}

void columnaTexto(Renglon& r, const Columna& columna, std::string_view latin1) {
  separar(r, columna);
  const bool comillas = r.formato == Formato::Json || (r.formato == Formato::Csv && pideComillas(latin1));
  // Long texts go in pieces, each with room for its worst case.
  constexpr std::size_t PIEZA = TAMANO_SALIDA / (2 * MAXIMO_POR_BYTE);
  if (comillas) agregar(r.salida, "\"");
  for (std::string_view resto = latin1; !resto.empty();) {
    const std::string_view pieza = resto.substr(0, PIEZA);
    char* inicio = reservar(r.salida, pieza.size() * MAXIMO_POR_BYTE);
    r.salida.usado += static_cast<std::size_t>(codificar(inicio, r.formato, pieza) - inicio);
    resto.remove_prefix(pieza.size());
  }
  if (comillas) agregar(r.salida, "\"");
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(latin1.size()));
}

void columnaNumero(Renglon& r, const Columna& columna, std::int64_t valor) {
  separar(r, columna);
  char cifras[24];
  const auto fin = std::to_chars(cifras, cifras + sizeof cifras, valor).ptr;
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(fin - cifras));
  agregar(r.salida, std::string_view(cifras, static_cast<std::size_t>(fin - cifras)));
}

void columnaCentesimas(Renglon& r, const Columna& columna, std::int64_t centesimas) {
  separar(r, columna);
  std::string texto = centesimas < 0 ? "-" : "";
  const std::int64_t absoluto = centesimas < 0 ? -centesimas : centesimas;
  texto += std::to_string(absoluto / 100) + ".";
  texto += static_cast<char>('0' + absoluto % 100 / 10);
  texto += static_cast<char>('0' + absoluto % 10);
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(texto.size()));
  agregar(r.salida, texto);
}

void columnaVacia(Renglon& r, const Columna& columna) {
  separar(r, columna);
  if (r.formato == Formato::Json) agregar(r.salida, "null");
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho);
}

void terminarRenglon(Renglon& r) {
  switch (r.formato) {
    case Formato::Json: agregar(r.salida, r.primera ? "{}\n" : "}\n"); break;
    case Formato::Csv: agregar(r.salida, "\r\n"); break;
    case Formato::Texto: agregar(r.salida, "\n"); break;
  }
  r.primera = true;
}

void imprimirRegistro(Salida& salida, Formato formato, const Clase& clase, const unsigned char* registro) {
  Renglon renglon{salida, formato};
  for (std::size_t i = 0; i < clase.cuantos; ++i) {
    const Campo& campo = clase.campos[i];
    const Columna columna = columnaDe(campo);
    if (campo.regla == Regla::Numero) columnaNumero(renglon, columna, numeroDe(campo, registro));
    else columnaTexto(renglon, columna, textoDe(campo, registro));
  }
  terminarRenglon(renglon);
}

void imprimirCabecera(Salida& salida, Formato formato, const Clase& clase) {
  Columna columnas[16];
  for (std::size_t i = 0; i < clase.cuantos; ++i) columnas[i] = columnaDe(clase.campos[i]);
  imprimirCabecera(salida, formato, columnas, clase.cuantos);
}
