// Hostile and careless hands on the files of a register: the umask of whoever
// creates them, links that another user of a shared directory plants under
// the register's names, a register with an ACL or other hard links, and
// names that are not plain files. The programs run as the unprivileged user
// nobody; making files of other users needs root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "sesiones_prueba.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using registros::Campos;
using registros::NADIE;

using registros::ANA;
using registros::BETO;
using registros::CIRO;

constexpr uid_t OTRO = 4242;   // another user of the machine
constexpr uid_t DUENO = 4343;  // owner of a shared directory: neither root nor the user

// Keys from the menu back to the menu, for each change a visit makes.
const std::vector<std::string> ALTA_ANA = {"1\r", ANA.codigo, ANA.apellido + "\r", ANA.nombre + "\r", "10\r", "N", "k"};
const std::vector<std::string> ALTA_CURSO = {"2\r", "AB123C", "Calculo\r", "3\r", "k", "N"};
const std::vector<std::string> ALTA_NOTAS = {
    "3\r", ANA.codigo + "\r", "AB123C\r", "10\r", "11\r", "12\r", "13\r", "14\r", "k", "N"};
// A deletion of a code nobody has: it creates an empty student file.
const std::vector<std::string> BAJA_DE_NADIE = {"5\r", "99999999Z\r", "k"};

bool esRoot() { return geteuid() == 0; }

mode_t modoDe(const std::string& ruta) {
  struct stat datos {};
  lstat(ruta.c_str(), &datos);
  return datos.st_mode & 07777;
}

// A file of `dueno` with `bytes` and `modo`.
void archivoDe(const std::string& ruta, const std::string& bytes, uid_t dueno, mode_t modo) {
  arnes::escribirArchivo(ruta, bytes);
  ASSERT_EQ(chown(ruta.c_str(), dueno, dueno), 0);
  ASSERT_EQ(chmod(ruta.c_str(), modo), 0);
}

// A symbolic link of `dueno`.
void enlaceDe(const std::string& destino, const std::string& ruta, uid_t dueno) {
  ASSERT_EQ(symlink(destino.c_str(), ruta.c_str()), 0);
  ASSERT_EQ(lchown(ruta.c_str(), dueno, dueno), 0);
}

testing::AssertionResult menuDeNuevo(Sesion& s) {
  if (!pantalla::menuVisible(s)) return testing::AssertionFailure() << "no menu\n" << s.volcado();
  return testing::AssertionSuccess();
}

// Whoever creates the three files decides with the umask how far they are
// shared, up to the owner's group: never readable by others. Created by
// nobody in a directory everybody may write to.
TEST(ManosHostiles, LosArchivosNuevosSiguenLaUmaskHastaElGrupo) {
  const struct {
    mode_t umask;
    mode_t modo;
  } casos[] = {{022, 0640}, {002, 0660}, {077, 0600}, {0, 0660}};
  for (const auto& c : casos) {
    SCOPED_TRACE("umask 0" + std::to_string(c.umask / 64) + std::to_string(c.umask / 8 % 8) +
                 std::to_string(c.umask % 8));
    DirectorioTemporal dir;
    chmod(dir.ruta().c_str(), 0777);
    const mode_t m = c.umask;
    Sesion s(pantalla::opcionesPregunta1(dir, [m] {
      umask(m);
      registros::comoNadie();
    }));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    ASSERT_TRUE(pantalla::teclearTodo(s, BAJA_DE_NADIE));
    ASSERT_TRUE(pantalla::teclearTodo(s, ALTA_CURSO));
    ASSERT_TRUE(pantalla::teclearTodo(s, ALTA_NOTAS));
    ASSERT_TRUE(menuDeNuevo(s));
    for (const char* archivo : {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"}) {
      ASSERT_TRUE(arnes::existe(dir.archivo(archivo))) << archivo;
      EXPECT_EQ(modoDe(dir.archivo(archivo)), c.modo) << archivo << " is 0" << std::oct << modoDe(dir.archivo(archivo));
    }
  }
}

// ALUMNO.txt as a symbolic link in a shared directory, to a file or to
// nothing. Followed only when the link is the user's own, root's or the
// directory owner's, and the directory owner's only to that owner's file; a
// link of anybody else is refused with a message, whether the kernel itself
// would follow it or not, and nothing is written or created through it.
TEST(ManosHostiles, SoloSeSigueUnEnlaceDelUsuarioDeRootODelDuenoDelDirectorio) {
  if (!esRoot()) GTEST_SKIP() << "needs root to make files of other users";
  const std::string causa = " ERROR: ALUMNO.txt es un enlace de otro usuario: no se sigue.";
  const std::string nada = " No se cambio ningun archivo. Presione una tecla...";
  const struct {
    const char* caso;
    mode_t directorio;
    uid_t duenoDirectorio;
    uid_t duenoEnlace;
    bool aNada;  // the link points to a name that does not exist
    bool seSigue;
    uid_t duenoVictima = NADIE;  // of the file the link points to
  } casos[] = {
      {"another user's, directory 0777", 0777, 0, OTRO, false, false},
      {"another user's, sticky directory 1777", 01777, 0, OTRO, false, false},
      {"another user's to nothing, directory 0777", 0777, 0, OTRO, true, false},
      {"another user's to nothing, sticky directory 1777", 01777, 0, OTRO, true, false},
      {"the user's own", 0777, 0, NADIE, false, true},
      {"the user's own to nothing", 0777, 0, NADIE, true, true},
      {"root's", 0777, 0, 0, false, true},
      {"the directory owner's, to the owner's file", 0777, DUENO, DUENO, false, true, DUENO},
      {"the directory owner's, to the user's file elsewhere", 0777, DUENO, DUENO, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal base;
    chmod(base.ruta().c_str(), 0777);
    const std::string compartido = base.archivo("compartido");
    ASSERT_TRUE(fs::create_directory(compartido));
    ASSERT_EQ(chown(compartido.c_str(), c.duenoDirectorio, c.duenoDirectorio), 0);
    ASSERT_EQ(chmod(compartido.c_str(), c.directorio), 0);
    const std::string victima = base.archivo("victima");
    const std::string nuevo = base.archivo("nuevo");
    if (!c.aNada) archivoDe(victima, "no me toques", c.duenoVictima, c.duenoVictima == NADIE ? 0644 : 0666);
    const std::string destino = c.aNada ? nuevo : victima;
    enlaceDe(destino, compartido + "/ALUMNO.txt", c.duenoEnlace);

    Sesion s({.programa = RUTA_PREGUNTA1, .directorio = compartido, .antesDeExec = registros::comoNadie});
    if (c.seSigue) {
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(pantalla::teclearTodo(s, ALTA_ANA));
      EXPECT_TRUE(menuDeNuevo(s));
      EXPECT_EQ(arnes::leerArchivoOVacio(destino), registros::registro(ANA));
    } else {
      ASSERT_TRUE(pantalla::abrirOpcion(s, "1"));
      EXPECT_EQ(s.texto(10, 20, static_cast<int>(causa.size())), causa) << s.volcado();
      EXPECT_EQ(s.texto(10, 21, static_cast<int>(nada.size())), nada);
      ASSERT_TRUE(pantalla::teclear(s, "k"));
      EXPECT_TRUE(menuDeNuevo(s));
      if (c.aNada)
        EXPECT_FALSE(arnes::existe(nuevo)) << "created through another user's link";
      else
        EXPECT_EQ(arnes::leerArchivoOVacio(victima), "no me toques");
    }
    EXPECT_TRUE(fs::is_symlink(compartido + "/ALUMNO.txt"));
    EXPECT_EQ(fs::read_symlink(compartido + "/ALUMNO.txt"), destino);
  }
}

// Another user's link under each file's name, in a sticky directory: every
// option and pregunta2 say so where they tell their failures, and the file
// behind it is neither read into a screen nor changed.
TEST(ManosHostiles, UnEnlaceDeOtroUsuarioSeNombraEnCadaOpcion) {
  if (!esRoot()) GTEST_SKIP() << "needs root to make files of other users";
  const struct {
    const char* caso;
    const char* archivo;
    const char* programa;
    std::string opcion;  // empty: none (pregunta2)
    int columna, fila;
    std::string aviso;
  } casos[] = {
      {"course entry", "CURSO.txt", RUTA_PREGUNTA1, "2", 10, 20,
       " ERROR: CURSO.txt es un enlace de otro usuario: no se sigue."},
      {"grade entry", "NOTAALUMNO.txt", RUTA_PREGUNTA1, "3", 10, 20,
       " ERROR: NOTAALUMNO.txt es un enlace de otro usuario: no se sigue."},
      {"listing", "ALUMNO.txt", RUTA_PREGUNTA1, "4", 1, 8, "ALUMNO.txt es un enlace de otro usuario: no se sigue !!!"},
      {"deletion", "ALUMNO.txt", RUTA_PREGUNTA1, "5", 10, 20,
       " ERROR: ALUMNO.txt es un enlace de otro usuario: no se sigue."},
      {"pregunta2", "ALUMNO.txt", RUTA_PREGUNTA2, "", 1, 1, "ALUMNO.txt es un enlace de otro usuario: no se sigue."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal base;
    chmod(base.ruta().c_str(), 0755);
    const std::string compartido = base.archivo("compartido");
    ASSERT_TRUE(fs::create_directory(compartido));
    chmod(compartido.c_str(), 01777);
    const std::string victima = base.archivo("victima");
    const std::string antes = registros::registros({BETO});
    archivoDe(victima, antes, NADIE, 0600);
    enlaceDe(victima, compartido + "/" + c.archivo, OTRO);

    Sesion s({.programa = c.programa, .directorio = compartido, .antesDeExec = registros::comoNadie});
    if (!c.opcion.empty()) {
      ASSERT_TRUE(pantalla::abrirOpcion(s, c.opcion));
    }
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    EXPECT_EQ(s.texto(c.columna, c.fila, static_cast<int>(c.aviso.size())), c.aviso) << s.volcado();
    EXPECT_FALSE(s.contiene(BETO.apellido)) << "the linked file was shown" << s.volcado();
    ASSERT_TRUE(pantalla::teclear(s, "k"));
    if (!c.opcion.empty()) {
      EXPECT_TRUE(menuDeNuevo(s));
    }
    EXPECT_EQ(arnes::leerArchivoOVacio(victima), antes);
    EXPECT_EQ(fs::read_symlink(compartido + "/" + c.archivo), victima);
  }
}

// The extended attributes that a deletion must carry over: the access ACL
// and every user.* attribute, by name, as raw bytes.
std::map<std::string, std::string> atributos(const std::string& ruta) {
  std::map<std::string, std::string> lista;
  char nombres[4096];
  const ssize_t largo = listxattr(ruta.c_str(), nombres, sizeof nombres);
  for (ssize_t i = 0; i < largo; i += static_cast<ssize_t>(std::strlen(nombres + i)) + 1) {
    const std::string nombre = nombres + i;
    if (nombre != "system.posix_acl_access" && nombre.rfind("user.", 0) != 0) continue;
    char valor[4096];
    const ssize_t n = getxattr(ruta.c_str(), nombre.c_str(), valor, sizeof valor);
    lista[nombre] = n < 0 ? "(unreadable)" : std::string(valor, static_cast<size_t>(n));
  }
  return lista;
}

// A register of nobody's, 0640, that one more user may read through its ACL
// and that carries user attributes: caught inside the rewrite, the scratch
// file has them all already (before any record could be read through a
// looser one), and the new register keeps them.
TEST(ManosHostiles, LaEliminacionConservaLaAclYLosAtributosDelRegistro) {
  if (!esRoot()) GTEST_SKIP() << "needs root to give the register away";
  constexpr int ALUMNOS = 60000;
  DirectorioTemporal dir;
  chmod(dir.ruta().c_str(), 0777);
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string antes = datos::registroGrande(ALUMNOS);
  std::map<std::string, std::string> esperados;
  auto s = sesiones::detenidaEnLaReescritura(
      dir,
      [&] {
        archivoDe(ruta, antes, NADIE, 0640);
        ASSERT_EQ(std::system(("setfacl -m u:" + std::to_string(OTRO) + ":r " + ruta).c_str()), 0);
        const std::string origen = "oficina 2";
        ASSERT_EQ(setxattr(ruta.c_str(), "user.origen", origen.data(), origen.size(), 0), 0);
        esperados = atributos(ruta);
      },
      datos::alumnoNumero(ALUMNOS - 1).codigo, registros::comoNadie);
  ASSERT_NE(s, nullptr) << "the rewrite was never caught";
  ASSERT_EQ(esperados.size(), 2u) << "the file system keeps no ACL or user attributes";
  EXPECT_EQ(atributos(dir.archivo("TEMPORAL.txt")), esperados) << "the scratch file, with records in it";
  s->senalar(SIGCONT);
  ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
  EXPECT_TRUE(sesiones::terminarEliminacion(*s));
  EXPECT_EQ(atributos(ruta), esperados);
  EXPECT_EQ(modoDe(ruta), 0640);
  EXPECT_EQ(arnes::leerArchivoOVacio(ruta).size(), antes.size() - registros::TAM_ALUMNO);
}

// A register with a second hard link: a rewrite would leave the other name
// with the deleted student, so the deletion says so and changes nothing.
TEST(ManosHostiles, UnRegistroConOtroEnlaceDuroNoSeReescribe) {
  DirectorioTemporal dir;
  chmod(dir.ruta().c_str(), 0777);
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string otro = dir.archivo("copia.dat");
  const std::string antes = registros::registros({ANA, BETO, CIRO});
  archivoDe(ruta, antes, esRoot() ? NADIE : geteuid(), 0644);
  ASSERT_EQ(link(ruta.c_str(), otro.c_str()), 0);
  const auto nodo = concurrencia::nodoDe(ruta);

  auto s = sesiones::enLaPregunta(dir, BETO.codigo, registros::comoNadie);
  ASSERT_TRUE(pantalla::teclear(*s, "S"));
  const std::string causa = " ERROR: ALUMNO.txt tiene otros enlaces duros: no se reescribe.";
  EXPECT_EQ(s->texto(10, 20, static_cast<int>(causa.size())), causa) << s->volcado();
  EXPECT_TRUE(s->contiene(datos::NO_ELIMINADO, 21)) << s->volcado();
  ASSERT_TRUE(pantalla::teclearTodo(*s, {"1", "2"}));
  EXPECT_FALSE(s->contiene(datos::ELIMINADO)) << s->volcado();
  EXPECT_TRUE(menuDeNuevo(*s));
  EXPECT_EQ(arnes::leerArchivoOVacio(ruta), antes);
  EXPECT_EQ(concurrencia::nodoDe(ruta), nodo);
  EXPECT_EQ(concurrencia::nodoDe(otro), nodo);
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
}

// ALUMNO.txt as a FIFO (nobody writing to it: an open that waited would
// never return), a directory or a device: the listing, the entry and
// pregunta2 say it is not a plain file, rather than that it is missing.
TEST(ManosHostiles, UnAlumnoQueNoEsArchivoComunSeNombraAsi) {
  const struct {
    const char* tipo;
    std::function<int(const std::string&)> hacer;
  } tipos[] = {
      {"FIFO", [](const std::string& r) { return mkfifo(r.c_str(), 0666) | chmod(r.c_str(), 0666); }},
      {"directory", [](const std::string& r) { return mkdir(r.c_str(), 0777) | chmod(r.c_str(), 0777); }},
      {"device",
       [](const std::string& r) { return mknod(r.c_str(), S_IFCHR | 0666, makedev(1, 3)) | chmod(r.c_str(), 0666); }},
  };
  const struct {
    const char* caso;
    const char* programa;
    std::string opcion;
    int columna, fila;
    std::string aviso;
  } casos[] = {
      {"listing", RUTA_PREGUNTA1, "4", 1, 8, "ALUMNO.txt no es un archivo comun !!!"},
      {"student entry", RUTA_PREGUNTA1, "1", 10, 20, " ERROR: ALUMNO.txt no es un archivo comun."},
      {"pregunta2", RUTA_PREGUNTA2, "", 1, 1,
       "ALUMNO.txt no es un archivo comun: no se puede cargar la lista de alumnos."},
  };
  for (const auto& t : tipos) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(t.tipo) + ", " + c.caso);
      DirectorioTemporal dir;
      chmod(dir.ruta().c_str(), 0777);
      const std::string ruta = dir.archivo("ALUMNO.txt");
      if (t.hacer(ruta) != 0) {
        ASSERT_FALSE(esRoot()) << t.tipo << " not made";
        continue;  // a device needs root
      }
      Sesion s({.programa = c.programa, .directorio = dir.ruta(), .antesDeExec = registros::comoNadie});
      if (!c.opcion.empty()) {
        ASSERT_TRUE(pantalla::abrirOpcion(s, c.opcion));
      }
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      EXPECT_EQ(s.texto(c.columna, c.fila, static_cast<int>(c.aviso.size())), c.aviso) << s.volcado();
      ASSERT_TRUE(pantalla::teclear(s, "k"));
      if (!c.opcion.empty()) {
        EXPECT_TRUE(menuDeNuevo(s));
      }
      struct stat datos {};
      lstat(ruta.c_str(), &datos);
      EXPECT_FALSE(S_ISREG(datos.st_mode)) << "replaced by a plain file";
    }
  }
}

}  // namespace
