// The line editor, fed the bytes a terminal sends: what the line holds, where
// its cursor is, what the keys ask for, and that the echo keeps a screen row
// showing exactly the line after every key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor.h"

namespace {

// A screen row the echo is written on: one cell per byte, 8 steps back.
struct Fila {
  // Cells are added or overwritten but never removed, so an erased character disappears only if
  // the echo writes a blank over it.
  std::string celdas;
  std::size_t cursor = 0;
  int pitidos = 0;

  void escribir(const std::string& eco) {
    for (char c : eco) {
      if (c == '\a') {
        ++pitidos;
      } else if (c == '\b') {
        // A fatal assertion returns from this function at once, which keeps the unsigned cursor
        // from wrapping below zero.
        ASSERT_GT(cursor, 0u) << "steps back past the field's start";
        --cursor;
      } else {
        // At the end of the row a cell is added first; anywhere else the byte replaces the one
        // under the cursor, as a terminal does without shifting the rest.
        if (cursor == celdas.size()) celdas.push_back(' ');
        celdas[cursor++] = c;
      }
    }
  }
  // What the row shows, trailing blanks dropped.
  std::string visible() const { return celdas.substr(0, celdas.find_last_not_of(' ') + 1); }
};

struct Resultado {
  // Text and cursor belong to the last line started, while actions and beeps add up over all the
  // lines typed.
  std::string texto;
  std::size_t cursor;
  std::vector<Edicion> acciones;  // every action other than Sigue, in order
  int pitidos;
};

// Feeds the bytes as the terminal layer does, one decoded key at a time,
// starting a new line after each Enter, and checks the echo after every key.
Resultado teclear(const std::string& bytes, std::size_t maximo, bool utf8 = true, TeclasTerminal teclas = {}) {
  EditorLinea e;
  empezarLinea(e, maximo);
  Fila fila;
  Resultado r{};
  std::string_view resto(bytes);
  while (!resto.empty()) {
    Tecla t = decodificarTecla(resto, false, utf8);
    // All the bytes are already at hand, so a sequence still incomplete here is decoded again with
    // the flag set, to settle it as it stands. A lone ESC at the end of the input is such a case.
    if (t.tipo == TipoTecla::Incompleta) t = decodificarTecla(resto, true, utf8);
    // Each key has to consume at least one byte, or this loop would not end.
    resto.remove_prefix(t.consumidos);
    // The echo is worked out from the line before and after the key, so the old state must be
    // copied before the edit changes it.
    const EditorLinea antes = e;
    const Edicion accion = editarLinea(e, t, teclas);
    fila.escribir(ecoDeEdicion(antes, e));
    EXPECT_LE(e.texto.size(), maximo);
    // Trailing blanks are dropped on both sides because a cell blanked by an erase looks the same
    // as a typed space. For a line of blanks only, find_last_not_of gives npos, and adding 1 wraps
    // it to 0, an empty text. The cursor check that follows still tells "ab " from "ab".
    EXPECT_EQ(fila.visible(), e.texto.substr(0, e.texto.find_last_not_of(' ') + 1)) << "the screen shows the line";
    EXPECT_EQ(fila.cursor, e.cursor) << "the screen's cursor is the line's";
    if (accion != Edicion::Sigue) r.acciones.push_back(accion);
    // A new line starts only if bytes remain, so the last one can still be read after its Enter:
    // "ab\ncd\n" returns "cd", not an empty text.
    if (accion == Edicion::Fin && !resto.empty()) {
      empezarLinea(e, maximo);
      // The new row starts empty, but the beep count is carried over because the result reports
      // the total.
      fila = Fila{.celdas = {}, .cursor = 0, .pitidos = fila.pitidos};
    }
  }
  r.texto = e.texto;
  r.cursor = e.cursor;
  r.pitidos = fila.pitidos;
  return r;
}

struct Caso {
  const char* nombre;
  std::string bytes;
  // The limit counts stored bytes, one per character, so a two-byte UTF-8 character uses one
  // place.
  std::size_t maximo;
  std::string texto;
  std::size_t cursor;
  int pitidos = 0;
};

// These must stay above the table: globals of one file are initialised in order, and the rows join
// these strings while the table is being built.
const std::string IZQ = "\x1b[D", DER = "\x1b[C", INICIO = "\x1b[H", FIN = "\x1b[F", SUPR = "\x1b[3~";

// Some literals are split because a hex escape takes in every hex digit after it: "\x7fa" would be
// a single escape, not DEL and an "a". The cursor is the one left after the last key: in "Left
// then insert", three Lefts take it from 4 to 1 in "Lpez", and the inserted "o" moves it to 2.
const Caso CASOS[] = {
    {"plain text", "Garcia", 10, "Garcia", 6},
    {"DEL erases before the cursor", "Perx\x7f", 10, "Per", 3},
    {"BS erases too", "Perx\b", 10, "Per", 3},
    {"erasing at the start does nothing",
     "\x7f\x7f"
     "a",
     10, "a", 1},
    {"three erases then more text", "Per\x7f\x7f\x7fLopez", 10, "Lopez", 5},
    {"Left then insert", "Lpez" + IZQ + IZQ + IZQ + "o", 10, "Lopez", 2},
    {"Home then insert", "opez" + INICIO + "L", 10, "Lopez", 1},
    {"Ctrl+A and Ctrl+E",
     "bc\x01"
     "a\x05"
     "d",
     10, "abcd", 4},
    {"End after Home", "ab" + INICIO + FIN + "c", 10, "abc", 3},
    {"Right stops at the end", "ab" + DER + DER + "c", 10, "abc", 3},
    {"Left stops at the start", "ab" + IZQ + IZQ + IZQ + "c", 10, "cab", 1},
    {"Delete under the cursor", "abXc" + IZQ + IZQ + SUPR, 10, "abc", 2},
    {"Delete at the end does nothing", "abc" + SUPR, 10, "abc", 3},
    {"Ctrl+D on a non-empty line deletes under the cursor", "abc" + INICIO + "\x04", 10, "bc", 0},
    {"Ctrl+U erases back to the start", "abc" + IZQ + "\x15", 10, "c", 0},
    {"Ctrl+W erases the word before the cursor", "ab cd  \x17", 10, "ab ", 3},
    {"Ctrl+W twice", "ab cd\x17\x17", 10, "", 0},
    {"an eleventh character beeps and is not taken", "12345678901", 10, "1234567890", 10, 1},
    {"a full field takes nothing in the middle either", "123456789" + IZQ + "ab", 9, "123456789", 8, 2},
    {"a full field takes again after an erase", "1234567890\x7fX", 10, "123456789X", 10},
    {"arrows, Insert, F-keys and PgUp never reach the line", "a\x1b[A\x1b[B\x1b[2~\x1bOP\x1b[5~\x1b[15~b", 10, "ab", 2},
    {"unknown sequences never reach the line", "a\x1b[200~\x1b[99;9x\x1bxb", 10, "ab", 2},
    {"a control key beeps and is not stored", "a\tb\x07\x1b", 10, "ab", 2, 3},
    {"a UTF-8 n with tilde is one Latin-1 byte",
     "Nu\xc3\xb1"
     "ez",
     10,
     "Nu\xf1"
     "ez",
     5},
    {"and is erased as one", "\xc3\xb1\x7f", 10, "", 0},
    {"a character Latin-1 lacks is the substitute, not Ctrl+Z",
     "a\xe2\x82\xac"
     "b",
     10,
     "a\x1a"
     "b",
     3},
    {"multi-byte characters count one each against the field", "\xc3\xb1\xc3\xb1\xc3\xb1", 2, "\xf1\xf1", 2, 1},
    {"Enter ends the line, CR LF as one", "ab\r\ncd\r", 10, "cd", 2},
    {"LF alone ends the line", "ab\ncd\n", 10, "cd", 2},
    {"two CRs are two lines", "ab\r\rcd", 10, "cd", 2},
    {"keypad digits are typed and its Enter ends the line", "\x1bOq\x1bOM\x1bOr\x1bOk\x1bOs", 10, "2+3", 3},
    {"edits inside pasted text", "Gracia" + INICIO + DER + SUPR + DER + "r", 10, "Garcia", 3},
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class EditorTabla : public testing::TestWithParam<Caso> {};

TEST_P(EditorTabla, LineaCursorYEco) {
  const Caso& c = GetParam();
  // Every row runs in UTF-8 with the default terminal keys; other settings have tests of their own
  // below.
  const Resultado r = teclear(c.bytes, c.maximo);
  EXPECT_EQ(r.texto, c.texto);
  EXPECT_EQ(r.cursor, c.cursor);
  EXPECT_EQ(r.pitidos, c.pitidos);
}

// Test names may not contain the spaces and signs used in the rows' names, so the index is used. A
// row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Teclas, EditorTabla, testing::ValuesIn(CASOS),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

TEST(Editor, AccionesDeLasTeclasDeControl) {
  // Only actions other than Sigue are recorded, so an empty list means that every key just went on
  // with the line.
  EXPECT_EQ(teclear("ab\r", 10).acciones, std::vector<Edicion>{Edicion::Fin});
  EXPECT_EQ(teclear("\x04", 10).acciones, std::vector<Edicion>{Edicion::FinEntrada});
  EXPECT_EQ(teclear("a\x04", 10).acciones, std::vector<Edicion>{}) << "Ctrl+D ends input only on an empty line";
  EXPECT_EQ(teclear("a\x0c", 10).acciones, std::vector<Edicion>{Edicion::Redibujar});
  EXPECT_EQ(teclear("a\x03", 10).acciones, std::vector<Edicion>{Edicion::Interrumpir});
  EXPECT_EQ(teclear("a\x1c", 10).acciones, std::vector<Edicion>{Edicion::Salir});
  EXPECT_EQ(teclear("a\x1a", 10).acciones, std::vector<Edicion>{Edicion::Suspender});
  EXPECT_EQ(teclear("a\x0c", 10).texto, "a") << "Ctrl+L leaves the line";
}

// The terminal's own erase and kill characters, and signal keys moved or
// switched off with stty.
TEST(Editor, TeclasDelTerminal) {
  TeclasTerminal propias;
  propias.borrar = '#';
  propias.borrarLinea = 0x18;  // Ctrl+X
  propias.interrumpir = 0x07;  // Ctrl+G
  propias.salir = 0;           // off
  EXPECT_EQ(teclear("abc#", 10, true, propias).texto, "ab");
  EXPECT_EQ(teclear("abc\x18"
                    "d",
                    10, true, propias)
                .texto,
            "d");
  EXPECT_EQ(teclear("a\x07", 10, true, propias).acciones, std::vector<Edicion>{Edicion::Interrumpir});
  EXPECT_EQ(teclear("a\x1c", 10, true, propias).acciones, std::vector<Edicion>{});
  EXPECT_EQ(teclear("a\x7f\b", 10, true, propias).texto, "") << "BS and DEL erase whatever the terminal's erase is";
}

// On a terminal that sends one byte per character, every byte above 127 is
// a character of its own.
TEST(Editor, TerminalLatin1) {
  EXPECT_EQ(teclear("Nu\xf1"
                    "ez",
                    10, false)
                .texto,
            "Nu\xf1"
            "ez");
  // In UTF-8 these two bytes would be stored as the single byte \xf1; here they stay two
  // characters.
  EXPECT_EQ(teclear("\xc3\xb1", 10, false).texto, "\xc3\xb1");
}

// Between lines: only the LF right after a CR that ended a line is dropped.
TEST(Editor, RestoDeRetornoEntreLineas) {
  const TeclasTerminal teclas;
  EditorLinea e;
  empezarLinea(e, 10);
  // These keys are built by hand and go straight to the editor, without the decoder.
  const Tecla cr{TipoTecla::Caracter, 13, 1}, lf{TipoTecla::Caracter, 10, 1};
  EXPECT_EQ(editarLinea(e, cr, teclas), Edicion::Fin);
  // The call also changes the editor: it uses up the LF owed after a CR, so the same question
  // asked again gives false. The order of the checks below therefore matters.
  EXPECT_TRUE(esRestoDeRetorno(e, lf));
  EXPECT_FALSE(esRestoDeRetorno(e, lf)) << "a second LF is a key of its own";
  EXPECT_EQ(editarLinea(e, cr, teclas), Edicion::Fin);
  // Any other key cancels the owed LF as well, so the LF asked about next counts as a new Enter.
  EXPECT_FALSE(esRestoDeRetorno(e, Tecla{TipoTecla::Caracter, 'S', 1}));
  EXPECT_FALSE(esRestoDeRetorno(e, lf)) << "only right after the CR";
  EXPECT_EQ(editarLinea(e, lf, teclas), Edicion::Fin);
  EXPECT_FALSE(esRestoDeRetorno(e, lf)) << "a LF that ended a line leaves nothing owed";
}

}  // namespace
