// The field rules: which texts pass a kind, the value of a digit text, the
// shape of a code.
#include "reglas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t MAXIMO = std::numeric_limits<std::int64_t>::max();

// One row per group of characters, taken by unsigned byte value whatever
// the locale.
TEST(ClasesDeCaracter, SoloAsciiPorValorDeByte) {
  const struct {
    const char* nombre;
    std::string caracteres;
    bool digito, letra;
  } grupos[] = {
      {"the digits", "0123456789", true, false},
      {"letters", "AMZamz", false, true},
      {"the neighbours of the digits and the letters", "/:@[`{", false, false},
      {"a blank and controls", std::string(" \0\t\x7f", 4), false, false},
      {"a digit or a letter with the high bit set (0xb0 is '0' | 0x80)", "\xb0\xb9\xc1\xda\xe1\xfa\x80", false, false},
      {"Latin-1's letters and digits (N and n with tilde, the ordinals, micro, sharp s, y with diaeresis, "
       "superscript two) and its no-break space",
       "\xd1\xf1\xaa\xba\xb5\xdf\xff\xb2\xa0", false, false},
  };
  for (const auto& g : grupos)
    for (const char c : g.caracteres) {
      SCOPED_TRACE(testing::Message() << g.nombre << ", byte " << static_cast<int>(static_cast<unsigned char>(c)));
      EXPECT_EQ(esDigito(c), g.digito);
      EXPECT_EQ(esLetra(c), g.letra);
      EXPECT_EQ(esDeTipo(c, 'd'), g.digito);
      EXPECT_EQ(esDeTipo(c, 'l'), g.letra);
    }
  // Over every byte: the 10 digits and 52 letters, and no other kind.
  int digitos = 0, letras = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    digitos += esDigito(c);
    letras += esLetra(c);
    EXPECT_FALSE(esDeTipo(c, 'x')) << b;
    EXPECT_FALSE(esDeTipo(c, 'D')) << b;
  }
  EXPECT_EQ(digitos, 10);
  EXPECT_EQ(letras, 52);
}

// One row per text: whether it passes kind 'd' and kind 'l', and its value.
// The text is a std::string so that rows can hold a NUL.
TEST(Reglas, TipoYValorDeCadaTexto) {
  const struct {
    std::string texto;
    bool digitos, letras;
    std::int64_t valor;
  } casos[] = {
      {"", true, true, 0},  // nothing to refuse
      {"0", true, false, 0},
      {"0000", true, false, 0},
      {"05", true, false, 5},
      {"007", true, false, 7},
      {"60", true, false, 60},
      {"256", true, false, 256},
      {"4294967297", true, false, 4294967297LL},  // would wrap to 1 in 32 bits
      {"9999999999", true, false, 9999999999LL},
      {"9223372036854775807", true, false, MAXIMO},
      {"9223372036854775808", true, false, MAXIMO},  // one past: held at the largest, not wrapped
      {"99999999999999999999999999999999", true, false, MAXIMO},
      {"000000000000000000000000000000042", true, false, 42},
      {"-5", false, false, 0},
      {"+5", false, false, 0},
      {"5.0", false, false, 5},
      {" 5", false, false, 0},
      {"5 ", false, false, 5},
      {"12a", false, false, 12},
      {std::string("1\0"
                   "2",
                   3),
       false, false, 1},  // a NUL is no digit, even inside the length
      {"Ana", false, true, 0},
      {"ana", false, true, 0},
      {"Z", false, true, 0},
      {"Ana Maria", false, false, 0},
      {"Ruiz-Diaz", false, false, 0},
      {"O'Neill", false, false, 0},
      {"Nu\xf1"
       "ez",
       false, false, 0},  // the letter n with tilde, Latin-1
      {"Nu\xc3\xb1"
       "ez",
       false, false, 0},  // the same in UTF-8
      {"A1", false, false, 0},
      {"@[`{", false, false, 0},  // the neighbours of the letters
      {"/:", false, false, 0},    // the neighbours of the digits
  };
  for (const auto& c : casos) {
    const char* t = c.texto.data();
    const std::size_t n = c.texto.size();
    EXPECT_EQ(cumpleTipo(t, n, 'd'), c.digitos) << '"' << c.texto << '"';
    EXPECT_EQ(cumpleTipo(t, n, 'l'), c.letras) << '"' << c.texto << '"';
    EXPECT_FALSE(cumpleTipo(t, n, 'x')) << "another kind refuses \"" << c.texto << '"';
    EXPECT_EQ(valorDecimal(t, n), c.valor) << '"' << c.texto << '"';
  }
}

TEST(Reglas, FormaDeCodigo) {
  const struct {
    std::string codigo;
    const char* forma;
    bool cumple;
  } casos[] = {
      {"12345678A", "ddddddddl", true},
      {"00000000z", "ddddddddl", true},
      {"12345678", "ddddddddl", false},    // one short
      {"12345678AB", "ddddddddl", false},  // one too many
      {"1234567AA", "ddddddddl", false},
      {"12345678\xd1", "ddddddddl", false},  // a Latin-1 letter is no letter
      {std::string("1234567\0A", 9), "ddddddddl", false},
      {"ab123c", "lldddl", true},
      {"AB123C", "lldddl", true},
      {"AB1234", "lldddl", false},
      {"AB-12C", "lldddl", false},
      {"AB123C", "llxddl", false},  // a kind the rules do not know refuses its place
      {"", "", true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(cumpleForma(c.codigo.data(), c.codigo.size(), c.forma), c.cumple) << '"' << c.codigo << "\" " << c.forma;
}

}  // namespace
