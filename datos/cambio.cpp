#include "cambio.h"

void editar(Ediciones& ed, std::uint64_t numero, Accion accion, const unsigned char* antes,
            const unsigned char* despues) {
  const std::size_t tamano = ed.clase->tamano;
  static const unsigned char CEROS[MAXIMO_REGISTRO] = {};
  ed.lista.push_back({numero, accion});
  ed.antes.insert(ed.antes.end(), antes ? antes : CEROS, (antes ? antes : CEROS) + tamano);
  ed.despues.insert(ed.despues.end(), despues ? despues : CEROS, (despues ? despues : CEROS) + tamano);
}

std::uint64_t contar(const Cambio& cambio) {
  std::uint64_t cuantas = 0;
  for (const Ediciones& ed : cambio.ediciones) cuantas += ed.lista.size();
  return cuantas;
}
