#include "inverso.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// What one change did to one file, by places: the records it removed and
// changed (places before it) and those it added (places after it), sorted.
struct Lugares {
  std::vector<const Crudo*> quitados, cambiados, agregados;
};

void lugaresDe(const std::vector<Crudo>& crudos, Lugares (&lugares)[ARCHIVOS]) {
  for (const Crudo& c : crudos) {
    if (c.archivo < 0 || c.archivo >= static_cast<int>(ARCHIVOS) || (!c.hayAntes && !c.hayDespues)) continue;
    Lugares& l = lugares[c.archivo];
    (c.hayAntes && c.hayDespues ? l.cambiados : c.hayAntes ? l.quitados : l.agregados).push_back(&c);
  }
  const auto porLugar = [](const Crudo* x, const Crudo* y) { return x->numero < y->numero; };
  for (Lugares& l : lugares)
    for (auto* lista : {&l.quitados, &l.cambiados, &l.agregados}) std::stable_sort(lista->begin(), lista->end(), porLugar);
}

// How many of `lugares` stand before `lugar`.
std::uint64_t antesDe(const std::vector<const Crudo*>& lugares, std::uint64_t lugar) {
  return static_cast<std::uint64_t>(
      std::lower_bound(lugares.begin(), lugares.end(), lugar,
                       [](const Crudo* c, std::uint64_t n) { return c->numero < n; }) -
      lugares.begin());
}

const Crudo* en(const std::vector<const Crudo*>& lugares, std::uint64_t lugar) {
  const auto i = std::lower_bound(lugares.begin(), lugares.end(), lugar,
                                  [](const Crudo* c, std::uint64_t n) { return c->numero < n; });
  return i != lugares.end() && (*i)->numero == lugar ? *i : nullptr;
}

std::size_t tamanoDe(const Rastro& r) { return CLASES_EN_ORDEN[r.crudo.archivo]->tamano; }

bool igual(const Rastro& r, const unsigned char* bytes) { return std::memcmp(r.ahora, bytes, tamanoDe(r)) == 0; }

// As the change left it: what it wrote still there, what it removed not.
bool comoLoDejo(const Rastro& r) { return r.crudo.hayDespues ? r.existe && igual(r, r.crudo.despues) : !r.existe; }

// A place before a change carried to after it: the records removed before
// it close up, each record added at or before it (in order) moves it on.
std::uint64_t lugarTras(std::uint64_t lugar, const Lugares& l) {
  lugar -= antesDe(l.quitados, lugar);
  for (const Crudo* agregado : l.agregados)
    if (agregado->numero <= lugar) ++lugar;
  return lugar;
}

// Carries one record through one change's edits of its file; true when
// that change touched it: changed it, removed it, or put it back in (a
// record put in right where it went, holding what it held). A record put in
// where a removed one would go back goes before it.
bool llevar(Rastro& r, const Lugares& l) {
  bool tocado = false;
  if (r.existe) {
    if (en(l.quitados, r.lugar)) {
      r.existe = false;
      tocado = true;
      // Where the record that followed it goes too, that one is what it stays before.
      if (const Crudo* despues = en(l.quitados, r.lugar + 1))
        std::memcpy(r.siguiente, despues->antes, tamanoDe(r)), r.haySiguiente = true;
    } else if (const Crudo* c = en(l.cambiados, r.lugar)) {
      std::memcpy(r.ahora, c->despues, tamanoDe(r));
      tocado = true;
    }
  } else if (const Crudo* siguiente = en(l.quitados, r.lugar)) {
    std::memcpy(r.siguiente, siguiente->antes, tamanoDe(r));
    r.haySiguiente = true;
  }
  if (r.existe) {
    r.lugar = lugarTras(r.lugar, l);
    return tocado;
  }
  // Not in the file: where it goes back, unless a record put in right there
  // is it again.
  r.lugar -= antesDe(l.quitados, r.lugar);
  for (const Crudo* agregado : l.agregados) {
    const bool aqui = !r.existe && agregado->numero == r.lugar;
    if (aqui && igual(r, agregado->despues)) {
      r.existe = true;
      r.haySiguiente = false;
      tocado = true;
    } else if (aqui && r.haySiguiente && std::memcmp(r.siguiente, agregado->despues, tamanoDe(r)) == 0) {
      r.haySiguiente = false;  // the record it went before is back after it
    } else if (agregado->numero <= r.lugar) {
      ++r.lugar;
    }
  }
  return tocado;
}

}  // namespace

std::vector<Rastro> rastrosDe(const std::vector<Crudo>& crudos) {
  Lugares lugares[ARCHIVOS];
  lugaresDe(crudos, lugares);
  std::vector<Rastro> rastros;
  for (const Crudo& c : crudos) {
    if (c.archivo < 0 || c.archivo >= static_cast<int>(ARCHIVOS) || (!c.hayAntes && !c.hayDespues)) continue;
    Rastro r{.crudo = c, .existe = c.hayDespues, .lugar = c.numero, .orden = rastros.size()};
    std::memcpy(r.ahora, c.hayDespues ? c.despues : c.antes, tamanoDe(r));
    // An added record's place is already the one after the change; the
    // others are carried through the change's own edits of their file.
    if (c.hayAntes) {
      r.lugar = lugarTras(r.lugar, lugares[c.archivo]);
    }
    rastros.push_back(r);
  }
  return rastros;
}

void seguirRastros(std::vector<Rastro>& rastros, std::uint64_t numero, const std::vector<Crudo>& posterior,
                   const bool (&reemplazados)[ARCHIVOS]) {
  Lugares lugares[ARCHIVOS];
  lugaresDe(posterior, lugares);
  for (Rastro& r : rastros) {
    // A file replaced whole may hold anything: its records are never again as the change left them.
    if (reemplazados[r.crudo.archivo]) r.reemplazado = true;
    if (r.reemplazado) {
      r.tocadoPor = numero;
      continue;
    }
    const bool tocado = llevar(r, lugares[r.crudo.archivo]);
    if (comoLoDejo(r))
      r.tocadoPor = 0;
    else if (tocado)
      r.tocadoPor = numero;
  }
}

std::uint64_t tocadoPor(const std::vector<Rastro>& rastros) {
  std::uint64_t ultimo = 0;
  for (const Rastro& r : rastros) ultimo = std::max(ultimo, r.tocadoPor);
  return ultimo;
}

namespace {

std::uint64_t menoresQue(const std::vector<std::uint64_t>& lugares, std::uint64_t lugar) {
  return static_cast<std::uint64_t>(std::lower_bound(lugares.begin(), lugares.end(), lugar) - lugares.begin());
}

}  // namespace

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
    std::vector<std::uint64_t> quitados;  // sorted: `presentes` are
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
                         .lugar = r->lugar - menoresQue(quitados, r->lugar) + k,
                         .poner = r->crudo.antes});
    }
  }
  return vueltas;
}
