// What the terminal layer draws again and how the programs leave the
// terminal: the same screen after Ctrl+L, a resize and a stop, the wait in a
// window smaller than 80x25, the cursor and the keys typed ahead at every end
// of the programs, and stored text shown without being acted on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "esperas.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"

namespace {

using arnes::Posicion;
using arnes::Sesion;
using pantalla::MENU;

constexpr const char* AVISO_VENTANA = "Agrande la ventana a 80x25 como minimo";
// What a shell or a resize may leave on the screen over the program's.
constexpr const char* BASURA = "\x1b[0m\x1b[H\x1b[2J\x1b[93m[1]+  Detenido   basura\r\n$ \x1b[0m";

// --- Screens compared cell by cell ---------------------------------------

// The program's 80x25 screen: every cell's text, the colour of every cell that
// shows something (a blank's colour cannot be seen), and the cursor.
struct Foto {
  std::vector<std::string> celdas;
  std::vector<int> colores;
  Posicion cursor{1, 1};
};

Foto foto(const Sesion& s) {
  Foto f;
  for (int fila = 1; fila <= arnes::kFilas; ++fila) {
    for (int columna = 1; columna <= arnes::kColumnas; ++columna) {
      const arnes::Celda c = s.celda(columna, fila);
      f.celdas.push_back(c.texto);
      f.colores.push_back(c.texto == " " ? arnes::kColorPorDefecto : c.color);
    }
  }
  f.cursor = s.cursor();
  return f;
}

// Empty when both are the same; else the first cells that differ.
std::string diferencias(const Foto& antes, const Foto& despues) {
  std::string d;
  int mostradas = 0;
  for (std::size_t i = 0; i < antes.celdas.size() && mostradas < 8; ++i) {
    if (antes.celdas[i] == despues.celdas[i] && antes.colores[i] == despues.colores[i]) continue;
    d += "cell (" + std::to_string(i % arnes::kColumnas + 1) + ", " + std::to_string(i / arnes::kColumnas + 1) +
         "): '" + antes.celdas[i] + "' colour " + std::to_string(antes.colores[i]) + " became '" + despues.celdas[i] +
         "' colour " + std::to_string(despues.colores[i]) + "\n";
    ++mostradas;
  }
  if (!(antes.cursor == despues.cursor))
    d += testing::PrintToString(antes.cursor) + " became " + testing::PrintToString(despues.cursor) + "\n";
  return d;
}

// Outside the program's 80x25 screen a larger window shows nothing.
bool blancoFueraDe80x25(const Sesion& s) {
  for (int fila = 1; fila <= s.filas(); ++fila)
    for (int columna = 1; columna <= s.columnas(); ++columna)
      if ((fila > arnes::kFilas || columna > arnes::kColumnas) && s.caracter(columna, fila) != " ") return false;
  return true;
}

// --- Screens to draw again ------------------------------------------------

const registros::Campos ANA{"12345678A", "Ana", "Rosa", 10};
const registros::Campos BETO{"23456789b", "Perez", "Beto", 60};

struct Escena {
  const char* nombre;
  bool leeLinea;  // a line is being typed (Ctrl+L redraws only there)
  std::function<void(Sesion&, const arnes::DirectorioTemporal&)> llegar;
};

const Escena ESCENAS[] = {
    {"menu with a line begun", true, [](Sesion& s, const auto&) { pantalla::teclas(s, "3"); }},
    {"student entry, surname begun", true,
     [](Sesion& s, const auto&) {
       pantalla::linea(s, "1");
       pantalla::teclas(s, "52345678E");
       pantalla::teclas(s, "Gar");
     }},
    {"listing at its key wait", false, [](Sesion& s, const auto&) { ASSERT_TRUE(pantalla::abrirOpcion(s, "4")); }},
    {"error-limit closing screen", false,
     [](Sesion& s, const auto&) {
       for (int i = 0; i < 4; ++i) pantalla::linea(s, "a");
     }},
};

std::unique_ptr<Sesion> pregunta1En(const arnes::DirectorioTemporal& dir, int columnas = arnes::kColumnas,
                                    int filas = arnes::kFilas) {
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
  arnes::Opciones o = pantalla::opcionesPregunta1(dir);
  o.columnas = columnas;
  o.filas = filas;
  auto s = std::make_unique<Sesion>(o);
  EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
  return s;
}

struct Aviso {
  const char* nombre;
  bool soloEnLinea;
  std::function<void(Sesion&)> dar;
};

const Aviso AVISOS[] = {
    {"Ctrl+L", true, [](Sesion& s) { pantalla::teclas(s, "\x0c"); }},
    {"window made larger", false, [](Sesion& s) { s.redimensionar(100, 30); }},
    {"window made wider only", false, [](Sesion& s) { s.redimensionar(81, 25); }},
};

// The screen is spoilt first, so only a redraw can bring it back.
TEST(Redibujo, MismaPantallaTrasCtrlLYCambioDeTamano) {
  for (const auto& escena : ESCENAS) {
    for (const auto& aviso : AVISOS) {
      if (aviso.soloEnLinea && !escena.leeLinea) continue;
      SCOPED_TRACE(std::string(escena.nombre) + ", " + aviso.nombre);
      arnes::DirectorioTemporal dir;
      auto s = pregunta1En(dir);
      escena.llegar(*s, dir);
      if (HasFatalFailure()) return;
      const Foto antes = foto(*s);
      s->salidaAjena(BASURA);
      aviso.dar(*s);
      ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
      EXPECT_EQ(diferencias(antes, foto(*s)), "") << s->volcado();
      EXPECT_TRUE(blancoFueraDe80x25(*s)) << s->volcado();
      EXPECT_FALSE(s->terminado());
    }
  }
}

// After the redraw the line goes on where it was: what is stored is what the
// screen showed, with the keys typed after the redraw.
TEST(Redibujo, LaLineaSigueTrasRedibujar) {
  arnes::DirectorioTemporal dir;
  auto s = pregunta1En(dir);
  ESCENAS[1].llegar(*s, dir);
  s->redimensionar(90, 28);
  ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
  pantalla::teclas(*s,
                   "\x7f"
                   "cia\r");
  EXPECT_EQ(s->texto(43, 9, 6), "Gacia ") << s->volcado();
  pantalla::linea(*s, "Ana");
  pantalla::linea(*s, "20");
  pantalla::teclas(*s, "N");
  const auto alumnos = registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")));
  ASSERT_EQ(alumnos.size(), 3u);
  EXPECT_EQ(alumnos[2], (registros::Campos{"52345678E", "Gacia", "Ana", 20}));
}

// --- A window smaller than 80x25 ------------------------------------------

TEST(VentanaChica, AlEmpezarAvisaYEsperaHastaQueCrezca) {
  arnes::DirectorioTemporal normal;
  const Foto menu = foto(*pregunta1En(normal));
  const struct { int columnas, filas; } tamanos[] = {{60, 20}, {79, 25}, {80, 24}};
  for (const auto& t : tamanos) {
    SCOPED_TRACE(std::to_string(t.columnas) + "x" + std::to_string(t.filas));
    arnes::DirectorioTemporal dir;
    auto s = pregunta1En(dir, t.columnas, t.filas);
    EXPECT_TRUE(s->contiene(AVISO_VENTANA, 1)) << s->volcado();
    EXPECT_FALSE(s->contiene(MENU)) << s->volcado();
    s->redimensionar(t.columnas - 1, t.filas);  // still too small: still waiting
    ASSERT_TRUE(s->esperarInactivo());
    EXPECT_TRUE(s->contiene(AVISO_VENTANA, 1)) << s->volcado();
    s->redimensionar(80, 25);
    ASSERT_TRUE(s->esperarInactivo());
    EXPECT_EQ(diferencias(menu, foto(*s)), "") << s->volcado();
  }
}

// A key goes on at once, drawing the screen in the small window; the key is
// taken by the wait, whole, and the keys after it go to the menu's line (a 0
// taken by the menu would end the program).
TEST(VentanaChica, UnaTeclaSigueSinEsperar) {
  const struct {
    const char* nombre;
    std::string teclas;
    std::string enLaLinea;
  } casos[] = {
      {"a digit", "0", " "},
      {"an arrow, then a digit", "\x1b[A3", "3"},
      {"a UTF-8 letter, then a digit",
       "\xc3\xb1"
       "2",
       "2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    arnes::DirectorioTemporal dir;
    auto s = pregunta1En(dir, 80, 24);
    ASSERT_TRUE(s->contiene(AVISO_VENTANA, 1)) << s->volcado();
    pantalla::teclas(*s, c.teclas);
    EXPECT_FALSE(s->terminado());
    EXPECT_TRUE(s->contiene(MENU, 3)) << s->volcado();
    EXPECT_FALSE(s->contiene(AVISO_VENTANA)) << s->volcado();
    EXPECT_EQ(s->texto(42, 19, 2), c.enLaLinea + " ") << s->volcado();
    pantalla::teclas(*s,
                     "\x15"
                     "0\r");  // Ctrl+U: the line emptied, then option 0
    EXPECT_TRUE(s->esperarFin()) << s->volcado();
  }
}

TEST(VentanaChica, AlAchicarseAvisaYAlCrecerVuelveLaPantalla) {
  arnes::DirectorioTemporal dir;
  auto s = pregunta1En(dir);
  ESCENAS[1].llegar(*s, dir);
  const Foto antes = foto(*s);
  s->redimensionar(70, 25);
  ASSERT_TRUE(s->esperarInactivo());
  EXPECT_TRUE(s->contiene(AVISO_VENTANA, 1)) << s->volcado();
  s->redimensionar(80, 25);
  ASSERT_TRUE(s->esperarInactivo());
  EXPECT_EQ(diferencias(antes, foto(*s)), "") << s->volcado();
}

// --- A window larger than 80x25 -----------------------------------------------

// The program's screen is the window's top-left 80x25, whatever its size:
// text wraps at column 80 and scrolls rows 1 to 25 only, as on an 80x25
// console. A listing of 30 students flows past row 25 and scrolls.
TEST(VentanaGrande, MismaPantallaQueEn80x25) {
  std::vector<registros::Campos> alumnos;
  for (int i = 0; i < 30; ++i)
    alumnos.push_back({"1000000" + std::to_string(i % 10) + static_cast<char>('A' + i % 26), "Apellido", "Nombre", i});
  auto listado = [&](int columnas, int filas) {
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros(alumnos));
    arnes::Opciones o = pantalla::opcionesPregunta1(dir);
    o.columnas = columnas;
    o.filas = filas;
    Sesion s(o);
    EXPECT_TRUE(s.esperarInactivo()) << s.volcado();
    EXPECT_TRUE(pantalla::abrirOpcion(s, "4"));
    EXPECT_TRUE(blancoFueraDe80x25(s)) << s.volcado();
    return std::pair{foto(s), s.volcado()};
  };
  const auto [en80x25, volcado] = listado(80, 25);
  ASSERT_NE(volcado.find("RESIONE ENTER para continuar"), std::string::npos)
      << "the listing ran past row 25" << volcado;
  for (auto [columnas, filas] : {std::pair{100, 40}, {120, 25}, {80, 30}}) {
    SCOPED_TRACE(std::to_string(columnas) + "x" + std::to_string(filas));
    const auto [grande, volcadoGrande] = listado(columnas, filas);
    EXPECT_EQ(diferencias(en80x25, grande), "") << volcadoGrande;
  }
}

// --- Stop and continue ------------------------------------------------------

// pregunta1 as a job of a shell with job control, as a person runs it: Ctrl+Z
// stops it for real (outside a shell's job control nothing would stop), the
// shell writes over the screen and `fg` brings it back. The mark file shows
// that the stop was made.
TEST(Redibujo, TrasCtrlZYFgVuelvenLaPantallaYLaLinea) {
  arnes::DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
  Sesion s({.programa = "/bin/bash",
            .argumentos = {"--norc", "--noprofile", "-c", "set -m; " RUTA_PREGUNTA1 "; echo detenido > marca; fg"},
            .directorio = dir.ruta()});
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ESCENAS[1].llegar(s, dir);
  const Foto antes = foto(s);
  pantalla::teclas(s, "\x1a");
  ASSERT_TRUE(arnes::existe(dir.archivo("marca"))) << "the program was not stopped\n" << s.volcado();
  EXPECT_EQ(diferencias(antes, foto(s)), "") << s.volcado();
  pantalla::teclas(s, "cia\r");
  pantalla::linea(s, "Ana");
  pantalla::linea(s, "20");
  pantalla::teclas(s, "N");
  const auto alumnos = registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")));
  ASSERT_EQ(alumnos.size(), 3u);
  EXPECT_EQ(alumnos[2], (registros::Campos{"52345678E", "Garcia", "Ana", 20}));
}

// pregunta1 as a job of an interactive shell, stopped and continued in every
// way a person does it, and brought back with `fg`. While it is stopped or
// in the background the terminal keeps the shell's modes and the screen what
// the shell wrote (the test wipes it before each step, so anything the
// program draws shows); back in the foreground the program's modes are set
// again and its screen is all there. The line then goes on as it was.
enum class Paso { CtrlZ, Stop, Cont, Bg, Fg };

struct Trabajo {
  const char* nombre;
  std::vector<Paso> pasos;
};

const Trabajo TRABAJOS[] = {
    {"Ctrl+Z, fg", {Paso::CtrlZ, Paso::Fg}},
    {"Ctrl+Z, bg, fg", {Paso::CtrlZ, Paso::Bg, Paso::Fg}},
    {"kill -STOP, fg", {Paso::Stop, Paso::Fg}},
    {"kill -STOP, bg, fg", {Paso::Stop, Paso::Bg, Paso::Fg}},
    {"kill -STOP, kill -CONT, fg", {Paso::Stop, Paso::Cont, Paso::Fg}},
    {"Ctrl+Z, bg, kill -STOP, kill -CONT, fg, Ctrl+Z, fg",
     {Paso::CtrlZ, Paso::Bg, Paso::Stop, Paso::Cont, Paso::Fg, Paso::CtrlZ, Paso::Fg}},
};

// The shell of a person at a terminal, with no start-up files of its own.
arnes::Opciones shellInteractivo(const arnes::DirectorioTemporal& dir) {
  return {.programa = "/bin/bash",
          .argumentos = {"--norc", "--noprofile", "-i"},
          .directorio = dir.ruta(),
          .entorno = {{"INPUTRC", "/dev/null"}, {"HISTFILE", "/dev/null"}, {"PS1", "$ "}}};
}

// Whether any row of the program's screen `f` shows on the screen now.
bool algunaFilaDe(const Foto& f, const Sesion& s) {
  for (int fila = 0; fila < arnes::kFilas; ++fila) {
    std::string texto;
    for (int columna = 0; columna < arnes::kColumnas; ++columna) texto += f.celdas[fila * arnes::kColumnas + columna];
    const auto fin = texto.find_last_not_of(' ');
    if (fin != std::string::npos && s.contiene(texto.substr(0, fin + 1))) return true;
  }
  return false;
}

// Whether the shell has taken note that its job `trabajo` is stopped, asked
// of the shell itself (`jobs -ps` lists the stopped jobs' process ids, in
// any locale) until it says so. A job continued in the background stops
// again at its next read of the terminal, and nothing announces that stop;
// the kernel shows the job stopped a moment before it tells the shell, and a
// shell that still counts its job as running sends `fg` no continue: the job
// would stay stopped and the shell take the terminal back. A person types
// `fg` long after; a test must wait.
bool elShellLoSabeDetenido(Sesion& s, pid_t trabajo) {
  return arnes::esperarHasta(
      [&s, trabajo] {
        s.salidaAjena("\x1b[H\x1b[2J");
        return s.enviarYEsperar("jobs -ps\r") && s.contiene(std::to_string(trabajo) + " ");
      },
      arnes::kPlazo, std::chrono::milliseconds(20));
}

TEST(Trabajos, ModosYPantallaTrasCadaParadaYVuelta) {
  for (const auto& t : TRABAJOS) {
    SCOPED_TRACE(t.nombre);
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
    Sesion s(shellInteractivo(dir));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    const termios modosShell = s.modos();
    const pid_t grupoShell = s.grupoEnPrimerPlano();
    pantalla::linea(s, RUTA_PREGUNTA1);
    const pid_t programa = s.grupoEnPrimerPlano();
    ASSERT_NE(programa, grupoShell) << "the shell runs no job" << s.volcado();
    ESCENAS[1].llegar(s, dir);
    if (HasFatalFailure()) return;
    const Foto antes = foto(s);
    const termios modosPrograma = s.modos();
    for (std::size_t i = 0; i < t.pasos.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      s.salidaAjena(BASURA);
      switch (t.pasos[i]) {
        case Paso::CtrlZ: s.enviar("\x1a"); break;
        case Paso::Stop: ASSERT_EQ(kill(programa, SIGSTOP), 0); break;
        case Paso::Cont: ASSERT_EQ(kill(programa, SIGCONT), 0); break;
        case Paso::Bg: s.enviar("bg\r"); break;
        case Paso::Fg: s.enviar("fg\r"); break;
      }
      if (t.pasos[i] == Paso::Fg) {
        ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
        ASSERT_EQ(s.grupoEnPrimerPlano(), programa) << s.volcado();
        EXPECT_EQ(arnes::comoStty(s.modos()), arnes::comoStty(modosPrograma));
        EXPECT_EQ(diferencias(antes, foto(s)), "") << s.volcado();
      } else {
        ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
        ASSERT_EQ(s.grupoEnPrimerPlano(), grupoShell) << s.volcado();
        ASSERT_TRUE(s.esperarQuieto(programa)) << s.volcado();
        EXPECT_EQ(arnes::comoStty(s.modos()), arnes::comoStty(modosShell));
        EXPECT_FALSE(algunaFilaDe(antes, s)) << "drawn while not in the foreground" << s.volcado();
        if (t.pasos[i] == Paso::Bg || t.pasos[i] == Paso::Cont) {
          ASSERT_TRUE(elShellLoSabeDetenido(s, programa))
              << "the job: state " << arnes::estadoDe(programa) << ", call "
              << (arnes::llamadaEnCurso(programa).empty() ? -1L : static_cast<long>(arnes::llamadaEnCurso(programa)[0]))
              << s.volcado();
        }
      }
    }
    pantalla::teclas(s, "cia\r");
    EXPECT_EQ(s.texto(43, 9, 7), "Garcia ") << s.volcado();
    pantalla::linea(s, "Ana");
    pantalla::linea(s, "20");
    pantalla::teclas(s, "N");
    const auto alumnos = registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")));
    ASSERT_EQ(alumnos.size(), 3u);
    EXPECT_EQ(alumnos[2], (registros::Campos{"52345678E", "Garcia", "Ana", 20}));
  }
}

// Ctrl+Z while the program waits for another terminal's lock stops it at
// once, though the lock is still held elsewhere; after `fg` it waits again
// with its screen and its mode back, and stores the record once the lock
// comes.
TEST(Trabajos, CtrlZEnLaEsperaDeUnCerrojo) {
  constexpr const char* AVISO_ESPERA = " Otro terminal esta usando el registro, espere... ";
  arnes::DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
  Sesion s(shellInteractivo(dir));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  const termios modosShell = s.modos();
  const pid_t grupoShell = s.grupoEnPrimerPlano();
  pantalla::linea(s, RUTA_PREGUNTA1);
  const pid_t programa = s.grupoEnPrimerPlano();
  pantalla::linea(s, "1");
  pantalla::teclas(s, "52345678E");
  pantalla::linea(s, "Garcia");
  pantalla::linea(s, "Ana");
  const int ajeno = open(dir.archivo("ALUMNO.txt").c_str(), O_RDWR | O_CLOEXEC);
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(ajeno, F_OFD_SETLK, &cerrojo), 0);
  s.enviar("20\r");
  ASSERT_TRUE(s.esperarTexto(AVISO_ESPERA, arnes::kPlazo, 23)) << s.volcado();
  ASSERT_TRUE(s.esperarQuieto(programa)) << s.volcado();
  const Foto enEspera = foto(s);
  const termios modosEspera = s.modos();

  s.enviar("\x1a");
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_EQ(s.grupoEnPrimerPlano(), grupoShell) << "not stopped while the lock is held elsewhere" << s.volcado();
  EXPECT_EQ(arnes::comoStty(s.modos()), arnes::comoStty(modosShell));

  s.salidaAjena(BASURA);
  s.enviar("fg\r");
  ASSERT_TRUE(s.esperarTexto(AVISO_ESPERA, arnes::kPlazo, 23)) << s.volcado();
  ASSERT_TRUE(s.esperarQuieto(programa)) << s.volcado();
  EXPECT_EQ(s.grupoEnPrimerPlano(), programa);
  EXPECT_EQ(diferencias(enEspera, foto(s)), "") << s.volcado();
  EXPECT_EQ(arnes::comoStty(s.modos()), arnes::comoStty(modosEspera));

  close(ajeno);
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  pantalla::teclas(s, "N");
  const auto alumnos = registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")));
  ASSERT_EQ(alumnos.size(), 3u);
  EXPECT_EQ(alumnos[2], (registros::Campos{"52345678E", "Garcia", "Ana", 20}));
}

// --- The programs' own ends -------------------------------------------------

struct Fin {
  const char* nombre;
  std::string programa;
  std::vector<std::string> antes;  // keys up to the last wait, each answered
  std::string ultima;              // the key that ends the program
  Posicion cursor;                 // where the shell's prompt will go
  int filaDelUltimoTexto;          // the last row with text once the program has ended
  std::string ultimoTexto;
};

const Fin FINES[] = {
    {"option 0", RUTA_PREGUNTA1, {"0"}, "\r", {1, 20}, 19, " < Edite Opcion > ==> 0"},
    {"end of input", RUTA_PREGUNTA1, {}, "\x04", {1, 20}, 19, " < Edite Opcion > ==> "},
    {"error limit",
     RUTA_PREGUNTA1,
     {"a\r", "a\r", "a\r", "a\r"},
     "z",
     {1, 25},
     24,
     "Nota: numero maximo de errores por ingreso de datos = 3"},
    {"duplicate code", RUTA_PREGUNTA1, {"1\r", "12345678"}, "A", {1, 9}, 8, " El alumno ya existe  "},
    {"pregunta2's last key", RUTA_PREGUNTA2, {"a", "b", "c"}, "d", {1, 3}, 2, "Promedio de edades de alumnos : 35d"},
};

// The keys typed while the program makes its end (its output held with
// Ctrl+S, so it is still writing when they come) reach no one after it.
TEST(FinesPropios, CursorBajoElTextoYTeclasAdelantadasDescartadas) {
  for (const auto& f : FINES) {
    SCOPED_TRACE(f.nombre);
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
    Sesion s({.programa = f.programa, .directorio = dir.ruta()});
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    for (const auto& teclas : f.antes) pantalla::teclas(s, teclas);
    s.detenerSalida();
    s.enviar(f.ultima);
    ASSERT_TRUE(s.esperarEscrituraDetenida()) << s.volcado();
    s.enviar("echo tecleado\r");
    s.reanudarSalida();
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.codigoSalida(), 0);
    EXPECT_EQ(s.entradaSinLeer(), "");
    EXPECT_EQ(s.cursor(), f.cursor) << s.volcado();
    EXPECT_NE(s.linea(f.filaDelUltimoTexto).find(f.ultimoTexto), std::string::npos) << s.volcado();
    for (int fila = f.filaDelUltimoTexto + 1; fila <= arnes::kFilas; ++fila)
      EXPECT_EQ(s.linea(fila), std::string(80, ' ')) << "row " << fila << s.volcado();
  }
}

// --- Stored text is shown, never acted on -----------------------------------

// Control bytes in stored fields, as a damaged or foreign register may hold:
// each one cell, shown as the PC console's symbol for it.
const registros::Campos RARO{"1234\r678X", "Ab\rCD", "X\bY\tZ\aW", 30};
constexpr const char* CODIGO_RARO = "1234\u266A678X";  // CR
constexpr const char* APELLIDO_RARO = "Ab\u266ACD";
constexpr const char* NOMBRE_RARO = "X\u25D8Y\u25CBZ\u2022W";  // BS, TAB, BEL

TEST(DatosGuardados, ControlesSeMuestranComoSimbolosEnElListado) {
  arnes::DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, RARO, BETO}));
  Sesion s(pantalla::opcionesPregunta1(dir));
  ASSERT_TRUE(pantalla::abrirOpcion(s, "4"));
  EXPECT_EQ(s.texto(10, 11, 9), CODIGO_RARO) << s.volcado();
  EXPECT_EQ(s.texto(27, 11, 5), APELLIDO_RARO) << s.volcado();
  EXPECT_EQ(s.texto(45, 11, 7), NOMBRE_RARO) << s.volcado();
  EXPECT_EQ(s.texto(52, 11, 10), std::string(10, ' '));
  EXPECT_EQ(s.texto(62, 11, 2), "30");
  EXPECT_EQ(s.texto(10, 12, 9), BETO.codigo) << "the next row is in its place";
}

TEST(DatosGuardados, ControlesSeMuestranComoSimbolosEnPregunta2) {
  arnes::DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, RARO}));
  Sesion s({.programa = RUTA_PREGUNTA2, .directorio = dir.ruta()});
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  pantalla::teclas(s, "a");  // the count screen; next, the students aged 20 to 40
  EXPECT_EQ(s.texto(10, 7, 9), CODIGO_RARO) << s.volcado();
  EXPECT_EQ(s.texto(27, 7, 5), APELLIDO_RARO) << s.volcado();
  EXPECT_EQ(s.texto(40, 7, 7), NOMBRE_RARO) << s.volcado();
  EXPECT_EQ(s.texto(53, 7, 2), "30");
  pantalla::teclas(s, "b");  // the oldest: RARO is 30, ANA 10
  EXPECT_EQ(s.texto(10, 7, 10), "   " + std::string(NOMBRE_RARO)) << s.volcado();
  EXPECT_EQ(s.texto(33, 7, 2), "30");
}

}  // namespace
