// Key decoding for the encodings common terminals send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "teclas.h"

namespace {

// Decodes everything as a program would read it: special keys give 0 then
// their scan code; the input is settled once no more bytes are to come.
std::vector<int> teclas(const std::string& bytes, bool utf8 = true) {
  std::vector<int> salida;
  std::string_view resto(bytes);
  while (!resto.empty()) {
    // The first call treats the input as still open. Only an Incompleta answer is asked again with
    // the second argument true, which settles it: a lone "\x1b" is Incompleta at first and then
    // the key 27.
    Tecla t = decodificarTecla(resto, false, utf8);
    if (t.tipo == TipoTecla::Incompleta) t = decodificarTecla(resto, true, utf8);
    EXPECT_GT(t.consumidos, 0u) << "no progress on " << testing::PrintToString(std::string(resto));
    // EXPECT_GT records a failure but does not leave the function, so this break is what stops a
    // result of zero bytes from looping forever.
    if (t.consumidos == 0) break;
    // consumidos must not exceed what is left in resto, since remove_prefix past the end is
    // undefined.
    resto.remove_prefix(t.consumidos);
    if (t.tipo == TipoTecla::Caracter) salida.push_back(t.codigo);
    // Any other type adds nothing though its bytes are gone, which is how a swallowed sequence
    // shows: "\x1b[99~x" leaves just 'x'.
    if (t.tipo == TipoTecla::Especial) salida.insert(salida.end(), {0, t.codigo});
  }
  return salida;
}

// One row of the table. A 0 in esperado announces a scan code, so the up arrow takes two entries,
// 0 and 72, while a character takes one.
struct Caso {
  const char* nombre;
  std::string bytes;
  std::vector<int> esperado;
};

// Some literals are split because a hex escape takes every hex digit after it: "\x1b" followed
// directly by "ab" would be read as one oversized escape. The bytes come from C strings, so a NUL
// in a row would cut it short there.
const Caso CASOS[] = {
    {"plain letters and Enter", "aZ9\r", {'a', 'Z', '9', 13}},
    {"DEL and BS are Backspace 8", "\x7f\x08", {8, 8}},
    {"Ctrl+C and Ctrl+Z are keys", "\x03\x1a", {3, 26}},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"application-cursor arrows", "\x1bOA\x1bOD", {0, 72, 0, 75}},
    {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
    {"VT220 Home End", "\x1b[1~\x1b[4~", {0, 71, 0, 79}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {0, 71, 0, 79}},
    {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"VT220 F1-F4", "\x1b[11~\x1b[14~", {0, 59, 0, 62}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
    {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {0, 63, 0, 64, 0, 68, 0, 133, 0, 134}},
    {"Ctrl+Up and Shift+F1 keep their key", "\x1b[1;5A\x1b[1;2P", {0, 72, 0, 59}},
    {"modified tilde key", "\x1b[3;5~", {0, 83}},
    {"lone Esc", "\x1b", {27}},
    {"Esc twice", "\x1b\x1b", {27, 27}},
    {"unknown CSI swallowed whole", "\x1b[99~x\x1b[?1;2cy\x1b[Zz", {'x', 'y', 'z'}},
    {"Alt+letter swallowed",
     "\x1b"
     "ab",
     {'b'}},
    {"sequence cut by a control byte", "\x1b[1\r", {13}},
    {"truncated sequence at the end is dropped", "a\x1b[1;", {'a'}},
    {"UTF-8 n with tilde is one key",
     "\xc3\xb1"
     "a",
     {0xF1, 'a'}},
    {"UTF-8 a acute", "\xc3\xa1", {0xE1}},
    {"UTF-8 beyond Latin-1 is the substitute",
     "\xe2\x82\xac"
     "b",
     {TECLA_SUSTITUTA, 'b'}},
    {"four-byte character",
     "\xf0\x9f\x98\x80"
     "c",
     {TECLA_SUSTITUTA, 'c'}},
    {"bad continuation keeps the next byte",
     "\xc3"
     "a",
     {0xC3, 'a'}},
    {"malformed UTF-8 is the substitute: overlong digit, surrogate, past U+10FFFF",
     "\xe0\x80\xb1\xed\xa0\x80\xf4\x90\x80\x80"
     "e",
     {TECLA_SUSTITUTA, TECLA_SUSTITUTA, TECLA_SUSTITUTA, 'e'}},
    {"cut sequence is its lead, its continuation dropped",
     "\xe2\x82"
     "f",
     {0xE2, 'f'}},
    {"bytes that lead nothing are their own keys", "\xc0\x80\xf5\xff", {0xC0, 0x80, 0xF5, 0xFF}},
    {"Alt plus UTF-8 character swallowed",
     "\x1b\xc3\xb1"
     "d",
     {'d'}},
    {"application keypad digits", "\x1bOp\x1bOq\x1bOu\x1bOy", {'0', '1', '5', '9'}},
    {"application keypad Enter", "\x1bOM", {13}},
    {"application keypad operators", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX", {'*', '+', ',', '-', '.', '/', '='}},
    {"mouse report swallowed with its three bytes",
     "\x1b[M !!a\x1b[M#\x7f\x1b"
     "b",
     {'a', 'b'}},
    {"SGR mouse press and release swallowed", "\x1b[<0;12;5M\x1b[<0;12;5mc", {'c'}},
    {"mouse report cut by the end of input", "d\x1b[M ", {'d'}},
};

class DecodificarTecla : public testing::TestWithParam<Caso> {};

TEST_P(DecodificarTecla, DaLasTeclasEsperadas) { EXPECT_EQ(teclas(GetParam().bytes), GetParam().esperado); }

// The lambda builds each test's name from its row. GoogleTest accepts only letters, digits and
// underscores there and needs names to be unique, so two rows must not differ in punctuation
// alone: "lone Esc" becomes lone_Esc, and "lone-Esc" would clash with it.
INSTANTIATE_TEST_SUITE_P(Terminales, DecodificarTecla, testing::ValuesIn(CASOS), [](const auto& info) {
  std::string n;
  // The cast matters because isalnum is undefined for a negative char other than EOF.
  for (char c : std::string(info.param.nombre)) n += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST(DecodificarTecla, SecuenciaPartidaEsperaElResto) {
  // A sequence split across reads must not be settled before the wait runs out.
  const std::string partes[] = {"\x1b",   "\x1b[",    "\x1b[1",    "\x1b[1;5", "\x1b[[",  "\x1bO",
                                "\x1b[M", "\x1b[M !", "\x1b[<0;1", "\xc3",     "\xe2\x82"};
  // Passing false says more bytes may follow.
  for (const auto& p : partes)
    EXPECT_EQ(decodificarTecla(p, false, true).tipo, TipoTecla::Incompleta) << testing::PrintToString(p);
}

TEST(DecodificarTecla, SinUtf8CadaByteEsUnaTecla) {
  // Codes are expected as unsigned byte values, 241 and 225, not as negative chars.
  EXPECT_EQ(teclas("\xf1\xe1", false), (std::vector<int>{0xF1, 0xE1}));
}

}  // namespace
