// The order of pregunta1's system calls through a visit of each entry screen
// and a deletion, as the preloaded library notes them. A screen cannot show a
// sync, so this is where the promises behind "stored" are checked:
// - every record appended is synced before the program writes to the screen
//   or waits for a key or a line, and so is the directory entry of a file the
//   visit created;
// - the scratch file of a deletion is synced before it is renamed over the
//   register, and the directory is synced after the rename, before the
//   screen or a wait;
// - where the directory cannot be opened to be synced (the user may write
//   it but not read it), its whole file system is synced in its place;
// - no lock is held while the program waits for a key or a line, and every
//   append and the rename are made under one.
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
        bloqueados_.insert({l["fd"], ino});
        if (l["cerrojo"] == "WR") ++r_.cerrojos;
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

  void escritura(const Llamada& l, const std::string& ino) {
    const std::string n = nombre(ino);
    if (n == "TEMPORAL.txt") {
      ++r_.escriturasTemporal;
      if (bloqueados_.empty()) falta("the scratch file is written with no lock held", l);
    } else if (esDeDatos(n)) {
      if (!bloqueado(ino)) falta("a record appended to " + n + " without its lock", l);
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
    pendientes_.erase(ino);
    for (const std::string& a : agregadosSinSync_[ino]) ++r_.agregados[a];
    agregadosSinSync_.erase(ino);
  }

  void renombre(const Llamada& l) {
    const std::string ino = l["ino"];
    if (base(l["origen"]) == "TEMPORAL.txt" && base(l["destino"]) == "ALUMNO.txt") ++r_.renombres;
    if (pendientes_.count(ino)) falta("the scratch file renamed before its last write was synced", l);
    if (bloqueados_.empty()) falta("the register replaced with no lock held", l);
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

  bool bloqueado(const std::string& ino) const {
    for (const auto& [fd, i] : bloqueados_)
      if (i == ino) return true;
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
  EXPECT_GE(r.cerrojos, 4) << "each append and the rewrite take a write lock" << todas;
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
  const struct {
    const char* caso;
    std::vector<std::string> lineas;
    std::string falta;  // part of a complaint expected; empty: none
  } casos[] = {
      {"append, sync, unlock, wait", {abrir, cerrojo, agregar, sync, soltar, espera}, ""},
      {"append, unlock, wait: not synced", {abrir, cerrojo, agregar, soltar, espera}, "not synced"},
      {"append, screen, then sync", {abrir, cerrojo, agregar, pantalla, sync, soltar, espera}, "writing to the screen"},
      {"append without the lock", {abrir, agregar, sync, espera}, "without its lock"},
      {"another open of the file closed while its lock is held",
       {abrir, cerrojo, "1 open ruta=ALUMNO.txt creat=0 excl=0 creado=0 fd=4 ino=1:10 tipo=reg r=4",
        "1 close fd=4 ino=1:10 tipo=reg r=0", agregar, sync, soltar, espera},
       ""},
      {"wait with the lock held", {abrir, cerrojo, agregar, sync, espera}, "lock of ALUMNO.txt held"},
      {"deletion done right", {abrir, cerrojo, temporal, copia, syncTemporal, renombre, syncDir, soltar, espera}, ""},
      {"scratch renamed unsynced",
       {abrir, cerrojo, temporal, copia, renombre, syncTemporal, syncDir, soltar, espera},
       "renamed before"},
      {"directory not synced after the rename",
       {abrir, cerrojo, temporal, copia, syncTemporal, renombre, soltar, espera},
       "directory was synced after a rename"},
      {"rename with no lock",
       {abrir, cerrojo, temporal, copia, syncTemporal, soltar, renombre, syncDir, espera},
       "no lock held"},
      {"created register written, its file system synced in place of the directory",
       {"1 open ruta=ALUMNO.txt creat=1 excl=0 creado=1 fd=3 ino=1:10 tipo=reg r=3", cerrojo, agregar,
        "1 syncfs fd=3 ino=1:10 tipo=reg r=0", soltar, espera},
       ""},
      {"created register written, directory never synced",
       {"1 open ruta=ALUMNO.txt creat=1 excl=0 creado=1 fd=3 ino=1:10 tipo=reg r=3", cerrojo, agregar, sync, soltar,
        espera},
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
