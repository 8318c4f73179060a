// A register that a change would damage is refused whole (a trailing
// partial record, other hard links); scratch files that a killed rewrite left
// are named by verificar and removed by the next rewrite unless a running
// one holds them; a directory with no register is not "sin problemas".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registro_prueba.h"

using namespace prueba;

namespace {

const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string FILA_LUIS = "codigo,apellido,nombre,edad\n87654321B,Gomez,Luis,30\n";
const std::string LUIS = alumno("87654321B", "Gomez", "Luis", 30);

nlink_t enlaces(const std::string& ruta) {
  struct stat datos {};
  stat(ruta.c_str(), &datos);
  return datos.st_nlink;
}

// An import refused before anything changes: exit 1, the reason and the
// pointer to verificar, and the register as it was (its bytes and links).
TEST(AntesDeCambiar, UnRegistroQueElCambioDaniariaSeRechazaEntero) {
  const struct {
    const char* caso;
    std::string bytes;
    bool otroEnlace;
    std::string motivo;
  } casos[] = {
      {"a trailing partial record", ANA + "xyz", false, "ALUMNO.txt: 3 bytes al final no forman un registro entero"},
      {"one trailing byte", ANA + "x", false, "ALUMNO.txt: 1 byte al final no forma un registro entero"},
      {"another hard link", ANA, true, "ALUMNO.txt tiene 1 enlace duro mas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Directorio d;
    d.escribir("ALUMNO.txt", c.bytes);
    if (c.otroEnlace) {
      ASSERT_EQ(link(d.en("ALUMNO.txt").c_str(), d.en("copia.dat").c_str()), 0);
    }
    const Resultado r = ejecutar(d.ruta(), {"importar", "alumnos", "-"}, FILA_LUIS);
    EXPECT_EQ(r.estado, 1) << r;
    EXPECT_NE(r.errores.find(c.motivo), std::string::npos) << r;
    EXPECT_NE(r.errores.find("no se cambio nada (vea 'registro verificar')"), std::string::npos) << r;
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(d.leer("ALUMNO.txt"), c.bytes);
    EXPECT_EQ(enlaces(d.en("ALUMNO.txt")), c.otroEnlace ? 2u : 1u);
    // verificar names what the refusal pointed at.
    const Resultado v = ejecutar(d.ruta(), {"verificar"});
    EXPECT_EQ(v.estado, 1) << v;
    EXPECT_NE(v.salida.find(c.otroEnlace ? "enlace duro mas" : "no es un numero entero de registros"),
              std::string::npos)
        << v;
  }
}

// What lies under a scratch file's name, and what verificar and the next
// rewrite make of it.
TEST(AntesDeCambiar, LasCopiasQueDejoUnaReescrituraSeNombranYSeQuitan) {
  enum Forma { Archivo, Directorio_, Enlace };
  const struct {
    const char* caso;
    const char* nombre;
    Forma forma;
    bool enUso;     // a running rewrite holds it (its lock)
    bool seNombra;  // by verificar
    bool seQuita;   // by the next rewrite
  } casos[] = {
      {"the plain name", "TEMPORAL.txt", Archivo, false, true, true},
      {"a name of its own", "TEMPORAL.txt.a1B2c3", Archivo, false, true, true},
      {"any suffix", "TEMPORAL.txt.x", Archivo, false, true, true},
      {"held by a running rewrite", "TEMPORAL.txt.Zz9999", Archivo, true, false, false},
      {"a directory under the name", "TEMPORAL.txt", Directorio_, false, false, false},
      {"a link under the name", "TEMPORAL.txt.enlace", Enlace, false, false, false},
      {"only alike", "TEMPORAL.txt~", Archivo, false, false, false},
      // A change's, killed before its pending line: removed by the next
      // change, whichever files that one changes.
      {"a change's scratch file", "TEMPORAL.ALUMNO.txt", Archivo, false, true, true},
      {"a change's of a file the next change leaves", "TEMPORAL.NOTAALUMNO.txt.a1B2c3", Archivo, false, true, true},
      {"a change's, held by a running change", "TEMPORAL.CURSO.txt", Archivo, true, false, false},
      {"only alike a change's", "TEMPORAL.ALUMNO.txt~", Archivo, false, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Directorio d;
    d.escribir("ALUMNO.txt", ANA);
    const std::string ruta = d.en(c.nombre);
    if (c.forma == Archivo) d.escribir(c.nombre, ANA);
    if (c.forma == Directorio_) {
      ASSERT_EQ(mkdir(ruta.c_str(), 0700), 0);
    }
    if (c.forma == Enlace) {
      ASSERT_EQ(symlink("ALUMNO.txt", ruta.c_str()), 0);
    }
    int cerrojo = -1;
    if (c.enUso) {
      cerrojo = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
      struct flock f {};
      f.l_type = F_WRLCK;
      ASSERT_EQ(fcntl(cerrojo, F_OFD_SETLK, &f), 0);
    }

    const Resultado v = ejecutar(d.ruta(), {"verificar"});
    const bool nombrada =
        v.salida.find(std::string(c.nombre) + ": copia de una reescritura que no termino (59 bytes); puede borrarse") !=
        std::string::npos;
    EXPECT_EQ(nombrada, c.seNombra) << v;
    EXPECT_EQ(v.salida.find("queda de una reescritura"), std::string::npos) << v;
    EXPECT_EQ(v.estado, c.seNombra ? 1 : 0) << v;

    const Resultado r = ejecutar(d.ruta(), {"importar", "alumnos", "-"}, FILA_LUIS);
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(d.leer("ALUMNO.txt"), ANA + LUIS);
    struct stat datos {};
    EXPECT_EQ(lstat(ruta.c_str(), &datos) != 0, c.seQuita) << r;
    if (cerrojo >= 0) close(cerrojo);
  }
}

// Another user's leftover is not this user's to remove: it stays, and the
// rewrite still works beside it.
TEST(AntesDeCambiar, LaCopiaDeOtroUsuarioSeDeja) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  Directorio d;
  d.escribir("ALUMNO.txt", ANA);
  d.escribir("TEMPORAL.txt.ajeno", ANA);
  ASSERT_EQ(chown(d.en("TEMPORAL.txt.ajeno").c_str(), 4242, 4242), 0);
  const Resultado r = ejecutar(d.ruta(), {"importar", "alumnos", "-"}, FILA_LUIS);
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_TRUE(d.existe("TEMPORAL.txt.ajeno"));
  EXPECT_EQ(d.leer("ALUMNO.txt"), ANA + LUIS);
}

// A directory that holds none of the three files is no register: said, and
// exit 2. One file is enough for a register (the others are empty).
TEST(AntesDeCambiar, VerificarSinRegistroLoDice) {
  Directorio d;
  const Resultado vacio = ejecutar(d.ruta(), {"verificar"});
  EXPECT_EQ(vacio.estado, 2) << vacio;
  EXPECT_EQ(vacio.salida, "");
  EXPECT_NE(vacio.errores.find("registro: aqui no hay registro: no esta ninguno de sus archivos"), std::string::npos)
      << vacio;
  d.escribir("CURSO.txt", "");
  const Resultado unArchivo = ejecutar(d.ruta(), {"verificar"});
  EXPECT_EQ(unArchivo.estado, 0) << unArchivo;
  EXPECT_EQ(unArchivo.salida, "sin problemas: 0 alumnos, 0 cursos, 0 notas\n");
}

}  // namespace
