// registro's reads as one moment of the register: a read waits for a writer
// that holds a file (and says so on standard error), then shows the state
// the writer left; boletin holds all three files at once, and a changing
// order behind it never waits in a ring with it; a writer waiting behind a
// read is told as it is told of any other holder; a stop stops a read that
// holds its lock; exports during a pipe-fed pregunta1 that enters and
// deletes students each show one state it passed through. Each moment is
// forced by a lock the test holds, a stop, or a pipe nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
using arnes::Proceso;
using registros::ANA;
using registros::BETO;
using registros::CIRO;
using registros::EVA;

const std::string ESPERA_LECTURA = "registro: otro programa esta cambiando ALUMNO.txt; se espera a que termine...\n";
const std::string ESPERA_NOTAS = "registro: otro programa esta cambiando NOTAALUMNO.txt; se espera a que termine...\n";
const std::string ESPERA_CAMBIO = "registro: otro terminal esta usando el registro; esperando...\n";

std::unique_ptr<Proceso> registro(const DirectorioTemporal& dir, const std::vector<std::string>& argumentos) {
  return std::make_unique<Proceso>(
      arnes::Orden{.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()});
}

// Until the reader is blocked in its lock request and has said why.
testing::AssertionResult esperandoAlEscritor(Proceso& p, const std::string& aviso) {
  if (!esperarEnCerrojo(p.pid(), &p)) return testing::AssertionFailure() << "not waiting for the lock";
  if (!p.esperar([&] { return p.errores().find(aviso) != std::string::npos; }))
    return testing::AssertionFailure() << "no notice: " << p.errores();
  return testing::AssertionSuccess();
}

// Until the process is blocked in a write to its standard output: the pipe
// is full and nobody reads it.
bool escribiendoSinLector(pid_t pid) {
  return arnes::esperarHasta(
      [pid] {
        const auto llamada = arnes::llamadaEnCurso(pid);
        return arnes::estadoDe(pid) == 'S' && llamada.size() > 1 && llamada[0] == SYS_write &&
               llamada[1] == STDOUT_FILENO;
      },
      kPlazo);
}

// Whether another open of `ruta` could take a write lock now (it is let go
// at once).
bool seDejaEscribir(const std::string& ruta) {
  const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
  struct flock f {};
  f.l_type = F_WRLCK;
  const bool tomado = fcntl(fd, F_OFD_SETLK, &f) == 0;
  close(fd);
  return tomado;
}

// What a writer does while it holds ALUMNO.txt (register ANA, BETO): the
// export that waited shows what it left, never what it took back, and a
// file renamed over the name is the one read.
TEST(LecturaInstantanea, UnaExportacionEsperaAlQueEscribeYMuestraLoQueDejo) {
  const std::string antes = registros::registros({ANA, BETO});
  const struct {
    const char* caso;
    std::string despues;  // the state the writer leaves
    bool renombrado;      // a new file put in place of the old one
  } casos[] = {
      {"an append", registros::registros({ANA, BETO, CIRO}), false},
      {"an append taken back", antes, false},
      {"a rewrite renamed over the name", registros::registros({ANA, CIRO}), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, antes);
    std::unique_ptr<Proceso> p;
    {
      CerrojoPrueba cerrojo(ruta);
      p = registro(dir, {"exportar", "--formato", "csv", "alumnos"});
      ASSERT_TRUE(esperandoAlEscritor(*p, ESPERA_LECTURA));
      if (c.renombrado) {
        arnes::escribirArchivo(dir.archivo("nuevo"), c.despues);
        ASSERT_EQ(rename(dir.archivo("nuevo").c_str(), ruta.c_str()), 0);
      } else {
        // Half a record first, as a write cut short would leave it.
        arnes::escribirArchivo(ruta, antes + registros::registro(CIRO).substr(0, 20));
        arnes::escribirArchivo(ruta, c.despues);
      }
    }
    ASSERT_TRUE(p->esperarFin());
    EXPECT_EQ(p->codigoSalida(), 0) << p->errores();
    EXPECT_EQ(p->errores(), ESPERA_LECTURA);
    std::string esperado = "codigo,apellido,nombre,edad\r\n";
    for (const registros::Campos& a : registros::leerCampos(c.despues))
      esperado += a.codigo + "," + a.apellido + "," + a.nombre + "," + std::to_string(a.edad) + "\r\n";
    EXPECT_EQ(p->salida(), esperado);
  }
}

// A simulated change reads as every read does: it waits for the writer that
// holds ALUMNO.txt (register ANA, BETO; the writer appends CIRO) and answers
// for the state it left, changing nothing and recording nothing.
TEST(LecturaInstantanea, UnaSimulacionEsperaAlQueEscribeYRespondePorLoQueDejo) {
  const std::string antes = registros::registros({ANA, BETO});
  const std::string despues = registros::registros({ANA, BETO, CIRO});
  const registros::Campos CIRO_MAYOR{CIRO.codigo, CIRO.apellido, CIRO.nombre, CIRO.edad + 1};
  const struct {
    std::vector<std::string> argumentos;
    std::string dice;  // on standard output, about CIRO as the writer left him
  } casos[] = {
      {{"corregir", "--simular", "alumnos", CIRO.codigo, "edad=" + std::to_string(CIRO_MAYOR.edad)},
       "1 registro cambiado; simulacion: no se guardo nada\n"},
      {{"borrar", "--simular", "alumnos", CIRO.codigo},
       "ALUMNO.txt registro 3 borrado\n  codigo: 34567890C\n  apellido: Diaz\n  nombre: Ciro\n  edad: 26\n"},
      {{"importar", "--simular", "--reemplazar", "alumnos", "filas.csv"},
       "ALUMNO.txt: 0 registros agregados, 1 reemplazado, 0 iguales a los guardados; simulacion: no se guardo nada\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos[0]);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, antes);
    arnes::escribirArchivo(dir.archivo("filas.csv"), "codigo,apellido,nombre,edad\n" + CIRO_MAYOR.codigo + "," +
                                                         CIRO_MAYOR.apellido + "," + CIRO_MAYOR.nombre + "," +
                                                         std::to_string(CIRO_MAYOR.edad) + "\n");
    std::unique_ptr<Proceso> p;
    {
      CerrojoPrueba cerrojo(ruta);
      p = registro(dir, c.argumentos);
      ASSERT_TRUE(esperandoAlEscritor(*p, ESPERA_LECTURA));
      arnes::escribirArchivo(ruta, despues);
    }
    ASSERT_TRUE(p->esperarFin());
    EXPECT_EQ(p->codigoSalida(), 0) << p->errores();
    EXPECT_NE(p->salida().find(c.dice), std::string::npos) << p->salida() << p->errores();
    EXPECT_TRUE(arnes::leerArchivoOVacio(ruta) == despues);
    EXPECT_FALSE(arnes::existe(dir.archivo("HISTORIAL.txt")));
  }
}

// While boletin waits for the grades, it already holds the students and the
// courses: no writer changes them before it has read the grades.
TEST(LecturaInstantanea, ElBoletinTieneLosTresArchivosALaVez) {
  DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA}));
  arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
  const std::string notas = registros::nota(ANA.codigo, "AB123C", {10, 12, 14, 16, 18});
  const std::string otra = registros::nota(ANA.codigo, "AB123C", {1, 2, 3, 4, 5});
  arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas);
  std::unique_ptr<Proceso> p;
  {
    CerrojoPrueba cerrojo(dir.archivo("NOTAALUMNO.txt"));
    p = registro(dir, {"boletin", "--formato", "csv", ANA.codigo});
    ASSERT_TRUE(esperandoAlEscritor(*p, ESPERA_NOTAS));
    EXPECT_FALSE(seDejaEscribir(dir.archivo("ALUMNO.txt")));
    EXPECT_FALSE(seDejaEscribir(dir.archivo("CURSO.txt")));
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas + otra);
  }
  ASSERT_TRUE(p->esperarFin());
  EXPECT_EQ(p->codigoSalida(), 0) << p->errores();
  EXPECT_NE(p->salida().find(",10,12,14,16,18,"), std::string::npos) << p->salida();
  EXPECT_NE(p->salida().find(",1,2,3,4,5,"), std::string::npos) << p->salida();
  EXPECT_TRUE(seDejaEscribir(dir.archivo("ALUMNO.txt")));
}

// Orders that lock several files take them in one order, so a changing
// order never waits in a ring with a reader that holds part of the three. The
// reader owns ALUMNO.txt and CURSO.txt and waits for the grades, which the
// test holds; it is stopped there and the grades let go, so a writer that
// took NOTAALUMNO.txt before the files the reader owns would keep it from
// the reader once it goes on, and the two would wait for each other for
// ever. Both end, the reader showing the register as it was before the
// change.
TEST(LecturaInstantanea, UnCambioNoSeCruzaConUnaLecturaAMedias) {
  using registros::Nota;
  const std::string CURSO = "AB123C";
  const Nota notaAna{ANA.codigo, CURSO, {10, 12, 14, 16, 18}}, notaBeto{BETO.codigo, CURSO, {1, 2, 3, 4, 5}};
  const struct {
    const char* caso;
    std::vector<std::string> lectura, cambio;
    std::vector<registros::Campos> alumnos;  // what the change leaves
    std::vector<Nota> notas;
  } casos[] = {
      {"boletin, corregir notas",
       {"boletin", "--formato", "csv", ANA.codigo},
       {"corregir", "notas", ANA.codigo, CURSO, "examenFinal=20"},
       {ANA, BETO},
       {{ANA.codigo, CURSO, {10, 12, 14, 16, 20}}, notaBeto}},
      {"lista, borrar alumnos --con-notas",
       {"lista", "--formato", "csv", CURSO},
       {"borrar", "alumnos", BETO.codigo, "--con-notas"},
       {ANA},
       {notaAna}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal dir;
    const std::string notas = dir.archivo("NOTAALUMNO.txt");
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::registros({ANA, BETO}));
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso(CURSO, "Fisica", 4));
    arnes::escribirArchivo(notas, registros::registros({notaAna, notaBeto}));
    const arnes::Resultado antes =
        arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = c.lectura, .directorio = dir.ruta()});
    ASSERT_EQ(antes.estado, 0) << antes;
    std::unique_ptr<Proceso> lectura, cambio;
    {
      CerrojoPrueba cerrojo(notas);
      lectura = registro(dir, c.lectura);
      ASSERT_TRUE(esperandoAlEscritor(*lectura, ESPERA_NOTAS));
      lectura->senalar(SIGSTOP);
      ASSERT_TRUE(esperarDetenido(lectura->pid()));
    }
    cambio = registro(dir, c.cambio);
    ASSERT_TRUE(esperandoAlEscritor(*cambio, ESPERA_CAMBIO));
    lectura->senalar(SIGCONT);
    ASSERT_TRUE(lectura->esperarFin()) << "the reader never had NOTAALUMNO.txt: the writer holds it\n"
                                       << lectura->errores();
    ASSERT_TRUE(cambio->esperarFin()) << cambio->errores();
    EXPECT_EQ(lectura->codigoSalida(), 0) << lectura->errores();
    EXPECT_EQ(lectura->salida(), antes.salida) << "the register as the change found it";
    EXPECT_EQ(cambio->codigoSalida(), 0) << cambio->errores();
    EXPECT_EQ(registros::leerCampos(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"))), c.alumnos);
    EXPECT_EQ(registros::leerNotas(arnes::leerArchivoOVacio(notas)), c.notas);
  }
}

// A writer behind a read: the screens show their notice on row 23 and
// registro its line, as for any other holder; each goes on by itself.
TEST(LecturaInstantanea, UnEscritorTrasUnaLecturaEsAvisado) {
  {
    SCOPED_TRACE("pregunta1");
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA}));
    auto s = sesiones::enElUltimoCampo(dir, sesiones::entradaAlumno(EVA));
    {
      LecturaLarga lectura(ruta);
      s->enviar(sesiones::entradaAlumno(EVA).ultimo);
      ASSERT_TRUE(s->esperarTexto(AVISO_ESPERA, arnes::kPlazo, FILA_AVISO)) << s->volcado();
      ASSERT_TRUE(esperarEnCerrojo(s->pid()));
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA}));
    }
    ASSERT_TRUE(s->esperarTexto(datos::PREGUNTA_ALUMNO, arnes::kPlazo)) << s->volcado();
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, EVA}));
  }
  {
    SCOPED_TRACE("registro importar");
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, registros::registros({ANA}));
    std::unique_ptr<Proceso> p;
    {
      LecturaLarga lectura(ruta);
      p = registro(dir, {"importar", "alumnos", "-"});
      p->terminarEntrada("codigo,apellido,nombre,edad\n56789012E,Luna,Eva,20\n");
      ASSERT_TRUE(esperandoAlEscritor(*p, ESPERA_CAMBIO));
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA}));
    }
    ASSERT_TRUE(p->esperarFin());
    EXPECT_EQ(p->codigoSalida(), 0) << p->errores();
    EXPECT_EQ(arnes::leerArchivoOVacio(ruta), registros::registros({ANA, EVA}));
  }
}

std::string codigoNumero(int i) {
  char codigo[16];
  std::snprintf(codigo, sizeof codigo, "%08dA", i);
  return codigo;
}

// pregunta1 through a pipe, all its keys at once: each round enters a new
// student and deletes the oldest. Every export taken meanwhile is one of
// the states it passed through, records in their stored order.
TEST(LecturaInstantanea, CadaExportacionDuranteAltasYBajasEsUnEstado) {
  constexpr int INICIALES = 20;
  constexpr int RONDAS = 25;
  DirectorioTemporal dir;
  std::vector<std::string> codigos;
  std::string inicial;
  for (int i = 0; i < INICIALES; ++i) {
    codigos.push_back(codigoNumero(i));
    inicial += registros::registro(registros::Campos{codigos.back(), "Garcia", "Nombre", 20});
  }
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), inicial);
  std::vector<std::string> estados;  // each as the lines of its CSV export
  std::string teclas;
  auto anotar = [&] {
    std::string csv = "codigo,apellido,nombre,edad\r\n";
    for (const std::string& c : codigos) csv += c + ",Garcia,Nombre,20\r\n";
    estados.push_back(csv);
  };
  anotar();
  for (int r = 0; r < RONDAS; ++r) {
    codigos.push_back(codigoNumero(INICIALES + r));
    teclas += "1\n" + codigos.back() + "Garcia\nNombre\n20\nNk";
    anotar();
    teclas += "5\n" + codigos.front() + "\nSkkk";
    codigos.erase(codigos.begin());
    anotar();
  }
  teclas += "0\n";

  Proceso pregunta1({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .errores = arnes::Errores::EnLaSalida});
  pregunta1.terminarEntrada(teclas);
  int exportaciones = 0;
  for (bool fin = false; !fin;) {
    pregunta1.bombear(0);
    fin = pregunta1.terminado();
    const arnes::Resultado r = arnes::ejecutar({.programa = RUTA_REGISTRO,
                                                .argumentos = {"exportar", "--formato", "csv", "alumnos"},
                                                .directorio = dir.ruta()});
    ++exportaciones;
    ASSERT_EQ(r.estado, 0) << r;
    EXPECT_NE(std::find(estados.begin(), estados.end(), r.salida), estados.end()) << "not a state it passed through\n"
                                                                                  << r;
  }
  ASSERT_TRUE(pregunta1.esperarFin());
  EXPECT_EQ(pregunta1.codigoSalida(), 0);
  EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")).size(), INICIALES * registros::TAM_ALUMNO);
  RecordProperty("exportaciones", exportaciones);
}

// While a read holds its lock, a stop (Ctrl+Z) stops it at once, even in a
// write to a pipe nobody reads (`registro exportar | less`, the pager
// stopped): it keeps the writers out meanwhile, and once continued it
// prints all it would have printed. The output is larger than the output
// buffer, so the read is halfway when it blocks.
TEST(LecturaInstantanea, CtrlZDetieneUnaLecturaQueTieneSuCerrojo) {
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    int alumnos;
  } casos[] = {
      {"exportar", {"exportar", "--formato", "csv", "alumnos"}, 80000},
      {"boletin --todos, the three files", {"boletin", "--todos"}, 25000},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, datos::registroGrande(c.alumnos));
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"),
                           registros::nota(datos::alumnoNumero(0).codigo, "AB123C", {10, 12, 14, 16, 18}));
    const arnes::Resultado entera =
        arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = c.argumentos, .directorio = dir.ruta()});
    ASSERT_EQ(entera.estado, 0) << entera.errores;
    ASSERT_GT(entera.salida.size(), std::size_t{2} << 20) << "the read would not be halfway";
    auto p = registro(dir, c.argumentos);
    ASSERT_TRUE(escribiendoSinLector(p->pid())) << p->errores();
    EXPECT_FALSE(libre(ruta)) << "the read lock is not held";
    p->senalar(SIGTSTP);
    ASSERT_TRUE(esperarDetenido(p->pid())) << "a read lock held the stop back";
    EXPECT_FALSE(libre(ruta)) << "the stopped read keeps the writers out";
    p->senalar(SIGCONT);
    ASSERT_TRUE(p->esperarFin());
    EXPECT_EQ(p->codigoSalida(), 0) << p->errores();
    EXPECT_TRUE(p->salida() == entera.salida) << "output differs from an unbroken run";
  }
}

}  // namespace
