// Option 4, student listing: every whole record at its row and columns, the
// closing rule and prompt below the last one, and a missing file left missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"

namespace {

using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::MENU;
using pantalla::opcionesPregunta1;
using registros::Campos;

constexpr const char* PIE = "         <<< ... PRESIONE ENTER para continuar >>>";

const Campos ANA{"12345678A", "Ana", "Rosa", 10};
const Campos BETO{"23456789b", "Perez", "Beto", 60};

// A row of 80 cells with the texts placed at their columns, later ones over
// earlier ones, as a terminal shows them.
std::string fila(const std::vector<std::pair<int, std::string>>& textos) {
  std::string cells(80, ' ');
  for (const auto& [columna, texto] : textos) cells.replace(columna - 1, texto.size(), texto);
  return cells;
}

std::string filaAlumno(const Campos& c) {
  return fila({{10, c.codigo}, {27, c.apellido}, {45, c.nombre}, {62, std::to_string(c.edad)}});
}

// From the menu: option 4, its screen drawn and waiting for the key.
testing::AssertionResult abrirListado(Sesion& s) { return pantalla::abrirOpcion(s, "4"); }

void esperarTitulo(const Sesion& s) {
  EXPECT_EQ(s.texto(10, 5, 32), "LISTADO DE REGISTROS DE ALUMNOS ") << s.volcado();
  for (int col = 10; col < 10 + 31; ++col) EXPECT_EQ(s.color(col, 5), 15) << "columna " << col;
}

// Any key goes back to the menu.
void volverAlMenu(Sesion& s) {
  ASSERT_TRUE(s.enviarYEsperar("z")) << s.volcado();
  EXPECT_TRUE(s.contiene(MENU, 3)) << s.volcado();
}

TEST(ListadoAlumnos, SinArchivoLoDiceYNoLoCrea) {
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirListado(s));
  esperarTitulo(s);
  EXPECT_EQ(s.linea(8), fila({{1, "No existe el archivo !!!"}})) << s.volcado();
  EXPECT_EQ(s.linea(10), fila({{1, "<<< ... PRESIONE ENTER para continuar >>>"}}));
  EXPECT_FALSE(s.contiene("CODIGO"));
  volverAlMenu(s);
  EXPECT_FALSE(arnes::existe(dir.archivo("ALUMNO.txt")));
}

// Record n on row 10 + n, the rule below the last one, the prompt three rows
// further: whatever the file holds, only its whole records, in file order.
TEST(ListadoAlumnos, CadaRegistroEnSuFila) {
  struct Caso {
    const char* nombre;
    std::vector<Campos> alumnos;
    std::string cola;  // bytes after the whole records
  };
  const Caso casos[] = {
      {"archivo vacio", {}, ""},
      {"un registro", {ANA}, ""},
      {"dos registros y diez bytes", {ANA, BETO}, "0123456789"},
      {"orden del archivo, repetidos incluidos", {BETO, ANA, BETO}, ""},
      {"edad de varias cifras y negativa", {{"11111111X", "Li", "Bo", 123456}, {"22222222Y", "", "", -5}}, ""},
      // Fields without their NUL are shown to their width and no further.
      {"campos llenos", {{"123456789012345", "ABCDEFGHIJKLMNOPQRST", "XYZ", 7}}, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string bytes = registros::registros(caso.alumnos) + caso.cola;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), bytes);
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirListado(s));

    esperarTitulo(s);
    const std::string regla(57, '_');
    EXPECT_EQ(s.linea(6), fila({{10, regla}})) << s.volcado();
    EXPECT_EQ(s.linea(7), fila({{10, "CODIGO          APELLIDO         N O M B R E       EDAD"}}));
    EXPECT_EQ(s.linea(8), fila({{10, regla}}));
    const int n = static_cast<int>(caso.alumnos.size());
    if (n > 0) {
      EXPECT_EQ(s.linea(9), fila({}));
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(s.linea(10 + i), filaAlumno(caso.alumnos[i])) << "registro " << i;
    EXPECT_EQ(s.linea(n + 10 - (n == 0)), fila({{7, std::string(56, '_')}}));
    EXPECT_EQ(s.linea(n + 11), fila({}));
    EXPECT_EQ(s.linea(n + 13), fila({{6, PIE}}));
    EXPECT_EQ(s.cursor(), (arnes::Posicion{6 + 50, n + 13}));

    volverAlMenu(s);
    EXPECT_EQ(arnes::leerArchivo(dir.archivo("ALUMNO.txt")), bytes) << "only read";
  }
}

// A read that fails part way is not shown as the end of the register.
TEST(ListadoAlumnos, ErrorDeLecturaAvisaListadoIncompleto) {
  DirectorioTemporal dir;
  // Reading one's own memory at offset 0 (never mapped) fails with EIO.
  ASSERT_EQ(symlink("/proc/self/mem", dir.archivo("ALUMNO.txt").c_str()), 0);
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirListado(s));
  EXPECT_EQ(s.linea(9), fila({{7, std::string(56, '_')}})) << s.volcado();
  EXPECT_EQ(s.linea(11), fila({{10, " ERROR: no se pudo leer ALUMNO.txt hasta el final: listado incompleto."}}));
  EXPECT_EQ(s.linea(13), fila({{6, PIE}}));
  volverAlMenu(s);
}

}  // namespace
