/*
 * Prints tables as aligned text, CSV or JSON lines from Latin-1 data, writing UTF-8. There are two
 * paths: the columna functions build a row piece by piece through a Renglon, which terminarRenglon
 * must close, while imprimirRegistro writes a whole stored record into one reserved stretch of the
 * output. Both encode text through codificar and its table of steps per byte, and take the text
 * form's widths from a Columna, so headings and values line up.
 */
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

// Goes before every column's value. In JSON it also writes the name, unescaped, so a column name
// must hold no quote, backslash or control character.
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

// A zero or negative count writes nothing, so a value wider than its column pushes the row out
// instead of being cut.
void blancos(Salida& salida, int cuantos) {
  for (; cuantos > 0; --cuantos) agregar(salida, " ");
}

bool pideComillas(std::string_view texto) { return texto.find_first_of(",\"\r\n") != std::string_view::npos; }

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

// How each Latin-1 byte goes out in each form: as itself, as two UTF-8
// bytes, or by the form's own rule (escaped, doubled, shown as '?').
enum Paso : unsigned char { Igual, Utf8, Especial };

// Controls include 0x7F to 0x9F, not only those below 0x20. So 0x85 is escaped in JSON and shown
// as '?' in text, but goes out as two UTF-8 bytes in CSV, where only the quote is special. 0xE9 is
// Utf8 in all three forms.
constexpr Paso pasoDe(Formato formato, int c) {
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  if (formato == Formato::Json && (control || c == '"' || c == '\\')) return Especial;
  if (formato == Formato::Csv && c == '"') return Especial;
  if (formato == Formato::Texto && control) return Especial;
  return c < 0x80 ? Igual : Utf8;
}

struct Pasos {
  Paso de[3][256];
};

// Built at compile time and indexed by the value of Formato, so the three forms must keep values
// from 0 to 2.
constexpr Pasos PASOS = [] {
  Pasos p{};
  for (int c = 0; c < 256; ++c) {
    p.de[static_cast<int>(Formato::Texto)][c] = pasoDe(Formato::Texto, c);
    p.de[static_cast<int>(Formato::Csv)][c] = pasoDe(Formato::Csv, c);
    p.de[static_cast<int>(Formato::Json)][c] = pasoDe(Formato::Json, c);
  }
  return p;
}();

// Takes only bytes that pasoDe marks Especial. In CSV that is the quote alone, hence the doubling
// without a look at c.
char* especial(char* p, Formato formato, unsigned char c) {
  if (formato == Formato::Texto) {
    *p++ = '?';  // shown, never acted on by the terminal
  } else if (formato == Formato::Csv) {
    *p++ = '"', *p++ = '"';
  } else if (c == '"' || c == '\\') {
    *p++ = '\\', *p++ = static_cast<char>(c);
  } else {
    p = escapeJson(p, c);
  }
  return p;
}

// Text in the form's encoding, at most MAXIMO_POR_BYTE bytes per byte.
char* codificar(char* p, Formato formato, std::string_view latin1) {
  const Paso* pasos = PASOS.de[static_cast<int>(formato)];
  for (unsigned char c : latin1) {
    switch (pasos[c]) {
      case Igual: *p++ = static_cast<char>(c); break;
      case Utf8: p += latin1AUtf8(c, p); break;
      case Especial: p = especial(p, formato, c); break;
    }
  }
  return p;
}

}  // namespace

// The width is the larger of the value's and the name's: a Numero column with an eight-letter name
// is 8 wide, not 3.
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
  // JSON has no heading row, since each object carries its names.
  if (formato == Formato::Json) return;
  for (std::size_t i = 0; i < cuantas; ++i) {
    if (i > 0) agregar(salida, formato == Formato::Csv ? "," : "  ");
    agregar(salida, columnas[i].nombre);
    // The last name gets no padding, so the heading has no trailing spaces.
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
    // Any cut is good: each Latin-1 byte is one whole character and is encoded without regard to
    // its neighbours.
    const std::string_view pieza = resto.substr(0, PIEZA);
    char* inicio = reservar(r.salida, pieza.size() * MAXIMO_POR_BYTE);
    // Room is reserved for the worst case, but usado advances only by the bytes written.
    r.salida.usado += static_cast<std::size_t>(codificar(inicio, r.formato, pieza) - inicio);
    resto.remove_prefix(pieza.size());
  }
  if (comillas) agregar(r.salida, "\"");
  // Padding counts the Latin-1 bytes, not the UTF-8 ones: every byte takes one column, whether
  // shown as itself, as a two-byte letter or as '?'.
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(latin1.size()));
}

void columnaNumero(Renglon& r, const Columna& columna, std::int64_t valor) {
  separar(r, columna);
  char cifras[24];
  const auto fin = std::to_chars(cifras, cifras + sizeof cifras, valor).ptr;
  // Blanks go before the digits, so numbers align to the right, unlike text.
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(fin - cifras));
  agregar(r.salida, std::string_view(cifras, static_cast<std::size_t>(fin - cifras)));
}

void columnaCentesimas(Renglon& r, const Columna& columna, std::int64_t centesimas) {
  separar(r, columna);
  // The sign is written apart because the division drops it below one unit: -5 gives 0 whole units
  // and must print as -0.05. 1234 prints as 12.34.
  std::string texto = centesimas < 0 ? "-" : "";
  const std::int64_t absoluto = centesimas < 0 ? -centesimas : centesimas;
  texto += std::to_string(absoluto / 100) + ".";
  texto += static_cast<char>('0' + absoluto % 100 / 10);
  texto += static_cast<char>('0' + absoluto % 10);
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho - static_cast<int>(texto.size()));
  agregar(r.salida, texto);
}

// In CSV nothing follows the separator, which leaves an empty field.
void columnaVacia(Renglon& r, const Columna& columna) {
  separar(r, columna);
  if (r.formato == Formato::Json) agregar(r.salida, "null");
  if (r.formato == Formato::Texto) blancos(r.salida, columna.ancho);
}

void terminarRenglon(Renglon& r) {
  switch (r.formato) {
    // If primera is still true, no column opened the brace, so both are written here.
    case Formato::Json: agregar(r.salida, r.primera ? "{}\n" : "}\n"); break;
    case Formato::Csv: agregar(r.salida, "\r\n"); break;
    case Formato::Texto: agregar(r.salida, "\n"); break;
  }
  // Makes the same Renglon ready for the next row.
  r.primera = true;
}

namespace {

// A record's row in the worst case: every text byte escaped, the names, the
// punctuation and the text form's padding.
constexpr std::size_t MAXIMO_RENGLON = 1024;

char* copiar(char* p, const char* texto) {
  const std::size_t largo = std::strlen(texto);
  std::memcpy(p, texto, largo);
  return p + largo;
}

char* espacios(char* p, int cuantos) {
  for (; cuantos > 0; --cuantos) *p++ = ' ';
  return p;
}

// A stored text field straight into the row: one look for its end and for
// what CSV must quote, one pass to write it.
char* textoGuardado(char* p, Formato formato, const unsigned char* campo, std::size_t ancho, int relleno) {
  std::size_t largo = 0;
  bool comillas = formato == Formato::Json;
  // The text ends at the first zero byte or at the field's full width, so a field filled to its
  // end needs no terminator.
  for (; largo < ancho && campo[largo] != 0; ++largo) {
    const unsigned char c = campo[largo];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') comillas = true;
  }
  const std::string_view texto(reinterpret_cast<const char*>(campo), largo);
  // The scan marks a comma or quote in any form, but the text form never quotes.
  comillas = comillas && formato != Formato::Texto;
  if (comillas) *p++ = '"';
  p = codificar(p, formato, texto);
  if (comillas) *p++ = '"';
  return espacios(p, relleno - static_cast<int>(largo));
}

}  // namespace

void imprimirRegistro(Salida& salida, Formato formato, const Clase& clase, const unsigned char* registro) {
  // Everything below writes through p with no further check, so a record's whole row must fit in
  // MAXIMO_RENGLON.
  char* const inicio = reservar(salida, MAXIMO_RENGLON);
  char* p = inicio;
  const bool texto = formato == Formato::Texto;
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const Campo& campo = clase.campos[k];
    // Zero outside the text form, which turns every espacios call below into a no-op.
    const int ancho = texto ? columnaDe(campo).ancho : 0;
    if (formato == Formato::Json) {
      p = copiar(p, k == 0 ? "{\"" : ",\"");
      p = copiar(p, campo.nombre);
      p = copiar(p, "\":");
    } else if (k > 0) {
      p = copiar(p, texto ? "  " : ",");
    }
    if (campo.regla != Regla::Numero) {
      p = textoGuardado(p, formato, registro + campo.desplazamiento, campo.ancho, ancho);
      continue;
    }
    char cifras[16];
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, numeroDe(campo, registro)).ptr;
    p = espacios(p, ancho - static_cast<int>(fin - cifras));
    std::memcpy(p, cifras, static_cast<std::size_t>(fin - cifras));
    p += fin - cifras;
  }
  p = copiar(p, formato == Formato::Json ? "}\n" : formato == Formato::Csv ? "\r\n" : "\n");
  // The row counts as output only now, by its real length.
  salida.usado += static_cast<std::size_t>(p - inicio);
}

void imprimirCabecera(Salida& salida, Formato formato, const Clase& clase) {
  // Room for 16 columns: a class must not have more fields.
  Columna columnas[16];
  for (std::size_t i = 0; i < clase.cuantos; ++i) columnas[i] = columnaDe(clase.campos[i]);
  imprimirCabecera(salida, formato, columnas, clase.cuantos);
}
