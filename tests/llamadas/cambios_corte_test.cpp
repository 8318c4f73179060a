// A change of two files and the history (corregir of a student's code,
// which moves the student's grade records too), followed through the calls
// the preloaded library notes: after each call, what a power cut could leave
// on disk. Writes are on disk once their file is synced; a name created or
// renamed holds once the directory that holds it is synced (a register file
// may be a link into another directory: then the change has two to sync).
// At every point each register file must hold its whole old file or its
// whole new one, a new one only once the history's pending line is on disk
// (so the next order can tell what landed); the history is written only
// while each file's name is settled (a line marking the change done, on
// disk while a rename may still be lost, would mark done a change the disk
// does not hold), and nothing may be printed before everything is settled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "disco.h"
#include "llamadas.h"
#include "registros_crudos.h"

namespace {

using llamadas::Llamada;

using llamadas::inodo;

class Corte {
 public:
  // The register's files by name, with their inodes before, and the
  // directory that holds each (disco.h); the history's inode, and whether a
  // pending line of it is on disk already (when the calls are those of the
  // order that settles a change left half done).
  Corte(const std::map<std::string, std::string>& originales, std::string historial,
        const std::map<std::string, std::string>& directorios = {}, bool pendienteEnDisco = false)
      : historial_(std::move(historial)), pendienteEnDisco_(pendienteEnDisco), disco_(originales, directorios) {
    for (const auto& [nombre, ino] : originales) {
      originales_.insert(ino);
      registros_.insert(nombre);
    }
  }

  void ver(const Llamada& l) {
    const bool escritura = l.nombre == "write" || l.nombre == "pwrite";
    if (escritura && l["tipo"] == "reg" && l.bien() && originales_.count(l["ino"]))
      falta("a register file written in place", l);
    else if (escritura && l["tipo"] != "reg" && !asentado())
      falta("output written before the change was settled on disk", l);
    else if (escritura && l["ino"] == historial_ && !nombresAsentados())
      falta("the history written while a power cut could still leave a register file old or new", l);
    disco_.ver(l);
    for (const std::string& nombre : registros_)
      for (const std::string& i : disco_.posibles(nombre)) {
        if (originales_.count(i)) continue;
        if (i.empty())
          falta("a power cut here could leave no " + nombre, l);
        else if (disco_.escritos(i) != disco_.sincronizados(i))
          falta("a power cut here could leave part of a new " + nombre, l);
        else if (!pendienteEnDisco_ && disco_.sincronizados(historial_) == 0)
          falta("a new " + nombre + " could be on disk before the history", l);
        else
          nuevos_.insert(nombre);
      }
  }

  const std::vector<std::string>& faltas() const { return faltas_; }
  const std::set<std::string>& nuevos() const { return nuevos_; }

 private:
  bool nombresAsentados() const {
    for (const std::string& nombre : registros_)
      if (disco_.posibles(nombre).size() != 1) return false;
    return true;
  }
  bool asentado() const {
    return nombresAsentados() && disco_.escritos(historial_) == disco_.sincronizados(historial_);
  }
  void falta(const std::string& que, const Llamada& l) { faltas_.push_back(que + "\n    at: " + l.linea); }

  std::string historial_;
  bool pendienteEnDisco_;
  llamadas::Disco disco_;
  std::set<std::string> originales_, registros_, nuevos_;
  std::vector<std::string> faltas_;
};

TEST(CambiosCorte, CadaEstadoTrasUnCorteTieneCadaArchivoEnteroYElHistorialAntes) {
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    std::set<std::string> cambiados;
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
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir, notas, fuera;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registros::alumno("12345678A", "Perez", "Ana", 20) +
                                                          registros::alumno("87654321B", "Gomez", "Luis", 30));
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
    const bool enlazadas = *c.notasFuera != '\0';
    const std::string nombreNotas = enlazadas ? c.notasFuera : "NOTAALUMNO.txt";
    const arnes::DirectorioTemporal& dirNotas = enlazadas ? fuera : dir;
    arnes::escribirArchivo(dirNotas.archivo(nombreNotas), registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}) +
                                                              registros::nota("87654321B", "AB123C", {5}));
    if (enlazadas) {
      ASSERT_EQ(symlink(fuera.archivo(nombreNotas).c_str(), dir.archivo("NOTAALUMNO.txt").c_str()), 0);
    }
    arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
    arnes::escribirArchivo(dir.archivo("filas.csv"),
                           "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n33333333E,Sol,Luz,9\n");
    std::map<std::string, std::string> originales, directorios;
    for (const char* nombre : {"ALUMNO.txt", "CURSO.txt"}) {
      originales[nombre] = inodo(dir.archivo(nombre));
      directorios[nombre] = inodo(dir.ruta());
    }
    originales[nombreNotas] = inodo(dirNotas.archivo(nombreNotas));
    directorios[nombreNotas] = inodo(dirNotas.ruta());
    const std::string log = notas.archivo("llamadas.log");
    arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = c.argumentos, .directorio = dir.ruta()};
    {
      arnes::Sesion s(llamadas::conLibreria(o, log));
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.codigoSalida(), 0) << s.volcado();
    }
    Corte corte(originales, inodo(dir.archivo("HISTORIAL.txt")), directorios);
    const std::vector<Llamada> lista = llamadas::leer(log);
    for (const Llamada& l : lista) corte.ver(l);
    std::string todas;
    for (const Llamada& l : lista) todas += "  " + l.linea + "\n";
    for (const std::string& f : corte.faltas()) ADD_FAILURE() << f << "\ncalls:\n" << todas;
    EXPECT_EQ(corte.nuevos(), c.cambiados) << todas;
    const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    EXPECT_NE(historial.find(R"("estado":"hecho")"), std::string::npos) << historial;
    // Rewritten where it lives: the link stays a link.
    if (enlazadas) {
      struct stat enlace;
      EXPECT_TRUE(lstat(dir.archivo("NOTAALUMNO.txt").c_str(), &enlace) == 0 && S_ISLNK(enlace.st_mode));
    }
  }
}

}  // namespace

namespace {

// A change of two files killed with SIGKILL at chosen calls: one whole
// change noted by the library gives its calls, and each run after it stops
// itself just before one of them (llamadas::llamadasElegidas: every call when
// they are few, else an even spread with every rename, sync and the first and
// last write of each file) and is killed there. Each file is whole, before
// or after. Another terminal then appends a grade record, and the next order
// (here historial) settles what was left, after which both files are before
// or both after, the appended record kept, and the history shows the change
// exactly when they are after. That settling is followed call by call as a
// power cut could cut it (the Corte above): a change killed between its two
// renames is completed there, the appended record copied into the second
// scratch file, which must be synced before its rename, and the rename's
// directory synced before the history marks the change done.
TEST(CambiosCorte, MatadoEnCualquierMomentoQuedaAntesODespuesYElHistorialLoDice) {
  constexpr int ALUMNOS = 20000;
  std::string alumnos, notas, alumnosDespues, notasDespues;
  for (int i = 0; i < ALUMNOS; ++i) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "%08dA", i);
    const std::string nuevo = i == 0 ? "99999999Z" : codigo;
    alumnos += registros::alumno(codigo, "Perez", "Ana", i % 61);
    alumnosDespues += registros::alumno(nuevo, "Perez", "Ana", i % 61);
    notas += registros::nota(i % 2 ? codigo : "00000000A", "AB123C", {i % 21});
    notasDespues += registros::nota(i % 2 ? codigo : "99999999Z", "AB123C", {i % 21});
  }
  const std::vector<std::string> argumentos = {"corregir", "alumnos", "00000000A", "codigo=99999999Z"};
  const auto preparar = [&](const arnes::DirectorioTemporal& dir) {
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), alumnos);
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas);
  };
  // Another terminal's grade, of a student the change leaves alone.
  const std::string otra = registros::nota("00000003A", "AB123C", {7});
  // With `log`, under the library noting into it.
  const auto correr = [&](const arnes::DirectorioTemporal& dir, const std::vector<std::string>& args,
                          const std::string& log = "") {
    const arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = args, .directorio = dir.ruta()};
    arnes::Sesion s(log.empty() ? o : llamadas::conLibreria(o, log));
    EXPECT_TRUE(s.esperarFin()) << s.volcado();
    return s.codigoSalida();
  };
  // The calls of a whole change, uninterrupted.
  std::vector<Llamada> entera;
  {
    arnes::DirectorioTemporal dir, registro;
    preparar(dir);
    arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
    arnes::Sesion s(llamadas::conLibreria(o, registro.archivo("llamadas.log")));
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    ASSERT_EQ(s.codigoSalida(), 0) << s.volcado();
    ASSERT_EQ(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")), notasDespues);
    entera = llamadas::delPrimero(llamadas::leer(registro.archivo("llamadas.log")));
    ASSERT_FALSE(entera.empty());
  }
  // As many spread kills as the random ones that came before, plus the change's own steps.
  const std::vector<long> paradas = llamadas::llamadasElegidas(entera, 1, 12);
  int antes = 0, despues = 0, completados = 0;
  for (const long k : paradas) {
    const Llamada& en = entera[static_cast<size_t>(k - 1)];
    SCOPED_TRACE("killed before call " + std::to_string(k) + " of " + std::to_string(entera.size()) + ": " + en.linea);
    arnes::DirectorioTemporal dir, registro;
    preparar(dir);
    {
      const arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
      arnes::Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(o, ""), k));
      ASSERT_TRUE(llamadas::matarDetenido(s));
    }
    const std::string a = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
    const std::string n = arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"));
    EXPECT_TRUE(a == alumnos || a == alumnosDespues) << a.size() << " bytes of students";
    EXPECT_TRUE(n == notas || n == notasDespues) << n.size() << " bytes of grades";
    // Between the two renames: the students' file replaced, the grades' not yet.
    const bool aMedias = a == alumnosDespues && n == notas;
    completados += aMedias;
    // Appended to the file the change read: a completion copies it into the
    // scratch file, a write of its own that must be synced before the rename.
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), n + otra);
    std::map<std::string, std::string> ahora;
    for (const char* nombre : {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"}) ahora[nombre] = inodo(dir.archivo(nombre));
    Corte corte(ahora, inodo(dir.archivo("HISTORIAL.txt")), {}, true);
    const int visto = correr(dir, {"historial"}, registro.archivo("llamadas.log"));
    const std::vector<Llamada> asentado = llamadas::leer(registro.archivo("llamadas.log"));
    for (const Llamada& l : asentado) corte.ver(l);
    std::string todas;
    for (const Llamada& l : asentado) todas += "  " + l.linea + "\n";
    for (const std::string& f : corte.faltas()) ADD_FAILURE() << f << "\ncalls of the settling:\n" << todas;
    EXPECT_EQ(corte.nuevos(), aMedias ? std::set<std::string>{"NOTAALUMNO.txt"} : std::set<std::string>{}) << todas;
    const std::string a2 = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
    const std::string n2 = arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"));
    const bool hecho = a2 == alumnosDespues && n2 == notasDespues + otra;
    EXPECT_TRUE(hecho || (a2 == alumnos && n2 == notas + otra)) << "the two files disagree after the settling";
    EXPECT_EQ(visto, hecho ? 0 : 1) << "historial shows the change exactly when it landed";
    hecho ? ++despues : ++antes;
    // Run again: it is done once, whatever the killed one left.
    EXPECT_EQ(correr(dir, argumentos), hecho ? 1 : 0);
    EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")), notasDespues + otra);
  }
  std::cout << "killed " << paradas.size() << " changes of two files (a whole one makes " << entera.size()
            << " noted calls): " << antes << " left before, " << despues << " after, " << completados
            << " of those completed by the next order\n";
  EXPECT_GT(completados, 0) << "no kill fell between the two renames: the completion went unchecked";
}

// A settle is itself killed, twice, right before the rename that completes
// a change cut between its two files, then run again: the grade another
// terminal appended since the cut is stored once, whatever the killed
// settles had already copied into the scratch file.
TEST(CambiosCorte, UnAsentadoMatadoDosVecesNoRepiteLoAgregado) {
  constexpr int ALUMNOS = 200;
  std::string alumnos, notas, notasDespues;
  for (int i = 0; i < ALUMNOS; ++i) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "%08dA", i);
    alumnos += registros::alumno(codigo, "Perez", "Ana", i % 61);
    notas += registros::nota(i % 2 ? codigo : "00000000A", "AB123C", {i % 21});
    notasDespues += registros::nota(i % 2 ? codigo : "99999999Z", "AB123C", {i % 21});
  }
  const std::vector<std::string> cambio = {"corregir", "alumnos", "00000000A", "codigo=99999999Z"};
  const std::string otra = registros::nota("00000003A", "AB123C", {7});
  const auto opciones = [](const arnes::DirectorioTemporal& dir, const std::vector<std::string>& args) {
    return arnes::Opciones{.programa = RUTA_REGISTRO, .argumentos = args, .directorio = dir.ruta()};
  };
  // The calls of the first process of a whole run of `args` in `dir`.
  const auto llamadasDe = [&](const arnes::DirectorioTemporal& dir, const std::vector<std::string>& args) {
    arnes::DirectorioTemporal registro;
    arnes::Sesion s(llamadas::conLibreria(opciones(dir, args), registro.archivo("llamadas.log")));
    EXPECT_TRUE(s.esperarFin()) << s.volcado();
    return llamadas::delPrimero(llamadas::leer(registro.archivo("llamadas.log")));
  };
  const auto matarEn = [&](const arnes::DirectorioTemporal& dir, const std::vector<std::string>& args, long k) {
    arnes::Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(opciones(dir, args), ""), k));
    return llamadas::matarDetenido(s);
  };
  const auto segundoRenombre = [](const std::vector<Llamada>& lista) {
    long vistos = 0;
    for (std::size_t i = 0; i < lista.size(); ++i)
      if (lista[i].nombre == "rename" && ++vistos == 2) return static_cast<long>(i + 1);
    return 0L;
  };
  // The change killed between its renames, and a grade appended since.
  const auto cortar = [&](const arnes::DirectorioTemporal& dir, long k) {
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), alumnos);
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas);
    ASSERT_TRUE(matarEn(dir, cambio, k));
    ASSERT_EQ(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")), notas) << "not cut between its renames";
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas + otra);
  };
  long corte = 0;
  {
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), alumnos);
    arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::curso("AB123C", "Fisica", 4));
    arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), notas);
    ASSERT_GT(corte = segundoRenombre(llamadasDe(dir, cambio)), 0);
  }
  // Where the settle renames: learnt on a register cut the same way.
  long renombre = 0;
  {
    arnes::DirectorioTemporal dir;
    cortar(dir, corte);
    if (HasFatalFailure()) return;
    const std::vector<Llamada> asentado = llamadasDe(dir, {"historial"});
    for (std::size_t i = 0; i < asentado.size() && renombre == 0; ++i)
      if (asentado[i].nombre == "rename") renombre = static_cast<long>(i + 1);
    ASSERT_GT(renombre, 0) << "the settle renamed nothing";
    ASSERT_EQ(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")), notasDespues + otra);
  }
  arnes::DirectorioTemporal dir;
  cortar(dir, corte);
  if (HasFatalFailure()) return;
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_TRUE(matarEn(dir, {"historial"}, renombre));
    EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")), notas + otra) << "renamed before its kill";
  }
  arnes::Sesion s(opciones(dir, {"historial"}));
  ASSERT_TRUE(s.esperarFin()) << s.volcado();
  EXPECT_EQ(s.codigoSalida(), 0) << s.volcado();
  EXPECT_TRUE(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")) == notasDespues + otra)
      << "NOTAALUMNO.txt holds " << arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt")).size() << " bytes, "
      << (notasDespues + otra).size() << " expected: the grade appended since the cut is not stored exactly once";
}

}  // namespace
