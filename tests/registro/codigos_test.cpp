// The table of codes behind the duplicate checks: every code found again with
// the value of its first adding, whether the table was sized beforehand or
// grew, and a reserved table holding its codes in the slots it was given.
#include "codigos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// Codes that only a careless key would confuse: the empty code (its key is
// all zeros but for the length), codes that differ in their last byte or only
// in trailing NULs (a grade's pair key keeps the student field's NULs), the
// longest code.
const std::vector<std::string> CODIGOS = {
    "", "A", "AB", std::string("AB\0", 3), std::string("AB\0\0", 4), "12345678Z", "12345678Y", std::string(15, 'x'),
};

void comprobarTabla(TablaCodigos& tabla) {
  for (std::size_t i = 0; i < CODIGOS.size(); ++i) {
    SCOPED_TRACE("code #" + std::to_string(i));
    EXPECT_EQ(buscarCodigoEn(tabla, CODIGOS[i]), nullptr);
    EXPECT_EQ(agregarCodigo(tabla, CODIGOS[i], static_cast<std::uint32_t>(i)), nullptr) << "a new code is added";
  }
  for (std::size_t i = 0; i < CODIGOS.size(); ++i) {
    SCOPED_TRACE("code #" + std::to_string(i));
    const std::uint32_t* primero = agregarCodigo(tabla, CODIGOS[i], 99);
    ASSERT_NE(primero, nullptr) << "a code added twice is found";
    EXPECT_EQ(*primero, i) << "with the value of its first adding (0 included)";
    const std::uint32_t* hallado = buscarCodigoEn(tabla, CODIGOS[i]);
    ASSERT_NE(hallado, nullptr);
    EXPECT_EQ(*hallado, i);
  }
  EXPECT_EQ(tabla.usadas, CODIGOS.size());
  EXPECT_EQ(agregarCodigo(tabla, std::string(16, 'x'), 7), nullptr) << "a code too long is never added";
  EXPECT_EQ(buscarCodigoEn(tabla, std::string(16, 'x')), nullptr);
}

TEST(TablaCodigos, CadaCodigoSeHallaConElValorDeSuPrimeraVez) {
  const struct {
    const char* caso;
    std::size_t reserva;  // 0: never reserved
  } casos[] = {
      {"a table that grows", 0},
      {"a table reserved for exactly its codes", CODIGOS.size()},
      {"a table reserved for fewer codes than come", 3},
      {"a table reserved for one code", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TablaCodigos tabla;
    if (c.reserva) reservarCodigos(tabla, c.reserva);
    comprobarTabla(tabla);
  }
}

// A table reserved for a file's records takes them all in the slots it was
// given (16 for every 15 codes): its memory is that of the codes, and it is
// never rebuilt on the way.
TEST(TablaCodigos, ReservadaTomaSusCodigosSinCrecer) {
  constexpr std::size_t CODIGOS_RESERVADOS = 100000;
  TablaCodigos tabla;
  reservarCodigos(tabla, CODIGOS_RESERVADOS);
  const std::size_t slots = tabla.entradas.size();
  EXPECT_LE(slots, CODIGOS_RESERVADOS + CODIGOS_RESERVADOS / 15 + 1);
  EXPECT_EQ(sizeof(Entrada), 20u);
  for (std::size_t i = 0; i < CODIGOS_RESERVADOS; ++i)
    ASSERT_EQ(agregarCodigo(tabla, std::to_string(i * 7919) + "Q", static_cast<std::uint32_t>(i)), nullptr) << i;
  EXPECT_EQ(tabla.entradas.size(), slots);
  for (std::size_t i = 0; i < CODIGOS_RESERVADOS; i += 997) {
    const std::uint32_t* valor = buscarCodigoEn(tabla, std::to_string(i * 7919) + "Q");
    ASSERT_NE(valor, nullptr) << i;
    EXPECT_EQ(*valor, i);
  }
  EXPECT_EQ(buscarCodigoEn(tabla, "1Q"), nullptr);
  // One more than reserved still goes in.
  EXPECT_EQ(agregarCodigo(tabla, "otro", 1), nullptr);
  EXPECT_NE(buscarCodigoEn(tabla, "otro"), nullptr);
}

}  // namespace
