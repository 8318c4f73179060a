#include "json.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "codificacion.h"

namespace {

// A line's faults, in the words importar tells them.
constexpr const char* FALTA_VALOR = "falta un valor";
constexpr const char* FALTA_COMA = "falta una coma entre valores";
constexpr const char* FALTA_NOMBRE = "falta el nombre de un valor";
constexpr const char* FALTA_DOS_PUNTOS = "falta ':' tras un nombre";
constexpr const char* NOMBRE_REPETIDO = "un nombre repetido en el objeto";
constexpr const char* SIN_LLAVE = "objeto sin '}' de cierre";
constexpr const char* SIN_CORCHETE = "lista sin ']' de cierre";
constexpr const char* TRAS_OBJETO = "texto tras el objeto";
constexpr const char* TRAS_VALOR = "texto tras el valor";
constexpr const char* ANIDADOS = "valores anidados a mas de 32 niveles";
constexpr const char* CERO_DE_MAS = "un numero empieza con un cero de mas (05 en lugar de 5)";
constexpr const char* NUMERO_MAL = "numero mal escrito";
constexpr const char* SIN_COMILLA = "texto sin comilla de cierre";
constexpr const char* CONTROL = "caracter de control sin escapar en un texto";
constexpr const char* ESCAPE_DESCONOCIDO = "escape desconocido en un texto";
constexpr const char* SIN_CUATRO_CIFRAS = "escape \\u sin cuatro cifras hexadecimales";
constexpr const char* SUSTITUTO_SUELTO = "escape \\u de un sustituto suelto";

constexpr int MAXIMA_PROFUNDIDAD = 32;

const FormaJson CUALQUIERA{};

void escapar(std::string& destino, unsigned char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04x", c);
  destino += hex;
}

// A byte inside a string: a plain one, one above ASCII (of a UTF-8
// sequence), or one that ends a run of those (the closing quote, a
// backslash, a control character).
enum Clase : unsigned char { Llano, Alto, Corta };
constexpr std::array<Clase, 256> CLASES = [] {
  std::array<Clase, 256> clases{};
  for (int b = 0; b < 256; ++b) clases[b] = b < 0x20 || b == '"' || b == '\\' ? Corta : b >= 0x80 ? Alto : Llano;
  return clases;
}();

struct Analisis {
  std::string_view s;
  const FormaJson& forma;
  std::size_t i = 0;
  int profundidad = 0;
};

// The functions below that keep what they read take `Validar`: when true,
// the grammar is followed and nothing is kept. A parameter of the compiled
// code, not a flag tested at every value: the history's JSON form walks
// millions of entries that way.

void espacios(Analisis& a) {
  while (a.i < a.s.size() && (a.s[a.i] == ' ' || a.s[a.i] == '\t' || a.s[a.i] == '\r' || a.s[a.i] == '\n')) ++a.i;
}

// One punctuation byte: the commonest step of a parse, without a compare call.
bool signo(Analisis& a, char c) {
  if (a.i >= a.s.size() || a.s[a.i] != c) return false;
  ++a.i;
  return true;
}

bool esCifra(char c) { return c >= '0' && c <= '9'; }

int hexDe(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The raw bytes of a string from `desde` up to the reader, into `d` as the
// form keeps them; `alto` when one of them is above ASCII.
template <bool Validar>
const char* tramo(Analisis& a, std::size_t desde, bool alto, std::string& d) {
  const std::string_view bytes = a.s.substr(desde, a.i - desde);
  if (a.forma.latin1) return utf8ALatin1(bytes, d);
  if (alto && !esUtf8(bytes)) return UTF8_INVALIDO;
  if (!Validar) d.append(bytes);
  return nullptr;
}

// The four hex digits of a \u escape.
bool cuatroHex(Analisis& a, char32_t& punto) {
  if (a.s.size() - a.i < 4) return false;
  punto = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hexDe(a.s[a.i++]);
    if (h < 0) return false;
    punto = punto * 16 + static_cast<char32_t>(h);
  }
  return true;
}

// A \u escape after its 'u', a surrogate pair taken whole, into `d` as the
// form keeps it.
const char* escapeUnicode(Analisis& a, std::string& d) {
  char32_t punto;
  if (!cuatroHex(a, punto)) return SIN_CUATRO_CIFRAS;
  if (punto >= 0xDC00 && punto <= 0xDFFF) return SUSTITUTO_SUELTO;
  if (punto >= 0xD800 && punto <= 0xDBFF) {
    char32_t bajo;
    if (a.s.substr(a.i, 2) != "\\u") return SUSTITUTO_SUELTO;
    a.i += 2;
    if (!cuatroHex(a, bajo) || bajo < 0xDC00 || bajo > 0xDFFF) return SUSTITUTO_SUELTO;
    punto = 0x10000 + ((punto - 0xD800) << 10) + (bajo - 0xDC00);
  }
  if (a.forma.latin1) return agregarPunto(punto, d);
  char utf8[4];
  d.append(utf8, static_cast<std::size_t>(puntoAUtf8(punto, utf8)));
  return nullptr;
}

// The byte a one-letter escape stands for; 0 when there is no such escape.
char escapeSimple(char letra) {
  switch (letra) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Where the run of plain bytes from `i` ends.
std::size_t trasLlanos(const unsigned char* b, std::size_t i, std::size_t fin) {
  while (i < fin && CLASES[b[i]] == Llano) ++i;
  return i;
}

// A string from its opening quote past its closing one, into `d`. Each run
// of raw bytes is decoded where an escape or the closing quote ends it.
template <bool Validar>
const char* cadena(Analisis& a, std::string& d) {
  const auto* b = reinterpret_cast<const unsigned char*>(a.s.data());
  const std::size_t fin = a.s.size();
  std::size_t desde = ++a.i;
  // Plain bytes up to the closing quote, the commonest string by far, are
  // the same in every form: kept as they stand, with no decoding.
  std::size_t i = trasLlanos(b, a.i, fin);
  if (i < fin && b[i] == '"') {
    if (!Validar) d.append(a.s.data() + desde, i - desde);
    a.i = i + 1;
    return nullptr;
  }
  bool alto = false;
  for (;;) {
    // A run of plain bytes in one step: a history holds millions of them.
    a.i = i = trasLlanos(b, a.i, fin);
    if (i == fin) return SIN_COMILLA;
    const unsigned char c = b[i];
    if (CLASES[c] == Alto) {
      alto = true;
      ++a.i;
      continue;
    }
    if (c < 0x20) return c == 0 ? BYTE_NUL : CONTROL;
    if (const char* motivo = tramo<Validar>(a, desde, alto, d)) return motivo;
    if (c == '"') {
      ++a.i;
      return nullptr;
    }
    if (fin - i < 2) return SIN_COMILLA;
    const char letra = a.s[i + 1];
    a.i = i + 2;
    if (letra == 'u') {
      if (const char* motivo = escapeUnicode(a, d)) return motivo;
    } else if (const char simple = escapeSimple(letra)) {
      d.push_back(simple);
    } else {
      return ESCAPE_DESCONOCIDO;
    }
    desde = a.i;
    alto = false;
  }
}

// A number as the grammar writes it; its own text is kept.
template <bool Validar>
const char* numero(Analisis& a, ValorJson& v) {
  const std::string_view s = a.s;
  std::size_t i = a.i;
  const auto cifras = [&] {
    const std::size_t antes = i;
    while (i < s.size() && esCifra(s[i])) ++i;
    return i > antes;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    if (++i < s.size() && esCifra(s[i])) return CERO_DE_MAS;
  } else if (!cifras()) {
    return NUMERO_MAL;
  }
  if (i < s.size() && s[i] == '.' && (++i, !cifras())) return NUMERO_MAL;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!cifras()) return NUMERO_MAL;
  }
  if (!Validar) v.texto.assign(s.data() + a.i, i - a.i);
  a.i = i;
  return nullptr;
}

const char* palabra(Analisis& a, std::string_view p) {
  if (a.s.substr(a.i, p.size()) != p) return VALOR_MAL_ESCRITO;
  a.i += p.size();
  return nullptr;
}

// The kind of value each byte starts, or NINGUNO: a table, so that
// the value's first byte costs one load.
constexpr int NINGUNO = -1;
constexpr std::array<signed char, 256> TIPOS = [] {
  std::array<signed char, 256> tipos{};
  tipos.fill(NINGUNO);
  const auto poner = [&](char c, TipoJson tipo) {
    tipos[static_cast<unsigned char>(c)] = static_cast<signed char>(tipo);
  };
  poner('{', TipoJson::Objeto);
  poner('[', TipoJson::Lista);
  poner('"', TipoJson::Texto);
  poner('t', TipoJson::Logico);
  poner('f', TipoJson::Logico);
  poner('n', TipoJson::Nulo);
  poner('-', TipoJson::Numero);
  for (char c = '0'; c <= '9'; ++c) poner(c, TipoJson::Numero);
  return tipos;
}();

// A value parsed into `v` reuses what `v` held (its texts' room, its
// members and elements): a reader of a million entries of one shape
// allocates for the first one only.
template <typename Miembro>
Miembro& siguienteDe(std::vector<Miembro>& lista, std::size_t n) {
  if (n == lista.size()) lista.emplace_back();
  return lista[n];
}

// A member's name and the ':' after it; with unique names, refused when
// one of the object's first `n` members has it.
template <bool Validar>
const char* nombre(Analisis& a, const std::vector<MiembroJson>& miembros, std::size_t n, std::string& clave) {
  if (a.i == a.s.size() || a.s[a.i] != '"') return FALTA_NOMBRE;
  clave.clear();
  if (const char* motivo = cadena<Validar>(a, clave)) return motivo;
  if (a.forma.nombresUnicos)
    for (std::size_t k = 0; k < n; ++k)
      if (miembros[k].nombre == clave) return NOMBRE_REPETIDO;
  espacios(a);
  return signo(a, ':') ? nullptr : FALTA_DOS_PUNTOS;
}

template <bool Validar>
const char* valor(Analisis& a, ValorJson& v);

// The members of an object or a list, from its opening bracket past its
// closing one: an object's each after its name. Validating, every member
// goes through the one same slot.
template <bool Validar>
const char* miembros(Analisis& a, ValorJson& v) {
  const bool objeto = v.tipo == TipoJson::Objeto;
  const char cierre = objeto ? '}' : ']';
  ++a.i;
  espacios(a);
  std::size_t n = 0;
  for (; a.i < a.s.size() && a.s[a.i] != cierre; ++n) {
    if (n > 0 && !signo(a, ',')) return FALTA_COMA;
    espacios(a);
    const std::size_t k = Validar ? 0 : n;
    const char* motivo;
    if (objeto) {
      auto& [clave, miembro] = siguienteDe(v.miembros, k);
      motivo = nombre<Validar>(a, v.miembros, n, clave);
      if (!motivo) motivo = valor<Validar>(a, miembro);
    } else {
      motivo = valor<Validar>(a, siguienteDe(v.elementos, k));
    }
    if (motivo) return motivo;
    espacios(a);
  }
  if (a.i == a.s.size()) return objeto ? SIN_LLAVE : SIN_CORCHETE;
  ++a.i;
  if (Validar) return nullptr;
  if (objeto)
    v.miembros.resize(n);
  else
    v.elementos.resize(n);
  return nullptr;
}

// A value of a kind the form admits where it stands.
template <bool Validar>
const char* valor(Analisis& a, ValorJson& v) {
  espacios(a);
  if (a.i == a.s.size()) return FALTA_VALOR;
  const bool raiz = a.profundidad == 0;
  const int primero = TIPOS[static_cast<unsigned char>(a.s[a.i])];
  if (primero == NINGUNO || !(bitJson(static_cast<TipoJson>(primero)) & (raiz ? a.forma.raiz : a.forma.dentro)))
    return raiz ? a.forma.otraRaiz : a.forma.otroDentro;
  if (++a.profundidad > MAXIMA_PROFUNDIDAD) return ANIDADOS;
  const std::size_t inicio = a.i;
  const TipoJson tipo = v.tipo = static_cast<TipoJson>(primero);
  // Tests in the order of how often each kind comes, not a switch: a jump
  // table's one indirect branch is mispredicted from value to value.
  const char* motivo;
  if (tipo == TipoJson::Texto) {
    v.texto.clear();
    motivo = cadena<Validar>(a, v.texto);
  } else if (tipo == TipoJson::Numero) {
    motivo = numero<Validar>(a, v);
  } else if (tipo == TipoJson::Objeto || tipo == TipoJson::Lista) {
    v.texto.clear();
    motivo = miembros<Validar>(a, v);
  } else if (tipo == TipoJson::Nulo) {
    v.texto.clear();
    motivo = palabra(a, "null");
  } else {
    v.texto = a.s[a.i] == 't' ? "true" : "false";
    motivo = palabra(a, v.texto);
  }
  // A value that is neither keeps no members or elements of an earlier one.
  if (tipo != TipoJson::Objeto) v.miembros.clear();
  if (tipo != TipoJson::Lista) v.elementos.clear();
  v.crudo = a.s.substr(inicio, a.i - inicio);
  --a.profundidad;
  return motivo;
}

// The whole text: one value, blanks around it.
template <bool Validar>
const char* texto(Analisis& a, ValorJson& v) {
  if (const char* motivo = valor<Validar>(a, v)) return motivo;
  espacios(a);
  if (a.i == a.s.size()) return nullptr;
  return v.tipo == TipoJson::Objeto ? TRAS_OBJETO : TRAS_VALOR;
}

}  // namespace

std::string textoJson(std::string_view bytes) {
  std::string d = "\"";
  while (!bytes.empty()) {
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    char32_t punto;
    const std::size_t largo = caracterUtf8(bytes, punto);
    if (largo == 0 || c < 0x20 || c == 0x7F) {
      escapar(d, c);
      bytes.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') d += '\\';
    d.append(bytes.data(), largo);
    bytes.remove_prefix(largo);
  }
  return d + "\"";
}

const ValorJson* ValorJson::operator[](std::string_view clave) const {
  // The first byte settles nearly every member: a field's lookup costs no call.
  for (const auto& [nombre, v] : miembros)
    if (nombre.size() == clave.size() && (clave.empty() || nombre[0] == clave[0]) &&
        std::memcmp(nombre.data(), clave.data(), clave.size()) == 0)
      return &v;
  return nullptr;
}

const char* leerJsonSegun(std::string_view linea, const FormaJson& forma, ValorJson& valor) {
  Analisis a{linea, forma};
  return texto<false>(a, valor);
}

bool leerJson(std::string_view linea, ValorJson& valor) { return leerJsonSegun(linea, CUALQUIERA, valor) == nullptr; }

bool esJsonValido(std::string_view linea) {
  // One scratch value for the whole walk: nothing is kept of it.
  static ValorJson desechable;
  Analisis a{linea, CUALQUIERA};
  return texto<true>(a, desechable) == nullptr;
}
