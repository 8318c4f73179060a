// The order of pregunta1's system calls through a visit of each entry screen
// and a deletion, as the preloaded library notes them. Each entry and the
// deletion is a change of the register under its history (HISTORIAL.txt),
// as every program's is. A screen cannot show a sync, so this is where the
// promises behind "stored" are checked:
// - a change's pending line of history is on disk before any record of it
//   is written or the register replaced: written and synced under the
//   history's lock, and, when the program made the history, its name synced
//   into the directory too; the line that marks it done needs no sync;
// - every record appended is synced before the program writes to the screen
//   or waits for a key or a line, and so is the directory entry of a file the
//   visit created;
// - the scratch file of a deletion is synced before it is renamed over the
//   register, and the directory is synced after the rename, before the
//   screen or a wait;
// - where the directory cannot be opened to be synced (the user may write
//   it but not read it), its whole file system is synced in its place;
// - no lock is held while the program waits for a key or a line; every
//   append and the rename are made under the file's lock and the history's;
//   and the write locks of the register are taken in its one order
//   (ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt, HISTORIAL.txt), as every program
//   takes them, so two programs never wait on each other.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arnes.h"
#include "llamadas.h"

namespace {

using llamadas::Llamada;

std::string base(const std::string& ruta) {
  const auto barra = ruta.rfind('/');
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

bool esDeDatos(const std::string& nombre) {
  return nombre == "ALUMNO.txt" || nombre == "CURSO.txt" || nombre == "NOTAALUMNO.txt";
}

constexpr const char* HISTORIAL = "HISTORIAL.txt";

// A file's place in the order the register's locks are taken; -1 for any other.
int rangoDe(const std::string& nombre) {
  const char* const orden[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", HISTORIAL};
  for (int i = 0; i < 4; ++i)
    if (nombre == orden[i]) return i;
  return -1;
}

// What the calls showed, in the order they were made.
struct Revision {
  std::vector<std::string> faltas;       // each broken promise, with the call that broke it
  std::map<std::string, int> agregados;  // synced appends per data file, by bytes: "ALUMNO.txt 59"
  int escriturasTemporal = 0;
  int renombres = 0;  // TEMPORAL.txt over ALUMNO.txt, made
  int sincronizacionesDirectorio = 0;
  int sincronizacionesSistema = 0;  // syncfs: every file and directory of the file system
  int esperas = 0;
  int cerrojos = 0;  // write locks taken
  int cambios = 0;   // holds of the history's lock in which the register was written
};

class Revisor {
 public:
  void ver(const Llamada& l) {
    const std::string ino = l["ino"];
    if (l.nombre == "open" && l.bien()) {
      nombres_[ino] = base(l["ruta"]);
      if (l["creado"] == "1" && l["tipo"] == "reg") creados_.insert(ino);
    } else if ((l.nombre == "write" || l.nombre == "pwrite") && l["tipo"] == "reg" && l.bien()) {
      escritura(l, ino);
    } else if (l.nombre == "write" && l["tipo"] != "reg") {
      aLaVista(l, false);
    } else if (l.nombre == "espera" && l["tipo"] != "reg") {
      ++r_.esperas;
      aLaVista(l, true);
    } else if ((l.nombre == "fsync" || l.nombre == "fdatasync" || l.nombre == "syncfs") && l.bien()) {
      sincronizado(l, ino);
    } else if (l.nombre == "rename" && l.bien()) {
      renombre(l);
    } else if (l.nombre == "cerrojo" && l.bien()) {
      if (l["cerrojo"] == "UN") {
        bloqueados_.erase({l["fd"], ino});
      } else {
        cerrojo(l, ino);
      }
    } else if (l.nombre == "close") {
      // The lock of a description goes with its descriptor (none is
      // duplicated); another open of the same file, closed, leaves it.
      bloqueados_.erase({l["fd"], ino});
    }
  }

  Revision resultado() const { return r_; }

 private:
  void falta(const std::string& que, const Llamada& l) { r_.faltas.push_back(que + "\n    at: " + l.linea); }

  std::string nombre(const std::string& ino) const {
    auto i = nombres_.find(ino);
    return i == nombres_.end() ? "?" : i->second;
  }

  void cerrojo(const Llamada& l, const std::string& ino) {
    if (l["cerrojo"] == "WR") {
      ++r_.cerrojos;
      const int rango = rangoDe(nombre(ino));
      for (const auto& [fd, otro] : bloqueados_)
        if (rango >= 0 && rangoDe(nombre(otro)) > rango)
          falta("the lock of " + nombre(ino) + " taken while that of " + nombre(otro) + " is held", l);
      if (nombre(ino) == HISTORIAL) {
        // A new hold: its change's pending line is still to be written.
        lineaEnDisco_ = false;
        escritoEnEstaToma_ = false;
      }
    }
    bloqueados_.insert({l["fd"], ino});
  }

  // The register is about to change (a record written, or a file renamed
  // over one of its files): the change's pending line must be on disk.
  void cambioDelRegistro(const std::string& que, const Llamada& l) {
    if (!bloqueadoComo(HISTORIAL)) {
      falta(que + " without the history's lock", l);
    } else if (!lineaEnDisco_ || historialSinSync_) {
      falta(que + " before the change's pending line of history was synced", l);
    } else {
      for (const std::string& ino : creados_)
        if (nombre(ino) == HISTORIAL) falta(que + " with the history made, its directory not synced", l);
    }
    if (!escritoEnEstaToma_) ++r_.cambios;
    escritoEnEstaToma_ = true;
  }

  void escritura(const Llamada& l, const std::string& ino) {
    const std::string n = nombre(ino);
    if (n == HISTORIAL) {
      if (!bloqueado(ino)) falta("the history written without its lock", l);
      historialSinSync_ = true;
      escritos_.insert(ino);
      // The mark after the records is not synced: a settle that finds the
      // change whole marks it done. Nothing waits on it.
      return;
    }
    if (n == "TEMPORAL.txt") {
      ++r_.escriturasTemporal;
      if (bloqueados_.empty()) falta("the scratch file is written with no lock held", l);
    } else if (esDeDatos(n)) {
      if (!bloqueado(ino)) falta("a record appended to " + n + " without its lock", l);
      cambioDelRegistro("a record written to " + n, l);
      agregadosSinSync_[ino].push_back(n + " " + l["bytes"]);
    }
    pendientes_[ino] = l.linea;
    escritos_.insert(ino);
  }

  void sincronizado(const Llamada& l, const std::string& ino) {
    if (l.nombre == "syncfs") {
      ++r_.sincronizacionesSistema;
      directorioDebido_.clear();
      creados_.clear();
      pendientes_.clear();
      historialSincronizado();
      for (const auto& [archivo, agregados] : agregadosSinSync_)
        for (const std::string& a : agregados) ++r_.agregados[a];
      agregadosSinSync_.clear();
      return;
    }
    if (l["tipo"] == "dir") {
      ++r_.sincronizacionesDirectorio;
      directorioDebido_.clear();
      creados_.clear();
      return;
    }
    if (nombre(ino) == HISTORIAL) historialSincronizado();
    pendientes_.erase(ino);
    for (const std::string& a : agregadosSinSync_[ino]) ++r_.agregados[a];
    agregadosSinSync_.erase(ino);
  }

  void historialSincronizado() {
    if (historialSinSync_) lineaEnDisco_ = true;
    historialSinSync_ = false;
  }

  void renombre(const Llamada& l) {
    const std::string ino = l["ino"];
    if (base(l["origen"]) == "TEMPORAL.txt" && base(l["destino"]) == "ALUMNO.txt") ++r_.renombres;
    if (pendientes_.count(ino)) falta("the scratch file renamed before its last write was synced", l);
    if (bloqueados_.empty()) falta("the register replaced with no lock held", l);
    if (esDeDatos(base(l["destino"]))) cambioDelRegistro("the register replaced", l);
    directorioDebido_ = l.linea;
    nombres_[ino] = base(l["destino"]);
  }

  // The screen is written to or a key or line is awaited: what the program
  // has stored must be on disk by now.
  void aLaVista(const Llamada& l, bool espera) {
    const std::string cuando = espera ? "waiting for input" : "writing to the screen";
    for (const auto& [ino, escritura] : pendientes_)
      falta(cuando + " with a write to " + nombre(ino) + " not synced (" + escritura + ")", l);
    pendientes_.clear();
    if (!directorioDebido_.empty())
      falta(cuando + " before the directory was synced after a rename (" + directorioDebido_ + ")", l);
    directorioDebido_.clear();
    for (const std::string& ino : creados_)
      if (escritos_.count(ino))
        falta(cuando + " with " + nombre(ino) + " created and written, its directory not synced", l);
    std::erase_if(creados_, [this](const std::string& ino) { return escritos_.count(ino) > 0; });
    if (espera)
      for (const auto& [fd, ino] : bloqueados_) falta("waiting for input with the lock of " + nombre(ino) + " held", l);
  }

  Revision r_;
  std::map<std::string, std::string> nombres_;     // inode -> name of the file it was opened or renamed as
  std::map<std::string, std::string> pendientes_;  // inode -> its last write not yet synced
  std::map<std::string, std::vector<std::string>> agregadosSinSync_;
  std::set<std::string> creados_;  // created by the program, directory not synced since
  std::set<std::string> escritos_;
  std::set<std::pair<std::string, std::string>> bloqueados_;  // descriptor and inode of each lock held
  bool lineaEnDisco_ = false;       // in this hold of the history's lock, a line written and synced
  bool historialSinSync_ = false;   // the history's last write not synced yet
  bool escritoEnEstaToma_ = false;  // the register written in this hold of the history's lock

  bool bloqueado(const std::string& ino) const {
    for (const auto& [fd, i] : bloqueados_)
      if (i == ino) return true;
    return false;
  }
  bool bloqueadoComo(const std::string& archivo) const {
    for (const auto& [fd, i] : bloqueados_)
      if (nombre(i) == archivo) return true;
    return false;
  }
  std::string directorioDebido_;  // a rename that no directory sync has followed yet
};

Revision revisar(const std::vector<Llamada>& lista) {
  Revisor r;
  for (const Llamada& l : lista) r.ver(l);
  return r.resultado();
}

// Keys of one step and the text on the screen that shows the step was taken.
struct Paso {
  std::string teclas;
  std::string pantalla;  // empty: only the wait
};

// For antesDeExec: when the tests run as root, the child becomes nobody, to
// whom the modes of a directory apply.
void comoNadie() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
}

// The steps below in a directory of `modoDirectorio`, run by nobody when the
// directory is `ilegible` to the program's user; then the calls checked.
void recorrerYRevisar(mode_t modoDirectorio, bool ilegible) {
  arnes::DirectorioTemporal dir, notas;
  chmod(dir.ruta().c_str(), modoDirectorio);
  chmod(notas.ruta().c_str(), 0777);
  const std::string registro = notas.archivo("llamadas.log");
  arnes::Opciones opciones = llamadas::conLibreria({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()}, registro);
  if (ilegible) {
    opciones.antesDeExec = comoNadie;
    opciones = llamadas::conLibreriaAlcanzable(opciones);
  }
  arnes::Sesion s(opciones);
  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();

  const Paso pasos[] = {
      // Two students in one visit; the register is created by it.
      {"1\r", "Ingreso de datos del alumno"},
      {"11111111A", "Apellido"},
      {"Perez\r", ""},
      {"Ana\r", ""},
      {"20\r", "Desea ingresar datos de otro alumno"},
      {"S", ""},
      {"22222222B", "Apellido"},
      {"Lopez\r", ""},
      {"Beto\r", ""},
      {"30\r", "Desea ingresar datos de otro alumno"},
      {"N", ""},
      {"x", "BASE DE DATOS DE ALUMNOS"},
      // One course, one grade record.
      {"2\r", ""},
      {"AB123C", ""},
      {"Calculo\r", ""},
      {"3\r", "CURSO REGISTRADO"},
      {"k", "Desea ingresar datos de otro curso"},
      {"N", "BASE DE DATOS DE ALUMNOS"},
      {"3\r", ""},
      {"11111111A\r", ""},
      {"AB123C\r", ""},
      {"10\r", ""},
      {"11\r", ""},
      {"12\r", ""},
      {"13\r", ""},
      {"14\r", ""},
      {"k", "Desea ingresar notas de otro alumno"},
      {"N", "BASE DE DATOS DE ALUMNOS"},
      // The first student deleted.
      {"5\r", "ELIMINAR"},
      {"11111111A\r", "SEGURO"},
      {"S", ""},
      {"k", "Registro eliminado"},
      {"k", ""},
      {"k", "BASE DE DATOS DE ALUMNOS"},
      {"0\r", ""},
  };
  for (const Paso& p : pasos) {
    ASSERT_TRUE(s.enviarYEsperar(p.teclas)) << "after \"" << p.teclas << "\"" << s.volcado();
    if (!p.pantalla.empty()) {
      ASSERT_TRUE(s.contiene(p.pantalla)) << "after \"" << p.teclas << "\"" << s.volcado();
    }
  }
  ASSERT_TRUE(s.esperarFin()) << s.volcado();
  ASSERT_EQ(s.codigoSalida(), 0);

  const std::vector<Llamada> lista = llamadas::leer(registro);
  const Revision r = revisar(lista);
  std::string todas;
  for (const Llamada& l : lista) todas += "  " + l.linea + "\n";
  for (const std::string& f : r.faltas) ADD_FAILURE() << f;

  // The promises above were put to the test: each kind of call was made.
  EXPECT_EQ(r.agregados.at("ALUMNO.txt 59"), 2) << todas;
  EXPECT_EQ(r.agregados.at("CURSO.txt 50"), 1) << todas;
  EXPECT_EQ(r.agregados.at("NOTAALUMNO.txt 35"), 1) << todas;
  EXPECT_GE(r.escriturasTemporal, 1) << todas;
  EXPECT_EQ(r.renombres, 1) << todas;
  if (ilegible) {
    EXPECT_EQ(r.sincronizacionesDirectorio, 0) << todas;
    EXPECT_GE(r.sincronizacionesSistema, 2) << "for the new register's entry and the rename" << todas;
  } else {
    EXPECT_GE(r.sincronizacionesDirectorio, 2) << "the new register's entry and the rename" << todas;
  }
  EXPECT_GE(r.esperas, static_cast<int>(std::size(pasos))) << todas;
  EXPECT_EQ(r.cambios, 5) << "each append and the deletion a change of its own under the history" << todas;
  EXPECT_GE(r.cerrojos, 2 * r.cambios) << "each change takes its file's lock and the history's" << todas;
  if (testing::Test::HasFailure()) std::cerr << "calls noted:\n" << todas;
}

// Two students, a course, a grade record and a deletion in one run, in a
// directory of the user's and in one that the user may write but not read
// (mode 1733), where the directory cannot be opened to be synced.
TEST(OrdenDeLlamadas, AltasYBajaSincronizanAntesDeConfirmarYNoEsperanConCerrojo) {
  const struct {
    const char* caso;
    mode_t directorio;
    bool ilegible;  // the program's user cannot read the directory
  } casos[] = {
      {"a directory of the user's", 0700, false},
      {"a directory the user may write but not read (1733)", 01733, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    if (c.ilegible && geteuid() != 0) continue;  // needs another user than the directory's owner
    recorrerYRevisar(c.directorio, c.ilegible);
  }
}

// The checker itself, on short made-up logs: each broken promise is seen.
TEST(OrdenDeLlamadas, ElRevisorVeCadaPromesaRota) {
  using Lineas = std::vector<std::string>;
  const auto unir = [](std::initializer_list<Lineas> partes) {
    Lineas todas;
    for (const Lineas& p : partes) todas.insert(todas.end(), p.begin(), p.end());
    return todas;
  };
  const std::string abrir = "1 open ruta=ALUMNO.txt creat=1 excl=0 creado=0 fd=3 ino=1:10 tipo=reg r=3";
  const std::string cerrojo = "1 cerrojo fd=3 ino=1:10 tipo=reg orden=OFD_SETLKW cerrojo=WR desde=0 largo=0 r=0";
  const std::string soltar = "1 cerrojo fd=3 ino=1:10 tipo=reg orden=OFD_SETLK cerrojo=UN desde=0 largo=0 r=0";
  const std::string agregar = "1 pwrite fd=3 ino=1:10 tipo=reg bytes=59 r=59";
  const std::string sync = "1 fsync fd=3 ino=1:10 tipo=reg r=0";
  const std::string espera = "1 espera fd=0 ino=0:5 tipo=chr r=0";
  const std::string pantalla = "1 write fd=1 ino=0:5 tipo=chr bytes=80 r=80";
  const std::string temporal = "1 open ruta=TEMPORAL.txt creat=1 excl=1 creado=1 fd=4 ino=1:11 tipo=reg r=4";
  const std::string copia = "1 pwrite fd=4 ino=1:11 tipo=reg bytes=59 r=59";
  const std::string syncTemporal = "1 fsync fd=4 ino=1:11 tipo=reg r=0";
  const std::string renombre = "1 rename origen=TEMPORAL.txt destino=ALUMNO.txt ino=1:11 r=0";
  const std::string syncDir = "1 fsync fd=5 ino=1:2 tipo=dir r=0";
  const std::string abrirHistorial = "1 open ruta=HISTORIAL.txt creat=1 excl=0 creado=0 fd=6 ino=1:12 tipo=reg r=6";
  const std::string historialHecho = "1 open ruta=HISTORIAL.txt creat=1 excl=1 creado=1 fd=6 ino=1:12 tipo=reg r=6";
  const std::string cerrojoHistorial =
      "1 cerrojo fd=6 ino=1:12 tipo=reg orden=OFD_SETLKW cerrojo=WR desde=0 largo=0 r=0";
  const std::string soltarHistorial = "1 cerrojo fd=6 ino=1:12 tipo=reg orden=OFD_SETLK cerrojo=UN desde=0 largo=0 r=0";
  const std::string pendiente = "1 pwrite fd=6 ino=1:12 tipo=reg bytes=541 r=541";
  const std::string syncHistorial = "1 fsync fd=6 ino=1:12 tipo=reg r=0";
  const std::string marca = "1 pwrite fd=6 ino=1:12 tipo=reg bytes=26 r=26";
  // A change's frame: the two locks in their order, the pending line on
  // disk; after its records, the mark (unsynced) and the locks let go.
  const Lineas tomar = {abrir, cerrojo, abrirHistorial, cerrojoHistorial};
  const Lineas anotado = {pendiente, syncHistorial};
  const Lineas fin = {marca, soltarHistorial, soltar, espera};
  const struct {
    const char* caso;
    Lineas lineas;
    std::string falta;  // part of a complaint expected; empty: none
  } casos[] = {
      {"append, sync, unlock, wait", unir({tomar, anotado, {agregar, sync}, fin}), ""},
      {"append, unlock, wait: not synced", unir({tomar, anotado, {agregar}, fin}), "not synced"},
      {"append, screen, then sync", unir({tomar, anotado, {agregar, pantalla, sync}, fin}), "writing to the screen"},
      {"append without the lock",
       unir({{abrir, abrirHistorial, cerrojoHistorial}, anotado, {agregar, sync, marca, soltarHistorial, espera}}),
       "without its lock"},
      {"another open of the file closed while its lock is held",
       unir({tomar,
             anotado,
             {"1 open ruta=ALUMNO.txt creat=0 excl=0 creado=0 fd=4 ino=1:10 tipo=reg r=4",
              "1 close fd=4 ino=1:10 tipo=reg r=0", agregar, sync},
             fin}),
       ""},
      {"wait with the lock held", unir({tomar, anotado, {agregar, sync, espera}}), "lock of ALUMNO.txt held"},
      {"append before the pending line", unir({tomar, {agregar, sync}, anotado, fin}), "pending line"},
      {"append after an unsynced pending line", unir({tomar, {pendiente, agregar, sync, syncHistorial}, fin}),
       "pending line"},
      {"pending line synced in an earlier hold of the history's lock",
       unir({tomar, anotado, {soltarHistorial, cerrojoHistorial, agregar, sync}, fin}), "pending line"},
      {"append after the mark", unir({tomar, anotado, {marca, agregar, sync, soltarHistorial, soltar, espera}}),
       "pending line"},
      {"append without the history's lock",
       unir({{abrir, cerrojo, abrirHistorial}, anotado, {agregar, sync, marca, soltar, espera}}),
       "without the history's lock"},
      {"history made, its name not synced before the record",
       unir({{abrir, cerrojo, historialHecho, cerrojoHistorial}, anotado, {agregar, sync, syncDir}, fin}),
       "history made, its directory not synced"},
      {"history made and its name synced",
       unir({{abrir, cerrojo, historialHecho, syncDir, cerrojoHistorial}, anotado, {agregar, sync}, fin}), ""},
      {"history locked before the students",
       unir({{abrir, abrirHistorial, cerrojoHistorial, cerrojo}, anotado, {agregar, sync}, fin}),
       "lock of ALUMNO.txt taken while that of HISTORIAL.txt is held"},
      {"deletion done right", unir({tomar, {temporal, copia, syncTemporal}, anotado, {renombre, syncDir}, fin}), ""},
      {"scratch renamed before the pending line",
       unir({tomar, {temporal, copia, syncTemporal, renombre}, anotado, {syncDir}, fin}), "pending line"},
      {"scratch renamed unsynced", unir({tomar, {temporal, copia}, anotado, {renombre, syncTemporal, syncDir}, fin}),
       "renamed before"},
      {"directory not synced after the rename",
       unir({tomar, {temporal, copia, syncTemporal}, anotado, {renombre}, fin}), "directory was synced after a rename"},
      {"rename with no lock",
       unir({tomar,
             {temporal, copia, syncTemporal},
             anotado,
             {marca, soltarHistorial, soltar, renombre, syncDir, espera}}),
       "no lock held"},
      {"created register written, its file system synced in place of the directory",
       unir({{"1 open ruta=ALUMNO.txt creat=1 excl=0 creado=1 fd=3 ino=1:10 tipo=reg r=3", cerrojo, abrirHistorial,
              cerrojoHistorial},
             anotado,
             {agregar, "1 syncfs fd=3 ino=1:10 tipo=reg r=0"},
             fin}),
       ""},
      {"created register written, directory never synced",
       unir({{"1 open ruta=ALUMNO.txt creat=1 excl=0 creado=1 fd=3 ino=1:10 tipo=reg r=3", cerrojo, abrirHistorial,
              cerrojoHistorial},
             anotado,
             {agregar, sync},
             fin}),
       "directory not synced"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Revision r = revisar(llamadas::deLineas(c.lineas));
    std::string todas;
    for (const std::string& f : r.faltas) todas += f + "\n";
    if (c.falta.empty())
      EXPECT_EQ(todas, "");
    else
      EXPECT_NE(todas.find(c.falta), std::string::npos) << (todas.empty() ? "none" : todas);
  }
}

}  // namespace
