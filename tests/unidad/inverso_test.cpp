// Taking a change back on a model of one record file: records are numbers
// (each record's bytes say which), a change removes, changes and adds
// records at random and writes its raw records as a history line does; the
// take-back is applied to the model as the engine would write it.
#include "inverso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Archivo = std::vector<std::uint32_t>;

void poner(unsigned char* bytes, std::uint32_t id) {
  std::memset(bytes, 0, MAXIMO_REGISTRO);
  std::memcpy(bytes, &id, sizeof id);
}

std::uint32_t idDe(const unsigned char* bytes) {
  std::uint32_t id;
  std::memcpy(&id, bytes, sizeof id);
  return id;
}

Crudo crudo(std::uint64_t numero, const std::uint32_t* antes, const std::uint32_t* despues) {
  Crudo c;
  c.archivo = DE_NOTAS;
  c.numero = numero;
  c.hayAntes = antes != nullptr;
  c.hayDespues = despues != nullptr;
  if (antes) poner(c.antes, *antes);
  if (despues) poner(c.despues, *despues);
  return c;
}

// A change of the model: each record kept, changed or removed, new ones put
// in at random places; its raw records as its line would hold them.
struct Hecho {
  Archivo despues;
  std::vector<Crudo> crudos;
};

Hecho cambiar(const Archivo& antes, std::mt19937& azar, std::uint32_t& siguiente, int porCiento = 30) {
  Hecho h;
  std::uniform_int_distribution<int> cien(0, 99);
  for (std::size_t i = 0; i < antes.size(); ++i) {
    const int suerte = cien(azar);
    if (suerte < porCiento / 2) {
      h.crudos.push_back(crudo(i, &antes[i], nullptr));
    } else if (suerte < porCiento) {
      const std::uint32_t nuevo = siguiente++;
      h.crudos.push_back(crudo(i, &antes[i], &nuevo));
      h.despues.push_back(nuevo);
    } else {
      h.despues.push_back(antes[i]);
    }
  }
  const int agregados = cien(azar) % 4;
  for (int k = 0; k < agregados; ++k) {
    std::uniform_int_distribution<std::size_t> donde(0, h.despues.size());
    h.despues.insert(h.despues.begin() + static_cast<std::ptrdiff_t>(donde(azar)), siguiente++);
  }
  // An added record's place is its place after the change.
  std::vector<std::uint32_t> viejos(antes.begin(), antes.end());
  std::sort(viejos.begin(), viejos.end());
  for (std::size_t i = 0; i < h.despues.size(); ++i) {
    const std::uint32_t id = h.despues[i];
    const bool cambiado = std::any_of(h.crudos.begin(), h.crudos.end(),
                                      [&](const Crudo& c) { return c.hayDespues && idDe(c.despues) == id; });
    if (!cambiado && !std::binary_search(viejos.begin(), viejos.end(), id))
      h.crudos.push_back(crudo(i, nullptr, &id));
  }
  return h;
}

// The take-back applied to the file as it is now; false where a record does
// not hold what the take-back expects there.
bool aplicar(Archivo& archivo, const std::vector<Deshecho>& vueltas) {
  std::vector<bool> quitar(archivo.size(), false);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> reponer;
  for (const Deshecho& d : vueltas) {
    if (d.vuelta == Vuelta::Reponer) {
      reponer.emplace_back(d.lugar, idDe(d.poner));
      continue;
    }
    if (d.lugar >= archivo.size() || archivo[d.lugar] != idDe(d.ahora)) return false;
    if (d.vuelta == Vuelta::Quitar)
      quitar[d.lugar] = true;
    else
      archivo[d.lugar] = idDe(d.poner);
  }
  Archivo nuevo;
  for (std::size_t i = 0; i < archivo.size(); ++i)
    if (!quitar[i]) nuevo.push_back(archivo[i]);
  std::sort(reponer.begin(), reponer.end());
  for (const auto& [lugar, id] : reponer) {
    if (lugar > nuevo.size()) return false;
    nuevo.insert(nuevo.begin() + static_cast<std::ptrdiff_t>(lugar), id);
  }
  archivo = nuevo;
  return true;
}

// The take-back as a change of its own, with the raw records its line would hold.
std::vector<Crudo> crudosDe(const std::vector<Deshecho>& vueltas, const Archivo& antes) {
  std::vector<Crudo> crudos;
  for (const Deshecho& d : vueltas) {
    const std::uint32_t ahora = d.ahora ? idDe(d.ahora) : 0, poner = d.poner ? idDe(d.poner) : 0;
    if (d.vuelta == Vuelta::Devolver) crudos.push_back(crudo(d.lugar, &antes[d.lugar], &poner));
    if (d.vuelta == Vuelta::Quitar) crudos.push_back(crudo(d.lugar, &ahora, nullptr));
    if (d.vuelta == Vuelta::Reponer) crudos.push_back(crudo(d.lugar, nullptr, &poner));
  }
  return crudos;
}

Archivo inicial(std::size_t cuantos, std::uint32_t& siguiente) {
  Archivo a;
  for (std::size_t i = 0; i < cuantos; ++i) a.push_back(siguiente++);
  return a;
}

constexpr bool NINGUNO_REEMPLAZADO[ARCHIVOS] = {};

// Taken back at once, a change leaves the file as it was before it; the
// take-back taken back leaves it as the change did.
TEST(Inverso, UnCambioDeshechoYRehecho) {
  std::mt19937 azar(20270103);
  for (int vez = 0; vez < 2000; ++vez) {
    std::uint32_t siguiente = 1;
    const Archivo antes = inicial(vez % 13, siguiente);
    const Hecho h = cambiar(antes, azar, siguiente);
    const std::vector<Rastro> rastros = rastrosDe(h.crudos);
    const std::vector<Deshecho> vueltas = deshacerRastros(rastros);
    Archivo deshecho = h.despues;
    ASSERT_TRUE(aplicar(deshecho, vueltas)) << "vez " << vez;
    ASSERT_EQ(deshecho, antes) << "vez " << vez;

    const std::vector<Crudo> otraVez = crudosDe(vueltas, h.despues);
    const std::vector<Rastro> deLaVuelta = rastrosDe(otraVez);
    Archivo rehecho = deshecho;
    ASSERT_TRUE(aplicar(rehecho, deshacerRastros(deLaVuelta))) << "vez " << vez;
    ASSERT_EQ(rehecho, h.despues) << "vez " << vez;
  }
}

// A change followed by later ones that leave its records alone: taken back
// after them, it takes out exactly what it did, the later changes staying,
// and each record it removed goes back between the two records it stood
// between, where they are still there.
TEST(Inverso, UnCambioDeshechoTrasOtrosQueNoLoTocan) {
  std::mt19937 azar(7);
  int seguidos = 0;
  for (int vez = 0; vez < 3000; ++vez) {
    std::uint32_t siguiente = 1;
    const Archivo antes = inicial(vez % 11, siguiente);
    const Hecho h = cambiar(antes, azar, siguiente);
    std::vector<Rastro> rastros = rastrosDe(h.crudos);
    Archivo ahora = h.despues;
    bool libre = true;
    for (int k = 0; k < 3 && libre; ++k) {
      const Hecho luego = cambiar(ahora, azar, siguiente, 20);
      std::vector<Rastro> copia = rastros;
      seguirRastros(copia, static_cast<std::uint64_t>(k + 2), luego.crudos, NINGUNO_REEMPLAZADO);
      libre = tocadoPor(copia) == 0;
      // Refused exactly when the later change touched a record this one left.
      bool toca = false;
      for (const Crudo& c : luego.crudos)
        for (const Crudo& mio : h.crudos)
          if (c.hayAntes && mio.hayDespues && idDe(c.antes) == idDe(mio.despues)) toca = true;
      ASSERT_EQ(libre, !toca) << "vez " << vez;
      if (libre) rastros = copia, ahora = luego.despues;
    }
    if (!libre) continue;
    ++seguidos;
    Archivo deshecho = ahora;
    ASSERT_TRUE(aplicar(deshecho, deshacerRastros(rastros))) << "vez " << vez;
    // What the change wrote is gone, what it replaced or removed is back,
    // and every other record is there in the order it had.
    std::vector<std::uint32_t> esperado;
    for (const std::uint32_t id : ahora) {
      const bool suyo = std::any_of(h.crudos.begin(), h.crudos.end(),
                                    [&](const Crudo& c) { return c.hayDespues && idDe(c.despues) == id; });
      if (!suyo) esperado.push_back(id);
    }
    Archivo resto;
    for (const std::uint32_t id : deshecho)
      if (std::find(antes.begin(), antes.end(), id) == antes.end() ||
          std::find(ahora.begin(), ahora.end(), id) != ahora.end())
        resto.push_back(id);
    ASSERT_EQ(resto, esperado) << "vez " << vez;
    for (const Crudo& c : h.crudos) {
      if (!c.hayAntes) continue;
      const std::uint32_t id = idDe(c.antes);
      const auto donde = std::find(deshecho.begin(), deshecho.end(), id);
      ASSERT_NE(donde, deshecho.end()) << "vez " << vez;
      // Its neighbours in the file before the change, where both are still there.
      const auto suyo = std::find(antes.begin(), antes.end(), id);
      for (auto v = antes.begin(); v != antes.end(); ++v) {
        const auto en = std::find(deshecho.begin(), deshecho.end(), *v);
        if (v == suyo || en == deshecho.end()) continue;
        EXPECT_EQ(v < suyo, en < donde) << "vez " << vez << ": " << *v << " and " << id;
      }
    }
  }
  EXPECT_GT(seguidos, 500);
}

// A later change that touched the change's records, once taken back
// itself, leaves them as the change left them: the change is taken back
// then as if the later one had never been made.
TEST(Inverso, UnCambioPosteriorDeshechoLoDejaLibre) {
  std::mt19937 azar(11);
  int tocados = 0;
  for (int vez = 0; vez < 2000; ++vez) {
    std::uint32_t siguiente = 1;
    const Archivo antes = inicial(vez % 9, siguiente);
    const Hecho h = cambiar(antes, azar, siguiente);
    const Hecho luego = cambiar(h.despues, azar, siguiente, 60);
    const std::vector<Rastro> deLuego = rastrosDe(luego.crudos);
    const std::vector<Deshecho> vueltaDeLuego = deshacerRastros(deLuego);
    Archivo ahora = luego.despues;
    ASSERT_TRUE(aplicar(ahora, vueltaDeLuego));
    ASSERT_EQ(ahora, h.despues);
    const std::vector<Crudo> crudosDeLaVuelta = crudosDe(vueltaDeLuego, luego.despues);

    std::vector<Rastro> rastros = rastrosDe(h.crudos);
    seguirRastros(rastros, 2, luego.crudos, NINGUNO_REEMPLAZADO);
    tocados += tocadoPor(rastros) == 2;
    seguirRastros(rastros, 3, crudosDeLaVuelta, NINGUNO_REEMPLAZADO);
    ASSERT_EQ(tocadoPor(rastros), 0u) << "vez " << vez;
    ASSERT_TRUE(aplicar(ahora, deshacerRastros(rastros))) << "vez " << vez;
    ASSERT_EQ(ahora, antes) << "vez " << vez;
  }
  EXPECT_GT(tocados, 500);
}

// A later change that replaced a file whole touched every record of it.
TEST(Inverso, UnArchivoReemplazadoDespuesLoDetiene) {
  const std::uint32_t viejo = 1, nuevo = 2;
  std::vector<Rastro> rastros = rastrosDe({crudo(0, &viejo, &nuevo)});
  bool reemplazados[ARCHIVOS] = {};
  seguirRastros(rastros, 2, {}, reemplazados);
  EXPECT_EQ(tocadoPor(rastros), 0u);
  reemplazados[DE_ALUMNOS] = true;
  seguirRastros(rastros, 3, {}, reemplazados);
  EXPECT_EQ(tocadoPor(rastros), 0u) << "another file";
  reemplazados[DE_NOTAS] = true;
  seguirRastros(rastros, 4, {}, reemplazados);
  EXPECT_EQ(tocadoPor(rastros), 4u);
  // Nothing a later change does brings it back to what the change left.
  const std::uint32_t otra = 3;
  seguirRastros(rastros, 5, {crudo(0, &nuevo, &otra)}, NINGUNO_REEMPLAZADO);
  EXPECT_EQ(tocadoPor(rastros), 5u);
}

}  // namespace
