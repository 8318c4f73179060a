// A deletion whose rewrite cannot read the register to its end, as on a
// failing disk. The preloaded library fails the reads of ALUMNO.txt with EIO
// from a given byte on, only through its second open: the first is the
// search for the code, which must read the whole file to find the student,
// the second is the one the deletion takes the register's locks through and
// reads it again by, to find the records to leave out and to copy the rest.
// Whichever of those reads meets the error, nothing may take the place of
// the register, nothing is left beside it, and the history records no
// change made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pantalla/pantalla_prueba.h"
#include "../pantalla/registros_prueba.h"
#include "archivo_entero.h"
#include "arnes.h"
#include "historial_prueba.h"
#include "llamadas.h"
#include "textos_pantalla.h"

namespace {

using pantalla::MENU;
using pantalla::teclear;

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

// Whether the register was written or replaced, by the calls noted: a write
// to ALUMNO.txt's file, or a rename onto its name.
bool registroTocado(const std::string& notas) {
  std::string alumnos;  // the register's inode
  for (const llamadas::Llamada& l : llamadas::leer(notas)) {
    if (l.nombre == "open" && l["ruta"] == "ALUMNO.txt" && l.bien()) alumnos = l["ino"];
    if ((l.nombre == "write" || l.nombre == "pwrite") && l["ino"] == alumnos) return true;
    if (l.nombre == "rename" && l.bien() && l["destino"].ends_with("ALUMNO.txt")) return true;
  }
  return false;
}

TEST(LecturaFallida, EliminacionQueNoLeeElRegistroEnteroNoLoReemplaza) {
  const struct {
    const char* caso;
    long long desde;  // the first byte the rewrite cannot read
  } casos[] = {
      {"at its first byte", 0},
      {"in the middle of a record, half the file read", 150 * TAM + 20},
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
    ASSERT_TRUE(s.contiene(textos::PREGUNTA_BORRAR, 10)) << "the search read the file whole" << s.volcado();

    ASSERT_TRUE(teclear(s, "S"));
    EXPECT_EQ(aviso(s, 20, NO_LEIDO), NO_LEIDO) << s.volcado();
    EXPECT_EQ(aviso(s, 21, NO_ELIMINADO), NO_ELIMINADO);
    EXPECT_FALSE(s.contiene(ELIMINADO));
    EXPECT_FALSE(registroTocado(log)) << "the register written or replaced";

    // One key for the message, one to leave the option.
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_FALSE(s.contiene(MENU)) << s.volcado();
    EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
    ASSERT_TRUE(teclear(s, "k"));
    EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();

    EXPECT_EQ(arnes::leerArchivo(dir.archivo("ALUMNO.txt")), antes) << "byte for byte as before";
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.ALUMNO.txt")));
    for (const historial::Cambio& c : historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"))))
      EXPECT_EQ(c.estado, "no hecho") << "a change recorded as made";
  }
}

}  // namespace
