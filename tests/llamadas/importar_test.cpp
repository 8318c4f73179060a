// An import stores all of its rows or none, whatever ends it:
// - killed with SIGKILL before any one of its noted calls, the register
//   holds, once the next order has settled what it left, exactly the records
//   it had or those and every row, and an import run again afterwards
//   finishes the job (or refuses rows already stored);
// - a power cut after any of its system calls: from the calls the preloaded
//   library notes, the states the disk could be left in are worked out (a
//   write is on disk once its file is synced; a name created or renamed
//   holds once its directory is synced), and every one of them, as the next
//   order settles it from the history, holds none of the rows or all of
//   them, and once it has ended (or writes to a terminal or pipe through the
//   system's write) a power cut leaves one state only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "disco.h"
#include "llamadas.h"

namespace {

using llamadas::Llamada;

bool existe(const std::string& ruta) {
  struct stat datos;
  return stat(ruta.c_str(), &datos) == 0;
}

using llamadas::inodo;

// A text field of `ancho` bytes: the text, then NULs.
std::string campo(const std::string& texto, size_t ancho) { return texto + std::string(ancho - texto.size(), '\0'); }

std::string entero(int32_t valor) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<uint32_t>(valor) >> (8 * i)) & 0xff);
  return bytes;
}

// The three kinds of record: the file, the record's size, the CSV header, and
// record i as stored and as a CSV row. Codes of records i < 10^6 of one kind
// are all distinct.
struct Tipo {
  const char* palabra;
  const char* archivo;
  size_t tamano;
  const char* cabecera;
  std::string (*registro)(int);
  std::string (*fila)(int);
};

std::string codigoAlumno(int i) {
  char c[16];
  std::snprintf(c, sizeof c, "%08d%c", i, 'A' + i % 26);
  return c;
}
std::string codigoCurso(int i) {
  char c[8];
  std::snprintf(c, sizeof c, "%c%c%03d%c", 'A' + i / 26000 % 26, 'A' + i / 1000 % 26, i % 1000, 'a' + i % 26);
  return c;
}
std::string letras(int i) { return std::string(1 + i % 10, static_cast<char>('a' + i % 26)); }

const Tipo TIPOS[] = {
    {"alumnos", "ALUMNO.txt", 59, "codigo,apellido,nombre,edad",
     [](int i) {
       return campo(codigoAlumno(i), 15) + campo(letras(i), 20) + campo(letras(i + 3), 20) + entero(i % 61);
     },
     [](int i) { return codigoAlumno(i) + "," + letras(i) + "," + letras(i + 3) + "," + std::to_string(i % 61); }},
    {"cursos", "CURSO.txt", 50, "codigo,nombre,creditos",
     [](int i) { return codigoCurso(i) + campo(letras(i), 40) + entero(1 + i % 5); },
     [](int i) { return codigoCurso(i) + "," + letras(i) + "," + std::to_string(1 + i % 5); }},
    {"notas", "NOTAALUMNO.txt", 35, "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal",
     [](int i) {
       std::string r = codigoAlumno(i) + codigoCurso(i % 7);
       for (int k = 0; k < 5; ++k) r += entero((i + k) % 21);
       return r;
     },
     [](int i) {
       std::string r = codigoAlumno(i) + "," + codigoCurso(i % 7);
       for (int k = 0; k < 5; ++k) r += "," + std::to_string((i + k) % 21);
       return r;
     }},
};

// Records [desde, hasta) of a kind, as stored and as a CSV file.
std::string registros(const Tipo& t, int desde, int hasta) {
  std::string bytes;
  for (int i = desde; i < hasta; ++i) bytes += t.registro(i);
  return bytes;
}
std::string csv(const Tipo& t, int desde, int hasta) {
  std::string texto = std::string(t.cabecera) + "\r\n";
  for (int i = desde; i < hasta; ++i) texto += t.fila(i) + "\r\n";
  return texto;
}

// ------------------------------------------------------------------ power cut

// What the register's name could hold after a power cut, once the next
// order has settled what the import left half done.
enum class Estado { Ninguna, Todas, Parcial, Perdido };

const char* nombreEstado(Estado e) {
  switch (e) {
    case Estado::Ninguna: return "none of the rows";
    case Estado::Todas: return "all of the rows";
    case Estado::Parcial: return "part of the rows";
    case Estado::Perdido: return "no register at all";
  }
  return "?";
}

// Follows the noted calls of one import and tells, after each, what a power
// cut would leave under the register's name (what reaches the disk when:
// disco.h) as the next order leaves it: while the history's pending line may
// be on disk with no mark after it, that order takes the change back (the
// appended rows cut off), unless every row was on disk when the mark began:
// then it finds the file whole and marks it done; otherwise the file stays
// as the disk holds it. It
// also judges the history as a journal (disco.h's Diario), and whether the
// register was written or replaced with no lock on it.
class Corte {
 public:
  // `nombre`: the register's file; `original`: its inode before ("" none);
  // `antes`: its bytes before; `conFilas`: its bytes with every row;
  // `historial`: the history's inode before ("" none), its bytes before and after.
  Corte(std::string nombre, const std::string& original, long long antes, long long conFilas,
        const std::string& historial = "", const std::string& historialAntes = "",
        const std::string& historialDespues = "")
      : nombre_(std::move(nombre)),
        original_(original),
        antes_(antes),
        conFilas_(conFilas),
        diario_({{nombre_, original}}, {}, historial, historialAntes, historialDespues) {}

  void ver(const Llamada& l) {
    const std::string ino = l["ino"];
    if (llamadas::esEscritura(l) && l["tipo"] == "reg" && l.bien()) {
      if (ino == disco().enlace(nombre_) && !bloqueado(ino)) falta("the register written with no lock on it", l);
    } else if (llamadas::esEscritura(l) && l["tipo"] != "reg") {
      // Someone is told something: what was done must be settled by now.
      const std::set<Estado> e = posibles();
      if (e.size() != 1) falta("output written while a power cut could still leave " + lista(e), l);
    } else if (l.nombre == "rename" && l.bien()) {
      if (llamadas::base(l["destino"]) == nombre_ && !bloqueado(disco().enlace(nombre_)))
        falta("the register replaced with no lock on it held", l);
    } else if (l.nombre == "cerrojo" && l.bien()) {
      if (l["cerrojo"] == "UN")
        bloqueados_.erase({l["fd"], ino});
      else
        bloqueados_.insert({l["fd"], ino});
    } else if (l.nombre == "close") {
      // A lock goes with its own descriptor; another open of the file, closed, leaves it.
      bloqueados_.erase({l["fd"], ino});
    }
    diario_.ver(l);
    for (Estado e : posibles()) {
      vistos_.insert(e);
      if (e == Estado::Parcial || e == Estado::Perdido)
        falta(std::string("a power cut here would leave ") + nombreEstado(e), l);
    }
  }

  // What the register's name could hold if the power went now, settled.
  std::set<Estado> posibles() const {
    using Fase = llamadas::Diario::Fase;
    const Fase fase = diario_.fase();
    std::set<Estado> e;
    // A pending line that may be on disk with no mark: taken back, whatever
    // reached the file; once it is marked with every write on disk, a lost
    // mark leaves the file whole, and so it is marked done.
    if (fase != Fase::Libre && fase != Fase::Cerrado) e.insert(Estado::Ninguna);
    // No pending line on disk, or its mark too: the file as the disk holds it.
    if (fase != Fase::Abierto)
      for (const std::string& ino : disco().posibles(nombre_)) e.insert(estadoDe(ino));
    return e;
  }

  const std::set<Estado>& vistos() const { return vistos_; }
  std::vector<std::string> faltas() const {
    std::vector<std::string> todas = faltas_;
    todas.insert(todas.end(), diario_.faltas().begin(), diario_.faltas().end());
    return todas;
  }

 private:
  const llamadas::Disco& disco() const { return diario_.disco(); }

  Estado estadoDe(const std::string& ino) const {
    if (ino.empty()) return original_.empty() ? Estado::Ninguna : Estado::Perdido;
    // Bytes not synced yet may be on disk in any part.
    if (!disco().enDisco(ino)) return Estado::Parcial;
    // The old register: rows appended in place; a new file: the whole of it.
    const long long escritos = disco().escritos(ino);
    const long long bytes = ino == original_ ? antes_ + escritos : escritos;
    if (bytes == antes_) return Estado::Ninguna;
    if (bytes == conFilas_) return Estado::Todas;
    return Estado::Parcial;
  }

  static std::string lista(const std::set<Estado>& e) {
    std::string texto;
    for (Estado x : e) texto += (texto.empty() ? "" : " or ") + std::string(nombreEstado(x));
    return texto;
  }

  void falta(const std::string& que, const Llamada& l) { faltas_.push_back(que + "\n    at: " + l.linea); }

  bool bloqueado(const std::string& ino) const {
    for (const auto& [fd, i] : bloqueados_)
      if (i == ino) return true;
    return false;
  }

  std::string nombre_, original_;
  long long antes_, conFilas_;
  llamadas::Diario diario_;
  std::set<std::pair<std::string, std::string>> bloqueados_;  // descriptor and inode of each lock held
  std::set<Estado> vistos_;
  std::vector<std::string> faltas_;
};

// The checker itself, on short made-up logs of an import of one row (59
// bytes) into a register of one student, the history (inode 1:20) empty
// before: each unsafe order is seen.
TEST(ImportarCorte, ElModeloVeCadaEstadoAMedias) {
  const std::string pendiente = R"({"id":0,"estado":"pendiente","archivos":[]})" + std::string("\n");
  const std::string marca = R"({"id":0,"estado":"hecho"})" + std::string("\n");
  const auto alHistorial = [](const std::string& linea) {
    const std::string n = std::to_string(linea.size());
    return "1 pwrite fd=4 ino=1:20 tipo=reg bytes=" + n + " r=" + n;
  };
  const std::string abrir = "1 open ruta=ALUMNO.txt creat=0 excl=0 creado=0 fd=3 ino=1:10 tipo=reg r=3";
  const std::string crear = "1 open ruta=ALUMNO.txt creat=1 excl=1 creado=1 fd=3 ino=1:10 tipo=reg r=3";
  const std::string cerrojo = "1 cerrojo fd=3 ino=1:10 tipo=reg orden=OFD_SETLKW cerrojo=WR desde=0 largo=0 r=0";
  const std::string anotar = alHistorial(pendiente);
  const std::string marcar = alHistorial(marca);
  const std::string syncHistorial = "1 fsync fd=4 ino=1:20 tipo=reg r=0";
  const std::string fila = "1 pwrite fd=3 ino=1:10 tipo=reg bytes=59 r=59";
  const std::string filaCorta = "1 pwrite fd=3 ino=1:10 tipo=reg bytes=59 r=30";
  const std::string syncRegistro = "1 fsync fd=3 ino=1:10 tipo=reg r=0";
  const std::string syncDir = "1 fsync fd=5 ino=1:2 tipo=dir r=0";
  const std::string cuenta = "1 write fd=1 ino=0:5 tipo=chr bytes=20 r=20";
  const std::string temporal = "1 open ruta=TEMPORAL.txt creat=1 excl=1 creado=1 fd=6 ino=1:11 tipo=reg r=6";
  const std::string copia = "1 write fd=6 ino=1:11 tipo=reg bytes=118 r=118";
  const std::string syncTemporal = "1 fsync fd=6 ino=1:11 tipo=reg r=0";
  const std::string renombre = "1 rename origen=TEMPORAL.txt destino=ALUMNO.txt ino=1:11 r=0";
  const struct {
    const char* caso;
    bool nuevo;  // the register made by the import: no file before
    std::vector<std::string> lineas;
    std::string falta;  // part of a complaint expected; empty: none
  } casos[] = {
      {"pending line synced, row, sync, mark synced, count",
       false,
       {abrir, cerrojo, anotar, syncHistorial, fila, syncRegistro, marcar, syncHistorial, cuenta},
       ""},
      {"into a new file, its name synced",
       true,
       {crear, syncDir, cerrojo, anotar, syncHistorial, fila, syncRegistro, marcar, syncHistorial, cuenta},
       ""},
      {"the row written before the pending line was synced",
       false,
       {abrir, cerrojo, anotar, fila, syncHistorial, syncRegistro, marcar, syncHistorial, cuenta},
       "before the history's pending line was on disk"},
      {"the row written with no pending line", false, {abrir, cerrojo, fila, syncRegistro, cuenta}, "part of the rows"},
      {"marked before the row was synced",
       false,
       {abrir, cerrojo, anotar, syncHistorial, fila, marcar, syncRegistro, syncHistorial, cuenta},
       "before every write of ALUMNO.txt was on disk"},
      {"a short write of the row",
       false,
       {abrir, cerrojo, anotar, syncHistorial, filaCorta, syncRegistro, marcar, syncHistorial, cuenta},
       "part of the rows"},
      {"count told before the mark",
       false,
       {abrir, cerrojo, anotar, syncHistorial, fila, syncRegistro, cuenta, marcar, syncHistorial},
       "output written before the change was settled on disk"},
      // Its mark lost, the file holds every row and the next order marks it done.
      {"count told after the mark, the mark not synced",
       false,
       {abrir, cerrojo, anotar, syncHistorial, fila, syncRegistro, marcar, cuenta},
       ""},
      {"into a new file whose name was never synced",
       true,
       {crear, cerrojo, anotar, syncHistorial, fila, syncRegistro, marcar, syncHistorial, cuenta},
       "its directory not synced"},
      {"a copy renamed over the register with no pending line",
       false,
       {abrir, cerrojo, temporal, copia, syncTemporal, renombre, syncDir, cuenta},
       "changed before the history's pending line was on disk"},
      {"appended in place without the lock",
       false,
       {abrir, anotar, syncHistorial, fila, syncRegistro, marcar, syncHistorial, cuenta},
       "with no lock on it"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Corte corte("ALUMNO.txt", c.nuevo ? "" : "1:10", c.nuevo ? 0 : 59, c.nuevo ? 59 : 59 * 2, "1:20", "",
                pendiente + marca);
    for (const Llamada& l : llamadas::deLineas(c.lineas)) corte.ver(l);
    std::string todas;
    for (const std::string& f : corte.faltas()) todas += f + "\n";
    if (c.falta.empty()) {
      EXPECT_EQ(todas, "");
      EXPECT_EQ(corte.posibles(), std::set<Estado>{Estado::Todas});
    } else {
      EXPECT_NE(todas.find(c.falta), std::string::npos) << (todas.empty() ? "none" : todas);
    }
  }
}

// One run of registro importar in `dir`, noting its calls into `registro`
// when that is not empty. Returns its exit status (-1 if it did not end).
int importar(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
             const std::string& registro = "", std::string* pantalla = nullptr) {
  arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
  arnes::Sesion s(registro.empty() ? o : llamadas::conLibreria(o, registro));
  if (!s.esperarFin()) {
    ADD_FAILURE() << "registro did not end" << s.volcado();
    return -1;
  }
  if (pantalla) *pantalla = s.volcado();
  return s.codigoSalida();
}

TEST(ImportarCorte, CadaEstadoTrasUnCorteTieneTodasLasFilasONinguna) {
  const struct {
    const char* caso;
    const Tipo& tipo;
    int guardados;  // records already stored (-1: no file)
    int filas;
    std::string (*entrada)(const Tipo&, int, int);  // the input of rows [desde, hasta)
    int estado;
  } casos[] = {
      {"students into a register of 3", TIPOS[0], 3, 40, csv, 0},
      {"students into a directory with no register", TIPOS[0], -1, 40, csv, 0},
      {"courses into an empty register", TIPOS[1], 0, 12, csv, 0},
      {"grades into a register of 2", TIPOS[2], 2, 30, csv, 0},
      {"a refused row: nothing stored", TIPOS[0], 3, 5,
       [](const Tipo& t, int desde, int hasta) { return csv(t, desde, hasta) + "99999999Z,Ruiz,Eva,61\r\n"; }, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir, notas;
    const std::string ruta = dir.archivo(c.tipo.archivo);
    const std::string antes = c.guardados < 0 ? "" : registros(c.tipo, 0, c.guardados);
    if (c.guardados >= 0) arnes::escribirArchivo(ruta, antes);
    const int desde = c.guardados < 0 ? 0 : c.guardados;
    arnes::escribirArchivo(dir.archivo("filas.csv"), c.entrada(c.tipo, desde, desde + c.filas));
    // Grade i names student i and course i % 7: an import takes only stored ones.
    if (&c.tipo == &TIPOS[2]) {
      arnes::escribirArchivo(dir.archivo(TIPOS[0].archivo), registros(TIPOS[0], 0, desde + c.filas));
      arnes::escribirArchivo(dir.archivo(TIPOS[1].archivo), registros(TIPOS[1], 0, 7));
    }
    const std::string original = inodo(ruta);
    const std::string log = notas.archivo("llamadas.log");

    std::string pantalla;
    EXPECT_EQ(importar(dir, {"importar", c.tipo.palabra, "filas.csv"}, log, &pantalla), c.estado) << pantalla;
    const std::string conFilas = antes + registros(c.tipo, desde, desde + c.filas);
    if (c.estado == 0) {
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), conFilas) << "every row stored, in input order";
    } else {
      EXPECT_EQ(existe(ruta), c.guardados >= 0);
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), antes) << "nothing stored";
    }

    Corte corte(c.tipo.archivo, original, static_cast<long long>(antes.size()), static_cast<long long>(conFilas.size()),
                "", "", arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
    const std::vector<Llamada> lista = llamadas::leer(log);
    for (const Llamada& l : lista) corte.ver(l);
    std::string todas;
    for (const Llamada& l : lista) todas += "  " + l.linea + "\n";
    for (const std::string& f : corte.faltas()) ADD_FAILURE() << f;
    // The walk went from none of the rows to all of them (or stayed at none).
    const std::set<Estado> esperados =
        c.estado == 0 ? std::set<Estado>{Estado::Ninguna, Estado::Todas} : std::set<Estado>{Estado::Ninguna};
    EXPECT_EQ(corte.vistos(), esperados) << todas;
    EXPECT_EQ(corte.posibles(), std::set<Estado>{c.estado == 0 ? Estado::Todas : Estado::Ninguna}) << todas;
    if (HasFailure()) std::cerr << "calls noted:\n" << todas;
  }
}

// ------------------------------------------------------------------ kill -9

// Kills an import at chosen calls: one whole import noted by the library
// gives its calls, and each run after it stops itself just before one of
// them (llamadas::llamadasElegidas: every call when they are few, else an
// even spread with every rename, truncation, sync and the first and last
// write of each file) and is killed there. Killed in the middle of its
// appends the register may hold part of the rows; the next order (here
// historial) settles it first, and only what it leaves is judged: none of
// the rows or all of them, shown in the history exactly when all are there.
// Then it is run again to its end.
TEST(ImportarCorte, MatadoEnCualquierMomentoDejaTodasLasFilasONinguna) {
  const Tipo& tipo = TIPOS[0];
  constexpr int GUARDADOS = 5000, FILAS = 5000;
  const std::string antes = registros(tipo, 0, GUARDADOS);
  const std::string conFilas = antes + registros(tipo, GUARDADOS, GUARDADOS + FILAS);
  arnes::DirectorioTemporal entrada;
  arnes::escribirArchivo(entrada.archivo("filas.csv"), csv(tipo, GUARDADOS, GUARDADOS + FILAS));
  const std::vector<std::string> argumentos = {"importar", "alumnos", entrada.archivo("filas.csv")};

  // The calls of a whole import, uninterrupted.
  std::vector<Llamada> entera;
  {
    arnes::DirectorioTemporal dir, notas;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), antes);
    ASSERT_EQ(importar(dir, argumentos, notas.archivo("llamadas.log")), 0);
    ASSERT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), conFilas);
    entera = llamadas::delPrimero(llamadas::leer(notas.archivo("llamadas.log")));
    ASSERT_FALSE(entera.empty());
  }
  // As many spread kills as the random ones that came before, plus the change's own steps.
  const std::vector<long> paradas = llamadas::llamadasElegidas(entera, 1, 16);

  int ninguna = 0, todas = 0, deshechas = 0;
  for (const long k : paradas) {
    const Llamada& en = entera[static_cast<size_t>(k - 1)];
    SCOPED_TRACE("killed before call " + std::to_string(k) + " of " + std::to_string(entera.size()) + ": " + en.linea);
    arnes::DirectorioTemporal dir;
    const std::string ruta = dir.archivo("ALUMNO.txt");
    arnes::escribirArchivo(ruta, antes);
    {
      const arnes::Opciones o{.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
      arnes::Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(o, ""), k));
      ASSERT_TRUE(llamadas::matarDetenido(s));
    }
    const std::string matado = arnes::leerArchivoOVacio(ruta);
    const int visto = importar(dir, {"historial"});
    const std::string quedo = arnes::leerArchivoOVacio(ruta);
    // Rows written but the change not marked done: taken back.
    deshechas += quedo != matado;
    if (quedo == antes) {
      ++ninguna;
      EXPECT_EQ(visto, 1) << "historial shows an import that is not there";
      // Run again, it stores every row, whatever the killed one left behind.
      EXPECT_EQ(importar(dir, argumentos), 0);
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), conFilas);
    } else if (quedo == conFilas) {
      ++todas;
      EXPECT_EQ(visto, 0) << "historial does not show the import it stored";
      // Run again, every row is refused: their codes are stored.
      EXPECT_EQ(importar(dir, argumentos), 1);
      EXPECT_EQ(arnes::leerArchivoOVacio(ruta), conFilas);
    } else {
      ADD_FAILURE() << "settled, the register holds " << quedo.size() << " bytes (killed, " << matado.size()
                    << "): neither the " << antes.size() << " it had nor the " << conFilas.size() << " with every row";
    }
  }
  std::cout << "killed " << paradas.size() << " imports of " << FILAS << " rows (a whole one makes " << entera.size()
            << " noted calls): " << ninguna << " left none of the rows, " << todas << " all of them; " << deshechas
            << " had rows written that the next order took back\n";
  EXPECT_GT(deshechas, 0) << "no kill fell after the rows were written: the taking back went unchecked";
}

}  // namespace
