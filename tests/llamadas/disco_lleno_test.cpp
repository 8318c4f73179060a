// A change that finds no room on the disk (ENOSPC, made by the preloaded
// library at a chosen write): once its pending line is in the history, a
// failed write is settled at once as the next order would settle it, taken
// back (or finished, once a rewrite has landed), the line marked so; the
// order exits with an error and says it in one line. The run is followed
// call by call as a power cut could cut it (disco.h's Diario), and historial
// shows the change exactly when the files hold it. A disk that stays full
// lets nothing be settled: then the next order does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "historial_prueba.h"
#include "disco.h"
#include "llamadas.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

using llamadas::inodo;
using llamadas::Llamada;

// The program under the library with `entorno` (as conLibreria and the
// other options make it) through env(1), over pipes: the pipe runner passes
// no environment of its own.
arnes::Resultado correr(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
                        const std::map<std::string, std::string>& entorno = {}) {
  arnes::Orden orden{.programa = "/usr/bin/env", .directorio = dir.ruta()};
  for (const auto& [clave, valor] : entorno) orden.argumentos.push_back(clave + "=" + valor);
  orden.argumentos.push_back(RUTA_REGISTRO);
  orden.argumentos.insert(orden.argumentos.end(), argumentos.begin(), argumentos.end());
  return arnes::ejecutar(orden, "");
}

std::vector<std::string> marcasDe(const std::string& historial, bool& abierto) {
  return historial::marcas(historial, &abierto);
}

TEST(DiscoLleno, UnCambioSinLugarQuedaAntesODespuesYLoDiceUnaVez) {
  const std::string ana = registros::alumno("12345678A", "Perez", "Ana", 20);
  const std::string luis = registros::alumno("87654321B", "Gomez", "Luis", 30);
  const std::string fisica = registros::curso("AB123C", "Fisica", 4),
                    quimica = registros::curso("CD456E", "Quimica", 3);
  const std::string notaAna = registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5});
  const std::string notaLuis = registros::nota("87654321B", "CD456E", {5});
  const std::string antes[] = {ana + luis, fisica + quimica, notaAna + notaLuis};
  const std::vector<std::string> corregir = {"corregir", "alumnos", "12345678A", "codigo=22222222D"};
  const std::string anaCorregida = registros::alumno("22222222D", "Perez", "Ana", 20);
  const std::string notaCorregida = registros::nota("22222222D", "AB123C", {1, 2, 3, 4, 5});
  // Where a change that finds no room may end, told by its files.
  enum class Llega { Antes, Despues, Cualquiera };
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    const char* archivo;     // the file whose write finds no room
    bool ultima;             // its last write in the change (else its first)
    long veces;              // writes refused from it on (0: every later one)
    std::string despues[3];  // the files as the change leaves them
    Llega llega;
    bool anotado;      // its pending line in the history, to be marked
    const char* dice;  // part of the one line said
  } casos[] = {
      {"an import's appended row",
       {"importar", "alumnos", "filas.csv"},
       "ALUMNO.txt",
       false,
       1,
       {ana + luis + registros::alumno("33333333E", "Sol", "Luz", 9), fisica + quimica, notaAna + notaLuis},
       Llega::Antes,
       true,
       "no se pudo escribir ALUMNO.txt: No space left on device"},
      {"a code change's grades, its student already written in place",
       corregir,
       "NOTAALUMNO.txt",
       false,
       1,
       {anaCorregida + luis, fisica + quimica, notaCorregida + notaLuis},
       Llega::Antes,
       true,
       "no se pudo escribir NOTAALUMNO.txt: No space left on device"},
      // Every file written: taken back, or found whole and done.
      {"a code change's mark, both files written in place",
       corregir,
       "HISTORIAL.txt",
       true,
       1,
       {anaCorregida + luis, fisica + quimica, notaCorregida + notaLuis},
       Llega::Cualquiera,
       true,
       "no se pudo marcar el cambio como hecho en HISTORIAL.txt: No space left on device"},
      // Renamed, the files cannot be taken back: finished.
      {"a removal's mark, both files rewritten and renamed",
       {"borrar", "cursos", "AB123C", "--con-notas"},
       "HISTORIAL.txt",
       true,
       1,
       {ana + luis, quimica, notaLuis},
       Llega::Despues,
       true,
       "no se pudo marcar el cambio como hecho en HISTORIAL.txt: No space left on device"},
      {"a code change's pending line",
       corregir,
       "HISTORIAL.txt",
       false,
       1,
       {anaCorregida + luis, fisica + quimica, notaCorregida + notaLuis},
       Llega::Antes,
       false,
       "no se pudo escribir HISTORIAL.txt: No space left on device"},
      // Not even the taking back finds room: the next order settles it.
      {"a code change's grades, the disk full from then on",
       corregir,
       "NOTAALUMNO.txt",
       false,
       0,
       {anaCorregida + luis, fisica + quimica, notaCorregida + notaLuis},
       Llega::Antes,
       true,
       "el cambio quedo a medias y se asentara en la proxima orden"},
  };
  const char* const nombres[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"};
  const auto poner = [&](const arnes::DirectorioTemporal& dir) {
    for (int a = 0; a < 3; ++a) arnes::escribirArchivo(dir.archivo(nombres[a]), antes[a]);
    arnes::escribirArchivo(dir.archivo("filas.csv"), "codigo,apellido,nombre,edad\n33333333E,Sol,Luz,9\n");
  };
  const auto base = [](const std::string& log) { return llamadas::conLibreria(arnes::Opciones{}, log).entorno; };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Which write to a regular file is the one to refuse: counted in a whole run.
    long n = 0;
    {
      arnes::DirectorioTemporal dir, notas;
      poner(dir);
      const arnes::Resultado r = correr(dir, c.argumentos, base(notas.archivo("llamadas.log")));
      ASSERT_EQ(r.estado, 0) << r;
      const std::string ino = inodo(dir.archivo(c.archivo));
      long k = 0;
      for (const Llamada& l : llamadas::delPrimero(llamadas::leer(notas.archivo("llamadas.log"))))
        if (llamadas::esEscritura(l) && l["tipo"] == "reg" && (++k, l["ino"] == ino) && (c.ultima || n == 0)) n = k;
      ASSERT_GT(n, 0) << "the change never wrote " << c.archivo;
      for (int a = 0; a < 3; ++a)
        ASSERT_EQ(arnes::leerArchivoOVacio(dir.archivo(nombres[a])), c.despues[a]) << nombres[a];
    }
    arnes::DirectorioTemporal dir, notas;
    poner(dir);
    std::map<std::string, std::string> originales;
    for (const char* nombre : nombres) originales[nombre] = inodo(dir.archivo(nombre));
    const std::string log = notas.archivo("llamadas.log");
    const arnes::Resultado r =
        correr(dir, c.argumentos, llamadas::conDiscoLleno(arnes::Opciones{.entorno = base(log)}, n, c.veces).entorno);
    EXPECT_NE(r.estado, 0) << r;
    EXPECT_EQ(r.salida, "") << r;
    EXPECT_NE(r.errores.find(c.dice), std::string::npos) << r;
    EXPECT_EQ(std::count(r.errores.begin(), r.errores.end(), '\n'), 1) << "said in one line\n" << r;
    const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    bool abierto = false;
    const std::vector<std::string> marcas = marcasDe(historial, abierto);
    if (c.veces == 0) {
      // Left for the next order, which settles it before it reads anything.
      EXPECT_TRUE(abierto) << historial;
    } else {
      // Settled by the order itself, as a power cut would let it be.
      llamadas::Diario diario(originales, {}, "", "", historial);
      for (const Llamada& l : llamadas::delPrimero(llamadas::leer(log))) diario.ver(l);
      for (const std::string& f : diario.faltas()) ADD_FAILURE() << f;
      EXPECT_FALSE(abierto) << historial;
    }
    // historial settles what is left; then the files are all before or all
    // after, the history marks the change so, and historial shows it exactly
    // when it is there.
    const int visto = correr(dir, {"historial"}).estado;
    bool hecho = true, deshecho = true;
    for (int a = 0; a < 3; ++a) {
      const std::string quedo = arnes::leerArchivoOVacio(dir.archivo(nombres[a]));
      hecho = hecho && quedo == c.despues[a];
      deshecho = deshecho && quedo == antes[a];
    }
    if (!hecho && !deshecho) {
      ADD_FAILURE() << "the files are neither all before nor all after";
      continue;
    }
    EXPECT_TRUE(c.llega == Llega::Cualquiera || hecho == (c.llega == Llega::Despues))
        << (hecho ? "after" : "before") << ", which this change cannot end as";
    EXPECT_EQ(visto, hecho ? 0 : 1) << "historial shows the change exactly when the files hold it";
    bool sigue = false;
    const std::vector<std::string> asentadas = marcasDe(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")), sigue);
    EXPECT_EQ(asentadas,
              c.anotado ? std::vector<std::string>{hecho ? "hecho" : "no hecho"} : std::vector<std::string>{})
        << "the history marks the change as the files hold it";
    EXPECT_FALSE(sigue);
    if (c.veces != 0) {
      EXPECT_EQ(marcas, asentadas) << "settled by the order itself, and marked so";
      const char* cierre = hecho ? "; el cambio se completo\n" : "; no se cambio nada\n";
      EXPECT_NE(r.errores.find(cierre), std::string::npos) << "what it says of the files is not what they hold\n" << r;
    }
  }
}

}  // namespace

namespace {

// A pending line the settle cannot act on must be marked before anything
// else is written: when that mark finds no room, the order stops there,
// having changed nothing, rather than write its own change behind a line
// left open.
TEST(DiscoLleno, LaMarcaDeUnaLineaIlegibleSinLugarDetieneLaOrden) {
  arnes::DirectorioTemporal dir, notas;
  const std::string alumnos = registros::alumno("12345678A", "Perez", "Ana", 20);
  const std::string ilegible = R"({"id":0,"estado":"pendiente","fecha":"2026-)" "\n";
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), alumnos);
  arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), ilegible);
  // The first write to a file is the mark: it alone finds the disk full.
  const auto entorno =
      llamadas::conDiscoLleno(llamadas::conLibreria(arnes::Opciones{}, notas.archivo("llamadas.log")), 1, 1).entorno;
  const arnes::Resultado r = correr(dir, {"corregir", "alumnos", "12345678A", "edad=15"}, entorno);
  EXPECT_EQ(r.estado, 2) << r;
  EXPECT_EQ(r.salida, "") << r;
  EXPECT_NE(r.errores.find("registro: no se pudo escribir HISTORIAL.txt: No space left on device\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), alumnos);
  EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")), ilegible);
}

}  // namespace
