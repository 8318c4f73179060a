// Opens of the register whose name is briefly missing or stale, as a client
// of a network share sees it right after another client renamed a new
// register over it. The preloaded library fails the first opens of
// ALUMNO.txt with ENOENT or ESTALE (or the check of the file just opened),
// and the register is there all along:
// pregunta2 must still count it, and pregunta1 must store a student after
// the records already there, never in a file of its own making, also when
// the failing open is the one of a register renamed in meanwhile. An open that
// keeps failing is tried a bounded number of times, then reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "../pantalla/pantalla_prueba.h"
#include "../pantalla/registros_prueba.h"
#include "archivo_entero.h"
#include "arnes.h"
#include "llamadas.h"
#include "textos_pantalla.h"

namespace {

using registros::Campos;

constexpr int MAX_INTENTOS = 8;  // more opens than this for one open is no longer "a few"
constexpr const char* SIN_ALUMNOS = "No existe ningun alumno";

const std::vector<Campos> GUARDADOS{{"11111111A", "Ruiz", "Ana", 20}, {"22222222B", "Soto", "Luz", 30}};
const Campos NUEVO{"33333333C", "Diaz", "Ciro", 26};

// The opens of `nombre` (ALUMNO.txt unless given) noted in `log`, in order.
std::vector<llamadas::Llamada> aperturas(const std::string& log, const std::string& nombre = "ALUMNO.txt") {
  std::vector<llamadas::Llamada> r;
  for (auto& l : llamadas::leer(log)) {
    const std::string ruta = l["ruta"];
    if (l.nombre == "open" &&
        (ruta == nombre || (ruta.size() > nombre.size() &&
                            ruta.compare(ruta.size() - nombre.size() - 1, std::string::npos, "/" + nombre) == 0)))
      r.push_back(l);
  }
  return r;
}

struct Caso {
  const char* nombre;
  int error;
  int veces;     // opens failed before the name shows again
  bool enFstat;  // the open made, the check of the file just opened fails
};
const Caso CASOS[] = {
    {"stale once", ESTALE, 1, false},
    {"stale three times", ESTALE, 3, false},
    {"missing twice", ENOENT, 2, false},
    {"file stale right after its open, twice", ESTALE, 2, true},
};

arnes::Opciones conFallas(arnes::Opciones o, const std::string& log, const Caso& c, int desde = 1) {
  return llamadas::conAperturaFallida(llamadas::conLibreria(std::move(o), log), "ALUMNO.txt", c.error, c.veces, desde,
                                      c.enFstat);
}

TEST(AperturaReintentada, Pregunta2CuentaElRegistro) {
  for (const Caso& c : CASOS) {
    SCOPED_TRACE(c.nombre);
    arnes::DirectorioTemporal dir, notas;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros(GUARDADOS));
    const std::string log = notas.archivo("llamadas.log");
    arnes::Sesion s(conFallas({.programa = RUTA_PREGUNTA2, .directorio = dir.ruta()}, log, c));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    EXPECT_TRUE(s.contiene("Numero de nodos que tiene la lista : 2")) << s.volcado();
    EXPECT_FALSE(s.contiene(SIN_ALUMNOS));
    const auto abiertas = aperturas(log);
    ASSERT_EQ(abiertas.size(), static_cast<size_t>(c.veces) + 1);
  }
}

// The opens of an entry: the screen's own at its start; at the append, the
// one the register's locks are taken through and another that checks that
// the lock just taken keeps other opens out; and, when another office
// renamed a new register over the name while the student was being typed,
// the screen's own again, on the file the name now holds, to compare the
// whole of it. The opens fail from the one each case names on.
TEST(AperturaReintentada, Pregunta1AgregaTrasLoGuardadoSinCrear) {
  const struct {
    const char* donde;
    int desde;  // the first open that fails, counted among ALUMNO.txt's
    bool reemplazado;
  } momentos[] = {
      {"at the start", 1, false},
      {"at the register's open after a replacement", 2, true},
      {"at the screen's reopen after a replacement", 4, true},
  };
  for (const auto& m : momentos) {
    for (const Caso& c : CASOS) {
      SCOPED_TRACE(std::string(c.nombre) + ", " + m.donde);
      arnes::DirectorioTemporal dir, notas;
      const std::string antes = registros::registros(GUARDADOS);
      arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
      const std::string log = notas.archivo("llamadas.log");
      arnes::Sesion s(conFallas(pantalla::opcionesPregunta1(dir), log, c, m.desde));
      ASSERT_TRUE(pantalla::abrirOpcion(s, "1"));
      ASSERT_TRUE(pantalla::teclearTodo(s, {NUEVO.codigo, NUEVO.apellido + "\r", NUEVO.nombre + "\r"}));
      if (m.reemplazado) {
        arnes::escribirArchivo(dir.archivo("nuevo.txt"), antes);
        ASSERT_EQ(std::rename(dir.archivo("nuevo.txt").c_str(), dir.archivo("ALUMNO.txt").c_str()), 0);
      }
      ASSERT_TRUE(pantalla::teclear(s, std::to_string(NUEVO.edad) + "\r"));
      EXPECT_EQ(s.texto(15, 8, 45), textos::PREGUNTA_ALUMNO) << s.volcado();
      EXPECT_TRUE(arnes::leerArchivo(dir.archivo("ALUMNO.txt")) == antes + registros::registro(NUEVO))
          << "the new student after the two stored, in the one register";
      const auto abiertas = aperturas(log);
      EXPECT_EQ(abiertas.size(), static_cast<size_t>(c.veces) + 3 + (m.reemplazado ? 1 : 0));
      for (const auto& l : abiertas) EXPECT_NE(l["creado"], "1") << l.linea;
    }
  }
}

// A name that stays stale is reported as the missing register it looks
// like, after a bounded number of tries, with nothing created.
TEST(AperturaReintentada, FalloQuePersisteSeInformaTrasPocosIntentos) {
  arnes::DirectorioTemporal dir, notas;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros(GUARDADOS));
  const std::string log = notas.archivo("llamadas.log");
  arnes::Sesion s(conFallas({.programa = RUTA_PREGUNTA2, .directorio = dir.ruta()}, log, {"", ESTALE, 1000, false}));
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_TRUE(s.contiene(SIN_ALUMNOS)) << s.volcado();
  const auto abiertas = aperturas(log);
  EXPECT_GT(abiertas.size(), 1u) << "tried again";
  EXPECT_LE(abiertas.size(), static_cast<size_t>(MAX_INTENTOS)) << "a bounded number of tries";
}

// A file the directory does not hold at all is simply missing (a register
// with no courses or grades yet, or none at all): it is opened once, with no
// pause for a share to catch up with a rename, whichever program asks.
TEST(AperturaReintentada, ArchivoQueNoEstaSeAbreUnaVez) {
  const struct {
    const char* que;
    std::string programa;
    std::vector<std::string> argumentos;
    bool conAlumnos;  // ALUMNO.txt there; CURSO.txt and NOTAALUMNO.txt never
    std::vector<std::string> faltan;
    std::vector<std::string> antes = {};  // an order run first, without the library
  } casos[] = {
      {"pregunta2, no register", RUTA_PREGUNTA2, {}, false, {"ALUMNO.txt"}},
      {"registro historial",
       RUTA_REGISTRO,
       {"historial"},
       true,
       {"CURSO.txt", "NOTAALUMNO.txt"},
       {"corregir", "alumnos", "11111111A", "edad=22"}},
      {"registro corregir",
       RUTA_REGISTRO,
       {"corregir", "alumnos", "11111111A", "edad=21"},
       true,
       {"CURSO.txt", "NOTAALUMNO.txt"}},
      {"registro importar", RUTA_REGISTRO, {"importar", "alumnos", "filas.csv"}, true, {"CURSO.txt", "NOTAALUMNO.txt"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    arnes::DirectorioTemporal dir, notas;
    if (c.conAlumnos) arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros(GUARDADOS));
    arnes::escribirArchivo(dir.archivo("filas.csv"), "codigo,apellido,nombre,edad\n33333333C,Diaz,Ciro,26\n");
    if (!c.antes.empty()) {
      arnes::Sesion primero({.programa = RUTA_REGISTRO, .argumentos = c.antes, .directorio = dir.ruta()});
      ASSERT_TRUE(primero.esperarFin()) << primero.volcado();
      ASSERT_EQ(primero.codigoSalida(), 0) << primero.volcado();
    }
    const std::string log = notas.archivo("llamadas.log");
    arnes::Sesion s(
        llamadas::conLibreria({.programa = c.programa, .argumentos = c.argumentos, .directorio = dir.ruta()}, log));
    if (c.programa == RUTA_PREGUNTA2) {
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      EXPECT_TRUE(s.contiene(SIN_ALUMNOS)) << s.volcado();
    } else {
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.codigoSalida(), 0) << s.volcado();
    }
    for (const std::string& nombre : c.faltan) {
      EXPECT_EQ(aperturas(log, nombre).size(), 1u) << nombre;
      EXPECT_FALSE(arnes::existe(dir.archivo(nombre))) << nombre << " made";
    }
  }
}

}  // namespace
