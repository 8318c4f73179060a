// The report program under the screen harness: the four report screens over
// student files written byte for byte here, the program's end without a
// student file, a read-only register, and a register that pregunta1 wrote.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "alcanzable.h"
#include "archivo_entero.h"
#include "arnes.h"
#include "registros_prueba.h"

namespace {

namespace fs = std::filesystem;
using arnes::escribirArchivo;
using arnes::leerArchivoOVacio;
using arnes::Posicion;
using registros::Alumno;

constexpr const char* MENSAJE_SIN_ARCHIVO =
    "No existe ningun alumno en la base de datos....Tienes que crear la base en la pregunta 1";
constexpr std::string_view TECLAS = "abcd";  // one per screen, so each echo is told apart

// --- Student files ---------------------------------------------------------

Alumno registro(const char* codigo, const char* apellido, const char* nombre, int32_t edad) {
  return {codigo, apellido, nombre, edad};
}

// Students 0, 1, 2... in file order, each with a code, surname and name of
// its own, so a row shown out of place never matches.
std::vector<Alumno> conEdades(const std::vector<int32_t>& edades) {
  static const char* const nombres[] = {"Ana", "Beto", "Caro", "Dora", "Eva", "Flor", "Gus", "Hugo"};
  static const char* const apellidos[] = {"Perez", "Lopez", "Diaz", "Gil", "Sanz", "Ruiz", "Vega", "Mora"};
  std::vector<Alumno> alumnos;
  for (size_t i = 0; i < edades.size(); ++i) {
    const std::string codigo = "1000000" + std::to_string(i % 10) + static_cast<char>('A' + i % 26);
    alumnos.push_back(registro(codigo.c_str(), apellidos[i % 8], nombres[i % 8], edades[i]));
  }
  return alumnos;
}

// --- Screens ---------------------------------------------------------------

// What a screen shows: its 25 rows of 80 cells, and the cursor, where the
// key that closes the screen is echoed.
struct Pantalla {
  std::vector<std::string> filas = std::vector<std::string>(arnes::kFilas, std::string(arnes::kColumnas, ' '));
  Posicion cursor{1, 1};

  // Writes `texto` at (columna, fila) as the terminal would, going on at
  // column 1 of the next row past the last column; the cursor ends after it.
  Pantalla& en(int columna, int fila, std::string_view texto) {
    for (char c : texto) {
      if (columna > arnes::kColumnas) {
        columna = 1;
        ++fila;
      }
      filas[fila - 1][columna - 1] = c;
      ++columna;
    }
    cursor = {columna, fila};
    return *this;
  }
  Pantalla& luego(std::string_view texto) { return en(cursor.columna, cursor.fila, texto); }
};

std::string comoTexto(const Pantalla& p) {
  std::string s = "\n";
  for (const std::string& f : p.filas) s += "|" + f + "|\n";
  return s + "cursor (" + std::to_string(p.cursor.columna) + ", " + std::to_string(p.cursor.fila) + ")\n";
}

Pantalla foto(const arnes::Sesion& s) {
  Pantalla p;
  for (int f = 1; f <= arnes::kFilas; ++f) p.filas[f - 1] = s.linea(f);
  p.cursor = s.cursor();
  return p;
}

// One run of pregunta2: the screen at each key wait, the screen it left
// behind, its exit status.
struct Corrida {
  std::vector<Pantalla> pantallas;
  Pantalla final;
  int salida = -1;
};

Corrida correrPregunta2(const std::string& directorio, std::function<void()> antesDeExec = {}) {
  arnes::Sesion s({.programa = RUTA_PREGUNTA2, .directorio = directorio, .antesDeExec = std::move(antesDeExec)});
  Corrida c;
  for (char tecla : TECLAS) {
    if (!s.esperarInactivo()) {
      ADD_FAILURE() << "pregunta2 never waited for a key" << s.volcado();
      return c;
    }
    if (s.terminado()) break;
    c.pantallas.push_back(foto(s));
    s.enviar(std::string(1, tecla));
  }
  EXPECT_TRUE(s.esperarFin()) << "pregunta2 still running after its last screen" << s.volcado();
  c.final = foto(s);
  c.salida = s.codigoSalida();
  return c;
}

// The program's end leaves the cursor at column 1 of the row below the last
// text, so the shell's prompt covers none of it (none of these screens
// reaches the bottom row, which would scroll).
Pantalla trasElFin(Pantalla p) {
  int ultima = 0;
  for (int f = 1; f <= arnes::kFilas; ++f)
    if (p.filas[f - 1].find_first_not_of(' ') != std::string::npos) ultima = f;
  p.cursor = {1, ultima + 1};
  return p;
}

void compararPantallas(const Corrida& corrida, const std::vector<Pantalla>& esperadas, const Pantalla& final) {
  ASSERT_EQ(corrida.pantallas.size(), esperadas.size());
  for (size_t i = 0; i < esperadas.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    EXPECT_EQ(comoTexto(corrida.pantallas[i]), comoTexto(esperadas[i]));
  }
  EXPECT_EQ(comoTexto(corrida.final), comoTexto(trasElFin(final))) << "the screen left at the end";
  EXPECT_EQ(corrida.salida, 0);
}

// What a run over `alumnos` must show, told by which students (file indexes)
// fill the rows of each report.
struct Informe {
  const char* cantidad;
  std::vector<size_t> filasEdades;  // rows of the 20-40 report, top down
  std::vector<size_t> filasMayor;   // rows of the oldest report, top down
  const char* maxima;               // the highest age as shown; nullptr: no such line
  const char* promedio;
};

std::vector<Pantalla> pantallasEsperadas(const std::vector<Alumno>& alumnos, const Informe& i) {
  Pantalla cantidad;
  cantidad.en(2, 2, "Numero de nodos que tiene la lista : ").luego(i.cantidad);

  Pantalla edades;
  edades.en(8, 2, "REPORTE DE ALUMNOS CUYAS EDADES ESTAN ENTRE 20-40 ANOS :")
      .en(10, 4, "Codigo         apellidos     nombres     edad")
      .en(10, 5, "-------------------------------------------------");
  int fila = 7;
  for (size_t n : i.filasEdades) {
    const Alumno& a = alumnos[n];
    edades.en(10, fila, a.codigo).en(27, fila, a.apellido).en(40, fila, a.nombre).en(53, fila, std::to_string(a.edad));
    ++fila;
  }

  Pantalla mayor;
  mayor.en(8, 2, "LISTADO DE ALUMNOS CON MAYOR EDAD :")
      .en(12, 4, "Nombre              edad")
      .en(12, 5, "------------        ----");
  fila = 7;
  for (size_t n : i.filasMayor) {
    mayor.en(10, fila, std::string("   ") + alumnos[n].nombre).en(33, fila, std::to_string(alumnos[n].edad));
    ++fila;
  }
  if (i.maxima) mayor.en(12, fila + 5, "* Maxima edad : ").luego(i.maxima);

  Pantalla promedio;
  promedio.en(2, 2, "Promedio de edades de alumnos : ").luego(i.promedio);
  return {cantidad, edades, mayor, promedio};
}

// The last screen with its key echoed after the average.
Pantalla conEco(Pantalla p, char tecla) { return p.luego(std::string(1, tecla)); }

void comprobarInforme(const Corrida& corrida, const std::vector<Alumno>& alumnos, const Informe& informe) {
  const std::vector<Pantalla> esperadas = pantallasEsperadas(alumnos, informe);
  compararPantallas(corrida, esperadas, conEco(esperadas.back(), TECLAS.back()));
}

// --- Reports over student files --------------------------------------------

TEST(Pregunta2, InformesSobreArchivosDeAlumnos) {
  const struct {
    const char* caso;
    std::vector<int32_t> edades;  // in file order
    size_t bytesDeMas;            // a trailing partial record
    Informe informe;
  } casos[] = {
      {"ages 25 19 40 41 20: newest first, 20 and 40 listed, 19 and 41 only counted",
       {25, 19, 40, 41, 20},
       0,
       {"5", {4, 2, 0}, {3}, "41", "29"}},
      {"two students share the highest age: both rows, the line a row lower",
       {30, 50, 10, 50},
       0,
       {"4", {0}, {3, 1}, "50", "35"}},
      {"the highest age first in the file, last in the list", {60, 20, 21}, 0, {"3", {2, 1}, {0}, "60", "33.6667"}},
      {"average 61/3", {20, 20, 21}, 0, {"3", {2, 1, 0}, {2}, "21", "20.3333"}},
      {"average 41/2", {20, 21}, 0, {"2", {1, 0}, {1}, "21", "20.5"}},
      {"average 63/3", {20, 21, 22}, 0, {"3", {2, 1, 0}, {2}, "22", "21"}},
      {"two records and ten bytes more", {40, 19}, 10, {"2", {0}, {0}, "40", "29.5"}},
      {"an empty file: no rows, no highest age, average 0", {}, 0, {"0", {}, {}, nullptr, "0"}},
      {"nine bytes and no whole record", {}, 9, {"0", {}, {}, nullptr, "0"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir;
    const std::vector<Alumno> alumnos = conEdades(c.edades);
    const std::string bytes = registros::registros(alumnos) + std::string(c.bytesDeMas, '\x35');
    escribirArchivo(dir.archivo("ALUMNO.txt"), bytes);

    comprobarInforme(correrPregunta2(dir.ruta()), alumnos, c.informe);
    EXPECT_EQ(leerArchivoOVacio(dir.archivo("ALUMNO.txt")), bytes) << "the report must leave the file as it was";
  }
}

// Text fields that fill their width with no NUL are shown cut one short of
// the width, never with bytes of the next field.
TEST(Pregunta2, CamposSinNuloSeMuestranCortados) {
  arnes::DirectorioTemporal dir;
  const Alumno lleno{std::string(registros::ANCHO_CODIGO, 'C'), std::string(registros::ANCHO_APELLIDO, 'A'),
                     std::string(registros::ANCHO_NOMBRE, 'N'), 30};
  escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({lleno}));

  const std::string codigo(14, 'C'), apellido(19, 'A'), nombre(19, 'N');
  std::vector<Pantalla> esperadas = pantallasEsperadas({}, {"1", {}, {}, nullptr, "30"});
  esperadas[1].en(10, 7, codigo).en(27, 7, apellido).en(40, 7, nombre).en(53, 7, "30");
  esperadas[2].en(10, 7, "   " + nombre).en(33, 7, "30").en(12, 13, "* Maxima edad : 30");
  compararPantallas(correrPregunta2(dir.ruta()), esperadas, conEco(esperadas.back(), TECLAS.back()));
}

// A million students: the count shows in exponent form. The oldest student is
// the first record, so the highest age is found at the very end of the list.
TEST(Pregunta2, UnMillonDeAlumnos) {
  arnes::DirectorioTemporal dir;
  const Alumno olga = registro("00000001A", "Vega", "Olga", 50);
  const std::string otro = registros::registro(registro("12345678Z", "Mora", "Ivan", 10));
  std::string bytes = registros::registro(olga);
  bytes.reserve(1000000 * registros::TAM_ALUMNO);
  for (int i = 1; i < 1000000; ++i) bytes += otro;
  escribirArchivo(dir.archivo("ALUMNO.txt"), bytes);

  // (50 + 999999 * 10) / 1e6 = 10.00004, shown to six digits. Only Olga,
  // the first student, shows in a row.
  comprobarInforme(correrPregunta2(dir.ruta()), {olga}, {"1e+06", {}, {0}, "50", "10"});
}

// --- No student file -------------------------------------------------------

// A name that is there but is not a plain file is told as such, not as missing.
TEST(Pregunta2, SinArchivoDeAlumnosAvisaYTermina) {
  const struct {
    const char* caso;
    std::function<void(const arnes::DirectorioTemporal&)> preparar;
    const char* mensaje;
  } casos[] = {
      {"no ALUMNO.txt", [](const arnes::DirectorioTemporal&) {}, MENSAJE_SIN_ARCHIVO},
      {"ALUMNO.txt is a directory",
       [](const arnes::DirectorioTemporal& d) { fs::create_directory(d.archivo("ALUMNO.txt")); },
       "ALUMNO.txt no es un archivo comun: no se puede cargar la lista de alumnos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir;
    c.preparar(dir);
    const bool habia = fs::exists(dir.archivo("ALUMNO.txt"));

    Pantalla aviso;
    aviso.en(1, 1, c.mensaje);
    compararPantallas(correrPregunta2(dir.ruta()), {aviso}, conEco(aviso, TECLAS.front()));
    EXPECT_EQ(fs::exists(dir.archivo("ALUMNO.txt")), habia) << "nothing may be created";
  }
}

// --- A register the user may read but not write ----------------------------

using registros::NADIE;

// In the child: give up root, so the file's modes count.
void comoNadie() {
  if (setgroups(0, nullptr) != 0 || setgid(NADIE) != 0 || setuid(NADIE) != 0) _exit(125);
}

// Whether, as the user the program will run as, `archivo` opens for reading
// but not for writing, and the program can be started.
bool soloLecturaParaElPrograma(const std::string& archivo, bool dejarRoot) {
  const std::string programa = arnes::copiaAlcanzable(RUTA_PREGUNTA2);
  const pid_t hijo = fork();
  if (hijo == 0) {
    if (dejarRoot) comoNadie();
    const int lectura = open(archivo.c_str(), O_RDONLY);
    const bool sinEscritura = open(archivo.c_str(), O_RDWR) < 0 && errno == EACCES;
    _exit(lectura >= 0 && sinEscritura && access(programa.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int estado = 0;
  return hijo > 0 && waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

TEST(Pregunta2, ArchivoDeSoloLecturaSeInformaIgual) {
  arnes::DirectorioTemporal dir;
  const std::vector<Alumno> alumnos = conEdades({33, 45});
  const std::string bytes = registros::registros(alumnos);
  const std::string archivo = dir.archivo("ALUMNO.txt");
  escribirArchivo(archivo, bytes);
  fs::permissions(archivo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.ruta(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // Root writes whatever the modes say, so under root the program runs as nobody.
  const bool root = geteuid() == 0;
  if (!soloLecturaParaElPrograma(archivo, root))
    GTEST_SKIP() << "cannot run pregunta2 as a user for whom ALUMNO.txt is read-only";

  comprobarInforme(correrPregunta2(dir.ruta(), root ? comoNadie : std::function<void()>{}), alumnos,
                   {"2", {0}, {1}, "45", "39"});
  EXPECT_EQ(leerArchivoOVacio(archivo), bytes);
}

// --- A register written by pregunta1 --------------------------------------

TEST(Pregunta2, LeeLosAlumnosQueIngresaPregunta1) {
  arnes::DirectorioTemporal dir;
  const std::vector<Alumno> alumnos{registro("12345678A", "Garcia", "Luis", 27),
                                    registro("87654321b", "Ruiz", "Marta", 45)};
  {
    arnes::Sesion s({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()});
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    std::vector<std::string> teclas{"1\r"};
    for (const Alumno& a : alumnos) {
      if (&a != &alumnos.front()) teclas.push_back("S");
      teclas.insert(teclas.end(), {a.codigo, std::string(a.apellido) + "\r", std::string(a.nombre) + "\r",
                                   std::to_string(a.edad) + "\r"});
    }
    teclas.insert(teclas.end(), {"N", "x", "0\r"});
    for (const std::string& t : teclas) ASSERT_TRUE(s.enviarYEsperar(t)) << "after \"" << t << "\"" << s.volcado();
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    ASSERT_EQ(s.codigoSalida(), 0);
  }
  ASSERT_EQ(leerArchivoOVacio(dir.archivo("ALUMNO.txt")).size(), 2 * registros::TAM_ALUMNO);

  comprobarInforme(correrPregunta2(dir.ruta()), alumnos, {"2", {0}, {1}, "45", "36"});
}

}  // namespace
