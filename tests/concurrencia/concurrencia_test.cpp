// Two and three programs at once on one register, each under its own
// pseudo-terminal as two secretaries would run them. The moments that matter
// are forced without sleeps: the test holds the file's lock while the
// programs reach it, or stops a program with SIGSTOP inside its rewrite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "historial_prueba.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "sesiones_prueba.h"
#include "verificar_archivos.h"

namespace {

using namespace concurrencia;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::abrirOpcion;
using pantalla::opcionesPregunta1;
using pantalla::teclear;
using pantalla::teclearTodo;
using registros::Campos;
using sesiones::detenidaEnLaReescritura;
using sesiones::enElUltimoCampo;
using sesiones::enLaPregunta;
using sesiones::Entrada;
using sesiones::entradaAlumno;
using sesiones::terminarEliminacion;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

using registros::ANA;
using registros::BETO;
using registros::CIRO;
using registros::DANI;
using registros::EVA;
using registros::FIDEL;

// The notice on its row, and nothing else there.
AssertionResult avisoVisible(const Sesion& s) {
  const std::string aviso = AVISO_ESPERA;
  if (s.texto(10, FILA_AVISO, static_cast<int>(aviso.size())) == aviso) return AssertionSuccess();
  return AssertionFailure() << "no waiting notice on row " << FILA_AVISO << "\n" << s.volcado();
}

AssertionResult filaVacia(const Sesion& s, int fila) {
  if (s.linea(fila) == std::string(arnes::kColumnas, ' ')) return AssertionSuccess();
  return AssertionFailure() << "row " << fila << " is not blank\n" << s.volcado();
}

// Sends the line or key that makes the program store, with the test holding
// the file: the program shows the notice and waits in the lock request.
AssertionResult enviarYQuedarEsperando(Sesion& s, const std::string& teclas) {
  s.enviar(teclas);
  if (!s.esperarTexto(AVISO_ESPERA, arnes::kPlazo, FILA_AVISO))
    return AssertionFailure() << "no waiting notice\n" << s.volcado();
  if (!esperarEnCerrojo(s.pid())) return AssertionFailure() << "not waiting for the lock\n" << s.volcado();
  return AssertionSuccess();
}

// ===========================================================================
// An append waits while another holds the file
// ===========================================================================

// Each kind of record: while the test holds the file, the record is not
// written and the notice shows on row 23; once the lock is let go the
// program goes on by itself, wipes the notice, stores the record and shows
// what follows a stored record in its usual place.
TEST(CerrojoAgregado, EsperaAlQueTieneElArchivoYSigueSolo) {
  struct Caso {
    const char* nombre;
    const char* archivo;
    std::string antes;
    Entrada entrada;
    std::string registro;                    // what the entry stores
    std::function<void(Sesion&)> comprobar;  // the screen right after
  };
  const Caso casos[] = {
      {"alumno", "ALUMNO.txt", registros::registros({ANA}), entradaAlumno(EVA), registros::registro(EVA),
       [](Sesion& s) { EXPECT_EQ(s.texto(15, 8, 45), datos::PREGUNTA_ALUMNO) << s.volcado(); }},
      {"curso",
       "CURSO.txt",
       registros::curso("AB123C", "Algebra", 3),
       {{"2\r", "QR456T", "Fisica\r"}, "4\r"},
       registros::curso("QR456T", "Fisica", 4),
       [](Sesion& s) { EXPECT_EQ(s.texto(10, 12, 25), datos::CURSO_REGISTRADO) << s.volcado(); }},
      {"notas",
       "NOTAALUMNO.txt",
       registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}),
       {{"3\r", "56789012E\r", "QR456T\r", "11\r", "12\r", "13\r", "14\r"}, "15\r"},
       registros::nota("56789012E", "QR456T", {11, 12, 13, 14, 15}),
       [](Sesion& s) {
         // Nothing is shown before this key: the cursor stands where the same
         // entry leaves it when nobody holds the file.
         DirectorioTemporal solo;
         auto libre =
             enElUltimoCampo(solo, {{"3\r", "56789012E\r", "QR456T\r", "11\r", "12\r", "13\r", "14\r"}, "15\r"});
         ASSERT_TRUE(teclear(*libre, "15\r"));
         EXPECT_EQ(s.cursor(), libre->cursor()) << s.volcado() << libre->volcado();
         ASSERT_TRUE(teclear(s, "k"));
         EXPECT_EQ(s.texto(15, 8, 45), datos::PREGUNTA_NOTAS) << s.volcado();
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo(caso.archivo);
    arnes::escribirArchivo(ruta, caso.antes);
    auto s = enElUltimoCampo(dir, caso.entrada);
    {
      CerrojoPrueba cerrojo(ruta);
      ASSERT_TRUE(enviarYQuedarEsperando(*s, caso.entrada.ultimo));
      EXPECT_TRUE(avisoVisible(*s));
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), caso.antes) << "nothing written while another holds the file";
    }
    ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
    EXPECT_TRUE(filaVacia(*s, FILA_AVISO));
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), caso.antes + caso.registro);
    caso.comprobar(*s);
  }
}

// ===========================================================================
// The same code typed in two terminals at once
// ===========================================================================

// Both scans found nothing; both wait on the test's lock; when it goes, one
// stores its record and the other finds the code at its append and takes
// the duplicate's path: a student ends the program, a course goes back to
// the menu after a key. Exactly one record carries the code.
TEST(CerrojoAgregado, MismoCodigoEnDosTerminales) {
  struct Caso {
    const char* nombre;
    const char* archivo;
    Entrada uno, dos;
    std::string registroUno, registroDos;
    std::function<bool(const Sesion&)> guardo;       // the screen after a stored record
    std::function<void(Sesion&)> comprobarRepetido;  // the other one's screen and end
  };
  const Campos evaUno{"56789012E", "Uno", "Eva", 20};
  const Campos evaDos{"56789012E", "Dos", "Eva", 30};
  const Caso casos[] = {
      {"alumno", "ALUMNO.txt", entradaAlumno(evaUno), entradaAlumno(evaDos), registros::registro(evaUno),
       registros::registro(evaDos), [](const Sesion& s) { return s.contiene(datos::PREGUNTA_ALUMNO, 8); },
       [](Sesion& s) {
         ASSERT_TRUE(s.esperarFin()) << s.volcado();
         EXPECT_EQ(s.codigoSalida(), 0);
         EXPECT_EQ(s.texto(15, 8, 22), datos::ALUMNO_EXISTE) << s.volcado();
       }},
      {"curso",
       "CURSO.txt",
       {{"2\r", "QR456T", "Uno\r"}, "4\r"},
       {{"2\r", "QR456T", "Dos\r"}, "2\r"},
       registros::curso("QR456T", "Uno", 4),
       registros::curso("QR456T", "Dos", 2),
       [](const Sesion& s) { return s.contiene(datos::CURSO_REGISTRADO, 12); },
       [](Sesion& s) {
         EXPECT_EQ(s.texto(1, 9, static_cast<int>(std::strlen(datos::CURSO_EXISTE))), datos::CURSO_EXISTE)
             << s.volcado();
         ASSERT_TRUE(teclear(s, "k"));
         EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo(caso.archivo);
    arnes::escribirArchivo(ruta, "");
    auto uno = enElUltimoCampo(dir, caso.uno);
    auto dos = enElUltimoCampo(dir, caso.dos);
    {
      CerrojoPrueba cerrojo(ruta);
      ASSERT_TRUE(enviarYQuedarEsperando(*uno, caso.uno.ultimo));
      ASSERT_TRUE(enviarYQuedarEsperando(*dos, caso.dos.ultimo));
    }
    ASSERT_TRUE(uno->esperarInactivo()) << uno->volcado();
    ASSERT_TRUE(dos->esperarInactivo()) << dos->volcado();
    const bool ganoUno = caso.guardo(*uno);
    Sesion& ganador = ganoUno ? *uno : *dos;
    Sesion& perdedor = ganoUno ? *dos : *uno;
    EXPECT_TRUE(caso.guardo(ganador)) << ganador.volcado();
    EXPECT_FALSE(caso.guardo(perdedor)) << perdedor.volcado();
    caso.comprobarRepetido(perdedor);
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), ganoUno ? caso.registroUno : caso.registroDos);
  }
}

// ===========================================================================
// Entries and deletions at once
// ===========================================================================

// A visit that stored one student and has the next at its age line, while
// another terminal deletes a third student: the deletion either ends before
// the append or both wait on the test's lock. Every student of the visit
// reaches the register that stays, those entered after the deletion too.
TEST(CerrojoEliminacion, EntradaDuranteUnaEliminacion) {
  for (bool ambosEsperan : {false, true}) {
    SCOPED_TRACE(ambosEsperan ? "both wait on the lock" : "the deletion ends first");
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO, CIRO}));
    auto entrada = enElUltimoCampo(dir, entradaAlumno(DANI));
    ASSERT_TRUE(
        teclearTodo(*entrada, {entradaAlumno(DANI).ultimo, "S", EVA.codigo, EVA.apellido + "\r", EVA.nombre + "\r"}));
    auto borrado = enLaPregunta(dir, BETO.codigo);
    const std::string edad = std::to_string(EVA.edad) + "\r";
    if (ambosEsperan) {
      CerrojoPrueba cerrojo(ruta);
      ASSERT_TRUE(enviarYQuedarEsperando(*borrado, "S"));
      ASSERT_TRUE(enviarYQuedarEsperando(*entrada, edad));
    } else {
      ASSERT_TRUE(teclear(*borrado, "S"));
      ASSERT_TRUE(teclear(*entrada, edad));
    }
    ASSERT_TRUE(borrado->esperarInactivo()) << borrado->volcado();
    ASSERT_TRUE(entrada->esperarInactivo()) << entrada->volcado();
    EXPECT_TRUE(entrada->contiene(datos::PREGUNTA_ALUMNO, 8)) << entrada->volcado();
    EXPECT_TRUE(terminarEliminacion(*borrado));
    // One more student in the same visit, after the register was replaced.
    ASSERT_TRUE(teclearTodo(
        *entrada, {"S", FIDEL.codigo, FIDEL.apellido + "\r", FIDEL.nombre + "\r", std::to_string(FIDEL.edad) + "\r"}));
    EXPECT_TRUE(entrada->contiene(datos::PREGUNTA_ALUMNO, 8)) << entrada->volcado();
    ASSERT_TRUE(teclearTodo(*entrada, {"N", "k"}));
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, CIRO, DANI, EVA, FIDEL}));
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  }
}

// Two deletions released together, and a third terminal storing a student
// meanwhile: each deletion removes its code and nothing else (the same code
// twice: removed once, both reported), the new student stays, and no
// scratch file is left.
TEST(CerrojoEliminacion, DosEliminacionesYUnaEntradaALaVez) {
  struct Caso {
    const char* nombre;
    std::string primero, segundo;
    std::vector<Campos> quedan;
  };
  const Caso casos[] = {
      {"codigos distintos", BETO.codigo, CIRO.codigo, {ANA, DANI, EVA}},
      {"el mismo codigo", BETO.codigo, BETO.codigo, {ANA, CIRO, DANI, EVA}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO, CIRO, DANI}));
    auto primero = enLaPregunta(dir, caso.primero);
    auto segundo = enLaPregunta(dir, caso.segundo);
    auto entrada = enElUltimoCampo(dir, entradaAlumno(EVA));
    {
      CerrojoPrueba cerrojo(ruta);
      ASSERT_TRUE(enviarYQuedarEsperando(*primero, "S"));
      ASSERT_TRUE(enviarYQuedarEsperando(*segundo, "S"));
      ASSERT_TRUE(enviarYQuedarEsperando(*entrada, entradaAlumno(EVA).ultimo));
    }
    for (Sesion* s : {primero.get(), segundo.get(), entrada.get()}) {
      ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
      EXPECT_TRUE(filaVacia(*s, FILA_AVISO));
    }
    EXPECT_TRUE(terminarEliminacion(*primero));
    EXPECT_TRUE(terminarEliminacion(*segundo));
    EXPECT_TRUE(entrada->contiene(datos::PREGUNTA_ALUMNO, 8)) << entrada->volcado();
    // Appended before or after the rewrites: EVA is last either way.
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros(caso.quedan));
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
  }
}

// The rewrite reads the register as it is once the lock is its own, not as
// the search saw it: a student stored meanwhile is kept, and a register put
// in the place of the old one (the name now names another file) is the one
// rewritten.
TEST(CerrojoEliminacion, ReescribeElRegistroQueHayAlTenerElCerrojo) {
  struct Caso {
    const char* nombre;
    std::function<void(const DirectorioTemporal&, int)> mientras;  // with the test holding the lock
    std::vector<Campos> quedan;
  };
  const Caso casos[] = {
      {"otro terminal agrego un alumno",
       [](const DirectorioTemporal&, int fd) {
         const std::string eva = registros::registro(EVA);
         ASSERT_EQ(pwrite(fd, eva.data(), eva.size(), 3 * 59), static_cast<ssize_t>(eva.size()));
       },
       {ANA, CIRO, EVA}},
      {"otro registro ocupa su nombre",
       [](const DirectorioTemporal& d, int) {
         arnes::escribirArchivo(d.archivo("nuevo"), registros::registros({BETO, EVA, ANA}));
         ASSERT_EQ(rename(d.archivo("nuevo").c_str(), d.archivo("ALUMNO.txt").c_str()), 0);
       },
       {EVA, ANA}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA, BETO, CIRO}));
    auto borrado = enLaPregunta(dir, BETO.codigo);
    {
      CerrojoPrueba cerrojo(ruta);
      ASSERT_TRUE(enviarYQuedarEsperando(*borrado, "S"));
      caso.mientras(dir, cerrojo.descriptor());
    }
    ASSERT_TRUE(borrado->esperarInactivo()) << borrado->volcado();
    EXPECT_TRUE(filaVacia(*borrado, FILA_AVISO));
    EXPECT_TRUE(terminarEliminacion(*borrado));
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros(caso.quedan));
  }
}

// ===========================================================================
// The register replaced under an open visit
// ===========================================================================

// The entries pregunta1 recorded in the history, each as the bytes it
// appended and where, in the order they were made; "" for one the test
// cannot read.
std::vector<std::pair<long long, std::string>> altasEnElHistorial(const DirectorioTemporal& dir) {
  std::vector<std::pair<long long, std::string>> altas;
  for (const historial::Cambio& c : historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")))) {
    if (c.orden != std::vector<std::string>{"pregunta1", "ingresar", "alumnos"} || c.estado != "hecho") continue;
    if (c.crudos.size() == 1 && c.crudos[0].archivo == "ALUMNO.txt" && c.crudos[0].despues)
      altas.emplace_back(c.crudos[0].registro, *c.crudos[0].despues);
    else
      altas.emplace_back(0, "");
  }
  return altas;
}

// The visit scanned one file; before its append another is renamed over the
// name, with the test holding the old one. The append takes the lock of the
// file the name holds when it asks: the old one's, waited for with the
// notice, when the rename comes while it waits (then, with it, it sees that
// the name has moved on and takes the new file's), the new one's at once
// when the rename came first. Either way it checks and writes the new file:
// the whole of it is compared, so a code stored there ends the program as
// the scan would have; the old file is left as it was, and the history holds
// the entry only when it was stored.
TEST(Reapertura, ElAgregadoVaAlArchivoQueTieneElNombre) {
  struct Caso {
    const char* nombre;
    std::vector<Campos> nuevo;
    bool repetido;
  };
  const Caso casos[] = {
      {"el nuevo no tiene el codigo", {CIRO, DANI}, false},
      {"el nuevo ya tiene el codigo", {CIRO, EVA, DANI}, true},
  };
  for (const bool mientrasEspera : {true, false}) {
    for (const auto& caso : casos) {
      SCOPED_TRACE(std::string(caso.nombre) +
                   (mientrasEspera ? ", renamed while the append waits" : ", renamed before the append"));
      DirectorioTemporal dir;
      const std::string ruta = dir.archivo("ALUMNO.txt");
      arnes::escribirArchivo(ruta, registros::registros({ANA, BETO}));
      auto s = enElUltimoCampo(dir, entradaAlumno(EVA));
      CerrojoPrueba viejo(ruta);
      const int fdViejo = open(ruta.c_str(), O_RDONLY | O_CLOEXEC);  // to look at the old file afterwards
      const auto reemplazar = [&] {
        arnes::escribirArchivo(dir.archivo("nuevo"), registros::registros(caso.nuevo));
        ASSERT_EQ(rename(dir.archivo("nuevo").c_str(), ruta.c_str()), 0);
      };
      if (mientrasEspera) {
        ASSERT_TRUE(enviarYQuedarEsperando(*s, entradaAlumno(EVA).ultimo));
        reemplazar();
        viejo.soltar();
      } else {
        reemplazar();
        // The old file's lock still held: the append does not wait for it.
        s->enviar(entradaAlumno(EVA).ultimo);
      }
      ASSERT_TRUE(s->esperarInactivo()) << s->volcado();
      EXPECT_TRUE(filaVacia(*s, FILA_AVISO));
      if (caso.repetido) {
        ASSERT_TRUE(s->esperarFin()) << s->volcado();
        EXPECT_EQ(s->codigoSalida(), 0);
        EXPECT_EQ(s->texto(15, 8, 22), datos::ALUMNO_EXISTE) << s->volcado();
        EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros(caso.nuevo));
        EXPECT_TRUE(altasEnElHistorial(dir).empty());
      } else {
        EXPECT_TRUE(s->contiene(datos::PREGUNTA_ALUMNO, 8)) << s->volcado();
        std::vector<Campos> quedan = caso.nuevo;
        quedan.push_back(EVA);
        EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros(quedan));
        const std::vector<std::pair<long long, std::string>> altas = {
            {static_cast<long long>(quedan.size()), registros::registro(EVA)}};
        EXPECT_EQ(altasEnElHistorial(dir), altas) << "after the new file's records";
      }
      struct stat datosViejo;
      ASSERT_EQ(fstat(fdViejo, &datosViejo), 0);
      EXPECT_EQ(datosViejo.st_size, static_cast<off_t>(2 * 59)) << "the replaced file gets nothing";
      close(fdViejo);
    }
  }
}

// ===========================================================================
// A deletion stopped inside its rewrite
// ===========================================================================

// pregunta2 and the listing run while a deletion of the last student is
// stopped with the lock held: neither waits for it, and both show the
// register as it was, whole (the count, and the last student as the last
// row); once the deletion goes on, both show it without the student.
TEST(CerrojoLectores, Pregunta2YElListadoDuranteUnaEliminacion) {
  constexpr int ALUMNOS = 60000;
  DirectorioTemporal dir;
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string antes = datos::registroGrande(ALUMNOS);
  const std::string ultimo = datos::alumnoNumero(ALUMNOS - 1).codigo;
  const std::string penultimo = datos::alumnoNumero(ALUMNOS - 2).codigo;
  auto borrado = detenidaEnLaReescritura(dir, antes, ultimo);
  ASSERT_NE(borrado, nullptr) << "the rewrite was never caught";
  EXPECT_FALSE(libre(ruta)) << "the stopped deletion holds the register";

  auto comprobar = [&](int cuantos, bool conElUltimo) {
    arnes::Proceso reporte(
        {.programa = RUTA_PREGUNTA2, .directorio = dir.ruta(), .errores = arnes::Errores::EnLaSalida});
    reporte.enviar("abcd");
    ASSERT_TRUE(reporte.esperarFin()) << reporte.salida().substr(0, 2000);
    EXPECT_NE(reporte.salida().find("Numero de nodos que tiene la lista : " + std::to_string(cuantos)),
              std::string::npos);
    Sesion listado(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirOpcion(listado, "4"));
    // Rows past the window run on from the last one: the screen ends with
    // the last records read, the prompt below them.
    std::string pantalla;
    for (int f = 1; f <= arnes::kFilas; ++f) pantalla += listado.linea(f);
    EXPECT_NE(pantalla.find("PRESIONE ENTER"), std::string::npos) << listado.volcado();
    EXPECT_NE(pantalla.find(penultimo), std::string::npos) << listado.volcado();
    EXPECT_EQ(pantalla.find(ultimo) != std::string::npos, conElUltimo) << listado.volcado();
    ASSERT_TRUE(teclearTodo(listado, {"k", "0\r"}));
    ASSERT_TRUE(listado.esperarFin()) << listado.volcado();
  };
  comprobar(ALUMNOS, true);
  borrado->senalar(SIGCONT);
  ASSERT_TRUE(borrado->esperarInactivo()) << borrado->volcado();
  EXPECT_TRUE(terminarEliminacion(*borrado));
  comprobar(ALUMNOS - 1, false);
  EXPECT_TRUE(arnes::leerArchivo(ruta) == registros::sinCodigo(antes, ultimo));
}

// A holder killed with the lock held lets the others go on: the kernel drops
// its locks. Its rewrite never replaced the register, which stays whole, with
// the student stored by the terminal that waited; its scratch file, left
// behind, is this user's own, and the change that follows the kill (that
// entry) clears it. The history holds that entry done, and the killed
// deletion at most as not done; a deletion after it is made as usual.
TEST(CerrojoMuerte, ElQueMuereConElCerrojoLoSuelta) {
  constexpr int ALUMNOS = 60000;
  DirectorioTemporal dir;
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string antes = datos::registroGrande(ALUMNOS);
  const std::string codigo = datos::alumnoNumero(7).codigo;
  auto borrado = detenidaEnLaReescritura(dir, antes, codigo);
  ASSERT_NE(borrado, nullptr) << "the rewrite was never caught";

  auto entrada = enElUltimoCampo(dir, entradaAlumno(EVA));
  ASSERT_TRUE(enviarYQuedarEsperando(*entrada, entradaAlumno(EVA).ultimo));
  ASSERT_TRUE(arnes::existe(dir.archivo("TEMPORAL.txt"))) << "the stopped rewrite's scratch file";
  borrado->senalar(SIGKILL);
  ASSERT_TRUE(borrado->esperarFin()) << borrado->volcado();
  ASSERT_TRUE(entrada->esperarInactivo()) << entrada->volcado();
  EXPECT_TRUE(entrada->contiene(datos::PREGUNTA_ALUMNO, 8)) << entrada->volcado();
  EXPECT_TRUE(filaVacia(*entrada, FILA_AVISO));
  const std::string conEva = antes + registros::registro(EVA);
  EXPECT_TRUE(arnes::leerArchivo(ruta) == conEva) << "the register whole, with the new student";
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")))
      << "the killed rewrite's scratch file goes at the next change";
  const std::vector<std::pair<long long, std::string>> altas = {{ALUMNOS + 1, registros::registro(EVA)}};
  EXPECT_EQ(altasEnElHistorial(dir), altas);
  for (const historial::Cambio& c : historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")))) {
    if (c.orden.size() > 1 && c.orden[1] == "eliminar") {
      EXPECT_EQ(c.estado, "no hecho") << "the killed deletion";
    }
  }

  auto otro = enLaPregunta(dir, codigo);
  ASSERT_TRUE(teclear(*otro, "S"));
  EXPECT_TRUE(terminarEliminacion(*otro));
  EXPECT_TRUE(arnes::leerArchivo(ruta) == registros::sinCodigo(conEva, codigo));
  EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
}

// Someone swaps another file in under the scratch name while the copy is
// being written (in a directory open to all, anybody may): the rewrite sees
// that the name no longer refers to its copy and puts nothing in the
// register's place.
TEST(CerrojoEliminacion, UnTemporalCambiadoDuranteLaCopiaNoSeUsa) {
  constexpr int ALUMNOS = 60000;
  DirectorioTemporal dir;
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string temporal = dir.archivo("TEMPORAL.txt");
  const std::string antes = datos::registroGrande(ALUMNOS);
  auto borrado = detenidaEnLaReescritura(dir, antes, datos::alumnoNumero(3).codigo);
  ASSERT_NE(borrado, nullptr) << "the rewrite was never caught";
  const auto nodo = nodoDe(ruta);
  const std::string plantado = registros::registro(EVA);
  arnes::escribirArchivo(dir.archivo("plantado"), plantado);
  ASSERT_EQ(rename(dir.archivo("plantado").c_str(), temporal.c_str()), 0);
  borrado->senalar(SIGCONT);
  ASSERT_TRUE(borrado->esperarInactivo()) << borrado->volcado();
  const std::string causa = " ERROR: TEMPORAL.txt fue cambiado por otro durante la copia.";
  EXPECT_EQ(borrado->texto(10, 20, static_cast<int>(causa.size())), causa) << borrado->volcado();
  EXPECT_TRUE(borrado->contiene(datos::NO_ELIMINADO, 21)) << borrado->volcado();
  ASSERT_TRUE(teclearTodo(*borrado, {"1", "2"}));
  EXPECT_FALSE(borrado->contiene(datos::ELIMINADO)) << borrado->volcado();
  EXPECT_TRUE(pantalla::menuVisible(*borrado)) << borrado->volcado();
  EXPECT_EQ(nodoDe(ruta), nodo);
  EXPECT_TRUE(arnes::leerArchivo(ruta) == antes);
  EXPECT_EQ(arnes::leerArchivoOVacio(temporal), plantado) << "the other file left as it is";
}

// ===========================================================================
// A stop (Ctrl+Z) that comes during a wait for the lock
// ===========================================================================

// Bit of `senal` in the pending-signals mask of /proc/PID/status.
bool pendiente(pid_t pid, int senal) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.rfind("ShdPnd:", 0) == 0 || linea.rfind("SigPnd:", 0) == 0) {
      if ((std::stoull(linea.substr(7), nullptr, 16) >> (senal - 1)) & 1) return true;
    }
  }
  return false;
}

// The program, driven through pipes in a process group of its own (so that a
// stop signal does stop it), waits for the test's lock when the signal
// comes. It holds no lock, so it stops at once, not once the other terminal
// lets go; on SIGCONT it waits again and stores the record when the lock
// comes. (While a lock is held the stops are held back: the lock layer's
// own test.)
TEST(CerrojoParada, UnaParadaEnLaEsperaSeCumpleEnSeguida) {
  for (int senal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(senal));
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA}));
    arnes::Proceso p({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .errores = arnes::Errores::EnLaSalida});
    p.enviar("1\n" + EVA.codigo + EVA.apellido + "\n" + EVA.nombre + "\n");
    ASSERT_TRUE(p.esperarTexto(" * Edad")) << p.salida();
    ASSERT_TRUE(p.esperarLectura()) << p.salida();
    {
      CerrojoPrueba cerrojo(ruta);
      p.enviar(std::to_string(EVA.edad) + "\n");
      ASSERT_TRUE(esperarEnCerrojo(p.pid(), &p)) << p.salida();
      p.senalar(senal);
      ASSERT_TRUE(esperarDetenido(p.pid())) << "not stopped while the other terminal holds the lock";
      EXPECT_FALSE(pendiente(p.pid(), senal));
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA})) << "nothing stored while stopped";
      p.senalar(SIGCONT);
      ASSERT_TRUE(esperarEnCerrojo(p.pid(), &p)) << "waits again once continued\n" << p.salida();
    }
    ASSERT_TRUE(p.esperarTexto(datos::PREGUNTA_ALUMNO)) << p.salida();
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, EVA})) << "stored once the lock came";
    p.enviar("Nk0\n");
    ASSERT_TRUE(p.esperarFin()) << p.salida();
    EXPECT_EQ(p.codigoSalida(), 0);
  }
}

}  // namespace
