// Hostile starts of the programs, seen through the calls they make: a
// standard descriptor closed by whoever starts them, and a file system whose
// locks exclude nothing. The programs run as the unprivileged user nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../pantalla/pantalla_prueba.h"
#include "../pantalla/registros_prueba.h"
#include "archivo_entero.h"
#include "arnes.h"
#include "llamadas.h"

namespace {

using arnes::DirectorioTemporal;
using registros::Campos;

using registros::ANA;
using registros::BETO;

std::string base(const std::string& ruta) {
  const auto barra = ruta.rfind('/');
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

bool esDeDatos(const std::string& nombre) {
  return nombre == "ALUMNO.txt" || nombre == "CURSO.txt" || nombre == "NOTAALUMNO.txt" ||
         nombre.rfind("TEMPORAL", 0) == 0;
}

// A directory and a log that nobody may write to, and pregunta1 or
// pregunta2 run there by nobody with the library preloaded.
struct Corrida {
  DirectorioTemporal dir, notas;

  Corrida() {
    chmod(dir.ruta().c_str(), 0777);
    chmod(notas.ruta().c_str(), 0777);
  }
  std::string log() const { return notas.archivo("llamadas.log"); }
  arnes::Opciones opciones(const char* programa, std::function<void()> antesDeExec) const {
    return llamadas::conLibreriaAlcanzable(llamadas::conLibreria(
        {.programa = programa, .directorio = dir.ruta(), .antesDeExec = std::move(antesDeExec)}, log()));
  }
};

// Run with descriptor 0, 1 or 2 closed, each program through each of its
// operations: no file of the register is ever opened as one of them, and
// each file holds exactly what the operation stores (with standard output
// closed, the screen's bytes went into the first file opened). Keys are
// typed blind when the screen is closed; with the keyboard closed the
// program ends at once, changing nothing.
TEST(DescriptoresCerrados, NingunArchivoDelRegistroOcupaUnDescriptorEstandar) {
  const std::string ana = registros::registro(ANA);
  struct Operacion {
    const char* caso;
    const char* programa;
    std::vector<std::string> teclas;  // none: the program ends by itself
    const char* archivo;
    std::string despues;
    bool abre = true;  // whether it opens a file of the register at all
  };
  const Operacion operaciones[] = {
      {"student entry",
       RUTA_PREGUNTA1,
       {"1\r", BETO.codigo, "Perez\r", "Beto\r", "33\r", "N", "k", "0\r"},
       "ALUMNO.txt",
       ana + registros::registro(BETO)},
      {"course entry",
       RUTA_PREGUNTA1,
       {"2\r", "AB123C", "Calculo\r", "3\r", "k", "N", "0\r"},
       "CURSO.txt",
       registros::curso("AB123C", "Calculo", 3)},
      {"grade entry",
       RUTA_PREGUNTA1,
       {"3\r", ANA.codigo + "\r", "AB123C\r", "10\r", "11\r", "12\r", "13\r", "14\r", "k", "N", "0\r"},
       "NOTAALUMNO.txt",
       registros::nota(ANA.codigo, "AB123C", {10, 11, 12, 13, 14})},
      {"listing", RUTA_PREGUNTA1, {"4\r", "k", "0\r"}, "ALUMNO.txt", ana},
      {"deletion", RUTA_PREGUNTA1, {"5\r", ANA.codigo + "\r", "S", "1", "2", "3", "0\r"}, "ALUMNO.txt", ""},
      {"pregunta2's reports", RUTA_PREGUNTA2, {"k", "k", "k", "k"}, "ALUMNO.txt", ana},
  };
  // Without a keyboard the operations are out of reach: each program ends
  // at its first wait, pregunta2 after its load.
  const Operacion sinTeclado[] = {
      {"pregunta1 without keys", RUTA_PREGUNTA1, {}, "ALUMNO.txt", ana, false},
      {"pregunta2 without keys", RUTA_PREGUNTA2, {}, "ALUMNO.txt", ana},
  };
  std::vector<std::pair<int, const Operacion*>> casos;
  for (const Operacion& o : sinTeclado) casos.push_back({0, &o});
  for (int cerrado : {1, 2})
    for (const Operacion& o : operaciones) casos.push_back({cerrado, &o});

  for (const auto& [cerrado, o] : casos) {
    SCOPED_TRACE("descriptor " + std::to_string(cerrado) + " closed, " + o->caso);
    Corrida c;
    arnes::escribirArchivo(c.dir.archivo("ALUMNO.txt"), ana);
    chmod(c.dir.archivo("ALUMNO.txt").c_str(), 0666);
    arnes::Sesion s(c.opciones(o->programa, [cerrado] {
      close(cerrado);
      registros::comoNadie();
    }));
    if (!o->teclas.empty()) {
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    }
    for (const std::string& teclas : o->teclas) ASSERT_TRUE(s.enviarYEsperar(teclas)) << "after " << teclas;
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.codigoSalida(), 0);
    EXPECT_EQ(arnes::leerArchivoOVacio(c.dir.archivo(o->archivo)), o->despues);
    bool abierto = false;
    for (const llamadas::Llamada& l : llamadas::leer(c.log())) {
      if (l.nombre != "open" || !l.bien() || !esDeDatos(base(l["ruta"]))) continue;
      abierto = true;
      EXPECT_GT(std::stoi(l["r"]), 2) << l.linea;
    }
    EXPECT_EQ(abierto, o->abre) << "a file of the register opened";
  }
}

// A file system that grants every lock without taking it (the library's
// locks that exclude nothing): each change checks once that another open of
// its file is refused the lock, finds it is not, says so where failures are
// told and changes nothing.
TEST(CerrojosQueNoExcluyen, NingunaOpcionCambiaSuArchivo) {
  const std::string causa = " ERROR: el sistema de archivos no respeta los cerrojos.";
  const std::string noGuardado = " El registro NO fue guardado. Presione una tecla para volver al menu...";
  const std::string noEliminado = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";
  const struct {
    const char* caso;
    const char* archivo;
    std::string antes;
    std::vector<std::string> teclas;  // from the menu to the failure
    std::string consecuencia;
    int teclasHastaElMenu;
  } casos[] = {
      {"student entry",
       "ALUMNO.txt",
       registros::registro(ANA),
       {"1\r", BETO.codigo, "Perez\r", "Beto\r", "33\r"},
       noGuardado,
       1},
      {"course entry",
       "CURSO.txt",
       registros::curso("XY999Z", "Fisica", 4),
       {"2\r", "AB123C", "Calculo\r", "3\r"},
       noGuardado,
       1},
      {"grade entry",
       "NOTAALUMNO.txt",
       registros::nota(ANA.codigo, "XY999Z", {5, 6, 7, 8, 9}),
       {"3\r", ANA.codigo + "\r", "AB123C\r", "10\r", "11\r", "12\r", "13\r", "14\r"},
       noGuardado,
       1},
      {"deletion", "ALUMNO.txt", registros::registros({ANA, BETO}), {"5\r", ANA.codigo + "\r", "S"}, noEliminado, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Corrida corrida;
    const std::string ruta = corrida.dir.archivo(c.archivo);
    arnes::escribirArchivo(ruta, c.antes);
    chmod(ruta.c_str(), 0666);
    arnes::Sesion s(llamadas::conCerrojosFalsos(corrida.opciones(RUTA_PREGUNTA1, registros::comoNadie)));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    ASSERT_TRUE(pantalla::teclearTodo(s, c.teclas));
    EXPECT_EQ(s.texto(10, 20, static_cast<int>(causa.size())), causa) << s.volcado();
    EXPECT_EQ(s.texto(10, 21, static_cast<int>(c.consecuencia.size())), c.consecuencia);
    for (int i = 0; i < c.teclasHastaElMenu; ++i) ASSERT_TRUE(pantalla::teclear(s, "k"));
    EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), c.antes);
    EXPECT_FALSE(arnes::existe(corrida.dir.archivo("TEMPORAL.txt")));
  }
}

}  // namespace
