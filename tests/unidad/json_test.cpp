// The data layer's one JSON reader: the strict grammar, line by line with
// the reason each refused line gets; what a read value holds; a form that
// takes only some kinds of value and decodes strings into Latin-1, whose
// first fault in reading order is the one told; and texts written by
// textoJson read back.
#include <gtest/gtest.h>

#include <string>

#include "codificacion.h"
#include "json.h"

namespace {

constexpr const char* BIEN = nullptr;

struct Caso {
  std::string linea;
  const char* motivo;  // BIEN when it is one JSON value
};

TEST(LeerJson, GramaticaEstricta) {
  const std::string anidados = std::string(32, '[') + std::string(32, ']');
  const Caso casos[] = {
      // Accepted.
      {"0", BIEN},
      {"-0", BIEN},
      {"-0.5e+3", BIEN},
      {"12E-07", BIEN},
      {"\"\"", BIEN},
      {"true", BIEN},
      {"null", BIEN},
      {" \t\r\n[1, \"x\", {\"a\": [false, null]}] \n", BIEN},
      {"{}", BIEN},
      {"{\"a\":1,\"a\":2}", BIEN},  // names may repeat unless the form says
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\\u0000\"", BIEN},
      {"\"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"", BIEN},
      {anidados, BIEN},
      // Numbers.
      {"05", "un numero empieza con un cero de mas (05 en lugar de 5)"},
      {"-01.5", "un numero empieza con un cero de mas (05 en lugar de 5)"},
      {"1.", "numero mal escrito"},
      {"1.e5", "numero mal escrito"},
      {"1e", "numero mal escrito"},
      {"1e+", "numero mal escrito"},
      {"-", "numero mal escrito"},
      {"-x", "numero mal escrito"},
      {"+1", VALOR_MAL_ESCRITO},
      {".5", VALOR_MAL_ESCRITO},
      {"0x10", "texto tras el valor"},
      // Words.
      {"tru", VALOR_MAL_ESCRITO},
      {"True", VALOR_MAL_ESCRITO},
      {"nul", VALOR_MAL_ESCRITO},
      {"truex", "texto tras el valor"},
      // Strings.
      {"\"abc", "texto sin comilla de cierre"},
      {"\"abc\\", "texto sin comilla de cierre"},
      {"\"\\q\"", "escape desconocido en un texto"},
      {"\"\\x41\"", "escape desconocido en un texto"},
      {"\"\\u12\"", "escape \\u sin cuatro cifras hexadecimales"},
      {"\"\\u12G4\"", "escape \\u sin cuatro cifras hexadecimales"},
      {"\"\\udc00\"", "escape \\u de un sustituto suelto"},
      {"\"\\ud83d\"", "escape \\u de un sustituto suelto"},
      {"\"\\ud83dx\"", "escape \\u de un sustituto suelto"},
      {"\"\\ud83d\\u0041\"", "escape \\u de un sustituto suelto"},
      {"\"\\ud83d\\ud83d\"", "escape \\u de un sustituto suelto"},
      {"\"a\tb\"", "caracter de control sin escapar en un texto"},
      {std::string("\"a\0b\"", 5), BYTE_NUL},
      {"\"\xC3\"", UTF8_INVALIDO},
      {"\"\xC0\xAF\"", UTF8_INVALIDO},      // overlong
      {"\"\xED\xA0\x80\"", UTF8_INVALIDO},  // a surrogate in raw bytes
      // Lists and objects.
      {"", "falta un valor"},
      {"  ", "falta un valor"},
      {"[", "lista sin ']' de cierre"},
      {"[1", "lista sin ']' de cierre"},
      {"[1 2]", "falta una coma entre valores"},
      {"[1,]", VALOR_MAL_ESCRITO},
      {"[1,", "falta un valor"},
      {"[1]]", "texto tras el valor"},
      {"{", "objeto sin '}' de cierre"},
      {"{\"a\":1", "objeto sin '}' de cierre"},
      {"{\"a\" 1}", "falta ':' tras un nombre"},
      {"{\"a\":1,}", "falta el nombre de un valor"},
      {"{1:2}", "falta el nombre de un valor"},
      {"{\"a\":1 \"b\":2}", "falta una coma entre valores"},
      {"{\"a\":}", VALOR_MAL_ESCRITO},
      {"{\"a\":1}}", "texto tras el objeto"},
      {"{} {}", "texto tras el objeto"},
      {"[" + anidados + "]", "valores anidados a mas de 32 niveles"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    ValorJson v;
    const char* motivo = leerJsonSegun(c.linea, FormaJson{}, v);
    if (!c.motivo)
      EXPECT_EQ(motivo, nullptr) << motivo;
    else
      EXPECT_STREQ(motivo ? motivo : "(leida)", c.motivo);
    EXPECT_EQ(leerJson(c.linea, v), c.motivo == BIEN);
    EXPECT_EQ(esJsonValido(c.linea), c.motivo == BIEN);
  }
}

TEST(LeerJson, LoQueGuardaUnValor) {
  const std::string linea = R"( {"t":"\u00e9\ud83d\ude00\u0000", "n":-1.5e3, "l":[true,null] ,"o":{"p":"x\n"}} )";
  ValorJson v;
  ASSERT_TRUE(leerJson(linea, v));
  ASSERT_EQ(v.tipo, TipoJson::Objeto);
  ASSERT_EQ(v.miembros.size(), 4u);
  EXPECT_EQ(v.miembros[2].nombre, "l");
  EXPECT_EQ(v.crudo, linea.substr(1, linea.size() - 2));
  // Strings in UTF-8, a pair as one four-byte character, a NUL kept.
  ASSERT_NE(v["t"], nullptr);
  EXPECT_EQ(v["t"]->texto, std::string("\xC3\xA9\xF0\x9F\x98\x80\0", 7));
  EXPECT_EQ(v["n"]->tipo, TipoJson::Numero);
  EXPECT_EQ(v["n"]->texto, "-1.5e3");
  const ValorJson& l = *v["l"];
  EXPECT_EQ(l.crudo, "[true,null]");
  ASSERT_EQ(l.elementos.size(), 2u);
  EXPECT_EQ(l.elementos[0].tipo, TipoJson::Logico);
  EXPECT_EQ(l.elementos[0].texto, "true");
  EXPECT_EQ(l.elementos[1].tipo, TipoJson::Nulo);
  EXPECT_EQ((*v["o"])["p"]->texto, "x\n");
  EXPECT_EQ(v["falta"], nullptr);
}

// A form like importar's: an object whose values are only some kinds (here
// texts and lists of them, at every depth), names once, strings in Latin-1.
const FormaJson TEXTOS = {
    .latin1 = true,
    .nombresUnicos = true,
    .raiz = bitJson(TipoJson::Objeto),
    .otraRaiz = "no es un objeto",
    .dentro = bitJson(TipoJson::Texto) | bitJson(TipoJson::Lista),
    .otroDentro = "ni texto ni lista",
};

TEST(LeerJsonSegun, LaPrimeraFaltaEnOrdenDeLectura) {
  const char* SIN_LATIN1 = "un caracter sin byte Latin-1 (solo U+0000 a U+00FF)";
  const Caso casos[] = {
      {"{\"a\":\"\\u00e9\",\"b\":[\"x\",[]]}", BIEN},
      {"\"x\"", "no es un objeto"},
      {"[{}]", "no es un objeto"},
      {"x", "no es un objeto"},
      // A kind not admitted is refused at its first byte, before what follows.
      {"{\"a\":true,\"b\":\"\xC3\"}", "ni texto ni lista"},
      {"{\"a\":tru", "ni texto ni lista"},
      {"{\"a\":{\"b\":\"x\"}}", "ni texto ni lista"},
      {"{\"a\":[\"x\",[1]", "ni texto ni lista"},
      {"{\"a\":[\"x\"", "lista sin ']' de cierre"},
      // A string's fault before a later one of the grammar.
      {"{\"a\":\"\\u20ac\",\"b\" 1}", SIN_LATIN1},
      {"{\"a\":[\"\xE2\x82\xAC\"  \"b\"]}", SIN_LATIN1},
      {"{\"\xE2\x82\xAC\":1}", SIN_LATIN1},  // in a name too
      {"{\"a\":\"\\u0000\"}", BYTE_NUL},
      // A name twice, before the ':' it lacks.
      {"{\"a\":\"x\",\"a\" 1}", "un nombre repetido en el objeto"},
      // A run of raw bytes is decoded where an escape or its quote ends it:
      // a control byte in it is told first, then bytes that are not UTF-8,
      // then a character without a Latin-1 byte; an escape is judged at once.
      {"{\"a\":\"\xE2\x82\xAC\t\"}", "caracter de control sin escapar en un texto"},
      {"{\"a\":\"\xE2\x82\xAC\xC3\"}", UTF8_INVALIDO},
      {"{\"a\":\"\xE2\x82\xAC\\u00e9\xC3\"}", SIN_LATIN1},
      {"{\"a\":\"\\u20ac\xC3\"}", SIN_LATIN1},
      {"{\"a\":\"\xE2\x82\xAC", "texto sin comilla de cierre"},
      {"{\"a\":\"x\"} y", "texto tras el objeto"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    ValorJson v;
    const char* motivo = leerJsonSegun(c.linea, TEXTOS, v);
    if (!c.motivo)
      EXPECT_EQ(motivo, nullptr) << motivo;
    else if (c.motivo == UTF8_INVALIDO || c.motivo == BYTE_NUL)
      EXPECT_EQ(motivo, c.motivo);  // told apart by address
    else
      EXPECT_STREQ(motivo ? motivo : "(leida)", c.motivo);
  }
  ValorJson v;
  ASSERT_EQ(leerJsonSegun("{\"a\":\"\xC3\xB1\\u00e9\",\"b\":[\"\xC3\xBF\"]}", TEXTOS, v), nullptr);
  EXPECT_EQ(v["a"]->texto, "\xF1\xE9");
  ASSERT_EQ(v["b"]->elementos.size(), 1u);
  EXPECT_EQ(v["b"]->elementos[0].texto, "\xFF");
}

// What textoJson writes reads back as the same bytes when they are UTF-8;
// each byte that is not is written as its own code point.
TEST(TextoJson, SeLeeComoSeEscribio) {
  struct Ida {
    std::string bytes;
    std::string leido;
  };
  const Ida idas[] = {
      {"", ""},
      {"Nu\xC3\xB1"
       "ez \"el\" \\ /",
       "Nu\xC3\xB1"
       "ez \"el\" \\ /"},
      {std::string("\0\x01\x1F\x7F\n", 5), std::string("\0\x01\x1F\x7F\n", 5)},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
  };
  for (const Ida& ida : idas) {
    const std::string escrito = textoJson(ida.bytes);
    SCOPED_TRACE(escrito);
    EXPECT_TRUE(esUtf8(escrito));
    ValorJson v;
    ASSERT_TRUE(leerJson(escrito, v));
    EXPECT_EQ(v.tipo, TipoJson::Texto);
    EXPECT_EQ(v.texto, ida.leido);
  }
  EXPECT_EQ(textoJson("a\x01\x7F\xFF"), "\"a\\u0001\\u007f\\u00ff\"");
}

}  // namespace
