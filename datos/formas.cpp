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

// Worst case of a number: a sign and 19 digits, or a sign, 17 digits, a
// point and two decimals, quoted.
constexpr std::size_t MAXIMO_NUMERO = 24;

// A stored record's row in the worst case: every text byte escaped, the
// names, the punctuation and the text form's padding.
constexpr std::size_t MAXIMO_RENGLON = 1024;

// ---- Escaping: how each Latin-1 byte goes out in each form.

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

enum Paso : unsigned char {
  Igual,   // as itself
  Utf8,    // as two UTF-8 bytes
  Cita,    // as itself, and CSV quotes the text: a separator or a line end
  Doble,   // CSV's quote: doubled, and the text quoted
  Escape,  // JSON's escape, or '?' in the text form
};

// `separador` is CSV's.
constexpr Paso pasoDe(Formato formato, char separador, int c) {
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  if (formato == Formato::Json && (control || c == '"' || c == '\\')) return Escape;
  if (formato == Formato::Csv && c == '"') return Doble;
  if (formato == Formato::Csv && (c == separador || c == '\r' || c == '\n')) return Cita;
  if (formato == Formato::Texto && control) return Escape;
  return c < 0x80 ? Igual : Utf8;
}

// One table of steps per form, and one more per CSV separator after the first.
constexpr std::size_t TABLAS = 3 + SEPARADORES_CSV.size() - 1;

struct Pasos {
  Paso de[TABLAS][256];
};

constexpr std::size_t tablaDe(Formato formato, char separador) {
  const std::size_t otro = SEPARADORES_CSV.find(separador);
  if (formato != Formato::Csv || otro == 0 || otro == std::string_view::npos) return static_cast<std::size_t>(formato);
  return 3 + otro - 1;
}

constexpr Pasos PASOS = [] {
  Pasos p{};
  for (Formato formato : {Formato::Texto, Formato::Csv, Formato::Json})
    for (char separador : SEPARADORES_CSV)
      for (int c = 0; c < 256; ++c) p.de[tablaDe(formato, separador)][c] = pasoDe(formato, separador, c);
  return p;
}();

// How a form writes, as the pieces below take it.
struct Reglas {
  Formato formato;
  const Paso* pasos;  // each byte's
  char separador;     // between columns, in CSV
  char decimal;       // before the hundredths
};

// The decimal mark of a form: JSON's numbers take a point; CSV separated by
// ';' a comma, as the spreadsheets that read it want.
char decimalDe(Formato formato, char separador, char decimal) {
  if (formato == Formato::Json) return '.';
  if (formato == Formato::Csv && separador == ';') return ',';
  return decimal;
}

Reglas reglasDe(Formato formato, char separador, char decimal = '.') {
  const bool csv = formato == Formato::Csv;
  const char entre = csv ? separador : ',';
  return {formato, PASOS.de[tablaDe(formato, entre)], entre, decimalDe(formato, entre, decimal)};
}

char* escape(char* p, Formato formato, unsigned char c) {
  if (formato == Formato::Texto) {
    *p++ = '?';  // shown, never acted on by the terminal
  } else if (c == '"' || c == '\\') {
    *p++ = '\\', *p++ = static_cast<char>(c);
  } else {
    p = escapeJson(p, c);
  }
  return p;
}

// Text in the form's encoding, at most MAXIMO_POR_BYTE bytes per byte, in one
// pass; `citado` is set when CSV must quote it.
char* codificar(char* p, const Reglas& reglas, std::string_view latin1, bool& citado) {
  const Formato formato = reglas.formato;
  const Paso* pasos = reglas.pasos;
  for (unsigned char c : latin1) {
    switch (pasos[c]) {
      case Igual: *p++ = static_cast<char>(c); break;
      case Utf8: p += latin1AUtf8(c, p); break;
      case Cita: *p++ = static_cast<char>(c), citado = true; break;
      case Doble: *p++ = '"', *p++ = '"', citado = true; break;
      case Escape: p = escape(p, formato, c); break;
    }
  }
  return p;
}

// ---- The pieces of every row, in every form. Each writes at p, where the
// caller has made room for it, and returns the end of what it wrote. The
// column writer and the whole-record writer below are both made of these.

char* copiar(char* p, std::string_view texto) {
  std::memcpy(p, texto.data(), texto.size());
  return p + texto.size();
}

char* blancos(char* p, int cuantos) {
  for (; cuantos > 0; --cuantos) *p++ = ' ';
  return p;
}

// Before a column: the separator of CSV and of the text form (`separacion`
// spaces, at most 2); in JSON the column's key, after the brace that opens the
// object at the first. At most strlen(nombre) + 4 bytes.
char* antesDeColumna(char* p, const Reglas& reglas, bool primera, const char* nombre, int separacion = 2) {
  if (reglas.formato == Formato::Json) {
    p = copiar(p, primera ? "{\"" : ",\"");
    p = copiar(p, nombre);
    return copiar(p, "\":");
  }
  if (primera) return p;
  if (reglas.formato != Formato::Csv) return blancos(p, separacion);
  *p++ = reglas.separador;
  return p;
}

// A text, quoted and encoded as the form wants, padded to `ancho` (0 but in
// the text form). JSON quotes every text; CSV one that holds a separator, a
// quote or a line end (the rare case, moved one byte on once that is known);
// the text form none. At most 2 + MAXIMO_POR_BYTE * size + ancho bytes.
char* texto(char* p, const Reglas& reglas, std::string_view latin1, int ancho) {
  const bool json = reglas.formato == Formato::Json;
  if (json) *p++ = '"';
  bool citado = false;
  char* fin = codificar(p, reglas, latin1, citado);
  if (json) {
    *fin++ = '"';
  } else if (citado) {
    std::memmove(p + 1, p, static_cast<std::size_t>(fin - p));
    *p = '"';
    fin += 1;
    *fin++ = '"';
  }
  return blancos(fin, ancho - static_cast<int>(latin1.size()));
}

// Digits right-aligned in `ancho`.
char* alineado(char* p, std::string_view cifras, int ancho) {
  p = blancos(p, ancho - static_cast<int>(cifras.size()));
  return copiar(p, cifras);
}

// Of any integer type: a record's own 32-bit values convert faster as such.
template <typename Entero>
char* numero(char* p, Entero valor, int ancho) {
  char cifras[MAXIMO_NUMERO];
  const char* fin = std::to_chars(cifras, cifras + sizeof cifras, valor).ptr;
  return alineado(p, std::string_view(cifras, static_cast<std::size_t>(fin - cifras)), ancho);
}

// Hundredths with two decimals after `decimal`: 1240 is 12.40 or 12,40;
// quoted ("12,40") when `citar`.
char* centesimas(char* p, std::int64_t valor, int ancho, char decimal, bool citar = false) {
  char cifras[MAXIMO_NUMERO];
  char* q = cifras;
  if (citar) *q++ = '"';
  const std::uint64_t absoluto = valor < 0 ? 0 - static_cast<std::uint64_t>(valor) : static_cast<std::uint64_t>(valor);
  if (valor < 0) *q++ = '-';
  q = std::to_chars(q, cifras + sizeof cifras, absoluto / 100).ptr;
  *q++ = decimal;
  *q++ = static_cast<char>('0' + absoluto % 100 / 10);
  *q++ = static_cast<char>('0' + absoluto % 10);
  if (citar) *q++ = '"';
  return alineado(p, std::string_view(cifras, static_cast<std::size_t>(q - cifras)), ancho);
}

// A value that does not exist.
char* vacio(char* p, Formato formato, int ancho) {
  if (formato == Formato::Json) return copiar(p, "null");
  return blancos(p, ancho);
}

// The row's end; `sinColumnas` when nothing was written in it.
char* finDeRenglon(char* p, Formato formato, bool sinColumnas) {
  switch (formato) {
    case Formato::Json: return copiar(p, sinColumnas ? "{}\n" : "}\n");
    case Formato::Csv: return copiar(p, "\r\n");
    case Formato::Texto:
    case Formato::Html: break;
  }
  return copiar(p, "\n");
}

// ---- The column writer: each piece straight into the output's buffer.

// Runs escribe(p) -> end with room for `maximo` bytes at p: in the buffer
// itself, or, for more than it ever holds, in a copy written out after.
template <typename F>
void escribir(Salida& salida, std::size_t maximo, F&& escribe) {
  if (maximo <= TAMANO_SALIDA) {
    char* inicio = reservar(salida, maximo);
    salida.usado += static_cast<std::size_t>(escribe(inicio) - inicio);
    return;
  }
  std::string copia(maximo, '\0');
  copia.resize(static_cast<std::size_t>(escribe(copia.data()) - copia.data()));
  agregar(salida, copia);
}

// Writes what goes before the column, then its value by valor(p, ancho),
// which writes at most `maximo` bytes and the padding to `ancho`.
template <typename F>
void escribirColumna(FilaImpresa& r, const Columna& columna, std::size_t maximo, F&& valor) {
  const bool primera = r.primera;
  const Reglas reglas = reglasDe(r.formato, r.salida.separador);
  escribir(r.salida, std::strlen(columna.nombre) + 4,
           [&](char* p) { return antesDeColumna(p, reglas, primera, columna.nombre, r.separacion); });
  r.primera = false;
  const int ancho = r.formato == Formato::Texto ? columna.ancho : 0;  // only the text form pads
  escribir(r.salida, maximo + static_cast<std::size_t>(ancho > 0 ? ancho : 0),
           [&](char* p) { return valor(p, ancho); });
}

// A CSV field holding `texto` (UTF-8), quoted when it holds `separador`, a
// quote or a line end.
std::string campoCsv(std::string_view texto, char separador) {
  const char especiales[] = {separador, '"', '\r', '\n'};
  if (texto.find_first_of(std::string_view(especiales, sizeof especiales)) == std::string_view::npos)
    return std::string(texto);
  std::string citado = "\"";
  for (char c : texto) citado += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
  return citado + "\"";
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

void imprimirCabecera(Salida& salida, Formato formato, const Columna* columnas, std::size_t cuantas, int separacion) {
  if (formato == Formato::Json) return;  // each object carries its names
  FilaImpresa fila{salida, formato, true, separacion};
  for (std::size_t i = 0; i < cuantas; ++i) {
    Columna nombre = columnas[i];
    if (i + 1 == cuantas) nombre.ancho = 0;  // no padding after the last name
    columnaTexto(fila, nombre, nombre.nombre);
  }
  terminarFila(fila);
}

void columnaTexto(FilaImpresa& r, const Columna& columna, std::string_view latin1) {
  const Reglas reglas = reglasDe(r.formato, r.salida.separador);
  escribirColumna(r, columna, 2 + MAXIMO_POR_BYTE * latin1.size(),
                  [&](char* p, int ancho) { return texto(p, reglas, latin1, ancho); });
}

void columnaNumero(FilaImpresa& r, const Columna& columna, std::int64_t valor) {
  escribirColumna(r, columna, MAXIMO_NUMERO, [&](char* p, int ancho) { return numero(p, valor, ancho); });
}

void columnaCentesimas(FilaImpresa& r, const Columna& columna, std::int64_t valor) {
  const Reglas reglas = reglasDe(r.formato, r.salida.separador, r.salida.decimal);
  // A decimal comma between commas would split the field in two.
  const bool citar = reglas.formato == Formato::Csv && reglas.decimal == reglas.separador;
  escribirColumna(r, columna, MAXIMO_NUMERO,
                  [&](char* p, int ancho) { return centesimas(p, valor, ancho, reglas.decimal, citar); });
}

std::string centesimasEnTexto(std::int64_t valor, char decimal) {
  char cifras[MAXIMO_NUMERO];
  return std::string(cifras, centesimas(cifras, valor, 0, decimal));
}

void columnaVacia(FilaImpresa& r, const Columna& columna) {
  escribirColumna(r, columna, sizeof "null", [&](char* p, int ancho) { return vacio(p, r.formato, ancho); });
}

void terminarFila(FilaImpresa& r) {
  escribir(r.salida, sizeof "{}\n", [&](char* p) { return finDeRenglon(p, r.formato, r.primera); });
  r.primera = true;
}

// The whole-record writer: the same pieces, the row in one room made once,
// so that exportar pays for no check per field.
void imprimirRegistro(Salida& salida, Formato formato, const Clase& clase, const unsigned char* registro) {
  char* const inicio = reservar(salida, MAXIMO_RENGLON);
  char* p = inicio;
  const bool conAnchos = formato == Formato::Texto;
  const Reglas reglas = reglasDe(formato, salida.separador);
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const Campo& campo = clase.campos[k];
    const int ancho = conAnchos ? columnaDe(campo).ancho : 0;
    p = antesDeColumna(p, reglas, k == 0, campo.nombre);
    if (campo.regla == Regla::Numero)
      p = numero(p, numeroDe(campo, registro), ancho);
    else
      p = texto(p, reglas, textoDe(campo, registro), ancho);
  }
  p = finDeRenglon(p, formato, clase.cuantos == 0);
  salida.usado += static_cast<std::size_t>(p - inicio);
}

void imprimirCabecera(Salida& salida, Formato formato, const Clase& clase) {
  Columna columnas[MAXIMO_CAMPOS];
  for (std::size_t i = 0; i < clase.cuantos; ++i) columnas[i] = columnaDe(clase.campos[i]);
  imprimirCabecera(salida, formato, columnas, clase.cuantos);
}

void renglonCsv(Salida& salida, std::initializer_list<std::string_view> campos) {
  std::string fila;
  bool primero = true;
  for (std::string_view campo : campos) {
    if (!primero) fila += salida.separador;
    primero = false;
    fila += campoCsv(campo, salida.separador);
  }
  agregar(salida, fila + "\r\n");
}
