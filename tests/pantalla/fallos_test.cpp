// Faults of the system around the register, swept over every kind of write:
// a file-size limit at each append and at the deletion's rewrite, kill -9 at
// chosen calls of a large deletion, read-only directories and files for
// every option, and SIGTERM / SIGHUP while a key or a line is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "esperas.h"
#include "historial_prueba.h"
#include "llamadas.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "tipos_registro.h"
#include "verificar_archivos.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::MENU;
using pantalla::teclear;
using pantalla::teclearTodo;
using tipos::ALUMNO;
using tipos::camposDe;
using tipos::codigoAlumno;
using tipos::codigoCurso;
using tipos::CURSO;
using tipos::NO_GRABADO;
using tipos::NOTA;
using tipos::Tipo;

constexpr const char* ELIMINADO = " Registro eliminado....!!! ";
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";

// ===========================================================================
// File-size limit at each append
// ===========================================================================

// The words of the order an entry of each kind records in the history.
std::string palabraDe(const Tipo& tipo) { return &tipo == &ALUMNO ? "alumnos" : &tipo == &CURSO ? "cursos" : "notas"; }

// Two stored records (and maybe a trailing piece), then records typed one
// after another in one visit, the program under `limite` (none: no limit).
// Returns how many the screen reported stored before it refused one.
int teclearRegistros(const Tipo& tipo, const DirectorioTemporal& dir, std::size_t cola, int nuevos,
                     std::optional<std::size_t> limite) {
  const std::string enteros = tipo.bytes(0) + tipo.bytes(1);
  arnes::escribirArchivo(dir.archivo(tipo.archivo), enteros + tipo.bytes(2).substr(0, cola));
  Sesion s({.programa = RUTA_PREGUNTA1,
            .directorio = dir.ruta(),
            .antesDeExec = limite ? registros::conLimiteArchivo(*limite) : std::function<void()>{}});
  EXPECT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_TRUE(teclear(s, tipo.opcion));
  int guardados = 0;
  for (int i = 10; i < 10 + nuevos; ++i) {
    if (const auto tecleado = teclearTodo(s, tipo.teclas(i)); !tecleado) {
      ADD_FAILURE() << tecleado.message();
      break;
    }
    if (!tipo.confirmado(s)) {
      EXPECT_TRUE(s.contiene(NO_GRABADO, 20)) << "a refused write is told\n" << s.volcado();
      EXPECT_TRUE(teclear(s, "k"));
      EXPECT_TRUE(s.contiene(MENU, 3)) << "back at the menu\n" << s.volcado();
      break;
    }
    ++guardados;
    if (i + 1 < 10 + nuevos) {
      EXPECT_TRUE(teclearTodo(s, tipo.otro));
    }
  }
  return guardados;
}

// Each entry is a change of the register, recorded in HISTORIAL.txt before
// its record is written and marked done after it: the history's lines are
// much longer than a record, so under a file-size limit it is the history
// that runs out of room first. The limits are taken from the history a run
// without one writes (the same records typed give lines of the same length):
// each entry's pending line and mark, one byte short of each and exactly
// each, besides limits around the records themselves. Whatever the limit,
// the file holds its whole records of before plus exactly those the screen
// reported stored, in order, and the history marks none done that the
// screen refused; an entry whose pending line and mark fit is stored, one
// whose pending line does not fit is not.
void barrerLimites(const Tipo& tipo) {
  const std::size_t t = tipo.tamano;
  const std::size_t base = 2 * t;  // the whole records before
  const int nuevos = 3;

  std::vector<historial::Cambio> libres;
  {
    DirectorioTemporal dir;
    ASSERT_EQ(teclearRegistros(tipo, dir, 0, nuevos, std::nullopt), nuevos);
    libres = historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
    ASSERT_EQ(libres.size(), static_cast<std::size_t>(nuevos)) << "one change for each entry";
    for (int k = 0; k < nuevos; ++k) {
      SCOPED_TRACE("entry " + std::to_string(k));
      const historial::Cambio& c = libres[static_cast<std::size_t>(k)];
      ASSERT_TRUE(c.legible);
      EXPECT_EQ(c.orden, (std::vector<std::string>{"pregunta1", "ingresar", palabraDe(tipo)}));
      EXPECT_EQ(c.estado, "hecho");
      ASSERT_EQ(c.crudos.size(), 1u);
      EXPECT_EQ(c.crudos[0].archivo, tipo.archivo);
      EXPECT_EQ(c.crudos[0].registro, 3 + k) << "appended after the records before";
      EXPECT_FALSE(c.crudos[0].antes.has_value());
      EXPECT_EQ(c.crudos[0].despues, tipo.bytes(10 + k));
    }
    ASSERT_FALSE(testing::Test::HasFailure());
  }

  struct Caso {
    std::size_t limite;
    std::size_t cola;  // bytes of a trailing piece after the whole records
  };
  std::vector<Caso> casos = {
      {0, 0},         {base - 1, 0},     {base, 0},          {base + 1, 0},     {base + t - 1, 0},
      {base + t, 0},  {base + t + 1, 0}, {base + 2 * t, 0},  {base + 3 * t, 0}, {base, 10},
      {base + 5, 10}, {base + t, 10},    {base + t + 9, 10},
  };
  for (const historial::Cambio& c : libres) {
    for (const std::size_t limite : {c.fin - 1, c.fin, c.finMarca - 1, c.finMarca}) casos.push_back({limite, 0});
    casos.push_back({c.finMarca, 10});
  }
  casos.push_back({libres.front().fin, 10});
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(tipo.nombre) + ", limit " + std::to_string(caso.limite) + ", trailing piece " +
                 std::to_string(caso.cola));
    DirectorioTemporal dir;
    const std::string enteros = tipo.bytes(0) + tipo.bytes(1);
    const int guardados = teclearRegistros(tipo, dir, caso.cola, nuevos, caso.limite);
    std::vector<std::string> esperados = camposDe(tipo, enteros);
    for (int k = 0; k < guardados; ++k) esperados.push_back(tipo.campos(tipo.bytes(10 + k)));
    const auto bytes = arnes::leerArchivo(dir.archivo(tipo.archivo));
    ASSERT_TRUE(bytes.has_value()) << "the file is gone";
    EXPECT_EQ(bytes->size(), base + guardados * t) << "whole records only, those the screen reported";
    EXPECT_EQ(bytes->substr(0, base), enteros) << "the records of before keep their bytes";
    EXPECT_EQ(camposDe(tipo, *bytes), esperados);
    int caben = 0, empiezan = 0;  // entries whose pending line and mark fit; whose pending line fits
    for (const historial::Cambio& c : libres) {
      caben += c.finMarca <= caso.limite;
      empiezan += c.fin <= caso.limite;
    }
    EXPECT_GE(guardados, caben) << "every record that fits is stored";
    EXPECT_LE(guardados, empiezan) << "a record whose change could not be recorded is not stored";
    // A mark that does not fit may be missing (the next program that finds
    // the change whole marks it), but none is for an entry the screen refused.
    int hechos = 0;
    for (const historial::Cambio& c : historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"))))
      hechos += c.estado == "hecho";
    EXPECT_LE(hechos, guardados) << "the history marks done only entries the screen reported stored";
    EXPECT_GE(hechos, caben);
  }
}

TEST(FallosLimiteArchivo, AgregarAlumnos) { barrerLimites(ALUMNO); }
TEST(FallosLimiteArchivo, AgregarCursos) { barrerLimites(CURSO); }
TEST(FallosLimiteArchivo, AgregarNotas) { barrerLimites(NOTA); }

// ===========================================================================
// File-size limit at the deletion's rewrite
// ===========================================================================

std::string registroDe(int cuantos) {
  std::string bytes;
  bytes.reserve(cuantos * registros::TAM_ALUMNO);
  for (int i = 0; i < cuantos; ++i) bytes += ALUMNO.bytes(i);
  return bytes;
}

// Option 5 deleting codigoAlumno(2) from `antes` in `dir`, the program under
// `limite` (none: no limit); whether the screen reported it deleted, and
// that it told one thing or the other and went back to the menu.
bool borrarBajoLimite(const DirectorioTemporal& dir, const std::string& antes, std::optional<std::size_t> limite) {
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
  Sesion s({.programa = RUTA_PREGUNTA1,
            .directorio = dir.ruta(),
            .antesDeExec = limite ? registros::conLimiteArchivo(*limite) : std::function<void()>{}});
  EXPECT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_TRUE(teclearTodo(s, {"5\r", codigoAlumno(2) + "\r", "S", "k"}));
  const bool eliminado = s.contiene(ELIMINADO, 13);
  EXPECT_EQ(eliminado, !s.contiene(NO_ELIMINADO, 21)) << "one report or the other\n" << s.volcado();
  EXPECT_TRUE(teclear(s, "k"));
  if (eliminado) {
    EXPECT_TRUE(teclear(s, "k"));
  }
  EXPECT_TRUE(s.contiene(MENU, 3)) << s.volcado();
  return eliminado;
}

// The scratch copy and the history grow under the limit: the rewrite either
// completes, and says so, or leaves "ALUMNO.txt" exactly as it was, and says
// so; it completes when the new register and the change's lines of history
// fit, and not when the copy or the pending line does not. Registers small
// and larger than the copy's write buffer, limits around its record and
// buffer boundaries, and, for the small one (whose history is longer than
// its copy), around the end of its pending line and of its mark, taken from
// the history a run without a limit writes.
TEST(FallosLimiteArchivo, ReescrituraDelBorrado) {
  struct Caso {
    int alumnos;
    std::size_t limite;
  };
  const std::size_t chico = registros::sinCodigo(registroDe(5), codigoAlumno(2)).size();
  const std::size_t grande = registros::sinCodigo(registroDe(10000), codigoAlumno(2)).size();
  std::vector<Caso> casos = {
      {5, 0},          {5, 1},          {5, 58},         {5, 59},         {5, chico - 1},  {5, chico},
      {5, chico + 1},  {10000, 262143}, {10000, 262144}, {10000, 262145}, {10000, 524288}, {10000, grande - 1},
      {10000, grande},
  };
  // What the deletion records, and where its lines end, by register: the
  // room the deletion needs to be made whole, and without which it cannot
  // begin (the copy and the pending line; the mark may be missing, and the
  // next program that finds the change whole marks it).
  std::map<int, std::size_t> necesario, posible;
  for (const int alumnos : {5, 10000}) {
    SCOPED_TRACE(std::to_string(alumnos) + " students, no limit");
    DirectorioTemporal dir;
    const std::string antes = registroDe(alumnos);
    ASSERT_TRUE(borrarBajoLimite(dir, antes, std::nullopt));
    const auto cambios = historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
    ASSERT_EQ(cambios.size(), 1u);
    const historial::Cambio& c = cambios[0];
    ASSERT_TRUE(c.legible);
    EXPECT_EQ(c.orden, (std::vector<std::string>{"pregunta1", "eliminar", "alumno", codigoAlumno(2)}));
    EXPECT_EQ(c.estado, "hecho");
    ASSERT_EQ(c.crudos.size(), 1u);
    EXPECT_EQ(c.crudos[0].archivo, "ALUMNO.txt");
    EXPECT_EQ(c.crudos[0].registro, 3);
    EXPECT_EQ(c.crudos[0].antes, ALUMNO.bytes(2)) << "the record it removed";
    EXPECT_FALSE(c.crudos[0].despues.has_value());
    const std::size_t copia = registros::sinCodigo(antes, codigoAlumno(2)).size();
    necesario[alumnos] = std::max(copia, c.finMarca);
    posible[alumnos] = std::max(copia, c.fin);
    if (alumnos == 5)
      for (const std::size_t limite : {c.fin - 1, c.fin, c.finMarca - 1, c.finMarca}) casos.push_back({5, limite});
  }
  ASSERT_FALSE(HasFailure());
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.alumnos) + " students, limit " + std::to_string(caso.limite));
    DirectorioTemporal dir;
    const std::string antes = registroDe(caso.alumnos);
    const std::string despues = registros::sinCodigo(antes, codigoAlumno(2));
    const bool eliminado = borrarBajoLimite(dir, antes, caso.limite);
    if (caso.limite >= necesario[caso.alumnos]) {
      EXPECT_TRUE(eliminado) << "the deletion fits";
    }
    if (caso.limite < posible[caso.alumnos]) {
      EXPECT_FALSE(eliminado) << "the copy or the pending line does not fit";
    }
    const auto ahora = arnes::leerArchivo(dir.archivo("ALUMNO.txt"));
    ASSERT_TRUE(ahora.has_value()) << "ALUMNO.txt is gone";
    EXPECT_TRUE(*ahora == (eliminado ? despues : antes)) << "ALUMNO.txt of " << ahora->size() << " bytes";
    EXPECT_FALSE(arnes::existe(dir.archivo("TEMPORAL.txt")));
    int hechos = 0;
    for (const historial::Cambio& c : historial::cambios(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"))))
      hechos += c.estado == "hecho";
    EXPECT_LE(hechos, eliminado ? 1 : 0) << "the history marks done only a deletion the screen reported";
    EXPECT_GE(hechos, caso.limite >= necesario[caso.alumnos] ? 1 : 0);
  }
}

// ===========================================================================
// kill -9 during the deletion of a large register
// ===========================================================================

// The program is killed at chosen calls between the answer S and the end of
// the rewrite: "ALUMNO.txt" is then always the old register or the new one,
// whole, never missing. One whole deletion noted by the library gives the
// calls of the deletion; each run after it stops itself just before one of
// them and is killed there (llamadas::llamadasElegidas: an even spread with
// the first and last write of the scratch copy, every sync and the rename),
// so kills land before the copy, all through it, with it whole and around
// its sync, and after the rename, however fast the disk is. Each run starts
// from the same files, so it makes the same calls; after a kill that left the
// old register, a deletion run to its end must cope with whatever the killed
// one left behind (its scratch copy among it).
TEST(FallosKill, BorradoDeUnRegistroGrande) {
  constexpr int ALUMNOS = 200000;
  DirectorioTemporal notas;
  const std::string antes = registroDe(ALUMNOS);
  const std::string codigo = codigoAlumno(ALUMNOS / 2);
  const std::string despues = registros::sinCodigo(antes, codigo);

  // Up to the question in `dir`, ready for the S; the calls noted into `log`,
  // and the program stopped at call `parada` when it is not 0.
  auto hastaLaPregunta = [&](const DirectorioTemporal& dir, const std::string& log, long parada) {
    arnes::Opciones o = llamadas::conLibreria({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()}, log);
    if (parada > 0) o = llamadas::conParadaEnLlamada(o, parada);
    auto s = std::make_unique<Sesion>(o);
    EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
    EXPECT_TRUE(teclearTodo(*s, {"5\r", codigo + "\r"}));
    EXPECT_TRUE(s->contiene("[S/N]", 10)) << s->volcado();
    return s;
  };

  // One whole deletion, its calls noted: those up to the question, then the
  // deletion's, up to the wait for a key after it.
  const std::string log = notas.archivo("entera.log");
  long pregunta = 0;
  std::vector<llamadas::Llamada> entera;
  {
    DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    auto s = hastaLaPregunta(dir, log, 0);
    pregunta = static_cast<long>(llamadas::delPrimero(llamadas::leer(log)).size());
    ASSERT_TRUE(teclear(*s, "S"));
    ASSERT_TRUE(arnes::leerArchivo(dir.archivo("ALUMNO.txt")) == despues) << "the deletion itself works";
    entera = llamadas::delPrimero(llamadas::leer(log));
  }

  // Where each call falls: the scratch copy is the file renamed onto
  // ALUMNO.txt; its first and last write, and the rename.
  long primera = 0, ultima = 0, renombre = 0;
  for (long i = 1; i <= static_cast<long>(entera.size()); ++i) {
    const llamadas::Llamada& l = entera[static_cast<size_t>(i - 1)];
    if (l.nombre == "rename" && l["destino"].ends_with("ALUMNO.txt")) renombre = i;
  }
  ASSERT_GT(renombre, pregunta) << "no rename onto ALUMNO.txt noted";
  const std::string copia = entera[static_cast<size_t>(renombre - 1)]["ino"];
  for (long i = pregunta + 1; i < renombre; ++i) {
    const llamadas::Llamada& l = entera[static_cast<size_t>(i - 1)];
    if ((l.nombre == "write" || l.nombre == "pwrite") && l["ino"] == copia) {
      if (primera == 0) primera = i;
      ultima = i;
    }
  }
  ASSERT_GT(primera, 0) << "no write of the scratch copy noted";
  const auto donde = [&](long k) {  // killed before call k: calls 1..k-1 made
    if (k <= primera) return "before the copy";
    if (k <= ultima) return "during the copy";
    if (k <= renombre) return "with the copy whole";
    return "after the rename";
  };

  const std::vector<long> paradas = llamadas::llamadasElegidas(entera, pregunta + 1);
  std::map<std::string, int> resultados;
  for (size_t i = 0; i < paradas.size() && !HasFailure(); ++i) {
    const long k = paradas[i];
    SCOPED_TRACE("killed before call " + std::to_string(k) + ": " + entera[static_cast<size_t>(k - 1)].linea);
    DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, antes);
    const std::string corrida = notas.archivo("corrida" + std::to_string(i) + ".log");
    {
      auto sesion = hastaLaPregunta(dir, corrida, k);
      sesion->enviar("S");
      ASSERT_TRUE(llamadas::matarDetenido(*sesion));
    }
    // The run went the whole one's way: the call it stopped after is the same.
    const std::vector<llamadas::Llamada> hechas = llamadas::delPrimero(llamadas::leer(corrida));
    ASSERT_EQ(hechas.size(), static_cast<size_t>(k - 1));
    EXPECT_EQ(hechas.back().nombre, entera[static_cast<size_t>(k - 2)].nombre)
        << hechas.back().linea << "\n  in the whole one: " << entera[static_cast<size_t>(k - 2)].linea;
    const auto ahora = arnes::leerArchivo(ruta);
    ASSERT_TRUE(ahora.has_value()) << "ALUMNO.txt missing after a kill " << donde(k);
    const bool nuevo = *ahora == despues;
    EXPECT_TRUE(nuevo || *ahora == antes) << "ALUMNO.txt of " << ahora->size() << " bytes after a kill " << donde(k);
    EXPECT_EQ(nuevo, k > renombre) << "the new register exactly once the rename is made";
    ++resultados[std::string(donde(k)) + " -> " + (nuevo ? "new" : "old")];
    if (!nuevo) {
      auto otra = hastaLaPregunta(dir, "", 0);
      ASSERT_TRUE(teclear(*otra, "S"));
      EXPECT_TRUE(arnes::leerArchivo(ruta) == despues) << "a deletion after the killed one";
    }
  }
  std::cout << "[ kill -9  ] rewrite of " << ALUMNOS << " students: " << entera.size() - pregunta
            << " noted calls; kills:";
  for (const auto& [que, veces] : resultados) std::cout << " " << que << " " << veces << ";";
  std::cout << "\n";
}

// ===========================================================================
// Read-only directory and read-only files, for every option
// ===========================================================================

// Every file of the directory with its bytes and mode.
std::map<std::string, std::pair<std::string, fs::perms>> foto(const std::string& directorio) {
  std::map<std::string, std::pair<std::string, fs::perms>> f;
  for (const auto& e : fs::directory_iterator(directorio))
    f[e.path().filename()] = {arnes::leerArchivo(e.path()).value_or("<unreadable>"), e.status().permissions()};
  return f;
}

// The child runs as nobody (root ignores modes). Each option either tells in
// Spanish that its file can be neither opened nor created and goes back to
// the menu after a key, or (the listing, which only reads) works as usual;
// nothing in the directory changes and the program ends by option 0.
TEST(FallosSoloLectura, CadaOpcion) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to another user";
  struct Permisos {
    const char* nombre;
    mode_t directorio, archivos;
  } const permisos[] = {
      {"read-only directory and files", 0555, 0644},
      {"writable directory, read-only files", 0777, 0644},
  };
  struct Opcion {
    std::string linea;
    const char* aviso;  // row 20; nullptr: the option works
  } const opciones[] = {
      {"1\r", " ERROR: no se puede abrir ni crear el archivo ALUMNO.txt"},
      {"2\r", " ERROR: no se puede abrir ni crear el archivo CURSO.txt"},
      {"3\r", " ERROR: no se puede abrir ni crear el archivo NOTAALUMNO.txt"},
      {"4\r", nullptr},
      {"5\r", " ERROR: no se puede abrir ni crear el archivo ALUMNO.txt"},
  };
  for (const auto& p : permisos) {
    for (const auto& o : opciones) {
      SCOPED_TRACE(std::string(p.nombre) + ", option " + o.linea.substr(0, 1));
      DirectorioTemporal dir;
      for (const Tipo* tipo : {&ALUMNO, &CURSO, &NOTA}) {
        arnes::escribirArchivo(dir.archivo(tipo->archivo), tipo->bytes(0) + tipo->bytes(1));
        chmod(dir.archivo(tipo->archivo).c_str(), p.archivos);
      }
      dir.cambiarModo(p.directorio);
      const auto antes = foto(dir.ruta());
      Sesion s({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .antesDeExec = registros::comoNadie});
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(teclear(s, o.linea));
      if (o.aviso) {
        EXPECT_EQ(s.texto(10, 20, static_cast<int>(std::string(o.aviso).size())), o.aviso) << s.volcado();
        EXPECT_TRUE(s.contiene("Revise permisos del archivo y del directorio", 21)) << s.volcado();
      } else {
        EXPECT_EQ(s.texto(10, 10, 9), codigoAlumno(0)) << "the listing reads a read-only register\n" << s.volcado();
        EXPECT_EQ(s.texto(10, 11, 9), codigoAlumno(1)) << s.volcado();
      }
      ASSERT_TRUE(teclear(s, "k"));
      EXPECT_TRUE(s.contiene(MENU, 3)) << s.volcado();
      ASSERT_TRUE(teclear(s, "0\r"));
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.codigoSalida(), 0);
      EXPECT_EQ(foto(dir.ruta()), antes) << "no file changed, none created";
    }
  }
}

// ===========================================================================
// SIGTERM and SIGHUP while a key or a line is read
// ===========================================================================

// A program started by a shell that first notes the terminal's modes.
arnes::Opciones anotandoModos(const char* programa, const DirectorioTemporal& dir) {
  return {.programa = "/bin/sh",
          .argumentos = {"-c", std::string("stty -g > modos.antes; exec ") + programa},
          .directorio = dir.ruta()};
}

std::string modosAntes(const DirectorioTemporal& dir) {
  std::ifstream f(dir.archivo("modos.antes"));
  std::string modos;
  std::getline(f, modos);
  return modos;
}

// Where the signal comes: after one record of some kind is stored, at a key
// read or a line read. The terminal's modes are those the shell saw before
// the program started, the cursor is shown, the signal ends the program, and
// the record stored before stays.
TEST(FallosSenal, TerminalYRegistrosTrasTermYHup) {
  struct Punto {
    const char* nombre;
    const Tipo* tipo;
    std::vector<std::string> despues;  // from the stored record's report to the read
    bool lectura;                      // a line read (else a key read); both in the same raw mode
  };
  const Punto puntos[] = {
      {"student S/N question", &ALUMNO, {}, false},
      {"next student's code keys", &ALUMNO, {"S"}, false},
      {"next student's surname line", &ALUMNO, {"S", codigoAlumno(11)}, true},
      {"key after a stored course", &CURSO, {}, false},
      {"next course's name line", &CURSO, {"k", "S", codigoCurso(11)}, true},
      {"key after a stored grade record", &NOTA, {}, false},
      {"next grade record's code line", &NOTA, {"k", "S"}, true},
      {"next grade record's first grade", &NOTA, {"k", "S", "x\r", "y\r"}, true},
  };
  for (int senal : {SIGTERM, SIGHUP}) {
    for (const auto& p : puntos) {
      SCOPED_TRACE(std::string(strsignal(senal)) + " at " + p.nombre);
      DirectorioTemporal dir;
      Sesion s(anotandoModos(RUTA_PREGUNTA1, dir));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(teclear(s, p.tipo->opcion));
      ASSERT_TRUE(teclearTodo(s, p.tipo->teclas(10)));
      ASSERT_TRUE(p.tipo->confirmado(s)) << s.volcado();
      ASSERT_TRUE(teclearTodo(s, p.despues));
      const termios durante = s.modos();
      EXPECT_FALSE(durante.c_lflag & (ICANON | ECHO | ISIG))
          << (p.lectura ? "a line" : "a key") << " is read in the program's raw mode";
      s.senalar(senal);
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.senalFinal(), senal);
      EXPECT_EQ(arnes::comoStty(s.modos()), modosAntes(dir));
      EXPECT_TRUE(s.cursorVisible());
      const auto bytes = arnes::leerArchivo(dir.archivo(p.tipo->archivo)).value_or("");
      EXPECT_EQ(camposDe(*p.tipo, bytes), std::vector<std::string>{p.tipo->campos(p.tipo->bytes(10))});
      EXPECT_EQ(bytes.size(), p.tipo->tamano);
    }
  }
}

// The terminal's output stopped by the user's flow control (a Ctrl+S typed
// while the program is busy; here the test stops it at the menu's line read).
// A signal that ends the program must still end it then: restoring the
// terminal may not wait for output that can no longer go out.
TEST(FallosSenal, SalidaDetenidaNoRetieneElFin) {
  for (int senal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(senal));
    DirectorioTemporal dir;
    Sesion s(anotandoModos(RUTA_PREGUNTA1, dir));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    const int terminal = open(("/proc/" + std::to_string(s.pid()) + "/fd/0").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
    close(terminal);
    s.senalar(senal);
    ASSERT_TRUE(s.esperarFin(std::chrono::seconds(5))) << "the program hangs on its way out";
    EXPECT_EQ(s.senalFinal(), senal);
    EXPECT_EQ(arnes::comoStty(s.modos()), modosAntes(dir));
  }
}

// A stop signal (Ctrl+Z, SIGTSTP) that comes while the program ends, by a
// signal or by its own end, after the terminal was handed back: it must not
// put the program's own modes back on a terminal the program is leaving. The
// stops are sent without pause from the end's cause on, so one lands in that
// moment.
TEST(FallosSenal, ParadaDuranteElFinNoDejaModosDelPrograma) {
  for (bool porSenal : {true, false}) {
    for (int vez = 0; vez < 40 && !HasFailure(); ++vez) {
      SCOPED_TRACE(std::string(porSenal ? "SIGTERM" : "the closing key") + ", try " + std::to_string(vez));
      DirectorioTemporal dir;
      Sesion s(anotandoModos(RUTA_PREGUNTA1, dir));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(teclear(s, "a\ra\ra\ra\r"));  // the closing screen's key read
      ASSERT_TRUE(s.contiene("Vuelva otro dia", 12)) << s.volcado();
      if (porSenal)
        kill(s.pid(), SIGTERM);
      else
        s.enviar("z");
      const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      while (std::chrono::steady_clock::now() < hasta) kill(s.pid(), SIGTSTP);
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      if (porSenal)
        EXPECT_EQ(s.senalFinal(), SIGTERM);
      else
        EXPECT_EQ(s.codigoSalida(), 0);
      EXPECT_EQ(arnes::comoStty(s.modos()), modosAntes(dir));
    }
  }
}

// The report program reads only keys: at its first and its third screen the
// signal leaves the terminal as the shell had it and the register untouched.
TEST(FallosSenal, Pregunta2TrasTermYHup) {
  for (int senal : {SIGTERM, SIGHUP}) {
    for (const std::string teclas : {"", "ab"}) {
      SCOPED_TRACE(std::string(strsignal(senal)) + " after " + std::to_string(teclas.size()) + " keys");
      DirectorioTemporal dir;
      const std::string registro = registroDe(30);
      arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registro);
      Sesion s(anotandoModos(RUTA_PREGUNTA2, dir));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      for (char c : teclas) ASSERT_TRUE(teclear(s, std::string(1, c)));
      ASSERT_FALSE(s.terminado()) << s.volcado();
      s.senalar(senal);
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.senalFinal(), senal);
      EXPECT_EQ(arnes::comoStty(s.modos()), modosAntes(dir));
      EXPECT_TRUE(s.cursorVisible());
      EXPECT_TRUE(arnes::leerArchivo(dir.archivo("ALUMNO.txt")) == registro);
    }
  }
}

}  // namespace
