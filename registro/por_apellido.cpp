// The folded bytes are compared one by one through a weight per byte, with no
// key built: sorting a million report cards holds nothing beyond the cards.
#include "por_apellido.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pliegue.h"

namespace {

// Each byte's place: its folded letter doubled, the enye one above n, so it
// comes after every n (whatever follows it) and before o.
constexpr std::array<std::uint16_t, 256> PESO = [] {
  std::array<std::uint16_t, 256> peso{};
  for (int c = 0; c < 256; ++c) peso[c] = PLIEGUE[c] == ENYE ? 2 * 'n' + 1 : static_cast<std::uint16_t>(2 * PLIEGUE[c]);
  return peso;
}();

// Below, equal or above zero as `a` folded sorts before, with or after `b`.
int comparar(std::string_view a, std::string_view b) {
  const std::size_t comun = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < comun; ++i) {
    const int diferencia = PESO[static_cast<unsigned char>(a[i])] - PESO[static_cast<unsigned char>(b[i])];
    if (diferencia != 0) return diferencia;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

bool antesPorApellido(const Persona& a, const Persona& b) {
  if (a.conAlumno != b.conAlumno) return a.conAlumno;
  for (std::string_view Persona::*campo : {&Persona::apellido, &Persona::nombre, &Persona::codigo})
    if (const int c = comparar(a.*campo, b.*campo); c != 0) return c < 0;
  return false;
}
