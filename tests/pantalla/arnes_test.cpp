// Self-test of the screen harness: it must read what a person would see, and
// know when the program waits for a key, on ordinary programs.
#include "arnes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using arnes::Opciones;
using arnes::Posicion;
using arnes::Sesion;

// The commands run through sh -c, so an escape written "\\033" here reaches printf as \033, and it
// is printf that turns it into the Esc byte.
Opciones guion(const std::string& comandos) { return {.programa = "/bin/sh", .argumentos = {"-c", comandos}}; }

Opciones eco(std::vector<std::string> argumentos) {
  return {.programa = RUTA_ECO_PRUEBA, .argumentos = std::move(argumentos)};
}

// A hexadecimal signal mask line ("SigIgn:", "SigBlk:") of /proc/PID/status.
unsigned long mascara(pid_t pid, const std::string& campo) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  // The field must open the line. stoul skips the blanks after the colon and reads the digits in
  // base 16.
  for (std::string linea; std::getline(f, linea);)
    if (linea.rfind(campo, 0) == 0) return std::stoul(linea.substr(campo.size()), nullptr, 16);
  ADD_FAILURE() << "sin " << campo << " para " << pid;
  // All bits set, so a caller expecting an empty mask fails as well. ADD_FAILURE does not return
  // by itself, unlike the ASSERT macros, which cannot be used in a function returning a value.
  return ~0UL;
}

// Sets a variable of the test's own environment for one scope.
class VariableTemporal {
 public:
  // The old value is copied into a string because setenv may invalidate what getenv returned. The
  // name is kept only as a pointer, so it must outlive the object, as a literal does.
  VariableTemporal(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* v = getenv(nombre)) anterior_ = v;
    setenv(nombre, valor, 1);
  }
  // An empty optional means the variable was not set at all, and it is then removed; one that was
  // set but empty gets its empty value back.
  ~VariableTemporal() { anterior_ ? setenv(nombre_, anterior_->c_str(), 1) : unsetenv(nombre_); }

 private:
  const char* nombre_;
  std::optional<std::string> anterior_;
};

// For a string of only blanks the search gives npos, and npos + 1 wraps to 0, so everything is
// erased.
std::string sinEspaciosAlFinal(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

// --- Reading the screen -----------------------------------------------------

struct CeldaEsperada {
  int columna, fila;
  const char* texto;
  int color;
};

TEST(ArnesPantalla, LeeTextoYColorDeCadaCelda) {
  // Cursor moves in the script give row then column, while the harness takes column then row:
  // "[3;10H" is checked at (10, 3). The final read keeps the shell alive and waiting while the
  // cells are examined.
  Sesion s(
      guion("printf '\\033[2J\\033[3;10Hhola\\033[25;78Hfin"
            "\\033[12;40H\\033[97mB\\033[0mN\\033[31mR\\033[1;37mG\\033[0m"
            "\\033[7;1Hañ'; read x"));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  const CeldaEsperada casos[] = {
      {10, 3, "h", arnes::kColorPorDefecto},
      {13, 3, "a", arnes::kColorPorDefecto},
      {14, 3, " ", arnes::kColorPorDefecto},
      {78, 25, "f", arnes::kColorPorDefecto},
      {80, 25, "n", arnes::kColorPorDefecto},
      {40, 12, "B", 15},                       // SGR 97: bright white
      {41, 12, "N", arnes::kColorPorDefecto},  // SGR 0
      {42, 12, "R", 1},
      {43, 12, "G", 7},  // bold plus 37 stays colour 7
      {1, 7, "a", arnes::kColorPorDefecto},
      {2, 7, "ñ", arnes::kColorPorDefecto},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(s.caracter(c.columna, c.fila), c.texto) << "(" << c.columna << "," << c.fila << ")" << s.volcado();
    EXPECT_EQ(s.color(c.columna, c.fila), c.color) << "(" << c.columna << "," << c.fila << ")";
  }
  EXPECT_EQ(s.texto(10, 3, 4), "hola");
  // A line comes back at full width: 9 blanks, 4 letters and 67 blanks make 80 columns.
  EXPECT_EQ(s.linea(3), std::string(9, ' ') + "hola" + std::string(67, ' '));
  EXPECT_TRUE(s.contiene("fin", 25));
  EXPECT_FALSE(s.contiene("fin", 24));
  // The ñ takes two bytes in UTF-8 but one cell, so after two letters from column 1 the cursor is
  // at column 3.
  EXPECT_EQ(s.cursor(), (Posicion{3, 7}));
}

// --- Knowing the program waits for a key -------------------------------------

class ArnesEspera : public testing::TestWithParam<const char*> {};

// After each key the program works 40 ms in silence before drawing: the
// harness must not take that silence for waiting.
TEST_P(ArnesEspera, InactivoSoloTrasDibujarLaRespuesta) {
  Sesion s(eco({"espera", GetParam()}));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_EQ(s.texto(1, 1, 5), "listo") << s.volcado();
  for (char tecla : std::string("xyz")) {
    ASSERT_TRUE(s.enviarYEsperar(std::string(1, tecla))) << s.volcado();
    // For 'y' this gives "tecla 2: y". Number and key both change each time, so returning before
    // the drawing would leave the previous answer in row 2 and fail.
    std::string esperado = "tecla " + std::to_string(tecla - 'x' + 1) + ": " + tecla;
    EXPECT_EQ(s.texto(1, 2, 10), esperado) << s.volcado();
  }
  EXPECT_FALSE(s.terminado());
}

INSTANTIATE_TEST_SUITE_P(Llamadas, ArnesEspera, testing::Values("read", "poll", "ppoll", "select", "pselect"));

TEST(ArnesEsperaLinea, LineaAMedioEscribirCuentaComoEspera) {
  Sesion s(guion("printf 'Nombre: '; read x; printf '\\nHola %s' \"$x\"; read y"));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  // "Nombre: " fills columns 1 to 8.
  EXPECT_EQ(s.cursor(), (Posicion{9, 1}));
  ASSERT_TRUE(s.enviarYEsperar("Ana")) << s.volcado();
  // Without Enter the shell's read has not returned; the letters are there because the terminal
  // echoes them.
  EXPECT_EQ(s.texto(1, 1, 11), "Nombre: Ana") << s.volcado();
  ASSERT_TRUE(s.enviarYEsperar(arnes::tecla::kEnter)) << s.volcado();
  EXPECT_EQ(s.texto(1, 3, 8), "Hola Ana") << s.volcado();  // Enter is echoed as a new line first
}

// A wait with a timeout (the pause after Esc) ends by itself and draws then.
TEST(ArnesEsperaLinea, PausaTrasEscNoCuentaComoEspera) {
  Sesion s(eco({"esc"}));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ASSERT_TRUE(s.enviarYEsperar(arnes::tecla::kEsc)) << s.volcado();
  EXPECT_EQ(sinEspaciosAlFinal(s.linea(2)), "Esc solo") << s.volcado();
  // The arrow key sends a sequence that itself starts with Esc, so the program must tell it from
  // the lone key tried before.
  ASSERT_TRUE(s.enviarYEsperar(arnes::tecla::kArriba)) << s.volcado();
  EXPECT_EQ(sinEspaciosAlFinal(s.linea(2)), "secuencia") << s.volcado();
}

TEST(ArnesEsperaLinea, SinEsperaDeTeclasAgotaElPlazo) {
  // One script keeps the processor busy and the other sleeps; neither is reading a key, so both
  // must run out the time limit while still alive.
  for (const char* comandos : {"while :; do :; done", "sleep 30"}) {
    Sesion s(guion(comandos));
    EXPECT_FALSE(s.esperarInactivo(arnes::Plazo{300})) << comandos;
    EXPECT_FALSE(s.terminado()) << comandos;
  }
}

// --- Terminal answers and modes -----------------------------------------------

TEST(ArnesTerminal, RespondeALaPosicionDelCursor) {
  Sesion s(eco({"cursor"}));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  // The terminal's report gives row before column: row 5, column 10.
  EXPECT_EQ(sinEspaciosAlFinal(s.linea(1)), "respuesta: [5;10R") << s.volcado();
}

TEST(ArnesTerminal, ModosComoLosDaStty) {
  Sesion s(guion("stty -g; read x; stty -echo -icanon; read y"));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  const termios antes = s.modos();
  // The stty -g text can be longer than 80 columns and wrap, so both full rows are joined before
  // trimming.
  EXPECT_EQ(sinEspaciosAlFinal(s.linea(1) + s.linea(2)), arnes::comoStty(antes)) << s.volcado();
  EXPECT_TRUE(antes.c_iflag & IUTF8);
  ASSERT_TRUE(s.enviarYEsperar(arnes::tecla::kEnter)) << s.volcado();
  const termios despues = s.modos();
  EXPECT_FALSE(despues.c_lflag & (ECHO | ICANON));
  EXPECT_NE(arnes::comoStty(antes), arnes::comoStty(despues));
}

// --- Start-up and end ----------------------------------------------------------

TEST(ArnesArranque, EntornoDirectorioYTamano) {
  std::string ruta;
  {
    // Declared before the session, so it is destroyed after it; the path is copied outside the
    // block to check the removal.
    arnes::DirectorioTemporal dir;
    ruta = dir.ruta();
    VariableTemporal columnas("COLUMNS", "132"), lineas("LINES", "50"), fuera("ARNES_FUERA", "1"), term("TERM", "dumb");
    // ${VAR-no} prints "no" only for an unset variable, which tells a removed one from an empty
    // one.
    Sesion s(
        {.programa = "/bin/sh",
         .argumentos = {"-c",
                        "printf '[%s][%s][%s][%s][%s]\\n' \"${COLUMNS-no}\" \"${LINES-no}\" "
                        "\"${ARNES_EXTRA-no}\" \"${ARNES_FUERA-no}\" \"$TERM\"; stty size; pwd; : > creado; read x"},
         .directorio = ruta,
         .entorno = {{"ARNES_EXTRA", "si"}},
         .sinEntorno = {"ARNES_FUERA"}});
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    EXPECT_EQ(sinEspaciosAlFinal(s.linea(1)), "[no][no][si][no][xterm-256color]") << s.volcado();
    EXPECT_EQ(sinEspaciosAlFinal(s.linea(2)), "25 80");
    EXPECT_EQ(sinEspaciosAlFinal(s.linea(3)), ruta);
    EXPECT_TRUE(std::filesystem::exists(dir.archivo("creado")));
  }
  EXPECT_FALSE(std::filesystem::exists(ruta));
}

// A runner started in the background ignores SIGINT; the program must not inherit that.
TEST(ArnesArranque, SenalesPorDefectoAunqueElPadreLasIgnore) {
  sigset_t bloqueo, previo;
  sigemptyset(&bloqueo);
  sigaddset(&bloqueo, SIGUSR1);
  auto anterior = signal(SIGINT, SIG_IGN);
  // Ignored signals and the blocked mask both survive fork and exec, so they are set before the
  // session starts and restored right after, leaving later tests unaffected.
  sigprocmask(SIG_BLOCK, &bloqueo, &previo);
  Sesion s({.programa = "/bin/cat"});
  signal(SIGINT, anterior);
  sigprocmask(SIG_SETMASK, &previo, nullptr);
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_EQ(mascara(s.pid(), "SigIgn:"), 0UL);
  EXPECT_EQ(mascara(s.pid(), "SigBlk:"), 0UL);
}

TEST(ArnesArranque, GanchoCorreEnElHijoTrasPrepararlo) {
  Sesion s({.programa = "/bin/sh", .argumentos = {"-c", "ulimit -f; read x"}, .antesDeExec = [] {
              signal(SIGXFSZ, SIG_IGN);
              // The limit is in bytes but the shell's ulimit -f counts blocks of 512, so 3584
              // bytes print as 7.
              rlimit limite{7 * 512, 7 * 512};
              setrlimit(RLIMIT_FSIZE, &limite);
            }});
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_EQ(sinEspaciosAlFinal(s.linea(1)), "7") << s.volcado();
  // Signal n is bit n - 1 of the mask. Finding it set shows that the hook ran after the signals
  // were reset to their defaults.
  EXPECT_TRUE(mascara(s.pid(), "SigIgn:") & (1UL << (SIGXFSZ - 1)));
}

struct FinEsperado {
  Opciones opciones;
  int senalAEnviar;  // 0: none
  // A normal exit gives its code and signal 0; death by a signal gives code -1 and the signal's
  // number.
  int codigo;
  int senal;
};

TEST(ArnesFin, EstadoDeSalida) {
  const FinEsperado casos[] = {
      {guion("exit 3"), 0, 3, 0},
      {guion("kill -TERM $$"), 0, -1, SIGTERM},
      {{.programa = "/bin/cat"}, SIGHUP, -1, SIGHUP},
  };
  for (const auto& c : casos) {
    Sesion s(c.opciones);
    if (c.senalAEnviar) {
      // Waiting until cat reads ensures that the signal reaches cat itself, not a child still
      // being prepared.
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      s.senalar(c.senalAEnviar);
    }
    ASSERT_TRUE(s.esperarFin()) << c.opciones.programa << s.volcado();
    EXPECT_EQ(s.codigoSalida(), c.codigo) << c.opciones.programa << s.volcado();
    EXPECT_EQ(s.senalFinal(), c.senal) << c.opciones.programa;
  }
}

TEST(ArnesFin, FalloDeEjecucionSeVeEnPantalla) {
  Sesion s({.programa = "/no/existe"});
  ASSERT_TRUE(s.esperarFin()) << s.volcado();
  // 127 is also what shells return for a command that cannot be found.
  EXPECT_EQ(s.codigoSalida(), 127);
  EXPECT_TRUE(s.contiene("no se pudo ejecutar /no/existe")) << s.volcado();
}

}  // namespace
