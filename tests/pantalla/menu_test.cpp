// The main menu of the register: its screen, the option lines, the error
// limit with its closing screen, and how the program leaves the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "arnes.h"
#include "proceso.h"

namespace {

using arnes::Sesion;

constexpr int BLANCO_BRILLANTE = 15;  // PC colour 15, written as SGR 97
constexpr int AMARILLO = 11;          // PC colour 14 (yellow), written as SGR 93
constexpr int NORMAL = arnes::kColorPorDefecto;

class Menu : public testing::Test {
 protected:
  arnes::DirectorioTemporal dir;

  std::unique_ptr<Sesion> iniciar(const std::string& programa = RUTA_PREGUNTA1) {
    auto s = std::make_unique<Sesion>(arnes::Opciones{.programa = programa, .directorio = dir.ruta()});
    EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
    return s;
  }

  static void linea(Sesion& s, const std::string& texto) { ASSERT_TRUE(s.enviarYEsperar(texto + "\r")) << s.volcado(); }

  static bool menuVisible(const Sesion& s) {
    return s.contiene("BASE DE DATOS DE ALUMNOS", 3) && s.contiene(" < Edite Opcion > ==> ", 19);
  }

  static void esperarCierreEnCero(Sesion& s) {
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.codigoSalida(), 0);
  }
};

// Every text of the menu at its place, in its colour.
TEST_F(Menu, PantallaCeldaPorCelda) {
  auto s = iniciar();
  const struct {
    int columna, fila;
    const char* texto;
    int color;
  } esperado[] = {
      {10, 3, "           ", NORMAL},
      {21, 3, "BASE DE DATOS DE ALUMNOS", BLANCO_BRILLANTE},
      {21, 4, "________________________", NORMAL},
      {15, 6, " < 1  >", NORMAL},
      {22, 6, " Ingresar alumnos", BLANCO_BRILLANTE},
      {15, 8, " < 2  >", NORMAL},
      {22, 8, " Ingresar cursos", BLANCO_BRILLANTE},
      {15, 10, " < 3  >", NORMAL},
      {22, 10, " Ingresar notas de alumnos", BLANCO_BRILLANTE},
      {15, 12, " < 4  >", NORMAL},
      {22, 12, " Reporte de alumnos", BLANCO_BRILLANTE},
      {15, 14, " < 5  >", NORMAL},
      {22, 14, " Eliminar ", BLANCO_BRILLANTE},
      {15, 16, " < 0  >", NORMAL},
      {22, 16, " Finalizar ", BLANCO_BRILLANTE},
      {20, 19, " < Edite Opcion > ==> ", NORMAL},
  };
  std::string filas[arnes::kFilas + 1];
  for (auto& f : filas) f.assign(arnes::kColumnas, ' ');
  for (const auto& e : esperado) {
    const std::string texto = e.texto;
    EXPECT_EQ(s->texto(e.columna, e.fila, static_cast<int>(texto.size())), texto) << s->volcado();
    for (std::size_t i = 0; i < texto.size(); ++i) {
      filas[e.fila][e.columna - 1 + i] = texto[i];
      if (texto[i] != ' ') {
        EXPECT_EQ(s->color(e.columna + static_cast<int>(i), e.fila), e.color) << e.texto << " at " << i;
      }
    }
  }
  for (int f = 1; f <= arnes::kFilas; ++f) EXPECT_EQ(s->linea(f), filas[f]) << "row " << f << "\n" << s->volcado();
  EXPECT_EQ(s->cursor(), (arnes::Posicion{42, 19}));
}

// Lines that end the program at once with status 0.
TEST_F(Menu, OpcionCeroTerminaConEstadoCero) {
  for (const char* texto : {"", "0", "0000", "00000000000000"}) {
    SCOPED_TRACE(std::string("line '") + texto + "'");
    auto s = iniciar();
    linea(*s, texto);
    esperarCierreEnCero(*s);
  }
}

// Each line either redraws the menu without counting, or counts one error;
// three more rejected lines then tell which: the fourth error ends the program.
TEST_F(Menu, LineasQueRedibujanCuentanONo) {
  const struct {
    const char* texto;
    bool cuenta;
  } casos[] = {
      {"7", false},           {"99", false},         {"256", false},
      {"9999999999", false},  {"4294967297", false},  // 1 if it wrapped around 32 bits
      {"1234567890a", false},                         // kept as its first ten characters, all digits
      {" 1", true},           {"1 ", true},          {"-1", true},
      {"+1", true},           {"a", true},           {"5.0", true},
      {"\xc3\xb1", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("line '") + c.texto + "'");
    auto s = iniciar();
    linea(*s, c.texto);
    ASSERT_TRUE(menuVisible(*s)) << s->volcado();
    for (int i = 0; i < 3; ++i) linea(*s, "x");
    if (c.cuenta) {
      EXPECT_TRUE(s->esperarTexto("Paso el numero maximo de errores", arnes::kPlazo, 12)) << s->volcado();
    } else {
      EXPECT_TRUE(menuVisible(*s)) << s->volcado();
      EXPECT_FALSE(s->terminado());
      linea(*s, "x");
      EXPECT_TRUE(s->esperarTexto("Paso el numero maximo de errores", arnes::kPlazo, 12)) << s->volcado();
    }
  }
}

TEST_F(Menu, CuartoErrorMuestraCierreYTerminaTrasUnaTecla) {
  auto s = iniciar();
  for (const char* texto : {"a", "-", " "}) {
    linea(*s, texto);
    ASSERT_TRUE(menuVisible(*s)) << s->volcado();
  }
  linea(*s, "b");
  const std::string nota = "Nota: numero maximo de errores por ingreso de datos = 3";
  const std::string mensaje = "Paso el numero maximo de errores.....Vuelva otro dia";
  EXPECT_EQ(s->texto(25, 25, static_cast<int>(nota.size())), nota) << s->volcado();
  for (int i = 0; i < static_cast<int>(nota.size()); ++i) {
    if (nota[i] != ' ') {
      EXPECT_EQ(s->color(25 + i, 25), AMARILLO) << i;
    }
  }
  EXPECT_EQ(s->texto(20, 12, static_cast<int>(mensaje.size())), mensaje);
  EXPECT_EQ(s->color(20, 12), NORMAL);
  EXPECT_FALSE(s->contiene("BASE DE DATOS")) << "the screen is cleared first\n" << s->volcado();
  EXPECT_EQ(s->cursor(), (arnes::Posicion{20 + static_cast<int>(mensaje.size()), 12}));
  EXPECT_FALSE(s->terminado());
  s->enviar("z");
  esperarCierreEnCero(*s);
  // The note is on the bottom row: the end scrolls the screen up one row so
  // that the shell's prompt lands below it.
  EXPECT_EQ(s->caracter(20 + static_cast<int>(mensaje.size()), 11), "z") << "the key is echoed";
  EXPECT_EQ(s->texto(25, 24, static_cast<int>(nota.size())), nota) << s->volcado();
  EXPECT_EQ(s->cursor(), (arnes::Posicion{1, 25}));
}

// Three rejected lines leave the count at 3; a good line does not reset it,
// so a later rejected line is the fourth.
TEST_F(Menu, ErroresSeAcumulanEntreRedibujos) {
  auto s = iniciar();
  for (const char* texto : {"a", "b", "c", "9", "77"}) linea(*s, texto);
  ASSERT_TRUE(menuVisible(*s)) << s->volcado();
  linea(*s, "d");
  EXPECT_TRUE(s->contiene("Vuelva otro dia", 12)) << s->volcado();
}

// Special keys at the closing key wait: a whole escape sequence is one key,
// never echoed as loose characters.
TEST_F(Menu, SecuenciaDeEscapeEsUnaTecla) {
  for (std::string_view tecla : {arnes::tecla::kArriba, arnes::tecla::kF1, std::string_view("\x1b[[A"),
                                 std::string_view("\x1b[1;5C"), std::string_view("\x1b[24~")}) {
    SCOPED_TRACE(testing::PrintToString(std::string(tecla)));
    auto s = iniciar();
    for (int i = 0; i < 4; ++i) linea(*s, "a");
    ASSERT_TRUE(s->contiene("Vuelva otro dia", 12)) << s->volcado();
    s->enviar(tecla);
    esperarCierreEnCero(*s);
    const std::string resto = s->texto(72, 11, 9);
    EXPECT_EQ(resto, std::string(9, ' ')) << "nothing but a blank is echoed\n" << s->volcado();
  }
}

// A character sent as several UTF-8 bytes is one key, echoed as typed.
TEST_F(Menu, CaracterUtf8EsUnaTecla) {
  auto s = iniciar();
  for (int i = 0; i < 4; ++i) linea(*s, "a");
  s->enviar("\xc3\xb1");
  esperarCierreEnCero(*s);
  // Row 11: the end scrolled the closing screen up one row (its note is on the bottom row).
  EXPECT_EQ(s->caracter(72, 11), "\xc3\xb1") << s->volcado();
  EXPECT_EQ(s->caracter(73, 11), " ");
}

// Ctrl+D at the option prompt ends the input for good: the program ends as at
// option 0 instead of spinning.
TEST_F(Menu, FinDeEntradaTerminaComoOpcionCero) {
  auto s = iniciar();
  s->enviar("\x04");
  esperarCierreEnCero(*s);
}

// Ctrl+Z during a line read: where the stop cannot be made (no job control
// here) the program takes the terminal back and goes on reading.
TEST_F(Menu, CtrlZEnUnaLineaSigueLeyendo) {
  auto s = iniciar();
  ASSERT_TRUE(s->enviarYEsperar("\x1a")) << s->volcado();
  linea(*s, "0");
  esperarCierreEnCero(*s);
}

TEST(MenuSinTerminal, EntradaCerradaTerminaConEstadoCero) {
  for (const char* entrada : {"", "a\nb\n", "7\n", "1234"}) {
    SCOPED_TRACE(entrada);
    arnes::DirectorioTemporal dir;
    const arnes::Resultado r =
        arnes::ejecutar({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()}, entrada, std::chrono::seconds(20));
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_NE(r.salida.find("BASE DE DATOS DE ALUMNOS"), std::string::npos);
  }
}

// The terminal is left as it was found, whichever way the program ends.
class TerminalRestaurado : public Menu {
 protected:
  // The shell records the modes before the program takes the terminal.
  std::unique_ptr<Sesion> iniciarAnotando() {
    auto s =
        std::make_unique<Sesion>(arnes::Opciones{.programa = "/bin/sh",
                                                 .argumentos = {"-c", "stty -g > modos.antes; exec " RUTA_PREGUNTA1},
                                                 .directorio = dir.ruta()});
    EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
    return s;
  }

  std::string modosAntes() const {
    std::ifstream f(dir.archivo("modos.antes"));
    std::string modos;
    std::getline(f, modos);
    return modos;
  }
};

TEST_F(TerminalRestaurado, TrasSenalMientrasLeeUnaTecla) {
  for (int senal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(senal));
    auto s = iniciarAnotando();
    for (int i = 0; i < 4; ++i) linea(*s, "a");
    ASSERT_TRUE(s->contiene("Vuelva otro dia", 12)) << s->volcado();
    EXPECT_NE(arnes::comoStty(s->modos()), modosAntes()) << "a key read changes the modes";
    s->senalar(senal);
    ASSERT_TRUE(s->esperarFin()) << s->volcado();
    EXPECT_EQ(s->senalFinal(), senal) << "the signal still ends the program";
    EXPECT_EQ(arnes::comoStty(s->modos()), modosAntes());
    EXPECT_TRUE(s->cursorVisible());
  }
}

TEST_F(TerminalRestaurado, TrasCadaFinPropio) {
  const struct {
    const char* nombre;
    std::string teclas;
  } finales[] = {
      {"option 0", "0\r"},
      {"error limit", "a\ra\ra\ra\rz"},
      {"end of input", "\x04"},
  };
  for (const auto& f : finales) {
    SCOPED_TRACE(f.nombre);
    auto s = iniciarAnotando();
    s->enviar(f.teclas);
    ASSERT_TRUE(s->esperarFin()) << s->volcado();
    EXPECT_EQ(s->codigoSalida(), 0);
    EXPECT_EQ(arnes::comoStty(s->modos()), modosAntes());
  }
}

}  // namespace
