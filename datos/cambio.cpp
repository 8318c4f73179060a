/*
 * Each side of an edit keeps its records end to end in one vector, and the list refers to them by
 * place rather than by pointer, so growing a vector breaks no edit. Pointers from antesDe and
 * despuesDe do not survive that growth.
 */
#include "cambio.h"

namespace {

// `registro` must not point into `bytes`, which the insert may move.
std::uint32_t guardar(std::vector<unsigned char>& bytes, const unsigned char* registro, std::size_t tamano) {
  if (!registro) return NINGUNO;
  bytes.insert(bytes.end(), registro, registro + tamano);
  // With 100-byte records, 300 bytes after the insert put the new one at place 2.
  return static_cast<std::uint32_t>(bytes.size() / tamano - 1);
}

const unsigned char* en(const std::vector<unsigned char>& bytes, std::uint32_t lugar, std::size_t tamano) {
  return lugar == NINGUNO ? nullptr : bytes.data() + std::size_t{lugar} * tamano;
}

}  // namespace

void editar(Ediciones& ed, std::uint64_t numero, Accion accion, const unsigned char* antes,
            const unsigned char* despues) {
  editarCon(ed, numero, accion, antes, guardar(ed.despues, despues, ed.clase->tamano));
}

void editarCon(Ediciones& ed, std::uint64_t numero, Accion accion, const unsigned char* antes, std::uint32_t despues) {
  ed.lista.push_back({numero, guardar(ed.antes, antes, ed.clase->tamano), despues, accion});
}

const unsigned char* antesDe(const Ediciones& ed, std::size_t e) {
  return en(ed.antes, ed.lista[e].antes, ed.clase->tamano);
}

const unsigned char* despuesDe(const Ediciones& ed, std::size_t e) {
  return en(ed.despues, ed.lista[e].despues, ed.clase->tamano);
}

std::uint64_t contar(const Cambio& cambio) {
  std::uint64_t cuantas = 0;
  for (const Ediciones& ed : cambio.ediciones) cuantas += ed.lista.size() + (ed.reemplazo ? 1 : 0);
  return cuantas;
}
