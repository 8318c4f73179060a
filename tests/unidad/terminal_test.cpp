// Number formats of the console output and the validated-input checks.
#include <gtest/gtest.h>

#include "terminal.h"
#include "validado.h"

namespace {

TEST(TextoReal, FormatoGeneral) {
  const struct {
    double valor;
    const char* texto;
  } casos[] = {
      {3, "3"},           {27.5, "27.5"},         {1.0 / 3, "0.333333"}, {0.00001, "1e-05"},
      {1234567, "1.23457e+06"}, {1e6, "1e+06"},   {0, "0"},              {29, "29"},
      {static_cast<double>(61.0f / 3.0f), "20.3333"}, {20.5, "20.5"},  {0.0001, "0.0001"},
      {123456, "123456"}, {-2.5, "-2.5"},
  };
  for (const auto& c : casos) EXPECT_EQ(textoReal(c.valor), c.texto) << c.valor;
}

TEST(ValorDecimal, ExactoParaTodaLineaQueCabe) {
  const struct {
    const char* linea;
    long long valor;
  } casos[] = {
      {"", 0}, {"0", 0}, {"0000", 0}, {"05", 5}, {"007", 7}, {"256", 256},
      {"4294967297", 4294967297LL},  // would wrap to 1 in 32 bits
      {"9999999999", 9999999999LL},
  };
  for (const auto& c : casos) EXPECT_EQ(valorDecimal(c.linea), c.valor) << c.linea;
}

TEST(ClasesDeCaracter, SoloAsciiPorValorDeByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(esDigito(c), b >= '0' && b <= '9') << b;
    EXPECT_EQ(esLetra(c), (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) << b;
  }
}

}  // namespace
