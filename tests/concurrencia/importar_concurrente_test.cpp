// registro importar while pregunta1 enters students in another terminal, or
// while another import brings the same code: nothing either stores is lost
// and no code is stored twice. The order in which they reach the register is
// forced: the test holds a lock on the register until they wait on it, and
// stops the one that must go second before letting the lock go.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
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

using namespace concurrencia;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using registros::Campos;

using registros::ANA;
using registros::BETO;
using registros::CIRO;
using registros::DANI;
using registros::EVA;
using registros::FIDEL;
const Campos OTRA_EVA{"56789012E", "Otra", "Eva", 30};  // EVA's code

std::string filaCsv(const Campos& c) {
  return c.codigo + "," + c.apellido + "," + c.nombre + "," + std::to_string(c.edad) + "\r\n";
}

std::string csvDe(const std::vector<Campos>& lista) {
  std::string texto = "codigo,apellido,nombre,edad\r\n";
  for (const Campos& c : lista) texto += filaCsv(c);
  return texto;
}

// How many records of the register carry each code.
std::map<std::string, int> cuentaCodigos(const std::string& bytes) {
  std::map<std::string, int> cuenta;
  for (const Campos& c : registros::leerCampos(bytes)) ++cuenta[c.codigo];
  return cuenta;
}

std::unique_ptr<Sesion> importacion(const DirectorioTemporal& dir, const std::string& archivo) {
  return std::make_unique<Sesion>(arnes::Opciones{
      .programa = RUTA_REGISTRO, .argumentos = {"importar", "alumnos", archivo}, .directorio = dir.ruta()});
}

// Register ANA, BETO; the import brings CIRO, DANI, EVA; pregunta1 enters one
// student at the same time, and one of the two reaches the register first.
TEST(ImportarConcurrente, ImportacionYAltaEnOtraTerminal) {
  const struct {
    const char* caso;
    Campos alta;          // what pregunta1 enters
    bool importaPrimero;  // the import takes the register first
    std::vector<Campos> queda;
    int estadoImportar;
    bool altaGuardada;  // pregunta1 stored its student (or found the code stored)
  } casos[] = {
      {"another code, the import first", FIDEL, true, {ANA, BETO, CIRO, DANI, EVA, FIDEL}, 0, true},
      {"another code, the entry first", FIDEL, false, {ANA, BETO, FIDEL, CIRO, DANI, EVA}, 0, true},
      // The code both bring is stored once: the import's, and pregunta1 finds it
      // stored at its append...
      {"the same code, the import first", OTRA_EVA, true, {ANA, BETO, CIRO, DANI, EVA}, 0, false},
      // ...or pregunta1's, and the import refuses its row, so stores nothing.
      {"the same code, the entry first", OTRA_EVA, false, {ANA, BETO, OTRA_EVA}, 1, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO}));
    arnes::escribirArchivo(dir.archivo("filas.csv"), csvDe({CIRO, DANI, EVA}));
    const sesiones::Entrada entrada = sesiones::entradaAlumno(c.alta);
    auto alta = sesiones::enElUltimoCampo(dir, entrada);
    std::unique_ptr<Sesion> importa;
    {
      CerrojoPrueba cerrojo(ruta);
      importa = importacion(dir, "filas.csv");
      ASSERT_TRUE(esperarEnCerrojo(importa->pid()))
          << "the import does not wait for the register's lock" << importa->volcado();
      alta->enviar(entrada.ultimo);
      ASSERT_TRUE(esperarEnCerrojo(alta->pid())) << alta->volcado();
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, BETO})) << "nothing stored yet";
      // The one that must go second cannot take the lock while stopped.
      Sesion& segundo = c.importaPrimero ? *alta : *importa;
      segundo.senalar(SIGSTOP);
      ASSERT_TRUE(esperarDetenido(segundo.pid()));
    }
    Sesion& primero = c.importaPrimero ? *importa : *alta;
    Sesion& segundo = c.importaPrimero ? *alta : *importa;
    if (c.importaPrimero) {
      ASSERT_TRUE(primero.esperarFin()) << primero.volcado();
    } else {
      ASSERT_TRUE(primero.esperarInactivo()) << primero.volcado();
    }
    segundo.senalar(SIGCONT);
    ASSERT_TRUE(importa->esperarFin()) << importa->volcado();
    ASSERT_TRUE(alta->esperarInactivo()) << alta->volcado();

    EXPECT_EQ(importa->codigoSalida(), c.estadoImportar) << importa->volcado();
    if (c.estadoImportar != 0) {
      EXPECT_TRUE(importa->contiene("registro: ")) << importa->volcado();
    }
    if (c.altaGuardada) {
      EXPECT_TRUE(alta->contiene(datos::PREGUNTA_ALUMNO, 8)) << alta->volcado();
    } else {
      EXPECT_TRUE(alta->contiene(datos::ALUMNO_EXISTE, 8)) << alta->volcado();
      ASSERT_TRUE(alta->esperarFin()) << alta->volcado();
      EXPECT_EQ(alta->codigoSalida(), 0);
    }
    const std::string quedo = arnes::leerArchivoOVacio(ruta);
    EXPECT_EQ(quedo, registros::registros(c.queda));
    for (const auto& [codigo, veces] : cuentaCodigos(quedo)) EXPECT_EQ(veces, 1) << codigo << " stored twice";
  }
}

// Two imports that bring the same new code. The first has read its rows and
// checked them while the test holds a read lock, which lets any look at the
// stored codes through but keeps its write lock waiting; it is stopped there
// and the second runs to its end. Only what the first finds under its own
// lock tells it the code is now stored: it refuses its row, or with
// --reemplazar puts its row in the place of the one the second stored.
TEST(ImportarConcurrente, DosImportacionesDelMismoCodigoNuevo) {
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    int estado;        // the first one's
    std::string dice;  // on its standard output or error
    std::vector<Campos> queda;
  } casos[] = {
      {"appended",
       {"importar", "alumnos", "primera.csv"},
       1,
       "linea 2: codigo 56789012E ya guardado en ALUMNO.txt\n",
       {ANA, BETO, EVA}},
      {"--reemplazar",
       {"importar", "--reemplazar", "alumnos", "primera.csv"},
       0,
       "ALUMNO.txt: 0 registros agregados, 1 reemplazado, 0 iguales a los guardados\n",
       {ANA, BETO, OTRA_EVA}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO}));
    arnes::escribirArchivo(dir.archivo("primera.csv"), csvDe({OTRA_EVA}));
    arnes::escribirArchivo(dir.archivo("segunda.csv"), csvDe({EVA}));
    std::unique_ptr<arnes::Proceso> primera;
    {
      LecturaLarga lectura(ruta);
      primera = std::make_unique<arnes::Proceso>(
          arnes::Orden{.programa = RUTA_REGISTRO, .argumentos = c.argumentos, .directorio = dir.ruta()});
      ASSERT_TRUE(esperarEnCerrojo(primera->pid(), primera.get())) << primera->errores();
      primera->senalar(SIGSTOP);
      ASSERT_TRUE(esperarDetenido(primera->pid()));
    }
    const arnes::Resultado segunda = arnes::ejecutar(
        {.programa = RUTA_REGISTRO, .argumentos = {"importar", "alumnos", "segunda.csv"}, .directorio = dir.ruta()});
    ASSERT_EQ(segunda.estado, 0) << segunda;
    primera->senalar(SIGCONT);
    ASSERT_TRUE(primera->esperarFin()) << primera->errores();
    EXPECT_EQ(primera->codigoSalida(), c.estado) << primera->errores();
    EXPECT_NE((primera->salida() + primera->errores()).find(c.dice), std::string::npos)
        << primera->salida() << primera->errores();
    const std::string quedo = arnes::leerArchivoOVacio(ruta);
    EXPECT_EQ(registros::leerCampos(quedo), c.queda);
    for (const auto& [codigo, veces] : cuentaCodigos(quedo)) EXPECT_EQ(veces, 1) << codigo << " stored twice";
  }
}

// Many at once, in no forced order: pregunta1 fed from a pipe enters its
// students one after another while registro imports others, and each code of
// both ends up stored exactly once, the ones before them untouched.
TEST(ImportarConcurrente, AltasPorTuberiaMientrasImporta) {
  constexpr int ALTAS = 300, FILAS = 20000;
  DirectorioTemporal dir;
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string antes = datos::registroGrande(50);
  arnes::escribirArchivo(ruta, antes);
  std::vector<Campos> importadas, altas;
  for (int i = 0; i < FILAS; ++i) importadas.push_back(datos::alumnoNumero(1000 + i));
  for (int i = 0; i < ALTAS; ++i) altas.push_back(datos::alumnoNumero(100000 + i));
  arnes::escribirArchivo(dir.archivo("filas.csv"), csvDe(importadas));
  std::string teclas = "1\n";
  for (int i = 0; i < ALTAS; ++i) {
    const Campos& a = altas[i];
    teclas += (i ? "S" : "") + a.codigo + a.apellido + "\n" + a.nombre + "\n" + std::to_string(a.edad) + "\n";
  }
  teclas += "Nx0\n";

  arnes::Proceso p1({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .errores = arnes::Errores::EnLaSalida});
  auto importa = importacion(dir, "filas.csv");
  p1.enviar(teclas);
  ASSERT_TRUE(importa->esperarFin()) << importa->volcado();
  ASSERT_TRUE(p1.esperarFin()) << p1.salida().substr(p1.salida().size() > 2000 ? p1.salida().size() - 2000 : 0);
  EXPECT_EQ(importa->codigoSalida(), 0) << importa->volcado();
  EXPECT_EQ(p1.codigoSalida(), 0);

  const std::string quedo = arnes::leerArchivoOVacio(ruta);
  ASSERT_EQ(quedo.size(), antes.size() + (ALTAS + FILAS) * registros::TAM_ALUMNO);
  EXPECT_EQ(quedo.substr(0, antes.size()), antes) << "the students stored before are untouched, first";
  const std::map<std::string, int> cuenta = cuentaCodigos(quedo);
  for (const std::vector<Campos>* lista : {&importadas, &altas})
    for (const Campos& c : *lista) EXPECT_EQ(cuenta.count(c.codigo) ? cuenta.at(c.codigo) : 0, 1) << c.codigo;
}

}  // namespace
