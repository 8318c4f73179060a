#include "json.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at the start of `s`; 0 when invalid.
std::size_t secuenciaUtf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t largo = c < 0x80                 ? 1
                      : c >= 0xC2 && c <= 0xDF ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 0;
  if (largo == 0 || largo > s.size()) return 0;
  for (std::size_t i = 1; i < largo; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if (largo == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;  // overlong, surrogate
  if (largo == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;  // overlong, too high
  return largo;
}

void escapar(std::string& destino, unsigned char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04x", c);
  destino += hex;
}

struct Analisis {
  std::string_view s;
  std::size_t i = 0;
  int profundidad = 0;
  bool soloValidar = false;  // the grammar followed, no value kept
};

void espacios(Analisis& a) {
  while (a.i < a.s.size() && (a.s[a.i] == ' ' || a.s[a.i] == '\t' || a.s[a.i] == '\r' || a.s[a.i] == '\n')) ++a.i;
}

bool palabra(Analisis& a, std::string_view p) {
  if (a.s.substr(a.i, p.size()) != p) return false;
  a.i += p.size();
  return true;
}

// One punctuation byte: the commonest step of a parse, without a compare call.
bool signo(Analisis& a, char c) {
  if (a.i >= a.s.size() || a.s[a.i] != c) return false;
  ++a.i;
  return true;
}

int hexDe(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void agregarUtf8(std::string& d, unsigned punto) {
  if (punto < 0x80) {
    d += static_cast<char>(punto);
  } else if (punto < 0x800) {
    d += static_cast<char>(0xC0 | (punto >> 6));
    d += static_cast<char>(0x80 | (punto & 0x3F));
  } else {
    d += static_cast<char>(0xE0 | (punto >> 12));
    d += static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
    d += static_cast<char>(0x80 | (punto & 0x3F));
  }
}

bool cadena(Analisis& a, std::string& d) {
  if (a.i >= a.s.size() || a.s[a.i] != '"') return false;
  for (++a.i; a.i < a.s.size(); ++a.i) {
    const char c = a.s[a.i];
    if (c == '"') {
      ++a.i;
      return true;
    }
    if (c != '\\') {
      // A run of plain bytes in one append: a history holds millions of them.
      std::size_t fin = a.i + 1;
      while (fin < a.s.size() && a.s[fin] != '"' && a.s[fin] != '\\') ++fin;
      if (!a.soloValidar) d.append(a.s.data() + a.i, fin - a.i);
      a.i = fin - 1;
      continue;
    }
    if (++a.i >= a.s.size()) return false;
    switch (a.s[a.i]) {
      case 'b': d += '\b'; break;
      case 'f': d += '\f'; break;
      case 'n': d += '\n'; break;
      case 'r': d += '\r'; break;
      case 't': d += '\t'; break;
      case 'u': {
        unsigned punto = 0;
        for (int k = 1; k <= 4; ++k) {
          const int h = a.i + k < a.s.size() ? hexDe(a.s[a.i + k]) : -1;
          if (h < 0) return false;
          punto = punto * 16 + static_cast<unsigned>(h);
        }
        a.i += 4;
        if (!a.soloValidar) agregarUtf8(d, punto);  // surrogates are never written by this program
        break;
      }
      default: d += a.s[a.i];
    }
    if (a.soloValidar) d.clear();
  }
  return false;
}

bool valor(Analisis& a, ValorJson& v);

// A value parsed into `v` reuses what `v` held (its texts' room, its
// members and elements): a reader of a million entries of one shape
// allocates for the first one only.
ValorJson& siguienteDe(std::vector<ValorJson>& lista, std::size_t n) {
  if (n == lista.size()) lista.emplace_back();
  return lista[n];
}

bool lista(Analisis& a, ValorJson& v) {
  v.tipo = TipoJson::Lista;
  v.miembros.clear();
  ++a.i;
  espacios(a);
  std::size_t n = 0;
  bool bien = signo(a, ']');
  while (!bien) {
    // Validating, every element goes through the one same slot.
    if (!valor(a, siguienteDe(v.elementos, a.soloValidar ? 0 : n++))) break;
    espacios(a);
    if (signo(a, ']')) bien = true;
    else if (!signo(a, ',')) break;
  }
  if (!a.soloValidar) v.elementos.resize(n);
  return bien;
}

bool objeto(Analisis& a, ValorJson& v) {
  v.tipo = TipoJson::Objeto;
  v.elementos.clear();
  ++a.i;
  espacios(a);
  std::size_t n = 0;
  bool bien = signo(a, '}');
  while (!bien) {
    espacios(a);
    if (n == v.miembros.size()) v.miembros.emplace_back();
    auto& [clave, miembro] = v.miembros[a.soloValidar ? 0 : n++];
    clave.clear();
    if (!cadena(a, clave)) break;
    espacios(a);
    if (!signo(a, ':') || !valor(a, miembro)) break;
    espacios(a);
    if (signo(a, '}')) bien = true;
    else if (!signo(a, ',')) break;
  }
  if (!a.soloValidar) v.miembros.resize(n);
  return bien;
}

bool numero(Analisis& a, ValorJson& v) {
  const std::size_t inicio = a.i;
  const auto deNumero = [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  };
  while (a.i < a.s.size() && deNumero(a.s[a.i])) ++a.i;
  v.tipo = TipoJson::Numero;
  if (!a.soloValidar) v.texto.assign(a.s.data() + inicio, a.i - inicio);
  return a.i > inicio;
}

bool valor(Analisis& a, ValorJson& v) {
  if (++a.profundidad > 32) return false;
  espacios(a);
  const std::size_t inicio = a.i;
  bool bien = false;
  if (a.i >= a.s.size())
    bien = false;
  else if (a.s[a.i] == '{')
    bien = objeto(a, v);
  else if (a.s[a.i] == '[')
    bien = lista(a, v);
  else if (a.s[a.i] == '"')
    bien = (v.tipo = TipoJson::Texto, v.texto.clear(), cadena(a, v.texto));
  else if (palabra(a, "null"))
    bien = (v.tipo = TipoJson::Nulo, v.texto.clear(), true);
  else if (palabra(a, "true") || palabra(a, "false"))
    bien = (v.tipo = TipoJson::Logico, v.texto = a.s[inicio] == 't' ? "true" : "false", true);
  else
    bien = numero(a, v);
  // A value that is neither keeps no members or elements of an earlier one.
  if (v.tipo == TipoJson::Objeto || v.tipo == TipoJson::Lista) v.texto.clear();
  if (v.tipo != TipoJson::Objeto) v.miembros.clear();
  if (v.tipo != TipoJson::Lista) v.elementos.clear();
  v.crudo = a.s.substr(inicio, a.i - inicio);
  --a.profundidad;
  return bien;
}

}  // namespace

std::string textoJson(std::string_view bytes) {
  std::string d = "\"";
  while (!bytes.empty()) {
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    const std::size_t largo = secuenciaUtf8(bytes);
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

bool leerJson(std::string_view linea, ValorJson& v) {
  Analisis a{linea};
  if (!valor(a, v)) return false;
  espacios(a);
  return a.i == linea.size();
}

bool esJsonValido(std::string_view linea) {
  // One scratch value for the whole walk: nothing is kept of it.
  static ValorJson desechable;
  Analisis a{linea};
  a.soloValidar = true;
  if (!valor(a, desechable)) return false;
  espacios(a);
  return a.i == linea.size();
}
