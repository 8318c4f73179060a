// Kills where pregunta1 is part of the story. Its entries and deletions are
// changes of the register as registro's orders are (diario.h): they settle
// first what a killed program left half done, and a kill of pregunta1 itself
// leaves a change that the next program settles. Each sweep kills a program
// with SIGKILL just before chosen calls of its change (llamadas.h: the calls
// learnt from one whole run under the preloaded library, each later run
// stopping itself right before one of them), then lets the next program
// settle it, and judges what every file holds, what the history says and
// what running the change again does, against the register worked out here
// from the records, not from what the programs do:
// - a registro change killed, then pregunta1's entry and deletion before any
//   order runs again: the entry settles the cut change before its own line;
// - pregunta1 killed in its entry or its deletion, then settled by
//   registro historial;
// - pregunta1 killed in the settle it makes of a rewrite cut between its two
//   renames, then run again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "historial_prueba.h"
#include "llamadas.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

using arnes::DirectorioTemporal;
using arnes::Sesion;
using llamadas::Llamada;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

// --- The register and the changes, worked out from the records ----------------

using Registro = registros::EnBytes;
using registros::codigoDe;

// The student every registro change here touches and the code corregir
// gives it; pregunta1's new student and the one it deletes, which no
// registro change touches: each change's records stay apart from the others'.
const std::string CORTADO = codigoDe(0);
const std::string CORREGIDO = "99999999Z";
const registros::Campos NUEVO{"55555555N", "Sol", "Luz", 10};
const std::string BORRADO = codigoDe(3);

constexpr std::size_t ANCHO_ALUMNO_DE_NOTA = 9;

// The records of `bytes` whose code (their first `ancho` bytes) is `de`, given the code `a` of its length.
std::string recodificados(std::string bytes, std::size_t tamano, std::size_t ancho, const std::string& de,
                          const std::string& a) {
  for (std::size_t r = 0; r + tamano <= bytes.size(); r += tamano)
    if (registros::textoCampo(bytes, r, ancho) == de) bytes.replace(r, a.size(), a);
  return bytes;
}

// The records of `bytes` but those whose code is `codigo`.
std::string sinCodigo(const std::string& bytes, std::size_t tamano, std::size_t ancho, const std::string& codigo) {
  std::string quedan;
  for (std::size_t r = 0; r + tamano <= bytes.size(); r += tamano)
    if (registros::textoCampo(bytes, r, ancho) != codigo) quedan += bytes.substr(r, tamano);
  return quedan;
}

// ALUMNOS students, two courses, a grade for each student, every other one
// moved to CORTADO (so its change writes hundreds of grades in place); and
// the rows of an import, more than one write of the journal holds, so a kill
// can fall between its appends.
struct Datos {
  static constexpr int ALUMNOS = 1000, NUEVOS = 5000;
  Registro antes;
  std::string filas, importados;
  Datos() {
    antes.cursos = registros::curso("AB123C", "Fisica", 4) + registros::curso("CD456E", "Quimica", 3);
    for (int i = 0; i < ALUMNOS; ++i) {
      antes.alumnos += registros::alumno(codigoDe(i), "Perez", "Ana", i % 61);
      antes.notas += registros::nota(i % 2 ? codigoDe(i) : CORTADO, i % 3 ? "CD456E" : "AB123C", {i % 21});
    }
    filas = "codigo,apellido,nombre,edad\n";
    for (int i = ALUMNOS; i < ALUMNOS + NUEVOS; ++i) {
      filas += codigoDe(i) + ",Sol,Luz," + std::to_string(i % 61) + "\n";
      importados += registros::alumno(codigoDe(i), "Sol", "Luz", i % 61);
    }
  }
  // corregir of CORTADO's code: its record and its grades, in place.
  Registro corregido(Registro r) const {
    r.alumnos = recodificados(r.alumnos, registros::TAM_ALUMNO, registros::ANCHO_CODIGO, CORTADO, CORREGIDO);
    r.notas = recodificados(r.notas, registros::TAM_NOTA, ANCHO_ALUMNO_DE_NOTA, CORTADO, CORREGIDO);
    return r;
  }
  // borrar of CORTADO with its grades: both files rewritten.
  Registro sinCortado(Registro r) const {
    r.alumnos = sinCodigo(r.alumnos, registros::TAM_ALUMNO, registros::ANCHO_CODIGO, CORTADO);
    r.notas = sinCodigo(r.notas, registros::TAM_NOTA, ANCHO_ALUMNO_DE_NOTA, CORTADO);
    return r;
  }
  // importar of the rows: appended after the stored records.
  Registro importado(Registro r) const {
    r.alumnos += importados;
    return r;
  }
};

// pregunta1's two changes, on whatever register they find.
Registro conNuevo(Registro r) {
  r.alumnos += registros::registro(NUEVO);
  return r;
}
Registro sinBorrado(Registro r) {
  r.alumnos = registros::sinCodigo(r.alumnos, BORRADO);
  return r;
}

// One of registro's changing orders.
struct Orden {
  const char* caso;
  std::vector<std::string> argumentos;  // "filas.csv": Datos::filas, beside the register
  Registro (Datos::*aplicar)(Registro) const;
  int otraVez;    // its status run again once it is done: nothing left to change
  bool completa;  // its files rewritten: a kill between the renames is finished by the settle
  bool deshace;   // written in several writes in place: a kill between them is taken back
};

const Orden ORDENES[] = {
    {"corregir: a student's code and its grades, in place",
     {"corregir", "alumnos", "00000000A", "codigo=99999999Z"},
     &Datos::corregido,
     1,
     false,
     true},
    {"borrar --con-notas: a student and its grades, both files rewritten",
     {"borrar", "alumnos", "00000000A", "--con-notas"},
     &Datos::sinCortado,
     1,
     true,
     false},
    {"importar: rows appended in more than one write",
     {"importar", "alumnos", "filas.csv"},
     &Datos::importado,
     1,
     false,
     true},
};

// One of pregunta1's changes as keys from the menu back to it: those before
// the change, the one that makes it, and those after; its words in the
// history, and the register it leaves.
struct Visita {
  const char* caso;
  std::vector<std::string> antes;
  std::string cambia;
  std::vector<std::string> despues;
  std::vector<std::string> orden;
  Registro (*queda)(Registro);
};

const Visita ALTA = {
    .caso = "pregunta1's entry of a student",
    .antes = {"1\r", NUEVO.codigo, NUEVO.apellido + "\r", NUEVO.nombre + "\r"},
    .cambia = std::to_string(NUEVO.edad) + "\r",
    .despues = {"N", "k"},
    .orden = {"pregunta1", "ingresar", "alumnos"},
    .queda = conNuevo,
};
const Visita BAJA = {
    .caso = "pregunta1's deletion of a student",
    .antes = {"5\r", BORRADO + "\r"},
    .cambia = "S",
    .despues = {"k", "k", "k"},
    .orden = {"pregunta1", "eliminar", "alumno", BORRADO},
    .queda = sinBorrado,
};

// --- The register's directory -------------------------------------------------

void poner(const DirectorioTemporal& dir, const Registro& r, const Datos& datos) {
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), r.alumnos);
  arnes::escribirArchivo(dir.archivo("CURSO.txt"), r.cursos);
  arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), r.notas);
  arnes::escribirArchivo(dir.archivo("filas.csv"), datos.filas);
}

Registro leerRegistro(const DirectorioTemporal& dir) {
  return {arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), arnes::leerArchivoOVacio(dir.archivo("CURSO.txt")),
          arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"))};
}

std::string historialDe(const DirectorioTemporal& dir) {
  return arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
}

// The sizes of the three files, for failure messages.
std::string tamanos(const Registro& r) {
  return std::to_string(r.alumnos.size()) + ", " + std::to_string(r.cursos.size()) + ", " +
         std::to_string(r.notas.size()) + " bytes";
}

// Whatever the directory holds besides the register, its history and the
// import's rows: a scratch copy a settle should have removed.
std::set<std::string> sobrantes(const DirectorioTemporal& dir) {
  std::set<std::string> otros;
  for (const auto& e : std::filesystem::directory_iterator(dir.ruta())) otros.insert(e.path().filename().string());
  for (const char* nombre : {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", "HISTORIAL.txt", "filas.csv"})
    otros.erase(nombre);
  return otros;
}

void copiar(const DirectorioTemporal& desde, const DirectorioTemporal& hacia) {
  for (const auto& e : std::filesystem::directory_iterator(desde.ruta()))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), hacia.archivo(e.path().filename().string()));
}

// A file's device and inode as the library notes them.
std::string inodo(const std::string& ruta) {
  struct stat datos {};
  if (stat(ruta.c_str(), &datos) != 0) return "";
  return std::to_string(datos.st_dev) + ":" + std::to_string(datos.st_ino);
}

// --- The history ----------------------------------------------------------------

// Whether the history's last line is a change with no mark after it.
bool pendiente(const std::string& historial) {
  const std::vector<historial::Cambio> cambios = historial::cambios(historial);
  return !cambios.empty() && cambios.back().estado.empty() && cambios.back().fin == historial.size();
}

// The changes of the history whose order is `orden`.
std::vector<historial::Cambio> cambiosDe(const std::string& historial, const std::vector<std::string>& orden) {
  std::vector<historial::Cambio> suyos;
  for (const historial::Cambio& c : historial::cambios(historial))
    if (c.orden == orden) suyos.push_back(c);
  return suyos;
}

std::vector<std::string> marcasDe(const std::string& historial) { return historial::marcas(historial); }

// An order's words as historial's JSON writes them.
std::string enJson(const std::vector<std::string>& palabras) {
  std::string json = "[";
  for (const std::string& p : palabras) json += (json.size() > 1 ? ",\"" : "\"") + p + "\"";
  return json + "]";
}

// --- Running the programs ---------------------------------------------------------

arnes::Opciones deRegistro(const DirectorioTemporal& dir, const std::vector<std::string>& argumentos) {
  return {.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
}
arnes::Opciones dePregunta1(const DirectorioTemporal& dir) {
  return {.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()};
}

int correr(const DirectorioTemporal& dir, const std::vector<std::string>& argumentos, std::string* salida = nullptr) {
  const arnes::Resultado r =
      arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()}, "");
  if (salida) *salida = r.salida;
  return r.estado;
}

// The orders of the changes historial shows (JSON: one change a line), in order.
std::vector<std::string> mostrados(const DirectorioTemporal& dir) {
  std::string salida;
  correr(dir, {"historial", "--formato", "json"}, &salida);
  const std::string clave = R"("orden":)";
  std::vector<std::string> ordenes;
  for (std::size_t p = 0; (p = salida.find(clave, p)) != std::string::npos;) {
    p += clave.size();
    const std::size_t fin = salida.find(']', p);
    ordenes.push_back(salida.substr(p, fin == std::string::npos ? std::string::npos : fin + 1 - p));
  }
  return ordenes;
}

std::vector<Llamada> notadas(const std::string& log) { return llamadas::delPrimero(llamadas::leer(log)); }

// A whole run of registro in `dir` under the library: its status, and its calls.
int correrNotando(const DirectorioTemporal& dir, const std::vector<std::string>& argumentos, std::vector<Llamada>& lista) {
  return llamadas::correrNotando(deRegistro(dir, argumentos), lista);
}

// The killed run went the whole one's way: it stopped right after the same call.
AssertionResult comoLaEntera(const std::string& log, const std::vector<Llamada>& entera, long k) {
  const std::vector<Llamada> hechas = notadas(log);
  if (hechas.size() != static_cast<std::size_t>(k - 1))
    return AssertionFailure() << "stopped after " << hechas.size() << " calls, not " << k - 1;
  if (k > 1 && hechas.back().nombre != entera[static_cast<std::size_t>(k - 2)].nombre)
    return AssertionFailure() << "stopped after " << hechas.back().linea
                              << "\n  in the whole run: " << entera[static_cast<std::size_t>(k - 2)].linea;
  return AssertionSuccess();
}

// registro killed just before its `k`-th noted call.
AssertionResult matarRegistroEn(const DirectorioTemporal& dir, const std::vector<std::string>& argumentos, long k,
                                const std::vector<Llamada>& entera) {
  DirectorioTemporal registro;
  const std::string log = registro.archivo("llamadas.log");
  {
    Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(deRegistro(dir, argumentos), log), k));
    if (AssertionResult r = llamadas::matarDetenido(s); !r) return r;
  }
  return comoLaEntera(log, entera, k);
}

AssertionResult teclear(Sesion& s, const std::vector<std::string>& pasos) {
  for (const std::string& teclas : pasos)
    if (!s.enviarYEsperar(teclas)) return AssertionFailure() << "no wait after \"" << teclas << "\"\n" << s.volcado();
  return AssertionSuccess();
}

AssertionResult enMenu(const Sesion& s) {
  if (s.contiene("BASE DE DATOS DE ALUMNOS", 3)) return AssertionSuccess();
  return AssertionFailure() << "not back at the menu\n" << s.volcado();
}

// A visit made whole, from the menu back to it.
AssertionResult visitar(Sesion& s, const Visita& v) {
  if (AssertionResult r = teclear(s, v.antes); !r) return r;
  if (AssertionResult r = teclear(s, {v.cambia}); !r) return r;
  if (AssertionResult r = teclear(s, v.despues); !r) return r;
  return enMenu(s);
}

AssertionResult salir(Sesion& s) {
  s.enviar("0\r");
  if (!s.esperarFin()) return AssertionFailure() << "option 0 did not end it\n" << s.volcado();
  if (s.codigoSalida() != 0) return AssertionFailure() << "ended with " << s.codigoSalida() << "\n" << s.volcado();
  return AssertionSuccess();
}

// pregunta1 killed just before its `k`-th noted call, reached by the keys of
// `v` up to the one that makes its change.
AssertionResult matarPregunta1En(const DirectorioTemporal& dir, const Visita& v, long k,
                                 const std::vector<Llamada>& entera) {
  DirectorioTemporal registro;
  const std::string log = registro.archivo("llamadas.log");
  {
    Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(dePregunta1(dir), log), k));
    if (!s.esperarInactivo()) return AssertionFailure() << "no menu\n" << s.volcado();
    if (AssertionResult r = teclear(s, v.antes); !r) return r;
    s.enviar(v.cambia);
    if (AssertionResult r = llamadas::matarDetenido(s); !r) return r;
  }
  return comoLaEntera(log, entera, k);
}

// One whole visit of pregunta1 under the library on `dir`: its calls up to
// the wait for a key that follows the change, and in `desde` the first of
// them that is the change's own: its first lock of the history after the key
// that makes it. What comes before is the program starting, drawing and
// taking keys.
std::vector<Llamada> visitaNotada(const DirectorioTemporal& dir, const Visita& v, long& desde) {
  DirectorioTemporal registro;
  const std::string log = registro.archivo("llamadas.log");
  Sesion s(llamadas::conLibreria(dePregunta1(dir), log));
  EXPECT_TRUE(s.esperarInactivo()) << s.volcado();
  EXPECT_TRUE(teclear(s, v.antes));
  const std::size_t antes = notadas(log).size();
  EXPECT_TRUE(teclear(s, {v.cambia}));
  std::vector<Llamada> lista = notadas(log);
  EXPECT_TRUE(teclear(s, v.despues));
  EXPECT_TRUE(enMenu(s));
  EXPECT_TRUE(salir(s));
  const std::string historial = inodo(dir.archivo("HISTORIAL.txt"));
  desde = 0;
  for (std::size_t i = antes; i < lista.size() && desde == 0; ++i)
    if (lista[i].nombre == "cerrojo" && lista[i]["ino"] == historial && lista[i]["cerrojo"] == "WR")
      desde = static_cast<long>(i + 1);
  EXPECT_GT(desde, 0) << "no lock of the history after the key that makes the change";
  return lista;
}

// `paradas` with every write to the file `ino`: a pending line longer than
// one write (the import's) is cut between its writes too, and the next
// program passes over a line left without its end.
std::vector<long> conEscriturasDe(const std::vector<long>& paradas, const std::vector<Llamada>& lista,
                                  const std::string& ino) {
  std::set<long> todas(paradas.begin(), paradas.end());
  for (std::size_t i = 0; i < lista.size(); ++i)
    if ((lista[i].nombre == "write" || lista[i].nombre == "pwrite") && lista[i]["ino"] == ino)
      todas.insert(static_cast<long>(i + 1));
  return {todas.begin(), todas.end()};
}

// ===========================================================================
// A registro change killed, settled by pregunta1's entry
// ===========================================================================

// Each of registro's changes killed just before each of its chosen calls
// (every rename, truncation and sync, the first and last write of each file,
// an even spread between); then, before any order runs again, pregunta1
// enters a student and deletes another. Its entry is the first change after
// the kill: it settles the cut change before it writes its own pending line,
// so the history holds the cut change's mark ahead of the entry's line, and
// the entry lands on files that are all before the cut change or all after
// it. Each of pregunta1's changes is then in the files exactly once, the
// history shows each change exactly when its records are there, no scratch
// copy is left, and the cut order run again does what is left of it, once.
TEST(Pregunta1Corte, UnCambioCortadoLoAsientaLaAltaDePregunta1AntesDeLaSuya) {
  const Datos datos;
  for (const Orden& orden : ORDENES) {
    SCOPED_TRACE(orden.caso);
    const Registro despues = (datos.*orden.aplicar)(datos.antes);
    std::vector<Llamada> entera;
    std::string inoHistorial;
    {
      DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      ASSERT_EQ(correrNotando(dir, orden.argumentos, entera), 0);
      ASSERT_TRUE(leerRegistro(dir) == despues) << "the change itself does not leave what it should";
      inoHistorial = inodo(dir.archivo("HISTORIAL.txt"));
    }
    const std::vector<long> paradas = conEscriturasDe(llamadas::llamadasElegidas(entera, 1, 20), entera, inoHistorial);
    // Of the kills that left it pending: taken back (with part of it written), found whole and only marked, finished.
    int antes = 0, hechos = 0, cortadas = 0, deshechos = 0, conEscritos = 0, llegados = 0, completados = 0;
    for (const long k : paradas) {
      SCOPED_TRACE("registro killed before call " + std::to_string(k) + " of " + std::to_string(entera.size()) + ": " +
                   entera[static_cast<std::size_t>(k - 1)].linea);
      DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      ASSERT_TRUE(matarRegistroEn(dir, orden.argumentos, k, entera));
      const Registro matado = leerRegistro(dir);
      const std::string alMatar = historialDe(dir);
      const bool quedoPendiente = pendiente(alMatar);
      // Killed between the writes of its pending line: no record file is
      // touched before that line is whole and on disk.
      const bool lineaCortada = !alMatar.empty() && alMatar.back() != '\n';
      if (lineaCortada) {
        EXPECT_TRUE(matado == datos.antes) << "written before its pending line was whole: " << tamanos(matado);
      }

      Sesion s(dePregunta1(dir));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(visitar(s, ALTA));
      // The entry settled the cut change, then appended to what the settle left.
      const Registro trasAlta = leerRegistro(dir);
      const bool hecho = trasAlta == conNuevo(despues);
      EXPECT_TRUE(hecho || trasAlta == conNuevo(datos.antes))
          << "after pregunta1's entry the files are neither all before the cut change nor all after it, with "
             "the new student once ("
          << tamanos(trasAlta) << ")";
      const std::string historial = historialDe(dir);
      std::vector<historial::Cambio> cortados;
      for (const historial::Cambio& c : cambiosDe(historial, orden.argumentos)) {
        if (c.legible) {
          cortados.push_back(c);
          continue;
        }
        // A line cut short is no change: passed over, never marked, nothing of it in the files.
        EXPECT_TRUE(lineaCortada) << "an unreadable line of the cut change\n" << historial.substr(c.inicio, 300);
        EXPECT_EQ(c.estado, "");
        EXPECT_FALSE(hecho);
      }
      const std::vector<historial::Cambio> altas = cambiosDe(historial, ALTA.orden);
      ASSERT_EQ(altas.size(), 1u) << historial;
      EXPECT_EQ(altas[0].estado, "hecho");
      ASSERT_LE(cortados.size(), 1u);
      if (!cortados.empty()) {
        const historial::Cambio& cortado = cortados[0];
        EXPECT_NE(cortado.estado, "") << "the cut change was never settled";
        EXPECT_TRUE(cortado.finMarca != 0 && cortado.finMarca <= altas[0].inicio)
            << "the cut change's mark is not ahead of the entry's pending line";
        EXPECT_EQ(cortado.estado == "hecho", hecho) << "marked \"" << cortado.estado << "\"";
      }
      EXPECT_EQ(sobrantes(dir), std::set<std::string>{}) << "a scratch copy of the cut change was left";

      ASSERT_TRUE(visitar(s, BAJA));
      ASSERT_TRUE(salir(s));
      const Registro base = hecho ? despues : datos.antes;
      const Registro trasBaja = leerRegistro(dir);
      EXPECT_TRUE(trasBaja == sinBorrado(conNuevo(base))) << "after pregunta1's deletion: " << tamanos(trasBaja);
      std::vector<std::string> esperados = {enJson(ALTA.orden), enJson(BAJA.orden)};
      if (hecho) esperados.insert(esperados.begin(), enJson(orden.argumentos));
      EXPECT_EQ(mostrados(dir), esperados) << "historial shows each change exactly when it is in the files";

      hecho ? ++hechos : ++antes;
      cortadas += lineaCortada;
      // What the kill left is not what the settle left: it took back or finished writes.
      if (quedoPendiente && !hecho) {
        ++deshechos;
        conEscritos += matado != datos.antes;
      } else if (quedoPendiente) {
        ++(matado == despues ? llegados : completados);
      }

      // Run again, the cut order does what it did not do, once.
      EXPECT_EQ(correr(dir, orden.argumentos), hecho ? orden.otraVez : 0);
      const Registro alFin = leerRegistro(dir);
      EXPECT_TRUE(alFin == (hecho ? trasBaja : (datos.*orden.aplicar)(trasBaja)))
          << "run again, the cut change is not there exactly once: " << tamanos(alFin);
      std::vector<std::string> marcas;
      if (!cortados.empty()) marcas.push_back(hecho ? "hecho" : "no hecho");
      marcas.insert(marcas.end(), {"hecho", "hecho"});
      if (!hecho) marcas.push_back("hecho");
      EXPECT_EQ(marcasDe(historialDe(dir)), marcas) << "each change marked once";
    }
    std::cout << orden.caso << ": registro killed " << paradas.size() << " times (a whole one makes " << entera.size()
              << " noted calls), then pregunta1's entry and deletion: " << antes << " left before, " << hechos
              << " after; left pending and settled by the entry: " << deshechos << " taken back (" << conEscritos
              << " with part of it written), " << llegados << " found whole and marked, " << completados
              << " finished; " << cortadas << " with its pending line cut short, passed over\n";
    EXPECT_GT(antes, 0);
    EXPECT_GT(hechos, 0);
    EXPECT_GT(deshechos, 0) << "no kill left the change pending to be taken back";
    EXPECT_GT(llegados, 0) << "no kill left the change pending and whole";
    if (orden.completa) {
      EXPECT_GT(completados, 0) << "no kill fell between the renames";
    }
    if (orden.deshace) {
      EXPECT_GT(conEscritos, 0) << "no kill left part of the writes";
    }
  }
}

// ===========================================================================
// pregunta1 killed in its own change
// ===========================================================================

// pregunta1 killed just before each call of its entry and of its deletion,
// from its first lock of the history to its wait for a key after the change;
// then registro historial, which settles what it left. The student is
// stored wholly or not at all, never twice; the deletion is made wholly or
// not at all; the history shows the change exactly then, its line marked
// accordingly, and no scratch copy is left. Kills after the pending line and
// before the record (or the rename) leave it to be taken back; kills after
// the record (or the rename) and before the mark leave it to be marked done.
TEST(Pregunta1Corte, Pregunta1MatadaEnSuAltaOSuBajaQuedaAntesODespues) {
  const Datos datos;
  for (const Visita* v : {&ALTA, &BAJA}) {
    SCOPED_TRACE(v->caso);
    const Registro despues = v->queda(datos.antes);
    std::vector<Llamada> entera;
    long desde = 0;
    {
      DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
      entera = visitaNotada(dir, *v, desde);
      if (HasFailure()) return;
      ASSERT_TRUE(leerRegistro(dir) == despues) << "the change itself does not leave what it should";
    }
    const std::vector<long> paradas = llamadas::llamadasElegidas(entera, desde);
    int antes = 0, hechos = 0, deshechos = 0, llegados = 0;
    for (const long k : paradas) {
      SCOPED_TRACE("pregunta1 killed before call " + std::to_string(k) + ": " +
                   entera[static_cast<std::size_t>(k - 1)].linea);
      DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
      ASSERT_TRUE(matarPregunta1En(dir, *v, k, entera));
      const bool quedoPendiente = pendiente(historialDe(dir));
      const std::vector<std::string> vistos = mostrados(dir);
      const Registro quedo = leerRegistro(dir);
      const bool hecho = quedo == despues;
      EXPECT_TRUE(hecho || quedo == datos.antes) << "settled, neither before nor after: " << tamanos(quedo);
      EXPECT_EQ(vistos, hecho ? std::vector<std::string>{enJson(v->orden)} : std::vector<std::string>{})
          << "historial shows the change exactly when it is in the files";
      const std::string historial = historialDe(dir);
      const std::vector<historial::Cambio> suyos = cambiosDe(historial, v->orden);
      ASSERT_LE(suyos.size(), 1u) << historial;
      if (!suyos.empty()) {
        EXPECT_EQ(suyos[0].estado, hecho ? "hecho" : "no hecho") << historial;
      }
      EXPECT_EQ(marcasDe(historial).size(), suyos.size()) << historial;
      EXPECT_EQ(sobrantes(dir), std::set<std::string>{}) << "a scratch copy was left";
      hecho ? ++hechos : ++antes;
      if (quedoPendiente) hecho ? ++llegados : ++deshechos;
    }
    std::cout << v->caso << ": killed " << paradas.size() << " times (calls " << desde << " to " << entera.size()
              << " of a whole visit), then settled by registro historial: " << antes << " left before, " << hechos
              << " after; " << deshechos << " left pending and taken back, " << llegados
              << " left pending whole and marked done\n";
    EXPECT_GT(antes, 0);
    EXPECT_GT(hechos, 0);
    EXPECT_GT(deshechos, 0) << "no kill between the pending line and the change's write";
    EXPECT_GT(llegados, 0) << "no kill between the change's write and its mark";
  }
}

// ===========================================================================
// pregunta1 killed in the settle it makes
// ===========================================================================

// A rewrite of two files cut between its renames (the new ALUMNO.txt in
// place, the grades' copy not yet), settled by pregunta1's entry, which
// finishes it; pregunta1 killed at each call of that settle, from its first
// lock of the history to its own pending line; then pregunta1 run again
// with the same entry. Killed before the settle's rename the register is as
// the cut left it, after it the change is whole; either way nothing of the
// entry is in, and the second run finishes the change (or marks it) and
// stores the student, once each: one mark for the change, one for the entry.
TEST(Pregunta1Corte, UnAsentadoDePregunta1MatadoSeTerminaAlVolverAEntrar) {
  const Datos datos;
  const Orden& orden = ORDENES[1];
  const Registro despues = (datos.*orden.aplicar)(datos.antes);
  // The rewrite cut right before its last rename.
  DirectorioTemporal cortado;
  {
    poner(cortado, datos.antes, datos);
    std::vector<Llamada> entera;
    {
      DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      ASSERT_EQ(correrNotando(dir, orden.argumentos, entera), 0);
    }
    long renombre = 0;
    for (std::size_t i = 0; i < entera.size(); ++i)
      if (entera[i].nombre == "rename") renombre = static_cast<long>(i + 1);
    ASSERT_GT(renombre, 0);
    ASSERT_TRUE(matarRegistroEn(cortado, orden.argumentos, renombre, entera));
    const Registro matado = leerRegistro(cortado);
    ASSERT_TRUE(pendiente(historialDe(cortado)));
    ASSERT_TRUE(matado.alumnos == despues.alumnos && matado.notas == datos.antes.notas)
        << "not cut between its renames: " << tamanos(matado);
  }
  // The entry's calls on the cut register: its settle's, then its own.
  long desde = 0, renombre = 0, propia = 0;
  std::vector<Llamada> entera;
  {
    DirectorioTemporal dir;
    copiar(cortado, dir);
    entera = visitaNotada(dir, ALTA, desde);
    if (HasFailure()) return;
    ASSERT_TRUE(leerRegistro(dir) == conNuevo(despues)) << "the entry after the settle, unkilled, is wrong";
    const std::string historial = inodo(dir.archivo("HISTORIAL.txt"));
    int escrituras = 0;  // to the history after the rename: the settle's mark, then the entry's own line
    for (std::size_t i = static_cast<std::size_t>(desde); i < entera.size() && propia == 0; ++i) {
      const Llamada& l = entera[i];
      if (l.nombre == "rename" && l["destino"].ends_with("NOTAALUMNO.txt")) renombre = static_cast<long>(i + 1);
      if (renombre > 0 && (l.nombre == "write" || l.nombre == "pwrite") && l["ino"] == historial && ++escrituras == 2)
        propia = static_cast<long>(i + 1);
    }
    ASSERT_GT(renombre, 0) << "the settle renamed nothing over NOTAALUMNO.txt";
    ASSERT_GT(propia, renombre) << "no pending line of the entry after the settle's mark";
  }
  const std::vector<long> paradas =
      llamadas::llamadasElegidas(std::vector<Llamada>(entera.begin(), entera.begin() + propia), desde);
  const Registro delCorte = leerRegistro(cortado);
  int antes = 0, hechos = 0;
  for (const long k : paradas) {
    SCOPED_TRACE("pregunta1 killed before call " + std::to_string(k) + ": " +
                 entera[static_cast<std::size_t>(k - 1)].linea);
    DirectorioTemporal dir;
    copiar(cortado, dir);
    ASSERT_TRUE(matarPregunta1En(dir, ALTA, k, entera));
    const Registro matado = leerRegistro(dir);
    if (k <= renombre) {
      EXPECT_TRUE(matado == delCorte) << "killed before the settle's rename, the register moved: " << tamanos(matado);
      ++antes;
    } else {
      EXPECT_TRUE(matado == despues) << "killed after the settle's rename, the change is not whole: "
                                     << tamanos(matado);
      ++hechos;
    }
    Sesion s(dePregunta1(dir));
    ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
    ASSERT_TRUE(visitar(s, ALTA));
    ASSERT_TRUE(salir(s));
    const Registro alFin = leerRegistro(dir);
    EXPECT_TRUE(alFin == conNuevo(despues))
        << "run again: the change finished once and the student stored once, not " << tamanos(alFin);
    EXPECT_EQ(sobrantes(dir), std::set<std::string>{}) << "a scratch copy was left";
    const std::string historial = historialDe(dir);
    const std::vector<historial::Cambio> cambios = historial::cambios(historial);
    ASSERT_EQ(cambios.size(), 2u) << historial;
    EXPECT_EQ(cambios[0].orden, orden.argumentos);
    EXPECT_EQ(cambios[1].orden, ALTA.orden);
    EXPECT_EQ(marcasDe(historial), (std::vector<std::string>{"hecho", "hecho"})) << historial;
    EXPECT_TRUE(cambios[0].finMarca != 0 && cambios[0].finMarca <= cambios[1].inicio) << historial;
    EXPECT_EQ(mostrados(dir), (std::vector<std::string>{enJson(orden.argumentos), enJson(ALTA.orden)}));
    // The cut order once more: nothing left for it to do.
    EXPECT_EQ(correr(dir, orden.argumentos), orden.otraVez);
    EXPECT_TRUE(leerRegistro(dir) == alFin);
  }
  std::cout << "a rewrite cut between its renames, settled by pregunta1's entry: pregunta1 killed " << paradas.size()
            << " times in that settle (calls " << desde << " to " << propia << "): " << antes << " before its rename, "
            << hechos << " after; each time run again, the change finished once and the "
            << "student stored once\n";
  EXPECT_GT(antes, 0);
  EXPECT_GT(hechos, 0);
}

// ===========================================================================
// pregunta1's deletion taken back, and the take-back killed
// ===========================================================================

// A change taken back by registro deshacer: pregunta1's entry and deletion
// of a student, and registro's deletion of a student with its grades (two
// files, each rewritten with records put back amid the others, so that a
// kill can fall between the two renames). Killed just before each of its
// chosen calls, the next order settles it: the register is as the change
// left it or as before it, never between, and the take-back run again ends
// where the whole one does.
TEST(Pregunta1Corte, UnaBajaDeshechaMatadaQuedaAntesODespues) {
  const Datos datos;
  struct Caso {
    const char* caso;
    const Visita* dePregunta1;  // nullptr: registro's deletion
    Registro borrado;           // the register the change leaves
  };
  const Caso casos[] = {
      {"pregunta1's entry", &ALTA, conNuevo(datos.antes)},
      {"pregunta1's deletion", &BAJA, sinBorrado(datos.antes)},
      {"borrar --con-notas", nullptr, datos.sinCortado(datos.antes)},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caso);
    DirectorioTemporal inicio;
    poner(inicio, datos.antes, datos);
    if (caso.dePregunta1) {
      Sesion s(dePregunta1(inicio));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(visitar(s, *caso.dePregunta1));
      ASSERT_TRUE(salir(s));
    } else {
      ASSERT_EQ(correr(inicio, {"borrar", "alumnos", CORTADO, "--con-notas"}), 0);
    }
    ASSERT_TRUE(leerRegistro(inicio) == caso.borrado);
    const std::vector<std::string> DESHACER = {"deshacer", "1"};
    std::vector<Llamada> entera;
    {
      DirectorioTemporal dir;
      copiar(inicio, dir);
      ASSERT_EQ(correrNotando(dir, DESHACER, entera), 0);
      ASSERT_TRUE(leerRegistro(dir) == datos.antes) << "taken back: " << tamanos(leerRegistro(dir));
      EXPECT_EQ(correr(dir, {"deshacer", "2"}), 0) << "and the take-back taken back";
      EXPECT_TRUE(leerRegistro(dir) == caso.borrado);
    }
    int antes = 0, despues = 0;
    for (const long k : llamadas::llamadasElegidas(entera, 1, 30)) {
      SCOPED_TRACE("registro deshacer killed before call " + std::to_string(k) + ": " +
                   entera[static_cast<std::size_t>(k - 1)].linea);
      DirectorioTemporal dir;
      copiar(inicio, dir);
      ASSERT_TRUE(matarRegistroEn(dir, DESHACER, k, entera));
      ASSERT_EQ(correr(dir, {"historial"}), 0);  // settles what the kill left
      const Registro asentado = leerRegistro(dir);
      ASSERT_TRUE(asentado == caso.borrado || asentado == datos.antes) << "between: " << tamanos(asentado);
      EXPECT_EQ(sobrantes(dir), std::set<std::string>{}) << "a scratch copy was left";
      (asentado == caso.borrado ? antes : despues)++;
      if (asentado == caso.borrado) {
        EXPECT_EQ(correr(dir, DESHACER), 0);
        EXPECT_TRUE(leerRegistro(dir) == datos.antes);
      } else {
        EXPECT_EQ(correr(dir, DESHACER), 1) << "done once: what it put back is there";
      }
    }
    std::cout << caso.caso << " taken back, the take-back killed: " << antes << " times before, " << despues
              << " after\n";
    EXPECT_GT(antes, 0);
    EXPECT_GT(despues, 0);
  }
}

}  // namespace
