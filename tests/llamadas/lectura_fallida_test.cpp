// A deletion whose rewrite cannot read the register to its end, as on a
// failing disk. The preloaded library fails the reads of ALUMNO.txt with EIO
// from a given byte on, only through its second open: the first is the
// search for the code, which must read the whole file to find the student,
// the second is the rewrite's. The copy into TEMPORAL.txt has begun when
// the error comes, and must not take the place of the register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pantalla/pantalla_prueba.h"
#include "../pantalla/registros_prueba.h"
#include "archivo_entero.h"
#include "arnes.h"
#include "llamadas.h"

namespace {

using pantalla::MENU;
using pantalla::teclear;

constexpr const char* PREGUNTA = "..SEGURO que desea BORRARLO ...? [S/N] : ";
constexpr const char* NO_LEIDO = " ERROR: no se pudo leer ALUMNO.txt hasta el final.";
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";
constexpr const char* ELIMINADO = " Registro eliminado....!!! ";

constexpr int ALUMNOS = 300;
constexpr int BORRADO = 250;  // past every failing byte below: the search reads it whole
constexpr long long TAM = static_cast<long long>(registros::TAM_ALUMNO);

std::string codigo(int i) { return std::to_string(10000000 + i) + "A"; }

std::string registro() {
  std::vector<registros::Campos> lista;
  for (int i = 0; i < ALUMNOS; ++i) lista.push_back({codigo(i), "Ruiz", "Ana", 18 + i % 40});
  return registros::registros(lista);
}

std::string aviso(const arnes::Sesion& s, int fila, const std::string& texto) {
  return s.texto(10, fila, static_cast<int>(texto.size()));
}

// Whether the rewrite got as far as creating its scratch file, by the calls noted.
bool temporalCreado(const std::string& notas) {
  for (const llamadas::Llamada& l : llamadas::leer(notas))
    if (l.nombre == "open" && l["ruta"] == "TEMPORAL.txt" && l["creado"] == "1") return true;
  return false;
}

TEST(LecturaFallida, CopiaDeEliminacionCortadaNoReemplazaElRegistro) {
  const struct {
    const char* caso;
    long long desde;  // the first byte the rewrite cannot read
  } casos[] = {
      {"at its first byte", 0},
      {"in the middle of a record, half the file copied", 150 * TAM + 20},
      {"at the last byte", ALUMNOS * TAM - 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir, notas;
    const std::string antes = registro();
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    const std::string log = notas.archivo("llamadas.log");
    arnes::Sesion s(llamadas::conLecturaFallida(llamadas::conLibreria(pantalla::opcionesPregunta1(dir), log),
                                                "ALUMNO.txt", 2, c.desde));
    ASSERT_TRUE(pantalla::abrirOpcion(s, "5"));
    ASSERT_TRUE(teclear(s, codigo(BORRADO) + "\r"));
    ASSERT_TRUE(s.contiene(PREGUNTA, 10)) << "the search read the file whole" << s.volcado();

    ASSERT_TRUE(teclear(s, "S"));
    EXPECT_EQ(aviso(s, 20, NO_LEIDO), NO_LEIDO) << s.volcado();
    EXPECT_EQ(aviso(s, 21, NO_ELIMINADO), NO_ELIMINADO);
    EXPECT_FALSE(s.contiene(ELIMINADO));
    EXPECT_TRUE(temporalCreado(log)) << "the rewrite failed before its copy";

    // One key for the message, one to leave the option.
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_FALSE(s.contiene(MENU)) << s.volcado();
    EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
    ASSERT_TRUE(teclear(s, "k"));
    EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();

    EXPECT_EQ(arnes::leerArchivo(dir.archivo("ALUMNO.txt")), antes) << "byte for byte as before";
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  }
}

}  // namespace
