// The deletion's rewrite among several users of one register: the new
// register keeps the old one's mode, group and (where the system allows)
// owner, its scratch file has them before it holds any record, a scratch
// name taken by another user is never used nor blocks the deletion, and a
// register kept behind a symbolic link is rewritten where it lives. The programs run as
// unprivileged users; the tests need root to give files away.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "archivo_entero.h"
#include "arnes.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "historial_prueba.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "sesiones_prueba.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;
using registros::Campos;
using registros::NADIE;

using registros::ANA;
using registros::BETO;
using registros::CIRO;

constexpr gid_t GRUPO = 4321;  // a group of the office that shares the register
constexpr uid_t OTRO = 4242;   // another user of the machine
constexpr gid_t GRUPO_NADIE = 65534;

// For antesDeExec: the child becomes nobody, member of GRUPO too.
void nadieDelGrupo() {
  const gid_t grupos[] = {GRUPO};
  if (setgroups(1, grupos) != 0 || setgid(GRUPO_NADIE) != 0 || setuid(NADIE) != 0) _exit(126);
}

struct Estado {
  uid_t dueno;
  gid_t grupo;
  mode_t modo;
  bool operator==(const Estado&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Estado& e) {
  return os << "{uid " << e.dueno << ", gid " << e.grupo << ", mode 0" << std::oct << e.modo << std::dec << "}";
}

Estado estadoDe(const std::string& ruta) {
  struct stat datos {};
  stat(ruta.c_str(), &datos);
  return {datos.st_uid, datos.st_gid, static_cast<mode_t>(datos.st_mode & 07777)};
}

void darA(const std::string& ruta, Estado e) {
  ASSERT_EQ(chown(ruta.c_str(), e.dueno, e.grupo), 0);
  ASSERT_EQ(chmod(ruta.c_str(), e.modo), 0);
}

// Who deletes a student from a register of one owner, group and mode: the
// deletion is made, and the new register keeps the mode and group, and the
// owner when the deleting user may give files away (root) or owns it.
TEST(PermisosEliminacion, ElRegistroNuevoConservaModoGrupoYDueno) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to other users";
  struct Caso {
    const char* nombre;
    Estado registro;
    std::function<void()> usuario;  // empty: root
    Estado despues;
  };
  const Caso casos[] = {
      {"0600 of nobody, deleted by nobody",
       {NADIE, GRUPO_NADIE, 0600},
       registros::comoNadie,
       {NADIE, GRUPO_NADIE, 0600}},
      {"0660 of root and a group, deleted by nobody of the group",
       {0, GRUPO, 0660},
       nadieDelGrupo,
       {NADIE, GRUPO, 0660}},
      {"0640 of nobody and a group, deleted by root", {NADIE, GRUPO, 0640}, {}, {NADIE, GRUPO, 0640}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const DirectorioTemporal dir(0777);
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO, CIRO}));
    darA(ruta, caso.registro);
    auto s = sesiones::enLaPregunta(dir, BETO.codigo, caso.usuario);
    ASSERT_TRUE(pantalla::teclear(*s, "S"));
    EXPECT_TRUE(sesiones::terminarEliminacion(*s));
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, CIRO}));
    EXPECT_EQ(estadoDe(ruta), caso.despues);
  }
}

// Caught inside the rewrite (stopped with records already copied), the
// scratch file already has the register's group and mode: a private
// register is never readable by others, not even while it is being copied.
TEST(PermisosEliminacion, LaCopiaTieneElModoYElGrupoAntesDeLosRegistros) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to other users";
  constexpr int ALUMNOS = 60000;
  const DirectorioTemporal dir(0777);
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string antes = datos::registroGrande(ALUMNOS);
  for (mode_t modo : {mode_t{0600}, mode_t{0640}, mode_t{0660}}) {
    SCOPED_TRACE(std::to_string(modo));
    auto s = sesiones::detenidaEnLaReescritura(
        dir,
        [&] {
          arnes::escribirArchivo(ruta, antes);
          darA(ruta, {NADIE, GRUPO, modo});
        },
        datos::alumnoNumero(ALUMNOS - 1).codigo, nadieDelGrupo);
    ASSERT_NE(s, nullptr) << "the rewrite was never caught";
    const std::string temporal = dir.archivo("TEMPORAL.txt");
    EXPECT_EQ(estadoDe(temporal), (Estado{NADIE, GRUPO, modo}));
    s->senalar(SIGCONT);
    ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
    EXPECT_TRUE(sesiones::terminarEliminacion(*s));
    EXPECT_EQ(estadoDe(ruta), (Estado{NADIE, GRUPO, modo}));
  }
}

// A "TEMPORAL.txt" that another user planted in a directory everybody may
// write to, sticky or not (a file held open, a link to a file of the user's
// or to nothing, a directory), or left by that user's killed deletion: the
// deletion is made all the same, through a scratch file of its own beside
// the register. What was planted is not removed, not emptied, not followed
// and never put in the register's place; what its owner writes through the
// open descriptor later never reaches the register; no scratch file is left,
// and the history made beside the register has the register's rights.
TEST(PermisosEliminacion, UnTemporalPlantadoNoBloqueaLaEliminacion) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to other users";
  struct Plantado {
    const char* caso;
    std::function<void(const std::string& temporal, const std::string& victima)> plantar;
  };
  const Plantado plantados[] = {
      {"a file held open",
       [](const std::string& t, const std::string&) {
         arnes::escribirArchivo(t, "del otro");
         darA(t, {OTRO, OTRO, 0666});
       }},
      {"left by a killed deletion",
       [](const std::string& t, const std::string&) {
         arnes::escribirArchivo(t, registros::registro(ANA));
         darA(t, {OTRO, OTRO, 0600});
       }},
      {"a link to the user's file",
       [](const std::string& t, const std::string& v) {
         ASSERT_EQ(symlink(v.c_str(), t.c_str()), 0);
         ASSERT_EQ(lchown(t.c_str(), OTRO, OTRO), 0);
       }},
      {"a link to nothing",
       [](const std::string& t, const std::string& v) {
         ASSERT_EQ(symlink((v + ".nuevo").c_str(), t.c_str()), 0);
         ASSERT_EQ(lchown(t.c_str(), OTRO, OTRO), 0);
       }},
      {"a directory",
       [](const std::string& t, const std::string&) {
         ASSERT_TRUE(fs::create_directory(t));
         ASSERT_EQ(chown(t.c_str(), OTRO, OTRO), 0);
       }},
  };
  for (mode_t directorio : {mode_t{0777}, mode_t{01777}}) {
    for (const Plantado& p : plantados) {
      SCOPED_TRACE(std::string(directorio == 0777 ? "directory 0777, " : "sticky directory 1777, ") + p.caso);
      const DirectorioTemporal base(0755);
      const std::string compartido = base.archivo("compartido");
      ASSERT_TRUE(fs::create_directory(compartido));
      chmod(compartido.c_str(), directorio);
      const std::string victima = base.archivo("victima");
      arnes::escribirArchivo(victima, "no me toques");
      darA(victima, {NADIE, GRUPO_NADIE, 0644});
      const std::string ruta = compartido + "/ALUMNO.txt";
      const std::string temporal = compartido + "/TEMPORAL.txt";
      arnes::escribirArchivo(ruta, registros::registros({ANA, BETO, CIRO}));
      darA(ruta, {NADIE, GRUPO_NADIE, 0600});
      p.plantar(temporal, victima);
      struct stat antes {};
      ASSERT_EQ(lstat(temporal.c_str(), &antes), 0);
      const int abierto = open(temporal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);

      arnes::Sesion s({.programa = RUTA_PREGUNTA1, .directorio = compartido, .antesDeExec = registros::comoNadie});
      ASSERT_TRUE(pantalla::abrirOpcion(s, "5"));
      ASSERT_TRUE(pantalla::teclearTodo(s, {BETO.codigo + "\r", "S"}));
      EXPECT_TRUE(sesiones::terminarEliminacion(s));

      if (abierto >= 0) {
        const std::string tarde = registros::registro(BETO);
        ASSERT_EQ(pwrite(abierto, tarde.data(), tarde.size(), 0), static_cast<ssize_t>(tarde.size()));
        close(abierto);
      }
      EXPECT_EQ(registros::leerCampos(arnes::leerArchivoOVacio(ruta)),
                registros::leerCampos(registros::registros({ANA, CIRO})));
      EXPECT_EQ(estadoDe(ruta), (Estado{NADIE, GRUPO_NADIE, 0600}));
      struct stat despues {};
      ASSERT_EQ(lstat(temporal.c_str(), &despues), 0) << "the planted name is left";
      EXPECT_EQ(despues.st_ino, antes.st_ino);
      EXPECT_EQ(despues.st_uid, OTRO);
      EXPECT_EQ(arnes::leerArchivoOVacio(victima), "no me toques");
      EXPECT_FALSE(arnes::existe(victima + ".nuevo"));
      std::set<std::string> nombres;
      for (const auto& e : fs::directory_iterator(compartido)) nombres.insert(e.path().filename());
      EXPECT_EQ(nombres, (std::set<std::string>{"ALUMNO.txt", "HISTORIAL.txt", "TEMPORAL.txt"}))
          << "the register, its history and the planted name: no scratch file left";
      // The history the deletion made shows the student removed: it has the
      // register's rights, never wider, though anybody may write the directory.
      EXPECT_EQ(estadoDe(compartido + "/HISTORIAL.txt"), (Estado{NADIE, GRUPO_NADIE, 0600}));
      const auto cambios = historial::cambios(arnes::leerArchivoOVacio(compartido + "/HISTORIAL.txt"));
      ASSERT_EQ(cambios.size(), 1u);
      EXPECT_EQ(cambios[0].orden, (std::vector<std::string>{"pregunta1", "eliminar", "alumno", BETO.codigo}));
      EXPECT_EQ(cambios[0].estado, "hecho");
    }
  }
}

// "ALUMNO.txt" as a symbolic link to a register kept in another directory:
// the file it points to is rewritten, with the scratch file beside it, and
// the link stays a link to it. Run by nobody, as a user of a shared office
// directory would.
TEST(PermisosEliminacion, UnRegistroTrasUnEnlaceSeReescribeDondeEsta) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to other users";
  const DirectorioTemporal base(0755);
  const std::string oficina = base.archivo("oficina");
  const std::string archivo = base.archivo("archivo");
  for (const std::string& d : {oficina, archivo}) {
    ASSERT_TRUE(fs::create_directory(d));
    chmod(d.c_str(), 0777);
  }
  const std::string real = archivo + "/registro.dat";
  const std::string enlace = oficina + "/ALUMNO.txt";
  arnes::escribirArchivo(real, registros::registros({ANA, BETO, CIRO}));
  darA(real, {NADIE, GRUPO_NADIE, 0640});
  ASSERT_EQ(symlink("../archivo/registro.dat", enlace.c_str()), 0);

  arnes::Sesion s({.programa = RUTA_PREGUNTA1, .directorio = oficina, .antesDeExec = registros::comoNadie});
  ASSERT_TRUE(pantalla::abrirOpcion(s, "5"));
  ASSERT_TRUE(pantalla::teclearTodo(s, {BETO.codigo + "\r", "S"}));
  EXPECT_TRUE(sesiones::terminarEliminacion(s));

  EXPECT_TRUE(fs::is_symlink(enlace));
  EXPECT_EQ(fs::read_symlink(enlace), "../archivo/registro.dat");
  EXPECT_EQ(arnes::leerArchivoOVacio(real), registros::registros({ANA, CIRO}));
  EXPECT_EQ(estadoDe(real), (Estado{NADIE, GRUPO_NADIE, 0640}));
  EXPECT_FALSE(arnes::existe(oficina + "/TEMPORAL.txt"));
  EXPECT_FALSE(arnes::existe(archivo + "/TEMPORAL.txt"));
}

}  // namespace
