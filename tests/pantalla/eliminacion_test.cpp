// Option 5, student deletion: the screen and its key waits, which records a
// code removes, that "ALUMNO.txt" is whole and unchanged whenever the
// rewrite through "TEMPORAL.txt" cannot be completed, and what the history
// records of each.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "historial_prueba.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "textos_pantalla.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::MENU;
using pantalla::opcionesPregunta1;
using pantalla::teclear;
using registros::Campos;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr const char* NO_ESTA = " No se encuentra ese alumno...!!! ";
constexpr const char* ELIMINADO = " Registro eliminado....!!! ";
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";

using registros::ANA;
using registros::BETO;
using registros::CIRO;
const Campos ANA_OTRA{"12345678A", "Otra", "Ana", 44};  // the same code twice
const Campos SIN_CODIGO{"", "Sin", "Codigo", 1};
const Campos CORTO{"ABC", "Corto", "Codigo", 2};

// From the menu: option 5, at its code prompt (or at whatever it shows instead).
AssertionResult abrirEliminacion(Sesion& s) { return pantalla::abrirOpcion(s, "5"); }

// The last key of the visit brings the menu back, and no other key is needed.
AssertionResult ultimaTecla(Sesion& s) {
  if (s.contiene(MENU)) return AssertionFailure() << "volvio al menu antes de tiempo\n" << s.volcado();
  if (auto r = teclear(s, "k"); !r) return r;
  if (!s.contiene(MENU, 3)) return AssertionFailure() << "no volvio al menu\n" << s.volcado();
  return AssertionSuccess();
}

std::optional<std::string> contenido(const DirectorioTemporal& dir, const char* nombre) {
  return arnes::leerArchivo(dir.archivo(nombre));
}

std::string aviso(const Sesion& s, int fila, const std::string& texto) {
  return s.texto(10, fila, static_cast<int>(texto.size()));
}

std::vector<historial::Cambio> cambiosDe(const DirectorioTemporal& dir) {
  return historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
}

// Each deletion is a change of the register: the history holds exactly this
// one, the order the screen made, the bytes of each record it removed, in
// their places, and the mark that settled it.
AssertionResult borradoEnElHistorial(const DirectorioTemporal& dir, const std::string& codigo,
                                     const std::vector<std::pair<long long, Campos>>& quitados,
                                     const std::string& estado) {
  const auto cambios = cambiosDe(dir);
  const std::string texto = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
  if (cambios.size() != 1) return AssertionFailure() << cambios.size() << " changes in the history\n" << texto;
  const historial::Cambio& c = cambios[0];
  if (!c.legible) return AssertionFailure() << "a pending line the test cannot read\n" << texto;
  if (c.orden != std::vector<std::string>{"pregunta1", "eliminar", "alumno", codigo})
    return AssertionFailure() << "another order\n" << texto;
  if (c.estado != estado)
    return AssertionFailure() << "marked \"" << c.estado << "\", not \"" << estado << "\"\n" << texto;
  if (c.crudos.size() != quitados.size()) return AssertionFailure() << c.crudos.size() << " records\n" << texto;
  for (std::size_t i = 0; i < quitados.size(); ++i) {
    const historial::Crudo& r = c.crudos[i];
    if (r.archivo != "ALUMNO.txt" || r.registro != quitados[i].first ||
        r.antes != registros::registro(quitados[i].second) || r.despues.has_value())
      return AssertionFailure() << "record " << i << " is not the one removed\n" << texto;
  }
  return AssertionSuccess();
}

// A deletion that did not change the register may have recorded its change,
// taken back, but none is marked done.
AssertionResult ningunCambioHecho(const DirectorioTemporal& dir) {
  for (const historial::Cambio& c : cambiosDe(dir))
    if (c.estado != "no hecho")
      return AssertionFailure() << "a change marked \"" << c.estado << "\"\n"
                                << arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
  return AssertionSuccess();
}

TEST(EliminarAlumno, PantallaYTresTeclasTrasS) {
  DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO, CIRO}));
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirEliminacion(s));

  EXPECT_EQ(s.texto(10, 4, 34), " ELIMINAR REGISTROS DE ALUMNOS :  ") << s.volcado();
  for (int col = 11; col < 10 + 31; ++col) EXPECT_EQ(s.color(col, 4), 15) << "columna " << col;
  EXPECT_EQ(s.texto(8, 5, 33), "   ______________________________");
  EXPECT_NE(s.color(11, 5), 15);
  EXPECT_EQ(s.texto(10, 8, 17), " Ingrese codigo= ");
  EXPECT_EQ(s.cursor(), (arnes::Posicion{27, 8}));

  ASSERT_TRUE(teclear(s, "23456789b\r"));
  EXPECT_EQ(s.texto(10, 10, 41), textos::PREGUNTA_BORRAR) << s.volcado();
  EXPECT_EQ(s.cursor(), (arnes::Posicion{51, 10}));
  // Another key is wiped and the question asked again.
  ASSERT_TRUE(teclear(s, "x"));
  EXPECT_EQ(s.texto(10, 10, 42), std::string(textos::PREGUNTA_BORRAR) + " ") << s.volcado();
  EXPECT_EQ(s.cursor(), (arnes::Posicion{51, 10}));

  // The first wait comes with the rewrite done and nothing shown.
  ASSERT_TRUE(teclear(s, "S"));
  EXPECT_EQ(s.texto(51, 10, 1), "S");
  EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
  EXPECT_EQ(contenido(dir, "ALUMNO.txt"), registros::registros({ANA, CIRO}));
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  ASSERT_TRUE(teclear(s, "1"));
  EXPECT_EQ(s.texto(10, 13, 27), ELIMINADO) << s.volcado();
  ASSERT_TRUE(teclear(s, "2"));
  EXPECT_EQ(s.texto(37, 13, 1), "2") << "the key is echoed";
  ASSERT_TRUE(ultimaTecla(s));
}

// Which records a typed line removes; every other record keeps its bytes and
// its place, and a trailing piece is dropped only by a rewrite.
TEST(EliminarAlumno, QueRegistrosQuitaUnaLinea) {
  enum Fin { Borrado, NoEsta, Rechazado };
  struct Caso {
    const char* nombre;
    std::vector<Campos> alumnos;
    std::string cola;  // bytes after the whole records
    std::string linea;
    std::string respuesta;  // to the question, when it comes
    Fin fin;
    std::vector<Campos> quedan;  // when deleted
  };
  const Caso casos[] = {
      {"el del medio", {ANA, BETO, CIRO}, "", "23456789b", "S", Borrado, {ANA, CIRO}},
      {"s minuscula", {ANA, BETO}, "", "12345678A", "s", Borrado, {BETO}},
      {"dos con el codigo", {ANA, BETO, ANA_OTRA, CIRO}, "", "12345678A", "S", Borrado, {BETO, CIRO}},
      {"el unico", {BETO}, "", "23456789b", "S", Borrado, {}},
      {"doce caracteres: cuentan los nueve primeros", {ANA, BETO}, "", "23456789bxyz", "S", Borrado, {ANA}},
      {"linea vacia: el codigo vacio", {ANA, SIN_CODIGO, BETO}, "", "", "S", Borrado, {ANA, BETO}},
      {"el trozo final no se copia", {ANA, BETO}, "0123456789", "12345678A", "S", Borrado, {BETO}},
      {"otra mayuscula", {ANA, BETO}, "", "23456789B", "", NoEsta, {}},
      {"un blanco final es otro codigo", {ANA, CORTO}, "", "ABC ", "", NoEsta, {}},
      {"un blanco como decimo caracter se descarta", {ANA, BETO}, "", "12345678A ", "S", Borrado, {BETO}},
      {"linea vacia sin codigo vacio", {ANA, BETO}, "0123", "", "", NoEsta, {}},
      {"archivo vacio", {}, "", "12345678A", "", NoEsta, {}},
      {"respuesta N", {ANA, BETO}, "0123", "12345678A", "N", Rechazado, {}},
      {"respuesta n tras otra tecla", {ANA, BETO}, "", "12345678A", "qn", Rechazado, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string antes = registros::registros(caso.alumnos) + caso.cola;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirEliminacion(s));
    ASSERT_TRUE(teclear(s, caso.linea + "\r"));
    if (caso.fin == NoEsta) {
      EXPECT_EQ(s.texto(10, 12, 34), NO_ESTA) << s.volcado();
      EXPECT_FALSE(s.contiene(textos::PREGUNTA_BORRAR));
    } else {
      EXPECT_EQ(s.texto(10, 10, 41), textos::PREGUNTA_BORRAR) << s.volcado();
      for (char tecla : caso.respuesta) {
        ASSERT_TRUE(teclear(s, std::string(1, tecla)));
      }
    }
    if (caso.fin == Borrado) {
      ASSERT_TRUE(teclear(s, "1"));
      EXPECT_EQ(s.texto(10, 13, 27), ELIMINADO) << s.volcado();
      ASSERT_TRUE(teclear(s, "2"));
    }
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_EQ(contenido(dir, "ALUMNO.txt"), caso.fin == Borrado ? registros::registros(caso.quedan) : antes);
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  }
}

TEST(EliminarAlumno, SinArchivoDejaUnoVacio) {
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirEliminacion(s));
  ASSERT_TRUE(teclear(s, "12345678A\r"));
  EXPECT_EQ(s.texto(10, 12, 34), NO_ESTA) << s.volcado();
  ASSERT_TRUE(ultimaTecla(s));
  EXPECT_EQ(contenido(dir, "ALUMNO.txt"), "");
}

// A regular file left under the scratch name is emptied and used.
TEST(EliminarAlumno, TemporalViejoSeVaciaYSeUsa) {
  DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
  arnes::escribirArchivo(dir.archivo("TEMPORAL.txt"), registros::registros({CIRO, CIRO, CIRO}) + "resto");
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirEliminacion(s));
  ASSERT_TRUE(teclear(s, "12345678A\r"));
  ASSERT_TRUE(teclear(s, "S"));
  ASSERT_TRUE(teclear(s, "1"));
  EXPECT_EQ(s.texto(10, 13, 27), ELIMINADO) << s.volcado();
  ASSERT_TRUE(teclear(s, "2"));
  ASSERT_TRUE(ultimaTecla(s));
  EXPECT_EQ(contenido(dir, "ALUMNO.txt"), registros::registro(BETO));
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
}

// Every way the rewrite can fail before its rename: the student file stays
// byte for byte, the user is told on rows 20-21, " Registro eliminado" never
// shows, two keys bring the menu back, and the history holds no change made.
// A directory nobody may write to stops the scratch file only when the
// history is there already (its own creation comes first, with the locks).
TEST(EliminarAlumno, FalloAntesDelRenombreNoTocaElRegistro) {
  struct Caso {
    const char* nombre;
    std::function<void(const DirectorioTemporal&)> preparar;
    std::function<void()> antesDeExec;
    std::string aviso;  // row 20
  };
  const auto soloLectura = [](const DirectorioTemporal& d) {
    chmod(d.archivo("ALUMNO.txt").c_str(), 0666);
    d.cambiarModo(0555);
  };
  const Caso casos[] = {
      {"directorio de solo lectura con HISTORIAL.txt",
       [&](const DirectorioTemporal& d) {
         // Empty, it gets the register's rights from the one who writes it first: nobody's own.
         arnes::escribirArchivo(d.archivo("HISTORIAL.txt"), "");
         if (geteuid() == 0) {
           ASSERT_EQ(chown(d.archivo("HISTORIAL.txt").c_str(), registros::NADIE, registros::NADIE), 0);
         }
         soloLectura(d);
       },
       registros::comoNadie, " ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno)."},
      {"directorio de solo lectura sin HISTORIAL.txt", soloLectura, registros::comoNadie,
       " ERROR: no se pudo crear HISTORIAL.txt (permisos o disco lleno)."},
      {"disco lleno al escribir la copia", [](const DirectorioTemporal&) {}, registros::conLimiteArchivo(100),
       " ERROR: no se pudo escribir TEMPORAL.txt (disco lleno o sin permiso)."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string antes = registros::registros({ANA, BETO, CIRO}) + "0123456789";
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    caso.preparar(dir);
    Sesion s(opcionesPregunta1(dir, caso.antesDeExec));
    ASSERT_TRUE(abrirEliminacion(s));
    ASSERT_TRUE(teclear(s, "23456789b\r"));
    ASSERT_TRUE(teclear(s, "S"));
    EXPECT_EQ(aviso(s, 20, caso.aviso), caso.aviso) << s.volcado();
    EXPECT_EQ(aviso(s, 21, NO_ELIMINADO), NO_ELIMINADO);
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_EQ(contenido(dir, "ALUMNO.txt"), antes);
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt"))) << "the partial copy is removed";
    EXPECT_TRUE(ningunCambioHecho(dir));
  }
}

// Anything under the scratch name that the deletion may not reuse (a link
// to a file or to nothing, a name of another file, a directory) is left as
// it is, and the deletion is made through a scratch file of its own beside
// the register, which is gone afterwards.
TEST(EliminarAlumno, TemporalQueNoSePuedeUsarSeDejaYSeUsaOtro) {
  struct Caso {
    const char* nombre;
    std::function<void(const DirectorioTemporal&)> preparar;
    std::function<void(const DirectorioTemporal&)> comprobar;
  };
  const auto victimaIntacta = [](const DirectorioTemporal& d) {
    EXPECT_EQ(arnes::leerArchivo(d.archivo("victima")), "no me toques");
  };
  const Caso casos[] = {
      {"TEMPORAL.txt es un enlace",
       [](const DirectorioTemporal& d) {
         arnes::escribirArchivo(d.archivo("victima"), "no me toques");
         ASSERT_EQ(symlink("victima", d.archivo("TEMPORAL.txt").c_str()), 0);
       },
       [&](const DirectorioTemporal& d) {
         EXPECT_TRUE(fs::is_symlink(d.archivo("TEMPORAL.txt")));
         victimaIntacta(d);
       }},
      {"TEMPORAL.txt es un enlace a nada",
       [](const DirectorioTemporal& d) { ASSERT_EQ(symlink("nuevo", d.archivo("TEMPORAL.txt").c_str()), 0); },
       [](const DirectorioTemporal& d) {
         EXPECT_TRUE(fs::is_symlink(d.archivo("TEMPORAL.txt")));
         EXPECT_FALSE(arnes::existe(d.archivo("nuevo"))) << "nothing created through the link";
       }},
      {"TEMPORAL.txt tiene otro nombre",
       [](const DirectorioTemporal& d) {
         arnes::escribirArchivo(d.archivo("victima"), "no me toques");
         ASSERT_EQ(link(d.archivo("victima").c_str(), d.archivo("TEMPORAL.txt").c_str()), 0);
       },
       victimaIntacta},
      {"TEMPORAL.txt es un directorio",
       [](const DirectorioTemporal& d) { fs::create_directory(d.archivo("TEMPORAL.txt")); },
       [](const DirectorioTemporal& d) { EXPECT_TRUE(fs::is_directory(d.archivo("TEMPORAL.txt"))); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO, CIRO}));
    caso.preparar(dir);
    std::set<std::string> antes;
    for (const auto& e : fs::directory_iterator(dir.ruta())) antes.insert(e.path().filename());
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirEliminacion(s));
    ASSERT_TRUE(teclear(s, "23456789b\r"));
    ASSERT_TRUE(teclear(s, "S"));
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_EQ(s.texto(10, 13, 27), ELIMINADO) << s.volcado();
    ASSERT_TRUE(teclear(s, "2"));
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_EQ(contenido(dir, "ALUMNO.txt"), registros::registros({ANA, CIRO}));
    caso.comprobar(dir);
    std::set<std::string> despues;
    for (const auto& e : fs::directory_iterator(dir.ruta())) despues.insert(e.path().filename());
    antes.insert("HISTORIAL.txt");
    EXPECT_EQ(despues, antes) << "no scratch file left, only the history made";
    EXPECT_TRUE(borradoEnElHistorial(dir, BETO.codigo, {{2, BETO}}, "hecho"));
  }
}

// The file is swapped while the question waits, for a link to a register
// the deletion cannot rewrite: one whose reads fail (one's own memory at
// offset 0, never mapped, gives EIO), or one in a directory where this user
// may make no scratch file (a register behind a link is rewritten in the
// directory of the file it points to, not here). The register stays as it
// was, still a link, and no change is recorded as made.
TEST(EliminarAlumno, RegistroTrasEnlaceQueNoSePuedeReescribirNoSeReemplaza) {
  struct Caso {
    const char* nombre;
    std::function<std::string(const DirectorioTemporal&)> destino;  // what the link points to
    std::function<void()> antesDeExec;
    std::string aviso;  // row 20
  };
  const Caso casos[] = {
      {"un archivo que no se puede leer",
       [](const DirectorioTemporal&) { return std::string("/proc/self/mem"); },
       {},
       " ERROR: no se pudo leer ALUMNO.txt hasta el final."},
      {"un archivo en un directorio sin lugar para la copia",
       [](const DirectorioTemporal& d) {
         const std::string cerrado = d.archivo("cerrado");
         fs::create_directory(cerrado);
         arnes::escribirArchivo(cerrado + "/alumnos.dat", registros::registros({ANA, BETO}));
         chmod((cerrado + "/alumnos.dat").c_str(), 0666);
         chmod(cerrado.c_str(), 0555);
         return cerrado + "/alumnos.dat";
       },
       registros::comoNadie, " ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno)."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // Root may write any directory: the closed one needs another user.
    if (caso.antesDeExec && geteuid() != 0) continue;
    DirectorioTemporal dir(0777);
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
    chmod(dir.archivo("ALUMNO.txt").c_str(), 0666);
    const std::string destino = caso.destino(dir);
    const auto apuntado = arnes::leerArchivo(destino);
    Sesion s(opcionesPregunta1(dir, caso.antesDeExec));
    ASSERT_TRUE(abrirEliminacion(s));
    ASSERT_TRUE(teclear(s, "12345678A\r"));
    ASSERT_EQ(std::remove(dir.archivo("ALUMNO.txt").c_str()), 0);
    ASSERT_EQ(symlink(destino.c_str(), dir.archivo("ALUMNO.txt").c_str()), 0);
    ASSERT_TRUE(teclear(s, "S"));
    EXPECT_EQ(aviso(s, 20, caso.aviso), caso.aviso) << s.volcado();
    EXPECT_EQ(aviso(s, 21, NO_ELIMINADO), NO_ELIMINADO);
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_TRUE(fs::is_symlink(dir.archivo("ALUMNO.txt"))) << "not replaced";
    EXPECT_EQ(fs::read_symlink(dir.archivo("ALUMNO.txt")), destino);
    if (apuntado) {
      EXPECT_EQ(arnes::leerArchivo(destino), apuntado) << "the register behind the link as it was";
    }
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
    EXPECT_TRUE(ningunCambioHecho(dir));
  }
}

// A rename refused by the system: the change is taken back at once,
// "ALUMNO.txt" as it was, the copy without the student removed, and the user
// told which scratch file could not take the name; the history holds the
// deletion marked not done. In a sticky directory only a file's owner may
// replace it, so a child running as nobody can write the copy but not
// rename it over root's file.
TEST(EliminarAlumno, RenombreFallidoSeDeshaceSinDejarLaCopia) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own the student file";
  // TEMPORAL.txt free, or taken by a link: then the copy was made in a
  // scratch file of its own beside it, "TEMPORAL.txt.XXXXXX".
  for (bool tomado : {false, true}) {
    SCOPED_TRACE(tomado ? "TEMPORAL.txt taken by a link" : "TEMPORAL.txt free");
    DirectorioTemporal dir;
    const std::string antes = registros::registros({ANA, BETO, CIRO});
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    chmod(dir.archivo("ALUMNO.txt").c_str(), 0666);
    dir.cambiarModo(01777);
    if (tomado) {
      ASSERT_EQ(symlink("nuevo", dir.archivo("TEMPORAL.txt").c_str()), 0);
    }
    Sesion s(opcionesPregunta1(dir, registros::comoNadie));
    ASSERT_TRUE(abrirEliminacion(s));
    ASSERT_TRUE(teclear(s, "12345678A\r"));
    ASSERT_TRUE(teclear(s, "S"));
    const std::string inicio = " ERROR: no se pudo dar a TEMPORAL.txt";
    const std::string fin = " el nombre ALUMNO.txt.";
    const std::size_t copia = tomado ? 19 : 12;  // the scratch file's name
    EXPECT_EQ(aviso(s, 20, inicio), inicio) << s.volcado();
    EXPECT_EQ(s.texto(10 + static_cast<int>(inicio.size() - 12 + copia), 20, static_cast<int>(fin.size())), fin)
        << "the name of " << (tomado ? "the scratch file of its own" : "TEMPORAL.txt") << "\n"
        << s.volcado();
    EXPECT_EQ(aviso(s, 21, NO_ELIMINADO), NO_ELIMINADO);
    ASSERT_TRUE(teclear(s, "1"));
    EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_EQ(contenido(dir, "ALUMNO.txt"), antes);
    std::set<std::string> quedan;
    for (const auto& e : fs::directory_iterator(dir.ruta())) quedan.insert(e.path().filename());
    std::set<std::string> esperados = {"ALUMNO.txt", "HISTORIAL.txt"};
    if (tomado) esperados.insert("TEMPORAL.txt");
    EXPECT_EQ(quedan, esperados) << "no copy left";
    if (tomado) {
      EXPECT_TRUE(fs::is_symlink(dir.archivo("TEMPORAL.txt")));
    }
    EXPECT_TRUE(borradoEnElHistorial(dir, ANA.codigo, {{1, ANA}}, "no hecho"));
  }
}

// Removed by someone else while the question waits: nothing is created and
// the deletion is not reported as made.
TEST(EliminarAlumno, ArchivoDesaparecidoAntesDeReescribir) {
  DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirEliminacion(s));
  ASSERT_TRUE(teclear(s, "12345678A\r"));
  ASSERT_EQ(std::remove(dir.archivo("ALUMNO.txt").c_str()), 0);
  ASSERT_TRUE(teclear(s, "S"));
  EXPECT_EQ(s.linea(13).substr(0, 24), "No existe el archivo !!!") << s.volcado();
  ASSERT_TRUE(teclear(s, "1"));
  EXPECT_EQ(s.caracter(1, 14), " ") << "this wait does not echo";
  EXPECT_FALSE(s.contiene(ELIMINADO)) << s.volcado();
  ASSERT_TRUE(ultimaTecla(s));
  EXPECT_FALSE(arnes::existe(dir.archivo("ALUMNO.txt")));
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
}

// The search itself cannot run: no code is asked, or no answer is trusted.
TEST(EliminarAlumno, BusquedaImposibleNoBorraNada) {
  struct Caso {
    const char* nombre;
    std::function<void(const DirectorioTemporal&)> preparar;
    std::function<void()> antesDeExec;
    std::string teclas;  // typed before the message shows
    std::string aviso20, aviso21;
  };
  const Caso casos[] = {
      {"sin poder abrir ni crear ALUMNO.txt", [](const DirectorioTemporal& d) { d.cambiarModo(0555); },
       registros::comoNadie, "", " ERROR: no se puede abrir ni crear el archivo ALUMNO.txt",
       " Revise permisos del archivo y del directorio."},
      {"error de lectura al buscar",
       // Reading one's own memory at offset 0 (never mapped) fails with EIO.
       [](const DirectorioTemporal& d) { ASSERT_EQ(symlink("/proc/self/mem", d.archivo("ALUMNO.txt").c_str()), 0); },
       {},
       "12345678A\r",
       " ERROR: no se pudo leer ALUMNO.txt hasta el final.",
       " No se sabe si el alumno existe: no se elimino nada."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    caso.preparar(dir);
    Sesion s(opcionesPregunta1(dir, caso.antesDeExec));
    ASSERT_TRUE(abrirEliminacion(s));
    if (!caso.teclas.empty()) {
      ASSERT_TRUE(teclear(s, caso.teclas));
    }
    EXPECT_EQ(aviso(s, 20, caso.aviso20), caso.aviso20) << s.volcado();
    EXPECT_EQ(aviso(s, 21, caso.aviso21), caso.aviso21);
    EXPECT_FALSE(s.contiene(textos::PREGUNTA_BORRAR));
    EXPECT_FALSE(s.contiene(NO_ESTA));
    ASSERT_TRUE(ultimaTecla(s));
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  }
}

}  // namespace
