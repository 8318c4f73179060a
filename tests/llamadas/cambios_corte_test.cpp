// The changes of two files and the history (corregir of a student's code,
// which moves the student's grade records too, written in place; borrar of a
// course with its grades, both files rewritten; importar --reemplazar),
// followed through the calls the preloaded library notes: after each call,
// what a power cut could leave on disk (disco.h). The history is the
// journal that makes a change whole: a register file is written, cut or
// renamed over only once the change's pending line is on disk, so the next
// order can take it back or finish it; the line marking it is written only
// once every file's writes and names are on disk (from then on nothing takes
// it back, and a lost mark finds the files whole); nothing is printed before
// that; and the next change's pending line waits for that mark to be on
// disk. The settle that the next order makes of a change left half done is
// held to the same rules, and what it leaves is what every kill is judged by.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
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

using llamadas::Diario;
using llamadas::inodo;
using llamadas::Llamada;

const char* const ARCHIVOS[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"};

std::string faltasDe(const Diario& diario) {
  std::string todas;
  for (const std::string& f : diario.faltas()) todas += f + "\n";
  return todas;
}

std::string lineasDe(const std::vector<Llamada>& lista) {
  std::string todas;
  for (const Llamada& l : lista) todas += "  " + l.linea + "\n";
  return todas;
}

// The checker itself, on short made-up logs: each step out of the journal's
// order is seen, in a change of its own (the history empty before) and in a
// settle of one left half done (the history ending in its pending line).
TEST(CambiosCorte, ElDiarioVeCadaPasoFueraDeOrden) {
  const std::string P = R"({"id":0,"estado":"pendiente","archivos":[]})" + std::string("\n");
  const std::string M = R"({"id":0,"estado":"hecho"})" + std::string("\n");
  const std::string NH = R"({"id":0,"estado":"no hecho"})" + std::string("\n");
  const auto alHistorial = [](const std::string& linea) {
    const std::string n = std::to_string(linea.size());
    return "1 pwrite fd=4 ino=1:20 tipo=reg bytes=" + n + " r=" + n;
  };
  const std::string anotar = alHistorial(P), marcar = alHistorial(M), noHecho = alHistorial(NH);
  const std::string crearHistorial = "1 open ruta=HISTORIAL.txt creat=1 excl=1 creado=1 fd=4 ino=1:20 tipo=reg r=4";
  const std::string syncH = "1 fsync fd=4 ino=1:20 tipo=reg r=0";
  const std::string syncDir = "1 fsync fd=9 ino=1:2 tipo=dir r=0";
  const std::string enSitio = "1 pwrite fd=3 ino=1:10 tipo=reg bytes=59 r=59";
  const std::string syncA = "1 fsync fd=3 ino=1:10 tipo=reg r=0";
  const std::string recortar = "1 ftruncate fd=5 ino=1:12 tipo=reg largo=35 r=0";
  const std::string syncN = "1 fsync fd=5 ino=1:12 tipo=reg r=0";
  const std::string temporal = "1 open ruta=TEMPORAL.CURSO.txt creat=1 excl=1 creado=1 fd=6 ino=1:13 tipo=reg r=6";
  const std::string copia = "1 write fd=6 ino=1:13 tipo=reg bytes=50 r=50";
  const std::string syncT = "1 fsync fd=6 ino=1:13 tipo=reg r=0";
  const std::string renombre = "1 rename origen=TEMPORAL.CURSO.txt destino=CURSO.txt ino=1:13 r=0";
  const std::string aviso = "1 write fd=2 ino=0:5 tipo=chr bytes=40 r=40";
  const struct {
    const char* caso;
    std::string antes, despues;  // the history's bytes
    std::vector<std::string> lineas;
    std::string falta;  // part of a complaint expected; empty: none
  } casos[] = {
      {"in place: pending line, writes, syncs, mark, told",
       "",
       P + M,
       {anotar, syncH, enSitio, syncA, marcar, syncH, aviso},
       ""},
      {"rewritten: copy synced, pending line, rename, directory, mark, told",
       "",
       P + M,
       {temporal, copia, syncT, syncDir, anotar, syncH, renombre, syncDir, marcar, syncH, aviso},
       ""},
      {"written before the pending line was synced",
       "",
       P + M,
       {anotar, enSitio, syncH, syncA, marcar, syncH, aviso},
       "ALUMNO.txt changed before the history's pending line was on disk"},
      {"the pending line in a history whose new name was never synced",
       "",
       P + M,
       {crearHistorial, anotar, syncH, enSitio, syncA, syncDir, marcar, syncH, aviso},
       "ALUMNO.txt changed before the history's pending line was on disk"},
      {"renamed over before the pending line",
       "",
       P + M,
       {temporal, copia, syncT, renombre, syncDir, anotar, syncH, marcar, syncH},
       "CURSO.txt changed before the history's pending line was on disk"},
      {"renamed over before its copy was synced",
       "",
       P + M,
       {temporal, copia, anotar, syncH, renombre, syncT, syncDir, marcar, syncH},
       "put in place before all of it was on disk"},
      {"marked before the rename's directory was synced",
       "",
       P + M,
       {temporal, copia, syncT, anotar, syncH, renombre, marcar, syncDir, syncH},
       "CURSO.txt names (its directory not synced)"},
      {"marked before the write was synced",
       "",
       P + M,
       {anotar, syncH, enSitio, marcar, syncA, syncH},
       "the change marked before every write of ALUMNO.txt"},
      {"told before the mark",
       "",
       P + M,
       {anotar, syncH, enSitio, syncA, aviso, marcar, syncH},
       "output written before the change was settled on disk"},
      {"its mark not synced, told", "", P + M, {anotar, syncH, enSitio, syncA, marcar, aviso}, ""},
      {"its mark not synced, a pending line of the next change",
       "",
       P + M + P,
       {anotar, syncH, enSitio, syncA, marcar, aviso, anotar, syncH},
       "the mark of the change before it may still be lost"},
      {"settled: undo write and truncation synced, then its mark, then told",
       P,
       P + NH,
       {enSitio, recortar, syncA, syncN, noHecho, syncH, aviso},
       ""},
      {"settled: its truncation not synced before its mark",
       P,
       P + NH,
       {enSitio, recortar, syncA, noHecho, syncN, syncH},
       "the change marked before every write of NOTAALUMNO.txt"},
      {"settled: an undo write after its mark",
       P,
       P + NH,
       {noHecho, enSitio, syncA, syncH},
       "ALUMNO.txt changed after the line marking its change was begun"},
      {"settled: told between its undo write and its mark",
       P,
       P + NH,
       {enSitio, syncA, aviso, noHecho, syncH},
       "output written before the change was settled on disk"},
      {"a pending line of its own over one not settled",
       P,
       P + P,
       {anotar, syncH},
       "a pending line begun while another change was not settled"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Diario diario({{"ALUMNO.txt", "1:10"}, {"CURSO.txt", "1:11"}, {"NOTAALUMNO.txt", "1:12"}}, {},
                  c.lineas.front() == crearHistorial ? "" : "1:20", c.antes, c.despues);
    for (const Llamada& l : llamadas::deLineas(c.lineas)) diario.ver(l);
    const std::string todas = faltasDe(diario);
    if (c.falta.empty())
      EXPECT_EQ(todas, "");
    else
      EXPECT_NE(todas.find(c.falta), std::string::npos) << (todas.empty() ? "none" : todas);
  }
}

TEST(CambiosCorte, CadaEstadoTrasUnCorteTieneCadaArchivoEnteroYElHistorialAntes) {
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    std::set<std::string> cambiados;  // the register files written, cut or renamed over
    // The grades' file under this name in a directory of its own, NOTAALUMNO.txt a link to it ("": none).
    const char* notasFuera = "";
  } casos[] = {
      {"a student's code, with the grades",
       {"corregir", "alumnos", "12345678A", "codigo=22222222D"},
       {"ALUMNO.txt", "NOTAALUMNO.txt"}},
      {"a course and its grades removed",
       {"borrar", "cursos", "AB123C", "--con-notas"},
       {"CURSO.txt", "NOTAALUMNO.txt"}},
      {"a row replaced, one appended", {"importar", "--reemplazar", "alumnos", "filas.csv"}, {"ALUMNO.txt"}},
      {"a student's code, the grades through a link into another directory",
       {"corregir", "alumnos", "12345678A", "codigo=22222222D"},
       {"ALUMNO.txt", "notas.txt"},
       "notas.txt"},
      // Rewritten where the file lives: that directory's sync settles its new name.
      {"a course and its grades removed, the grades through a link into another directory",
       {"borrar", "cursos", "AB123C", "--con-notas"},
       {"CURSO.txt", "notas.txt"},
       "notas.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir, notas, fuera;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::alumno("12345678A", "Perez", "Ana", 20) +
                                                          registros::alumno("87654321B", "Gomez", "Luis", 30));
    arnes::escribirArchivo(dir.archivo("CURSO.txt"),
                           registros::curso("AB123C", "Fisica", 4) + registros::curso("CD456E", "Quimica", 3));
    const bool enlazadas = *c.notasFuera != '\0';
    const std::string nombreNotas = enlazadas ? c.notasFuera : "NOTAALUMNO.txt";
    const arnes::DirectorioTemporal& dirNotas = enlazadas ? fuera : dir;
    arnes::escribirArchivo(dirNotas.archivo(nombreNotas), registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}) +
                                                              registros::nota("87654321B", "CD456E", {5}) +
                                                              registros::nota("87654321B", "AB123C", {6}));
    if (enlazadas) {
      ASSERT_EQ(symlink(fuera.archivo(nombreNotas).c_str(), dir.archivo("NOTAALUMNO.txt").c_str()), 0);
    }
    arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
    arnes::escribirArchivo(dir.archivo("filas.csv"),
                           "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n33333333E,Sol,Luz,9\n");
    std::map<std::string, std::string> originales, directorios;
    for (const char* nombre : {"ALUMNO.txt", "CURSO.txt", "HISTORIAL.txt"}) {
      originales[nombre] = inodo(dir.archivo(nombre));
      directorios[nombre] = inodo(dir.ruta());
    }
    originales[nombreNotas] = inodo(dirNotas.archivo(nombreNotas));
    directorios[nombreNotas] = inodo(dirNotas.ruta());
    const std::string historial = originales.extract("HISTORIAL.txt").mapped();
    const std::string log = notas.archivo("llamadas.log");
    arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = c.argumentos, .directorio = dir.ruta()};
    {
      arnes::Sesion s(llamadas::conLibreria(o, log));
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.codigoSalida(), 0) << s.volcado();
    }
    const std::string escrito = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    Diario diario(originales, directorios, historial, "", escrito);
    const std::vector<Llamada> lista = llamadas::leer(log);
    for (const Llamada& l : lista) {
      // What it tells is what it did: only once the change is marked.
      if (llamadas::esEscritura(l) && l["tipo"] != "reg" && diario.cerrados() == 0)
        ADD_FAILURE() << "told before the change was marked\n    at: " << l.linea;
      diario.ver(l);
    }
    for (const std::string& f : diario.faltas()) ADD_FAILURE() << f << "\ncalls:\n" << lineasDe(lista);
    EXPECT_EQ(diario.tocados(), c.cambiados) << lineasDe(lista);
    EXPECT_EQ(diario.cerrados(), 1) << lineasDe(lista);
    EXPECT_NE(escrito.find(R"("estado":"hecho")"), std::string::npos) << escrito;
    // Changed where it lives: the link stays a link.
    if (enlazadas) {
      struct stat enlace;
      EXPECT_TRUE(lstat(dir.archivo("NOTAALUMNO.txt").c_str(), &enlace) == 0 && S_ISLNK(enlace.st_mode));
    }
  }
}

// Two changes one after the other, followed as one run of calls: the second
// one's pending line may only start once the first one's mark is on disk,
// or saying that mark again. Were the mark still to reach the disk when the
// new line does, a power cut could keep the line and lose the mark, and the
// first change, whole in its files, would be left unmarked behind it, where
// no settle looks: never shown, never finished. With the first mark lost
// that way, historial still shows both.
TEST(CambiosCorte, UnCambioTrasOtroNoDejaLaMarcaDelPrimeroPorLlegar) {
  arnes::DirectorioTemporal dir, notas;
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::alumno("12345678A", "Perez", "Ana", 20));
  arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
  arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}));
  arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
  arnes::escribirArchivo(dir.archivo("filas.csv"), "codigo,apellido,nombre,edad\n33333333E,Sol,Luz,9\n");
  std::map<std::string, std::string> originales;
  for (const char* nombre : ARCHIVOS) originales[nombre] = inodo(dir.archivo(nombre));
  const std::string historial = inodo(dir.archivo("HISTORIAL.txt"));
  const std::string log = notas.archivo("llamadas.log");
  for (const std::vector<std::string>& argumentos :
       {std::vector<std::string>{"importar", "alumnos", "filas.csv"},
        std::vector<std::string>{"corregir", "alumnos", "12345678A", "codigo=22222222D"}}) {
    arnes::Sesion s(
        llamadas::conLibreria({.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()}, log));
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    ASSERT_EQ(s.codigoSalida(), 0) << s.volcado();
  }
  Diario diario(originales, {}, historial, "", arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
  const std::vector<Llamada> lista = llamadas::leer(log);
  for (const Llamada& l : lista) diario.ver(l);
  for (const std::string& f : diario.faltas()) ADD_FAILURE() << f << "\ncalls:\n" << lineasDe(lista);
  EXPECT_EQ(diario.cerrados(), 2);
  // The power cut that keeps the second pending line and loses the first
  // mark: the file keeps its size, the mark's bytes read as zeros.
  std::string escrito = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
  const std::size_t marca = escrito.find('\n') + 1;
  const std::string primera = R"({"id":0,"estado":"hecho"})";
  ASSERT_EQ(escrito.compare(marca, primera.size(), primera), 0) << escrito;
  std::fill_n(escrito.begin() + static_cast<std::ptrdiff_t>(marca), primera.size(), '\0');
  arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), escrito);
  const arnes::Resultado h =
      arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = {"historial"}, .directorio = dir.ruta()}, "");
  EXPECT_EQ(h.estado, 0) << h;
  EXPECT_NE(h.salida.find(": importar alumnos filas.csv\n"), std::string::npos) << h;
  EXPECT_NE(h.salida.find(": corregir alumnos 12345678A codigo=22222222D\n"), std::string::npos) << h;
}

}  // namespace

namespace {

using Registro = registros::EnBytes;
using registros::codigoDe;

// The student and the course of another terminal's grade (OTRA_NOTA,
// below), stored last in their files, where no change touches them.
const std::string OTRO_ALUMNO = registros::alumno("77777777Q", "Sol", "Eva", 30);
const std::string OTRO_CURSO = registros::curso("EF789G", "Arte", 2);

// `alumnos` students, two courses, a grade for each student (every other
// one moved to student 0), a third of them in course AB123C, then the other
// terminal's student and course; and each of the changes of the sweeps with
// the register it leaves, worked out here from the records, not from what
// the program does.
struct Datos {
  static constexpr int NUEVOS = 5000;
  Registro antes;
  int alumnos;
  explicit Datos(int n) : alumnos(n) {
    antes.cursos = registros::curso("AB123C", "Fisica", 4) + registros::curso("CD456E", "Quimica", 3);
    for (int i = 0; i < n; ++i) {
      antes.alumnos += registros::alumno(codigoDe(i), "Perez", "Ana", i % 61);
      antes.notas += nota(i, i % 2 ? codigoDe(i) : codigoDe(0));
    }
    antes.alumnos += OTRO_ALUMNO;
    antes.cursos += OTRO_CURSO;
  }
  static std::string nota(int i, const std::string& alumno) {
    return registros::nota(alumno, i % 3 ? "CD456E" : "AB123C", {i % 21});
  }

  // corregir of student 0's code: its record and its grades, in place.
  Registro corregido() const {
    Registro r = antes;
    r.alumnos = registros::alumno("99999999Z", "Perez", "Ana", 0) + antes.alumnos.substr(registros::TAM_ALUMNO);
    r.notas.clear();
    for (int i = 0; i < alumnos; ++i) r.notas += nota(i, i % 2 ? codigoDe(i) : "99999999Z");
    return r;
  }
  // borrar of course AB123C with its grades: both files rewritten.
  Registro sinCurso() const {
    Registro r = antes;
    r.cursos = registros::curso("CD456E", "Quimica", 3) + OTRO_CURSO;
    r.notas.clear();
    for (int i = 0; i < alumnos; ++i)
      if (i % 3) r.notas += nota(i, i % 2 ? codigoDe(i) : codigoDe(0));
    return r;
  }
  // importar --reemplazar of every fourth student with another age, and
  // NUEVOS new ones, more than one write holds: replaced in place, appended
  // after.
  std::string filas() const {
    std::string csv = "codigo,apellido,nombre,edad\n";
    for (int i = 0; i < alumnos; i += 4) csv += codigoDe(i) + ",Perez,Ana," + std::to_string((i + 7) % 61) + "\n";
    for (int i = alumnos; i < alumnos + NUEVOS; ++i) csv += codigoDe(i) + ",Sol,Luz," + std::to_string(i % 61) + "\n";
    return csv;
  }
  Registro importado() const {
    Registro r = antes;
    r.alumnos.clear();
    for (int i = 0; i < alumnos; ++i)
      r.alumnos += registros::alumno(codigoDe(i), "Perez", "Ana", i % 4 ? i % 61 : (i + 7) % 61);
    r.alumnos += OTRO_ALUMNO;
    for (int i = alumnos; i < alumnos + NUEVOS; ++i) r.alumnos += registros::alumno(codigoDe(i), "Sol", "Luz", i % 61);
    return r;
  }
};

// One of the changing orders, as the sweeps run it.
struct Orden {
  const char* caso;
  std::vector<std::string> argumentos;  // "filas.csv": the rows of Datos::filas, beside the register
  Registro (Datos::*despues)() const;
  int otraVez;     // its status run again once it is done
  bool reescribe;  // its files rewritten and renamed: a cut between them is finished, not taken back
};

const Orden ORDENES[] = {
    {"corregir: a student's code and its grades, in place",
     {"corregir", "alumnos", "00000000A", "codigo=99999999Z"},
     &Datos::corregido,
     1,
     false},
    {"borrar --con-notas: a course and its grades, both files rewritten",
     {"borrar", "cursos", "AB123C", "--con-notas"},
     &Datos::sinCurso,
     1,
     true},
    {"importar --reemplazar: records replaced in place, others appended",
     {"importar", "--reemplazar", "alumnos", "filas.csv"},
     &Datos::importado,
     0,
     false},
};

// Another terminal's grade, of OTRO_ALUMNO in OTRO_CURSO, stored by a real
// order: an order that writes settles first what a killed one left, then
// writes its own change on the files the settle left.
const std::string OTRA_NOTA = registros::nota("77777777Q", "EF789G", {7});
const char* const FILA_OTRA_NOTA =
    "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n77777777Q,EF789G,7,0,0,0,0\n";

void poner(const arnes::DirectorioTemporal& dir, const Registro& r, const Datos& datos) {
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), r.alumnos);
  arnes::escribirArchivo(dir.archivo("CURSO.txt"), r.cursos);
  arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), r.notas);
  arnes::escribirArchivo(dir.archivo("filas.csv"), datos.filas());
  arnes::escribirArchivo(dir.archivo("otra.csv"), FILA_OTRA_NOTA);
}

Registro leerRegistro(const arnes::DirectorioTemporal& dir) {
  return {arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), arnes::leerArchivoOVacio(dir.archivo("CURSO.txt")),
          arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"))};
}

Registro conOtraNota(Registro r) {
  r.notas += OTRA_NOTA;
  return r;
}

arnes::Opciones opciones(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos) {
  return {.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
}

// A whole run of registro in `dir` under the library: its status, and its calls.
int correrNotando(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos, std::vector<Llamada>& lista) {
  return llamadas::correrNotando(opciones(dir, argumentos), lista);
}

int correr(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
           std::string* salida = nullptr) {
  const arnes::Resultado r =
      arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()}, "");
  if (salida) *salida = r.salida;
  return r.estado;
}

::testing::AssertionResult matarEn(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
                                   long k) {
  arnes::Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(opciones(dir, argumentos), ""), k));
  return llamadas::matarDetenido(s);
}

// Whether historial shows a change of the order `argumentos` (by its first two words).
bool muestra(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos) {
  std::string salida;
  correr(dir, {"historial", "--formato", "json"}, &salida);
  return salida.find(R"("orden":[")" + argumentos[0] + R"(",")" + argumentos[1] + "\"") != std::string::npos;
}

// Every change killed with SIGKILL at chosen calls: one whole change noted
// by the library gives its calls, and each run after it stops itself just
// before one of them (llamadas::llamadasElegidas: every call when they are
// few, else an even spread with every rename, truncation, sync and the first
// and last write of each file) and is killed there. Killed in the middle of
// its writes in place a file may hold part of the change; what is judged is
// what the next order leaves, here another terminal's import of a grade,
// which settles first: every file before or every file after, the grade
// stored once, and historial showing the change exactly when it is after.
// That settle and the import after it are followed call by call as a power
// cut could cut them (Diario). Run again, the change is done once.
TEST(CambiosCorte, MatadoEnCualquierMomentoQuedaAntesODespuesYElHistorialLoDice) {
  const Datos datos(8000);
  for (const Orden& orden : ORDENES) {
    SCOPED_TRACE(orden.caso);
    const Registro despues = (datos.*orden.despues)();
    // The calls of a whole change, uninterrupted.
    std::vector<Llamada> entera;
    {
      arnes::DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      ASSERT_EQ(correrNotando(dir, orden.argumentos, entera), 0);
      ASSERT_TRUE(leerRegistro(dir) == despues) << "the change itself does not leave what it should";
      ASSERT_FALSE(entera.empty());
    }
    const std::vector<long> paradas = llamadas::llamadasElegidas(entera, 1, 12);
    int antes = 0, hechos = 0, asentados = 0;
    for (const long k : paradas) {
      const Llamada& en = entera[static_cast<size_t>(k - 1)];
      SCOPED_TRACE("killed before call " + std::to_string(k) + " of " + std::to_string(entera.size()) + ": " +
                   en.linea);
      arnes::DirectorioTemporal dir;
      poner(dir, datos.antes, datos);
      ASSERT_TRUE(matarEn(dir, orden.argumentos, k));
      const Registro matado = leerRegistro(dir);
      std::map<std::string, std::string> ahora;
      for (const char* nombre : ARCHIVOS) ahora[nombre] = inodo(dir.archivo(nombre));
      const std::string historialAntes = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
      const std::string historialIno = inodo(dir.archivo("HISTORIAL.txt"));
      std::vector<Llamada> asiento;
      EXPECT_EQ(correrNotando(dir, {"importar", "notas", "otra.csv"}, asiento), 0);
      Diario diario(ahora, {}, historialIno, historialAntes, arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
      for (const Llamada& l : asiento) diario.ver(l);
      for (const std::string& f : diario.faltas())
        ADD_FAILURE() << f << "\ncalls of the settling order:\n" << lineasDe(asiento);
      const Registro quedo = leerRegistro(dir);
      const bool hecho = quedo == conOtraNota(despues);
      EXPECT_TRUE(hecho || quedo == conOtraNota(datos.antes))
          << "settled, the files are neither all before nor all after, with the grade once (sizes "
          << quedo.alumnos.size() << ", " << quedo.cursos.size() << ", " << quedo.notas.size() << ")";
      EXPECT_EQ(muestra(dir, orden.argumentos), hecho) << "historial shows the change exactly when it landed";
      hecho ? ++hechos : ++antes;
      // What the kill left was not what the settle left: the settle took back or finished something.
      asentados += matado != (hecho ? despues : datos.antes);
      // Run again: it is done once, whatever the killed one left.
      EXPECT_EQ(correr(dir, orden.argumentos), hecho ? orden.otraVez : 0);
      EXPECT_TRUE(leerRegistro(dir) == conOtraNota(despues)) << "run again, the change is not there exactly once";
    }
    std::cout << orden.caso << ": killed " << paradas.size() << " times (a whole one makes " << entera.size()
              << " noted calls): " << antes << " left before, " << hechos << " after; " << asentados
              << " left it half done and the next order " << (orden.reescribe ? "finished it" : "took it back") << "\n";
    EXPECT_GT(asentados, 0) << "no kill left the change half done: the settle went unchecked";
  }
}

// Whether the history's last line is a change with no mark after it.
bool pendiente(const arnes::DirectorioTemporal& dir) {
  const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
  const std::size_t salto = historial.size() < 2 ? std::string::npos : historial.rfind('\n', historial.size() - 2);
  return historial.find(R"("estado":"pendiente")", salto == std::string::npos ? 0 : salto) != std::string::npos;
}

std::vector<std::string> marcasDe(const std::string& historial) { return historial::marcas(historial); }

// A copy of every file of `desde` into the empty directory `hacia`.
void copiar(const arnes::DirectorioTemporal& desde, const arnes::DirectorioTemporal& hacia) {
  for (const auto& e : std::filesystem::directory_iterator(desde.ruta()))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), hacia.archivo(e.path().filename().string()));
}

// The settle itself killed twice at the calls of its own that matter, then
// run to its end, and once more: nothing doubled, nothing left half done.
// The settling order is another terminal's import of a grade; each time, the
// call to kill it at is learnt from a whole run on a copy of the register as
// it stands then (the calls of a settle depend on what it finds).
TEST(CambiosCorte, UnAsentadoMatadoDosVecesNoRepiteLoAgregado) {
  const Datos datos(200);
  const std::vector<std::string> importar = {"importar", "notas", "otra.csv"};
  // A whole run of `argumentos` on a copy of the register as it stands: the
  // call numbers of its own that change a register file with a call named
  // `que` before its first mark (a settle's undo writes or renames, or the
  // change's own writes), the register it leaves in `queda`.
  const auto cambiosDe = [&](const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
                             const std::string& que, Registro& queda) {
    arnes::DirectorioTemporal copia;
    copiar(dir, copia);
    std::map<std::string, std::string> ahora;
    for (const char* nombre : ARCHIVOS) ahora[nombre] = inodo(copia.archivo(nombre));
    const std::string historial = arnes::leerArchivoOVacio(copia.archivo("HISTORIAL.txt"));
    const std::string ino = inodo(copia.archivo("HISTORIAL.txt"));
    std::vector<Llamada> lista;
    std::vector<long> suyas;
    EXPECT_EQ(correrNotando(copia, argumentos, lista), 0);
    queda = leerRegistro(copia);
    Diario diario(ahora, {}, ino, historial, arnes::leerArchivoOVacio(copia.archivo("HISTORIAL.txt")));
    for (std::size_t i = 0; i < lista.size() && diario.cerrados() == 0; ++i) {
      if (lista[i].nombre == que && !diario.registroDe(lista[i]).empty()) suyas.push_back(static_cast<long>(i + 1));
      diario.ver(lista[i]);
    }
    EXPECT_EQ(faltasDe(diario), "");
    EXPECT_FALSE(suyas.empty()) << "no " << que << " of a register file\n" << lineasDe(lista);
    return suyas;
  };
  const struct {
    const char* caso;
    const Orden& orden;
    const char* corte;  // the change cut right before its last change of a register file by a call of this kind
    const char* mata;   // the settle killed at its changes of a register file by calls of this kind, the middle one
    bool mezcla;        // the killed settle leaves part of its own writes: a file neither before nor after
  } casos[] = {
      {"a rewrite cut between its two renames, its settle killed at its rename", ORDENES[1], "rename", "rename", false},
      {"a change in place cut before its last write, its settle killed in its undo writes", ORDENES[0], "pwrite",
       "pwrite", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Registro despues = (datos.*c.orden.despues)();
    // Cut before its last write in place, the change is half written and
    // taken back; cut between its renames, finished.
    const Registro finalEsperado = conOtraNota(c.orden.reescribe ? despues : datos.antes);
    arnes::DirectorioTemporal dir;
    poner(dir, datos.antes, datos);
    Registro queda;
    const std::vector<long> suyas = cambiosDe(dir, c.orden.argumentos, c.corte, queda);
    if (HasFailure()) return;
    ASSERT_TRUE(queda == despues);
    ASSERT_TRUE(matarEn(dir, c.orden.argumentos, suyas.back()));
    ASSERT_TRUE(pendiente(dir)) << "the change was not cut half done";
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE("kill " + std::to_string(vez + 1) + " of the settle");
      const std::vector<long> delAsiento = cambiosDe(dir, importar, c.mata, queda);
      if (HasFailure()) return;
      ASSERT_TRUE(queda == finalEsperado) << "the settle itself, unkilled, is wrong";
      const long k = delAsiento[delAsiento.size() / 2];
      const Registro previo = leerRegistro(dir);
      ASSERT_TRUE(matarEn(dir, importar, k));
      const Registro matado = leerRegistro(dir);
      EXPECT_EQ(matado.notas.find(OTRA_NOTA), std::string::npos) << "the grade stored before the settle was done";
      if (c.mezcla) {
        EXPECT_TRUE(matado != previo && matado != datos.antes) << "not killed in the middle of its undo writes";
      } else {
        EXPECT_TRUE(matado == previo) << "renamed before its kill";
      }
    }
    EXPECT_EQ(correr(dir, importar), 0);
    EXPECT_TRUE(leerRegistro(dir) == finalEsperado)
        << "NOTAALUMNO.txt holds " << leerRegistro(dir).notas.size() << " bytes, " << finalEsperado.notas.size()
        << " expected: the change is not settled whole, or the grade not stored exactly once";
    EXPECT_EQ(muestra(dir, c.orden.argumentos), c.orden.reescribe);
    // Once more, replacing: a grade stored twice would refuse its row; stored
    // once, it is the same and nothing moves.
    EXPECT_EQ(correr(dir, {"importar", "--reemplazar", "notas", "otra.csv"}), 0);
    EXPECT_TRUE(leerRegistro(dir) == finalEsperado) << "run once more, something moved";
    // One mark for the change and one for the import: the killed settles marked nothing.
    const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    EXPECT_EQ(marcasDe(historial), std::vector<std::string>({c.orden.reescribe ? "hecho" : "no hecho", "hecho"}));
  }
}

}  // namespace

namespace {

// A power cut in the middle of a record's write in place: the record that
// straddles two pages of the file may reach the disk with its first page
// written and its second not, holding neither its bytes before nor the
// change's. The settle has the line's bytes before for that record, under
// the locks that keep every other writer out, and takes it back whole: no
// code that was never stored is left in the register.
TEST(CambiosCorte, UnRegistroCortadoEntreDosPaginasSeDeshaceEntero) {
  constexpr long PAGINA = 4096;
  // Student 347 begins 7 bytes before the fifth page boundary: its code is cut by it.
  constexpr int PARTIDO = 347;
  const long desde = PARTIDO * static_cast<long>(registros::TAM_ALUMNO), borde = 5 * PAGINA;
  ASSERT_TRUE(desde < borde && borde < desde + 15);
  std::string alumnos;
  for (int i = 0; i < 400; ++i) alumnos += registros::alumno(codigoDe(i), "Perez", "Ana", i % 61);
  const std::vector<std::string> cambio = {"corregir", "alumnos", codigoDe(PARTIDO), "codigo=99999999Z"};
  const auto poner = [&](const arnes::DirectorioTemporal& dir) {
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), alumnos);
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), "");
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), "");
  };
  // The change killed right before it syncs the record it wrote in place.
  long sync = 0;
  {
    arnes::DirectorioTemporal dir;
    poner(dir);
    std::vector<Llamada> entera;
    ASSERT_EQ(correrNotando(dir, cambio, entera), 0);
    const std::string ino = inodo(dir.archivo("ALUMNO.txt"));
    bool escrito = false;
    for (std::size_t i = 0; i < entera.size() && sync == 0; ++i) {
      escrito = escrito || (entera[i].nombre == "pwrite" && entera[i]["ino"] == ino);
      if (escrito && entera[i].nombre == "fsync" && entera[i]["ino"] == ino) sync = static_cast<long>(i + 1);
    }
    ASSERT_GT(sync, 0) << lineasDe(entera);
  }
  arnes::DirectorioTemporal dir;
  poner(dir);
  ASSERT_TRUE(matarEn(dir, cambio, sync));
  ASSERT_TRUE(pendiente(dir));
  // The power cut: the record's second page never reached the disk.
  std::string cortado = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
  ASSERT_NE(cortado, alumnos) << "the record was not written before its sync";
  cortado.replace(borde, desde + registros::TAM_ALUMNO - borde, alumnos, borde, desde + registros::TAM_ALUMNO - borde);
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), cortado);
  std::string salida;
  EXPECT_EQ(correr(dir, {"historial"}, &salida), 1) << salida;
  const std::string quedo = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
  EXPECT_TRUE(quedo == alumnos) << "student " << PARTIDO << " left as "
                                << registros::textoCampo(quedo.substr(desde, registros::TAM_ALUMNO), 0, 15);
}

}  // namespace
