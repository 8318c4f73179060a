/*
 * Reads the history from its first byte in two separate passes: one gathers the line starts of the
 * changes marked done, the other takes that set, numbers the pending lines and hands each to a
 * callback. Both parse a change only up to its list of entries. Either pass reports a failed read
 * only at its end, so what it found by then may be incomplete.
 */
#include "cambios_del_historial.h"

#include <cerrno>
#include <string>

#include "historial_archivo.h"

namespace {

// A mark of a change done is a short line; a change's head, up to its list
// of entries, holds the order as typed.
constexpr std::size_t MAXIMO_MARCA = 200;
constexpr std::size_t MAXIMO_CABEZA = 1 << 16;

// The error is copied before the close and put in errno after it, since closing may change errno.
bool terminar(LectorHistorial& lector) {
  const int error = lector.error;
  cerrarHistorial(lector);
  errno = error;
  return error == 0;
}

bool idEs(const ValorJson* valor, std::int64_t& id) {
  std::uint64_t numero = 0;
  if (!valor || !numeroJson(valor, numero)) return false;
  id = static_cast<std::int64_t>(numero);
  return true;
}

}  // namespace

bool cambiosHechos(int descriptor, std::set<std::int64_t>& hechos) {
  LectorHistorial lector;
  leerHistorialDesde(lector, descriptor, 0);
  std::string linea;
  std::int64_t id = 0;
  for (Leido leido; (leido = leerHasta(lector, linea, SEPARADOR_DE_CAMBIOS, MAXIMO_CABEZA)) != Leido::Fin;) {
    if (leido == Leido::Marca) {
      saltarLinea(lector);
      ValorJson cabeza;
      // The separator is cut off so that only the head is parsed.
      linea.resize(linea.size() - SEPARADOR_DE_CAMBIOS.size());
      if (esLineaPendiente(linea) && leerCabezaDeCambio(linea, cabeza) && idEs(cabeza["anterior"], id))
        hechos.insert(id);
      continue;
    }
    if (leido != Leido::Entera || linea.size() > MAXIMO_MARCA) {
      if (leido == Leido::Larga) saltarLinea(lector);
      continue;
    }
    // A plain text search spares most lines the JSON parse.
    if (linea.find("\"estado\":\"hecho\"") == std::string::npos) continue;
    ValorJson marca;
    if (leerJson(linea, marca) && idEs(marca["id"], id)) hechos.insert(id);
  }
  return terminar(lector);
}

bool recorrerCambios(int descriptor, const std::set<std::int64_t>& hechos,
                     const std::function<bool(const CambioDelHistorial&)>& cada) {
  LectorHistorial lector;
  leerHistorialDesde(lector, descriptor, 0);
  std::string texto;
  ValorJson cabeza;
  std::uint64_t numero = 0;
  for (;;) {
    // Taken before the read moves on, since a change's id is the offset where its line starts.
    const std::int64_t inicio = posicionDe(lector);
    const Leido leido = leerHasta(lector, texto, SEPARADOR_DE_CAMBIOS, MAXIMO_CABEZA);
    if (leido == Leido::Fin) break;
    if (leido == Leido::Marca && esLineaPendiente(texto)) {
      texto.resize(texto.size() - SEPARADOR_DE_CAMBIOS.size());
      // The number goes up before the head is parsed, so an unreadable change still uses one.
      CambioDelHistorial c{.numero = ++numero, .inicio = inicio, .lector = &lector};
      std::int64_t id = -1;
      // `cabeza` is reused for the next line, so `cada` must not keep the pointer.
      if (leerCabezaDeCambio(texto, cabeza)) c.cabeza = &cabeza;
      c.hecho = c.cabeza && idEs(cabeza["id"], id) && id == inicio && hechos.count(inicio);
      if (!cada(c)) break;
    }
    if (leido != Leido::Entera) saltarLinea(lector);
  }
  return terminar(lector);
}
