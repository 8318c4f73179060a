#include "promedios.h"

#include "clases.h"

std::int64_t sumaNotas(const unsigned char* nota) {
  std::int64_t suma = 0;
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) suma += numeroDe(NOTAS.campos[i], nota);
  return suma;
}

std::int64_t mediaEnCentesimas(Entero128 numerador, Entero128 denominador) {
  // 100 n / (5 d) plus a half, floored: (200 n + 5 d) / (10 d).
  const Entero128 arriba = 200 * numerador + 5 * denominador;
  const Entero128 abajo = 10 * denominador;
  Entero128 cociente = arriba / abajo;
  if (arriba % abajo != 0 && arriba < 0) --cociente;  // floor, not toward zero
  return static_cast<std::int64_t>(cociente);
}
