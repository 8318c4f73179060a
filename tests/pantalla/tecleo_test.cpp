// Typing as people type: pasted, typed ahead while the program is busy,
// edited in the middle of a line, or with special keys where the program
// waits. Each case checks the screen and the bytes stored together: the
// screen must show exactly what the file gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "esperas.h"
#include "llamadas.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "textos_pantalla.h"

namespace {

using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::opcionesPregunta1;
using pantalla::teclearTodo;
using registros::Campos;
namespace tecla = arnes::tecla;

const std::string IZQ(tecla::kIzquierda), DER(tecla::kDerecha), INICIO(tecla::kInicio), SUPR(tecla::kSuprimir),
    ABAJO(tecla::kAbajo), ARRIBA(tecla::kArriba);
const std::string BORRA(tecla::kRetroceso);

// A whole row as the student screen shows a field: the prompt at column 18
// and the value after it.
std::string filaCampo(const std::string& prompt, const std::string& valor) {
  std::string fila = std::string(17, ' ') + prompt + valor;
  fila.resize(arnes::kColumnas, ' ');
  return fila;
}

struct FilasAlumno {
  std::string codigo, apellido, nombre, edad;  // as the screen shows them (UTF-8)
};

void comprobarFilasAlumno(const Sesion& s, const FilasAlumno& f) {
  EXPECT_EQ(s.linea(8), filaCampo(" * Codigo del Alumno   : ", f.codigo)) << s.volcado();
  EXPECT_EQ(s.linea(9), filaCampo(" * Apellido del alumno : ", f.apellido));
  EXPECT_EQ(s.linea(10), filaCampo(" * Nombre del alumno   : ", f.nombre));
  EXPECT_EQ(s.linea(11), filaCampo(" * Edad                : ", f.edad));
}

// --- A student typed in many ways -------------------------------------------

struct CasoAlumno {
  const char* nombre;
  std::vector<std::string> envios;  // each one write, from the menu to the age typed, its Enter not yet
  std::string finEdad;              // what ends the age line
  Campos guardado;                  // what the file must hold, and the screen show
};

void PrintTo(const CasoAlumno& c, std::ostream* os) { *os << c.nombre; }

const CasoAlumno CASOS_ALUMNO[] = {
    {"a whole student pasted at the menu", {"1\r12345678AGarcia\rAna\r25"}, "\r", {"12345678A", "Garcia", "Ana", 25}},
    {"Backspace typed key by key",
     {"1\r", "52345678E", "P", "e", "r", BORRA, BORRA, BORRA, "L", "o", "p", "e", "z", "\r", "Ana\r", "25"},
     "\r",
     {"52345678E", "Lopez", "Ana", 25}},
    {"Backspace inside pasted text",
     {"1\r", "52345678EPer" + BORRA + BORRA + BORRA + "Lopez\rAna\r25"},
     "\r",
     {"52345678E", "Lopez", "Ana", 25}},
    {"Left, Home, Delete and Ctrl+U inside a line",
     {"1\r", "12345678A", "Lpez" + IZQ + IZQ + IZQ + "o\r", "xAnna" + INICIO + SUPR + DER + SUPR + "\r",
      "99\x15"
      "25"},
     "\r",
     {"12345678A", "Lopez", "Ana", 25}},
    {"the same edits pasted in one write",
     {"1\r12345678ALpez" + IZQ + IZQ + IZQ + "o\rxAnna" + INICIO + SUPR + DER + SUPR +
      "\r99\x15"
      "25"},
     "\r",
     {"12345678A", "Lopez", "Ana", 25}},
    {"an eleventh character is refused",
     {"1\r", "12345678A", "ABCDEFGHIJK\r", "Ana\r", "25"},
     "\r",
     {"12345678A", "ABCDEFGHIJ", "Ana", 25}},
    {"an eleventh character pasted is refused, the next line goes on",
     {"1\r12345678AABCDEFGHIJKLM\rAna\r25"},
     "\r",
     {"12345678A", "ABCDEFGHIJ", "Ana", 25}},
    {"a refused character leaves room after an erase",
     {"1\r", "12345678A", "ABCDEFGHIJK" + BORRA + "Z\r", "Ana\r", "25"},
     "\r",
     {"12345678A", "ABCDEFGHIZ", "Ana", 25}},
    {"CR LF line ends pasted", {"1\r\n", "12345678AGarcia\r\nAna\r\n25"}, "\r\n", {"12345678A", "Garcia", "Ana", 25}},
    {"arrows, F1 and Insert never reach a line",
     {"1\r", "12345678A", "Gar" + ARRIBA + ABAJO + std::string(tecla::kF1) + std::string(tecla::kInsertar) + "cia\r",
      "Ana\r", "25"},
     "\r",
     {"12345678A", "Garcia", "Ana", 25}},
};

class TecleoAlumno : public testing::TestWithParam<CasoAlumno> {};

TEST_P(TecleoAlumno, PantallaYArchivo) {
  const CasoAlumno& c = GetParam();
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ASSERT_TRUE(teclearTodo(s, c.envios));
  const Campos& g = c.guardado;
  comprobarFilasAlumno(s, {g.codigo, g.apellido, g.nombre, std::to_string(g.edad)});
  EXPECT_EQ(s.cursor(), (arnes::Posicion{43 + static_cast<int>(std::to_string(g.edad).size()), 11}));
  ASSERT_TRUE(teclearTodo(s, {c.finEdad, "N", "k"}));
  EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();
  EXPECT_EQ(registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"))), std::vector<Campos>{g});
}

INSTANTIATE_TEST_SUITE_P(Casos, TecleoAlumno, testing::ValuesIn(CASOS_ALUMNO),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

// --- Keys typed while the program is busy ---------------------------------

// Keys typed while the program scans a large register for a duplicate code:
// the program stops itself in the middle of the scan (between two reads of
// the file, where signals are on and nothing is echoed), the rest of the
// student is typed, and it goes on. Every key must be shown when its field
// takes it and stored as shown; an Enter typed meanwhile is a carriage
// return, as at a read.
TEST(TecleoAdelantado, DuranteElBarridoDeUnRegistroGrande) {
  constexpr int REGISTROS = 30000;  // about 1.8 MB: several reads of the stream's buffer
  DirectorioTemporal dir;
  const std::string otro = registros::registro({"87654321Z", "Ruiz", "Eva", 30});
  std::string grande;
  grande.reserve(REGISTROS * otro.size());
  for (int i = 0; i < REGISTROS; ++i) grande += otro;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), grande);
  Sesion s(llamadas::conParadaEnLectura(llamadas::conLibreria(opcionesPregunta1(dir), ""), "ALUMNO.txt",
                                        static_cast<long long>(grande.size() / 2)));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ASSERT_TRUE(teclearTodo(s, {"1\r", "12345678"}));
  s.enviar("A");  // the ninth key starts the scan
  ASSERT_TRUE(arnes::esperarDetenido(s.pid(), arnes::kPlazo)) << "the scan never reached its middle\n" << s.volcado();
  EXPECT_TRUE(s.modos().c_lflag & ISIG) << "stopped in a key read, not in the scan";
  EXPECT_FALSE(s.modos().c_iflag & ICRNL) << "an Enter typed while busy is not turned into a line feed";
  s.enviar("Garcia\rAn" + BORRA + "na\r25");
  s.senalar(SIGCONT);
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  comprobarFilasAlumno(s, {"12345678A", "Garcia", "Ana", "25"});
  ASSERT_TRUE(teclearTodo(s, {"\r", "N", "k"}));
  const std::string bytes = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
  ASSERT_EQ(bytes.size(), (REGISTROS + 1) * registros::TAM_ALUMNO);
  EXPECT_EQ(registros::leerCampos(bytes.substr(REGISTROS * registros::TAM_ALUMNO)),
            (std::vector<Campos>{{"12345678A", "Garcia", "Ana", 25}}));
}

// --- Signal keys in a line ---------------------------------------------------

// Ctrl+C and Ctrl+\ typed in a line end the program by their signal, as the
// terminal's own line mode did, with the terminal's modes as the shell had
// them; the student being typed is not stored.
TEST(TeclasDeSenalEnLinea, TerminanComoSuSenal) {
  for (const auto& [teclaSenal, senal] : {std::pair{"\x03", SIGINT}, std::pair{"\x1c", SIGQUIT}}) {
    SCOPED_TRACE(strsignal(senal));
    DirectorioTemporal dir;
    Sesion s(arnes::Opciones{.programa = "/bin/sh",
                             .argumentos = {"-c", "stty -g > modos.antes; exec " RUTA_PREGUNTA1},
                             .directorio = dir.ruta(),
                             .antesDeExec = [] {
                               const rlimit sinCore{0, 0};
                               setrlimit(RLIMIT_CORE, &sinCore);
                             }});
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    ASSERT_TRUE(teclearTodo(s, {"1\r", "12345678A", "Gar"}));
    s.enviar(teclaSenal);
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.senalFinal(), senal);
    std::ifstream f(dir.archivo("modos.antes"));
    std::string antes;
    std::getline(f, antes);
    EXPECT_EQ(arnes::comoStty(s.modos()), antes);
    EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), "");
  }
}

// --- Grade codes: lines of any character ----------------------------------

// UTF-8 text padded with blanks to `celdas` screen cells.
std::string rellenar(const std::string& texto, int celdas) {
  int usadas = 0;
  for (unsigned char c : texto) usadas += (c & 0xC0) != 0x80;
  return texto + std::string(static_cast<std::size_t>(celdas - usadas), ' ');
}

// The grade entry's two codes hold any character; a UTF-8 one is stored as
// its one Latin-1 byte and shown as typed; the field's width is the limit.
TEST(TecleoNotas, CodigosConEnieYAnchoDelCampo) {
  const struct {
    const char* nombre;
    std::string alumno, curso;            // typed
    std::string alumnoVisto, cursoVisto;  // shown
    std::string bytes;                    // the record's first 15 bytes
  } casos[] = {
      {"n with tilde", "1234567\xc3\xb1",
       "AB\xc3\xb1"
       "1C",
       "1234567\xc3\xb1",
       "AB\xc3\xb1"
       "1C",
       std::string("1234567\xf1\0AB\xf1"
                   "1C\0",
                   15)},
      {"past the widths", "123456789\xc3\xb1X", "ABC123\xc3\xb1", "123456789", "ABC123",
       std::string("123456789ABC123", 15)},
      {"erased n with tilde", "12\xc3\xb1" + BORRA + "3", "\xc3\xb1" + BORRA, "123", "",
       std::string("123\0\0\0\0\0\0\0\0\0\0\0\0", 15)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    DirectorioTemporal dir;
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    ASSERT_TRUE(teclearTodo(s, {"3\r", c.alumno + "\r", c.curso}));
    EXPECT_EQ(s.texto(10, 7, 30), "Codigo Alumno   : " + rellenar(c.alumnoVisto, 12)) << s.volcado();
    EXPECT_EQ(s.texto(10, 8, 30), "Codigo del curso: " + rellenar(c.cursoVisto, 12));
    ASSERT_TRUE(teclearTodo(s, {"\r", "1\r", "2\r", "3\r", "4\r", "5\r", "k", "N", "k"}));
    const std::string bytes = arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"));
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(bytes.substr(0, 15), c.bytes);
  }
}

// --- Special keys where the program waits ----------------------------------

const Campos ANA{"12345678A", "Garcia", "Ana", 25};

// A special key is one press: its 0 is echoed as a blank, its scan code
// (Delete's is 83, an 'S'; Down's 80, a 'P') never comes as a key of its own.
struct CasoEspera {
  const char* nombre;
  bool conAna;                              // ALUMNO.txt holds ANA at the start
  std::vector<std::string> hastaLaEspera;   // from the menu
  std::function<void(const Sesion&)> tras;  // the screen once the special key was taken
  std::vector<std::string> despues;         // on to the menu
  std::vector<Campos> guardados;            // ALUMNO.txt at the end
};

void PrintTo(const CasoEspera& c, std::ostream* os) { *os << c.nombre; }

void alMenu(const Sesion& s) { EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado(); }

const std::vector<std::string> ALUMNO_ENTERO = {"1\r", "12345678A", "Garcia\r", "Ana\r", "25\r"};

std::vector<std::string> mas(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const CasoEspera CASOS_ESPERA[] = {
    {"the student S/N question",
     false,
     ALUMNO_ENTERO,
     [](const Sesion& s) {
       EXPECT_EQ(s.texto(15, 8, 46), std::string(textos::PREGUNTA_ALUMNO) + " ")
           << "asked again, the key shown as a blank\n"
           << s.volcado();
       EXPECT_FALSE(s.contiene("Ingreso de datos del alumno")) << "no next student";
     },
     {"N", "k"},
     {ANA}},
    {"the deletion confirmation",
     true,
     {"5\r", "12345678A\r"},
     [](const Sesion& s) {
       EXPECT_EQ(s.texto(10, 10, 42), std::string(textos::PREGUNTA_BORRAR) + " ") << s.volcado();
       EXPECT_FALSE(s.contiene("Registro eliminado")) << "the key is no S";
     },
     {"n", "k"},
     {ANA}},
    {"the wait after the last student", false, mas(ALUMNO_ENTERO, {"N"}), alMenu, {}, {ANA}},
    {"the listing's last wait", true, {"4\r"}, alMenu, {}, {ANA}},
};

class TeclaEspecialEnEspera : public testing::TestWithParam<std::tuple<CasoEspera, std::string>> {};

TEST_P(TeclaEspecialEnEspera, UnaSolaPulsacion) {
  const auto& [c, especial] = GetParam();
  DirectorioTemporal dir;
  if (c.conAna) arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registro(ANA));
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ASSERT_TRUE(teclearTodo(s, c.hastaLaEspera));
  ASSERT_TRUE(teclearTodo(s, {especial}));
  c.tras(s);
  ASSERT_TRUE(teclearTodo(s, c.despues));
  ASSERT_TRUE(pantalla::menuVisible(s)) << s.volcado();
  ASSERT_TRUE(teclearTodo(s, {"1\r"}));
  EXPECT_EQ(s.texto(43, 8, 9), std::string(9, ' ')) << "no scan code left for the code keys\n" << s.volcado();
  EXPECT_EQ(registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"))), c.guardados);
}

INSTANTIATE_TEST_SUITE_P(Casos, TeclaEspecialEnEspera,
                         testing::Combine(testing::ValuesIn(CASOS_ESPERA), testing::Values(SUPR, ABAJO)),
                         [](const auto& info) {
                           return "caso" + std::to_string(info.index / 2) + (info.index % 2 ? "_abajo" : "_suprimir");
                         });

// pregunta2: one special key closes one report screen, never two.
TEST(TeclaEspecialEnInformes, UnaPantallaPorTecla) {
  for (const std::string& especial : {SUPR, ABAJO, ARRIBA}) {
    SCOPED_TRACE(testing::PrintToString(especial));
    DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registro(ANA));
    Sesion s({.programa = RUTA_PREGUNTA2, .directorio = dir.ruta()});
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    for (const char* siguiente : {"REPORTE DE ALUMNOS CUYAS EDADES ESTAN ENTRE 20-40 ANOS :",
                                  "LISTADO DE ALUMNOS CON MAYOR EDAD :", "Promedio de edades de alumnos : "}) {
      ASSERT_TRUE(teclearTodo(s, {especial}));
      ASSERT_FALSE(s.terminado()) << "ended before \"" << siguiente << "\"\n" << s.volcado();
      EXPECT_TRUE(s.contiene(siguiente)) << s.volcado();
    }
    ASSERT_TRUE(teclearTodo(s, {especial}));
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.codigoSalida(), 0);
  }
}

}  // namespace
