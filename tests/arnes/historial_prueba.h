// HISTORIAL.txt as a test reads it, from its text alone and not through the
// programs' own reader: each change's pending line (where it lies in the
// file, its order's words, the raw bytes of every record it added, changed
// or removed) and the line that settled it. A test that checks what a
// program recorded states the bytes it expects, as registros_crudos.h does
// for the record files.
//
//   {"id":N,"estado":"pendiente",...,"orden":["w1","w2",...],...,
//    "crudos":[{"archivo":"F","registro":R,"antes":null|"hex","despues":null|"hex"},...]}
//   {"id":N,"estado":"hecho"|"no hecho"[,"nota":"..."]}
//
// Header only: every kind of test reads the history.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace historial {

// One record a change touched, as its pending line's "crudos" hold it.
struct Crudo {
  std::string archivo;
  long long registro = 0;                     // from 1
  std::optional<std::string> antes, despues;  // the record's bytes; none where it had none
};

struct Cambio {
  long long id = -1;
  std::vector<std::string> orden;
  std::vector<Crudo> crudos;
  std::string estado;        // of the line that settled it; empty when none did
  std::size_t inicio = 0;    // where its pending line starts in the file
  std::size_t fin = 0;       // just past that line's end
  std::size_t finMarca = 0;  // just past the end of the line that settled it; 0 when none
  bool legible = true;       // its pending line read as above
};

namespace detalle {

inline std::optional<std::string> deHex(std::string_view h) {
  if (h.size() % 2 != 0) return std::nullopt;
  const auto valor = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::string bytes;
  for (std::size_t i = 0; i < h.size(); i += 2) {
    const int alto = valor(h[i]), bajo = valor(h[i + 1]);
    if (alto < 0 || bajo < 0) return std::nullopt;
    bytes += static_cast<char>(alto * 16 + bajo);
  }
  return bytes;
}

// A JSON text starting at `p` (its opening quote); `p` ends past its closing one.
inline std::optional<std::string> texto(std::string_view l, std::size_t& p) {
  if (p >= l.size() || l[p] != '"') return std::nullopt;
  std::string t;
  for (++p; p < l.size(); ++p) {
    if (l[p] == '"') {
      ++p;
      return t;
    }
    if (l[p] == '\\' && ++p < l.size()) {
      const char c = l[p];
      t += c == 'n' ? '\n' : c == 't' ? '\t' : c;  // \" \\ \/ as themselves; the words here need no more
      continue;
    }
    t += l[p];
  }
  return std::nullopt;
}

inline bool saltar(std::string_view l, std::size_t& p, std::string_view esperado) {
  if (l.substr(p, esperado.size()) != esperado) return false;
  p += esperado.size();
  return true;
}

inline std::optional<long long> numero(std::string_view l, std::size_t& p) {
  const std::size_t desde = p;
  long long n = 0;
  while (p < l.size() && l[p] >= '0' && l[p] <= '9') n = n * 10 + (l[p++] - '0');
  if (p == desde) return std::nullopt;
  return n;
}

// null, or a hex text of bytes.
inline bool bytesOpcionales(std::string_view l, std::size_t& p, std::optional<std::string>& bytes) {
  if (saltar(l, p, "null")) return true;
  const auto t = texto(l, p);
  if (!t) return false;
  bytes = deHex(*t);
  return bytes.has_value();
}

inline bool leerOrden(std::string_view l, Cambio& c) {
  std::size_t p = l.find(",\"orden\":[");
  if (p == std::string_view::npos) return false;
  p += 10;
  while (p < l.size() && l[p] != ']') {
    const auto palabra = texto(l, p);
    if (!palabra) return false;
    c.orden.push_back(*palabra);
    if (p < l.size() && l[p] == ',') ++p;
  }
  return p < l.size();
}

inline bool leerCrudos(std::string_view l, Cambio& c) {
  std::size_t p = l.rfind(",\"crudos\":[");
  if (p == std::string_view::npos) return false;
  p += 11;
  while (p < l.size() && l[p] == '{') {
    Crudo cr;
    std::optional<std::string> archivo;
    std::optional<long long> registro;
    if (!saltar(l, p, "{\"archivo\":") || !(archivo = texto(l, p)) || !saltar(l, p, ",\"registro\":") ||
        !(registro = numero(l, p)) || !saltar(l, p, ",\"antes\":") || !bytesOpcionales(l, p, cr.antes) ||
        !saltar(l, p, ",\"despues\":") || !bytesOpcionales(l, p, cr.despues) || !saltar(l, p, "}"))
      return false;
    cr.archivo = *archivo;
    cr.registro = *registro;
    c.crudos.push_back(std::move(cr));
    if (p < l.size() && l[p] == ',') ++p;
  }
  return l.substr(p) == "]}";
}

}  // namespace detalle

// Every change of the history whose pending line is whole (ended by its
// line end), in the order of the file, each with the mark that settled it.
// A piece of a line at the end, cut short, is left out.
inline std::vector<Cambio> cambios(std::string_view texto) {
  std::vector<Cambio> lista;
  std::size_t inicio = 0;
  for (std::size_t fin; (fin = texto.find('\n', inicio)) != std::string_view::npos; inicio = fin + 1) {
    const std::string_view l = texto.substr(inicio, fin - inicio);
    std::size_t p = 0;
    const auto id = detalle::saltar(l, p, "{\"id\":") ? detalle::numero(l, p) : std::nullopt;
    std::size_t q = p;
    std::optional<std::string> estado;
    if (!id || !detalle::saltar(l, q, ",\"estado\":") || !(estado = detalle::texto(l, q))) continue;
    if (*estado == "pendiente") {
      Cambio c;
      c.id = *id;
      c.inicio = inicio;
      c.fin = fin + 1;
      c.legible = detalle::leerOrden(l, c) && detalle::leerCrudos(l, c);
      lista.push_back(std::move(c));
      continue;
    }
    for (auto c = lista.rbegin(); c != lista.rend(); ++c) {
      if (c->id == *id && c->estado.empty()) {
        c->estado = *estado;
        c->finMarca = fin + 1;
        break;
      }
    }
  }
  return lista;
}

// The state of each line of the history that marks a change, in order (a
// change marked twice, or by a settle and again by its own program, shows
// here), read from the text alone; `abierto`, when given, tells whether the
// last change line is left with no mark after it.
inline std::vector<std::string> marcas(std::string_view historial, bool* abierto = nullptr) {
  const std::string_view clave = R"("estado":")";
  std::vector<std::string> lista;
  if (abierto) *abierto = false;
  for (std::size_t p = 0; (p = historial.find(clave, p)) != std::string_view::npos;) {
    p += clave.size();
    const std::string estado(historial.substr(p, historial.find('"', p) - p));
    const bool pendiente = estado == "pendiente";
    if (abierto) *abierto = pendiente;
    if (!pendiente) lista.push_back(estado);
  }
  return lista;
}

}  // namespace historial
