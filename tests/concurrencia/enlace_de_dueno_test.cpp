// Root at work in a directory that another user owns: that owner's link
// under a register's name is followed only to a file of that owner, or to
// create one only in a directory of that owner. Aimed at root's own file
// (mode 600 in a 700 directory) or at a missing name in root's directory,
// it is refused in words and nothing of root's is read, written or made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "archivo_entero.h"
#include "arnes.h"
#include "proceso.h"
#include "registros_prueba.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;

constexpr uid_t DUENO = 4343;  // owner of the shared directory: neither root nor the user

void deDueno(const std::string& ruta, mode_t modo) {
  ASSERT_EQ(lchown(ruta.c_str(), DUENO, DUENO), 0);
  if (modo != 0) {
    ASSERT_EQ(chmod(ruta.c_str(), modo), 0);
  }
}

TEST(EnlaceDelDueno, RootSigueElEnlaceDelDuenoSoloHastaLoSuyo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the case is root's own files";
  const std::string secreto = "de root, no se toca";
  const std::string ana = registros::registro(registros::ANA);
  const std::string eva = registros::registro(registros::EVA);
  const struct {
    const char* caso;
    const char* destino;  // from the shared directory
    bool seSigue;
    const char* lecturaDice;  // when refused: a read makes nothing, so a missing name is just missing
  } casos[] = {
      {"to root's file, mode 600 in a 700 directory", "../deRoot/mio", false,
       "registro: no se puede leer ALUMNO.txt: es un enlace simbolico de otro usuario: no se sigue\n"},
      {"to a missing name in root's directory", "../deRoot/nuevo", false, "registro: ALUMNO.txt no existe\n"},
      {"to the owner's own file", "../delDueno/suyo", true, ""},
      {"to a missing name in the owner's directory", "../delDueno/nuevo", true, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const DirectorioTemporal base(0755);
    const std::string compartido = base.archivo("compartido");
    const std::string deRoot = base.archivo("deRoot");
    const std::string delDueno = base.archivo("delDueno");
    ASSERT_TRUE(fs::create_directory(compartido) && fs::create_directory(deRoot) && fs::create_directory(delDueno));
    deDueno(compartido, 0755);
    deDueno(delDueno, 0755);
    ASSERT_EQ(chmod(deRoot.c_str(), 0700), 0);
    arnes::escribirArchivo(deRoot + "/mio", secreto);
    ASSERT_EQ(chmod((deRoot + "/mio").c_str(), 0600), 0);
    arnes::escribirArchivo(delDueno + "/suyo", ana);
    deDueno(delDueno + "/suyo", 0666);
    const std::string enlace = compartido + "/ALUMNO.txt";
    ASSERT_EQ(symlink(c.destino, enlace.c_str()), 0);
    deDueno(enlace, 0);
    const std::string destino = compartido + "/" + c.destino;
    const std::string antes = arnes::leerArchivoOVacio(destino);

    const arnes::Resultado importado = arnes::ejecutar(
        {.programa = RUTA_REGISTRO, .argumentos = {"importar", "alumnos", "-"}, .directorio = compartido},
        "codigo,apellido,nombre,edad\n" + registros::EVA.codigo + "," + registros::EVA.apellido + "," +
            registros::EVA.nombre + "," + std::to_string(registros::EVA.edad) + "\n");
    const arnes::Resultado exportado =
        arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = {"exportar", "alumnos"}, .directorio = compartido});
    if (c.seSigue) {
      EXPECT_EQ(exportado.estado, 0) << exportado;
      EXPECT_EQ(importado.estado, 0) << importado;
      EXPECT_EQ(arnes::leerArchivoOVacio(destino), antes + eva);
      EXPECT_NE(exportado.salida.find(registros::EVA.codigo), std::string::npos) << exportado;
    } else {
      const std::string motivo = "ALUMNO.txt: es un enlace simbolico de otro usuario: no se sigue\n";
      EXPECT_EQ(exportado.estado, 2) << exportado;
      EXPECT_EQ(exportado.errores, c.lecturaDice) << exportado;
      EXPECT_EQ(exportado.salida, "");
      EXPECT_EQ(importado.estado, 2) << importado;
      EXPECT_NE(importado.errores.find(motivo), std::string::npos) << importado;
      EXPECT_EQ(arnes::leerArchivoOVacio(deRoot + "/mio"), secreto);
      EXPECT_FALSE(arnes::existe(deRoot + "/nuevo"));
      EXPECT_EQ(std::distance(fs::directory_iterator(deRoot), fs::directory_iterator()), 1)
          << "made in root's directory";
    }
    EXPECT_TRUE(fs::is_symlink(enlace));
    EXPECT_EQ(fs::read_symlink(enlace), c.destino);
  }
}

}  // namespace
