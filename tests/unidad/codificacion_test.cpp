// The data layer's UTF-8 decoder and encoder, and the Latin-1 they meet:
// each kind of malformed sequence, every code point there and back, the
// decoding into the register's bytes and the guess of Windows-1252.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codificacion.h"

namespace {

TEST(SecuenciaUtf8, CadaFormaDeSecuencia) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::size_t anunciados, presentes;
    bool caracter;
    char32_t punto;  // when it is a character
  };
  const Caso casos[] = {
      {"ASCII", "A\xC3", 1, 1, true, 'A'},
      {"least of two bytes", "\xC2\x80", 2, 2, true, 0x80},
      {"Latin-1's last", "\xC3\xBF", 2, 2, true, 0xFF},
      {"least of three", "\xE0\xA0\x80", 3, 3, true, 0x800},
      {"euro", "\xE2\x82\xAC", 3, 3, true, 0x20AC},
      {"last before the surrogates", "\xED\x9F\xBF", 3, 3, true, 0xD7FF},
      {"first after them", "\xEE\x80\x80", 3, 3, true, 0xE000},
      {"least of four", "\xF0\x90\x80\x80", 4, 4, true, 0x10000},
      {"the last point", "\xF4\x8F\xBF\xBF", 4, 4, true, 0x10FFFF},
      {"a continuation byte first", "\x80\x80", 0, 0, false, 0},
      {"C0 is no lead", "\xC0\xB1", 0, 0, false, 0},
      {"C1 is no lead", "\xC1\xBF", 0, 0, false, 0},
      {"F5 is no lead", "\xF5\x80\x80\x80", 0, 0, false, 0},
      {"FF", "\xFF", 0, 0, false, 0},
      {"continuation missing at the end", "\xE2\x82", 3, 2, false, 0},
      {"continuation missing before ASCII", "\xC3z", 2, 1, false, 0},
      {"a lead where a continuation goes", "\xE2\xC3\xA9", 3, 1, false, 0},
      {"overlong digit 1 in three bytes", "\xE0\x80\xB1", 3, 3, false, 0},
      {"overlong in four bytes", "\xF0\x8F\xBF\xBF", 4, 4, false, 0},
      {"a surrogate", "\xED\xA0\x80", 3, 3, false, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4, 4, false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const SecuenciaUtf8 s = secuenciaUtf8(c.bytes);
    EXPECT_EQ(s.anunciados, c.anunciados);
    EXPECT_EQ(s.presentes, c.presentes);
    EXPECT_EQ(s.caracter, c.caracter);
    char32_t punto = 0;
    EXPECT_EQ(caracterUtf8(c.bytes, punto), c.caracter ? c.anunciados : 0);
    if (c.caracter) {
      EXPECT_EQ(static_cast<std::uint32_t>(punto), static_cast<std::uint32_t>(c.punto));
    }
    EXPECT_EQ(esUtf8(c.bytes.substr(0, c.anunciados ? c.anunciados : 1)), c.caracter);
  }
}

TEST(SecuenciaUtf8, CadaPuntoIdaYVuelta) {
  for (std::uint32_t punto = 0; punto <= 0x10FFFF; ++punto) {
    if (punto >= 0xD800 && punto <= 0xDFFF) continue;
    char bytes[4];
    const int largo = puntoAUtf8(punto, bytes);
    ASSERT_EQ(largo, punto < 0x80 ? 1 : punto < 0x800 ? 2 : punto < 0x10000 ? 3 : 4) << punto;
    const SecuenciaUtf8 s = secuenciaUtf8(std::string_view(bytes, static_cast<std::size_t>(largo)));
    ASSERT_TRUE(s.caracter) << punto;
    ASSERT_EQ(s.anunciados, static_cast<std::size_t>(largo)) << punto;
    ASSERT_EQ(static_cast<std::uint32_t>(s.punto), punto);
  }
}

TEST(SecuenciaUtf8, EsUtf8DeUnTextoEntero) {
  EXPECT_TRUE(esUtf8(""));
  EXPECT_TRUE(esUtf8("Nu\xC3\xB1o \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_FALSE(esUtf8("Nu\xC3\xB1o \xE2\x82"));
  EXPECT_FALSE(esUtf8("caf\xE9"));
}

// Into the register's bytes: a character without a Latin-1 byte is told
// only once the rest is known to be UTF-8, bytes that are not UTF-8 and a
// NUL at once.
TEST(Utf8ALatin1, BytesOMotivo) {
  const std::string SIN_LATIN1 = "un caracter sin byte Latin-1 (solo U+0000 a U+00FF)";
  struct Caso {
    std::string utf8;
    std::string latin1;  // when read
    const char* motivo;  // or why not
  };
  const Caso casos[] = {
      {"a\xC3\xB1", "a\xF1", nullptr},
      {"\xC2\x80\xC2\xA0\xC3\xBF", "\x80\xA0\xFF", nullptr},
      {"\xE2\x82\xAC", "", SIN_LATIN1.c_str()},
      {"\xE2\x82\xAC\xC3", "", UTF8_INVALIDO},
      {"\xE2\x82\xAC" + std::string(1, '\0'), "", BYTE_NUL},
      {std::string("a\0b", 3), "", BYTE_NUL},
      {"\xC0\x80", "", UTF8_INVALIDO},  // a NUL written long
      {"\xED\xA0\x80", "", UTF8_INVALIDO},
      {"\xF4\x90\x80\x80", "", UTF8_INVALIDO},
      {"caf\xE9", "", UTF8_INVALIDO},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.utf8);
    std::string latin1;
    const char* motivo = utf8ALatin1(c.utf8, latin1);
    if (!c.motivo) {
      EXPECT_EQ(motivo, nullptr) << motivo;
      EXPECT_EQ(latin1, c.latin1);
    } else if (c.motivo == UTF8_INVALIDO || c.motivo == BYTE_NUL) {
      EXPECT_EQ(motivo, c.motivo);  // told apart by address
    } else {
      ASSERT_NE(motivo, nullptr);
      EXPECT_STREQ(motivo, c.motivo);
    }
  }
}

TEST(Utf8ALatin1, UnPuntoComoSuByte) {
  std::string latin1;
  EXPECT_EQ(agregarPunto(0xFF, latin1), nullptr);
  EXPECT_EQ(latin1, "\xFF");
  EXPECT_EQ(agregarPunto(0, latin1), BYTE_NUL);
  EXPECT_NE(agregarPunto(0x100, latin1), nullptr);
  EXPECT_EQ(latin1, "\xFF");
}

TEST(PareceWindows1252, BytesQueNoSonUtf8) {
  struct Caso {
    std::string bytes;
    bool windows1252;
  };
  const Caso casos[] = {
      {"\x93"
       "comillas\x94",
       true},
      {"5 \x80", true},                      // the euro
      {"caf\xE9", false},                    // Latin-1 alone
      {"\x81\x8D\x8F\x90\x9D", false},       // bytes Windows-1252 leaves undefined
      {"\xC2\x93", false},                   // a C1 control in UTF-8 is UTF-8
      {"\xE2\x80\x9Cx\xE2\x80\x9D", false},  // curly quotes in UTF-8
      {"caf\xE9 \x96 t\xE9", true},          // a dash among Latin-1 letters
  };
  for (const Caso& c : casos) EXPECT_EQ(pareceWindows1252(c.bytes), c.windows1252) << c.bytes;
}

}  // namespace
