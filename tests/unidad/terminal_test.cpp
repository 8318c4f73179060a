// Number formats of the console output.
#include <gtest/gtest.h>

#include "terminal.h"

namespace {

// Six significant digits without trailing zeros. The exponent form starts at 1e6 and below 0.0001:
// 123456 stays plain, while 1234567 is rounded to 1.23457e+06.
TEST(TextoReal, FormatoGeneral) {
  const struct {
    double valor;
    const char* texto;
  } casos[] = {
      {3, "3"},
      {27.5, "27.5"},
      {1.0 / 3, "0.333333"},
      {0.00001, "1e-05"},
      {1234567, "1.23457e+06"},
      {1e6, "1e+06"},
      {0, "0"},
      {29, "29"},
      {static_cast<double>(61.0f / 3.0f), "20.3333"},
      {20.5, "20.5"},
      {0.0001, "0.0001"},
      {123456, "123456"},
      {-2.5, "-2.5"},
  };
  for (const auto& c : casos) EXPECT_EQ(textoReal(c.valor), c.texto) << c.valor;
}

}  // namespace
