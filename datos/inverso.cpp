#include "inverso.h"

#include <algorithm>
#include <tuple>

namespace {

// What one change did to one file, by places: the records it removed and
// changed (places before it) and those it added (places after it), sorted.
struct Lugares {
  std::vector<std::uint64_t> quitados, cambiados, agregados;
};

void lugaresDe(const std::vector<Crudo>& crudos, Lugares (&lugares)[ARCHIVOS]) {
  for (const Crudo& c : crudos) {
    if (c.archivo < 0 || c.archivo >= static_cast<int>(ARCHIVOS)) continue;
    Lugares& l = lugares[c.archivo];
    (c.hayAntes && c.hayDespues ? l.cambiados : c.hayAntes ? l.quitados : l.agregados).push_back(c.numero);
  }
  for (Lugares& l : lugares)
    for (auto* lista : {&l.quitados, &l.cambiados, &l.agregados}) std::sort(lista->begin(), lista->end());
}

std::uint64_t antesDe(const std::vector<std::uint64_t>& lugares, std::uint64_t lugar) {
  return static_cast<std::uint64_t>(std::lower_bound(lugares.begin(), lugares.end(), lugar) - lugares.begin());
}

bool esta(const std::vector<std::uint64_t>& lugares, std::uint64_t lugar) {
  return std::binary_search(lugares.begin(), lugares.end(), lugar);
}

// A place before a change carried to after it: the records removed before
// it close up, each record added at or before it (in order) moves it on. A
// place where a removed record goes back keeps before a record added right
// there.
std::uint64_t llevar(std::uint64_t lugar, bool existe, const Lugares& l) {
  lugar -= antesDe(l.quitados, lugar);
  for (const std::uint64_t agregado : l.agregados)
    if (agregado < lugar || (existe && agregado == lugar)) ++lugar;
  return lugar;
}

}  // namespace

std::vector<Rastro> rastrosDe(const std::vector<Crudo>& crudos) {
  Lugares lugares[ARCHIVOS];
  lugaresDe(crudos, lugares);
  std::vector<Rastro> rastros;
  for (const Crudo& c : crudos) {
    if (c.archivo < 0 || c.archivo >= static_cast<int>(ARCHIVOS) || (!c.hayAntes && !c.hayDespues)) continue;
    Rastro r{.crudo = c, .existe = c.hayDespues, .lugar = c.numero, .orden = rastros.size()};
    // An added record's place is already the one after the change.
    if (c.hayAntes) r.lugar = llevar(c.numero, r.existe, lugares[c.archivo]);
    rastros.push_back(r);
  }
  return rastros;
}

bool seguirRastros(std::vector<Rastro>& rastros, const std::vector<Crudo>& posterior,
                   const bool (&reemplazados)[ARCHIVOS]) {
  Lugares lugares[ARCHIVOS];
  lugaresDe(posterior, lugares);
  for (const Rastro& r : rastros) {
    const Lugares& l = lugares[r.crudo.archivo];
    if (reemplazados[r.crudo.archivo] || (r.existe && (esta(l.quitados, r.lugar) || esta(l.cambiados, r.lugar))))
      return false;
  }
  for (Rastro& r : rastros) r.lugar = llevar(r.lugar, r.existe, lugares[r.crudo.archivo]);
  return true;
}

std::vector<Deshecho> deshacerRastros(const std::vector<Rastro>& rastros) {
  std::vector<Deshecho> vueltas;
  for (int a = 0; a < static_cast<int>(ARCHIVOS); ++a) {
    std::vector<const Rastro*> presentes, repuestos;
    for (const Rastro& r : rastros)
      if (r.crudo.archivo == a) (r.existe ? presentes : repuestos).push_back(&r);
    const auto porLugar = [](const Rastro* x, const Rastro* y) {
      return std::tie(x->lugar, x->orden) < std::tie(y->lugar, y->orden);
    };
    std::sort(presentes.begin(), presentes.end(), porLugar);
    std::sort(repuestos.begin(), repuestos.end(), porLugar);
    std::vector<std::uint64_t> quitados;
    for (const Rastro* r : presentes) {
      const bool agregado = !r->crudo.hayAntes;
      vueltas.push_back({.archivo = a,
                         .vuelta = agregado ? Vuelta::Quitar : Vuelta::Devolver,
                         .lugar = r->lugar,
                         .ahora = r->crudo.despues,
                         .poner = agregado ? nullptr : r->crudo.antes});
      if (agregado) quitados.push_back(r->lugar);
    }
    // Each record put back goes before the one now at its place: after the
    // records that stay ahead of it and the ones put back ahead of it.
    for (std::size_t k = 0; k < repuestos.size(); ++k) {
      const Rastro* r = repuestos[k];
      vueltas.push_back({.archivo = a,
                         .vuelta = Vuelta::Reponer,
                         .lugar = r->lugar - antesDe(quitados, r->lugar) + k,
                         .poner = r->crudo.antes});
    }
  }
  return vueltas;
}
