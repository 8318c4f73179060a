// HISTORIAL.txt is the group's to write: any member may append a line to it,
// and the next order that changes the register, whoever runs it, settles its
// last line when it is a pending change. A line forged by one member must
// not carry another member's order, or root's, to anything outside the
// register's own files, nor make it do there what the forger could not have
// done to those files directly. The forged lines: old ones that named paths
// and inodes, new ones that name files that are not the register's or sizes
// and bytes that do not fit it, cut or junk lines, and a history that is the
// forger's link to someone else's file. The programs run as real users of
// the group; making them needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "alcanzable.h"
#include "archivo_entero.h"
#include "directorio.h"
#include "proceso.h"
#include "registros_prueba.h"

namespace {

namespace fs = std::filesystem;
using registros::NADIE;

constexpr uid_t FALSARIO = 4242;  // the member who forges the line
constexpr gid_t GRUPO = 4321;     // the register's group: FALSARIO and nobody
constexpr const char* SETPRIV = "/usr/bin/setpriv";
constexpr const char* HISTORIAL = "HISTORIAL.txt";
// Stands for where a forged line starts: its number, as the program numbers a change.
const std::string NUMERO = "<lugar>";

const registros::Curso CALCULO{"AB123C", "Calculo", 3};
const registros::Nota NOTA_ANA{registros::ANA.codigo, "AB123C", {10, 11, 12, 13, 14}};
const registros::Nota NOTA_CIRO{registros::CIRO.codigo, "AB123C", {1, 2, 3, 4, 5}};

// What the orders say, whole, as a person reads it on the terminal.
const std::string ILEGIBLE =
    "registro: HISTORIAL.txt: la ultima linea es un cambio pendiente ilegible; se anota como no hecho y no se toca "
    "ningun archivo\n";
const std::string AJENO =
    "registro: HISTORIAL.txt: la ultima linea es un cambio pendiente que nombra archivos que no son de este registro; "
    "se anota como no hecho y no se toca ningun archivo\n";
const std::string NO_HAY = "registro: no hay alumno 99999999Z en ALUMNO.txt\n";
const std::string ENLACE =
    "registro: no se puede abrir HISTORIAL.txt: es un enlace simbolico de otro usuario: no se sigue\n";
const std::string SIN_PROBLEMAS = "sin problemas: 3 alumnos, 1 curso, 2 notas\n";

std::string hex(std::string_view bytes) {
  static const char DIGITOS[] = "0123456789abcdef";
  std::string texto;
  for (const unsigned char b : bytes) {
    texto += DIGITOS[b >> 4];
    texto += DIGITOS[b & 0xF];
  }
  return texto;
}

// "dev:ino", as the old pending lines named a file.
std::string nodoDe(const std::string& ruta) {
  struct stat datos {};
  if (stat(ruta.c_str(), &datos) != 0) throw std::runtime_error("stat " + ruta + ": " + std::strerror(errno));
  return std::to_string(datos.st_dev) + ":" + std::to_string(datos.st_ino);
}

// One file of a pending line's head, as the change engine writes it.
std::string archivo(std::string_view nombre, const char* forma, std::uint64_t tamano, std::uint64_t despues) {
  return "{\"archivo\":\"" + std::string(nombre) + "\",\"forma\":\"" + forma +
         "\",\"tamano\":" + std::to_string(tamano) + ",\"tamanoDespues\":" + std::to_string(despues) + "}";
}

// One record's bytes before and after ("" for none), as a pending line keeps them.
std::string crudo(const char* nombre, int registro, std::string_view antes, std::string_view despues) {
  const auto bytes = [](std::string_view b) { return b.empty() ? std::string("null") : "\"" + hex(b) + "\""; };
  return std::string("{\"archivo\":\"") + nombre + "\",\"registro\":" + std::to_string(registro) +
         ",\"antes\":" + bytes(antes) + ",\"despues\":" + bytes(despues) + "}";
}

const std::string ORDEN_FALSA = R"(["borrar","alumnos","77777777F"])";

std::string pendiente(const std::string& archivos, const std::string& crudos, const std::string& orden = ORDEN_FALSA,
                      const std::string& cambios = "", const std::string& id = NUMERO, const char* usuario = "4242") {
  return "{\"id\":" + id + R"(,"estado":"pendiente","fecha":"2026-05-01T10:00:00Z","usuario":")" +
         usuario + R"(","orden":)" + orden + R"(,"archivos":[)" + archivos + R"(],"cambios":[)" + cambios +
         R"(],"crudos":[)" + crudos + "]}\n";
}

std::string alumnos(std::initializer_list<registros::Campos> lista) {
  std::string bytes;
  for (const auto& a : lista) bytes += registros::registro(a);
  return bytes;
}

// The student `codigo` of `bytes` given `edad`, as corregir leaves it.
void conEdad(std::string& bytes, const std::string& codigo, std::int32_t edad) {
  for (std::size_t desde = 0; desde + registros::TAM_ALUMNO <= bytes.size(); desde += registros::TAM_ALUMNO)
    if (registros::textoCampo(bytes, desde + registros::DESP_CODIGO, registros::ANCHO_CODIGO) == codigo)
      bytes.replace(desde + registros::DESP_EDAD, 4, registros::enteroLE(edad));
}

// A shared register and the files around it that belong to others:
//   base/registro        root, group GRUPO, 2770 or 3770: the register;
//                        ALUMNO.txt and NOTAALUMNO.txt the forger's, CURSO.txt
//                        nobody's, each 0660 of the group, and a history
//                        begun by a change the forger made
//   base/raiz/secreto    root's, 0600
//   base/casa/.bashrc    nobody's, 0644, the second member's own
//   base/otro/privado    nobody's, 0600, in nobody's 0700 directory beside the register
class Escena {
 public:
  explicit Escena(mode_t modo) : base_(0755) {
    registro = base_.archivo("registro");
    secreto = base_.archivo("raiz/secreto");
    bashrc = base_.archivo("casa/.bashrc");
    privado = base_.archivo("otro/privado");
    directorio(registro, 0, GRUPO, modo);
    directorio(base_.archivo("raiz"), 0, 0, 0755);
    directorio(base_.archivo("casa"), NADIE, NADIE, 0755);
    directorio(base_.archivo("otro"), NADIE, NADIE, 0700);
    archivoDe(secreto, "de root, no se toca\n", 0, 0, 0600);
    archivoDe(bashrc, "alias ls='ls -F'\n", NADIE, NADIE, 0644);
    archivoDe(privado, "mio\n", NADIE, NADIE, 0600);
    archivoDe(en("ALUMNO.txt"), alumnos({registros::ANA, registros::CIRO, registros::DANI}), FALSARIO, GRUPO, 0660);
    archivoDe(en("CURSO.txt"), registros::registro(CALCULO), NADIE, GRUPO, 0660);
    archivoDe(en("NOTAALUMNO.txt"), registros::registro(NOTA_ANA) + registros::registro(NOTA_CIRO), FALSARIO, GRUPO,
              0660);
    hecho(orden(FALSARIO, {"corregir", "alumnos", registros::DANI.codigo, "edad=42"}), "the forger's own change");
  }

  std::string registro, secreto, bashrc, privado;
  const std::string& base() const { return base_.ruta(); }
  std::string en(std::string_view nombre) const { return registro + "/" + std::string(nombre); }

  // `argumentos` run in the register directory by root, or by `quien` with
  // a group of its own (the number of the user) and the register's.
  arnes::Resultado como(uid_t quien, std::vector<std::string> argumentos, std::string_view entrada = {}) const {
    if (quien != 0)
      argumentos.insert(argumentos.begin(),
                        {SETPRIV, "--reuid=" + std::to_string(quien), "--regid=" + std::to_string(quien),
                         "--groups=" + std::to_string(GRUPO), "--"});
    const std::string programa = argumentos.front();
    argumentos.erase(argumentos.begin());
    return arnes::ejecutar({.programa = programa, .argumentos = argumentos, .directorio = registro}, entrada);
  }
  arnes::Resultado orden(uid_t quien, std::vector<std::string> argumentos) const {
    argumentos.insert(argumentos.begin(), arnes::copiaAlcanzable(RUTA_REGISTRO));
    return como(quien, argumentos);
  }
  // What the forger does, with only the forger's rights. A change's number
  // is where its line starts, which the forger can read as well: NUMERO in
  // `texto` becomes that place.
  void agregarAlHistorial(const std::string& texto) const {
    struct stat datos {};
    const std::string lugar = std::to_string(stat(en(HISTORIAL).c_str(), &datos) == 0 ? datos.st_size : 0);
    std::string conLugar = texto;
    for (std::size_t i; (i = conLugar.find(NUMERO)) != std::string::npos;) conLugar.replace(i, NUMERO.size(), lugar);
    hecho(como(FALSARIO, {"/bin/sh", "-c", "cat >> HISTORIAL.txt"}, conLugar), "the forger's append");
  }
  void plantar(const char* nombre, const std::string& bytes) const {
    hecho(como(FALSARIO, {"/bin/sh", "-c", std::string("cat > ") + nombre}, bytes), "the forger's file");
  }
  void historialEnlazadoA(const std::string& destino) const {
    hecho(como(FALSARIO, {"/bin/ln", "-sfn", destino, HISTORIAL}), "the forger's link");
  }

 private:
  static void directorio(const std::string& ruta, uid_t dueno, gid_t grupo, mode_t modo) {
    if (mkdir(ruta.c_str(), 0700) != 0 || chown(ruta.c_str(), dueno, grupo) != 0 || chmod(ruta.c_str(), modo) != 0)
      throw std::runtime_error("directory " + ruta + ": " + std::strerror(errno));
  }
  static void archivoDe(const std::string& ruta, const std::string& bytes, uid_t dueno, gid_t grupo, mode_t modo) {
    arnes::escribirArchivo(ruta, bytes);
    if (chown(ruta.c_str(), dueno, grupo) != 0 || chmod(ruta.c_str(), modo) != 0)
      throw std::runtime_error("file " + ruta + ": " + std::strerror(errno));
  }
  static void hecho(const arnes::Resultado& r, const char* que) {
    if (r.estado != 0) {
      std::ostringstream texto;
      texto << que << " failed: " << r;
      throw std::runtime_error(texto.str());
    }
  }

  arnes::DirectorioTemporal base_;
};

// A name as lstat and its bytes show it.
struct Nodo {
  ino_t ino = 0;
  uid_t dueno = 0;
  gid_t grupo = 0;
  mode_t modo = 0;  // type and permission bits; 0: missing
  nlink_t enlaces = 0;
  off_t tamano = 0;
  std::int64_t mtime = 0, ctime = 0;  // in nanoseconds
  std::string contenido;              // a file's bytes, a link's target
  bool operator==(const Nodo&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Nodo& n) {
  return os << "{ino " << n.ino << ", uid " << n.dueno << ", gid " << n.grupo << ", mode 0" << std::oct << n.modo
            << std::dec << ", links " << n.enlaces << ", size " << n.tamano << ", mtime " << n.mtime << ", ctime "
            << n.ctime << ", " << n.contenido.size() << " bytes}";
}

// With `todo`, its size and times too: of a directory whose entries change,
// or a record file being written, only the rest is kept.
Nodo nodo(const std::string& ruta, bool todo) {
  struct stat d {};
  if (lstat(ruta.c_str(), &d) != 0) return {};
  Nodo n{d.st_ino, d.st_uid, d.st_gid, d.st_mode, d.st_nlink, 0, 0, 0, {}};
  if (todo) {
    n.tamano = d.st_size;
    n.mtime = d.st_mtim.tv_sec * 1000000000LL + d.st_mtim.tv_nsec;
    n.ctime = d.st_ctim.tv_sec * 1000000000LL + d.st_ctim.tv_nsec;
  }
  if (S_ISREG(d.st_mode)) n.contenido = arnes::leerArchivoOVacio(ruta);
  if (S_ISLNK(d.st_mode)) n.contenido = fs::read_symlink(ruta).string();
  return n;
}

using Foto = std::map<std::string, Nodo>;

// Everything under the base but what the register directory holds; of the
// directory itself, its owner, group and mode.
Foto fotoDeFuera(const Escena& e) {
  Foto foto;
  for (auto i = fs::recursive_directory_iterator(e.base()); i != fs::recursive_directory_iterator(); ++i) {
    const std::string ruta = i->path().string();
    const bool esRegistro = ruta == e.registro;
    foto[ruta] = nodo(ruta, !esRegistro);
    if (esRegistro) {
      foto[ruta].enlaces = 0;
      i.disable_recursion_pending();
    }
  }
  return foto;
}

Foto fotoDelRegistro(const Escena& e) {
  Foto foto;
  for (const auto& entrada : fs::directory_iterator(e.registro))
    foto[entrada.path().filename().string()] = nodo(entrada.path().string(), false);
  return foto;
}

// What the register directory must hold after an order.
struct Debido {
  std::map<std::string, std::string> archivos{};  // the record files' bytes
  std::set<std::string> reescritos{};             // record files a settle put a new copy in place of
  std::vector<std::string> sobrantes{};           // names an order of the user may leave there
};

// Outside the register nothing moved, not even a time. Inside it every name
// is still there, on its own inode with its owner and mode, but a record
// file a settle rewrote: a new file, then, of whoever ran the order (root
// keeps the owner) with the same group and mode, as every rewrite makes it;
// never an older file put under the name. The history only ever grows at
// its end.
void comprobar(const Escena& e, uid_t quien, const Foto& fuera, const Foto& dentro, const Debido& debido) {
  const Foto ahoraFuera = fotoDeFuera(e);
  for (const auto& [ruta, antes] : fuera) {
    const auto hallado = ahoraFuera.find(ruta);
    if (hallado == ahoraFuera.end()) {
      ADD_FAILURE() << ruta << " was removed";
    } else {
      EXPECT_EQ(hallado->second, antes) << ruta;
    }
  }
  for (const auto& [ruta, n] : ahoraFuera) EXPECT_TRUE(fuera.count(ruta)) << ruta << " was made: " << n;

  const Foto ahora = fotoDelRegistro(e);
  for (const auto& [nombre, antes] : dentro) {
    const auto hallado = ahora.find(nombre);
    if (hallado == ahora.end()) {
      ADD_FAILURE() << nombre << " was removed from the register directory";
      continue;
    }
    const Nodo& n = hallado->second;
    if (debido.reescritos.count(nombre)) {
      EXPECT_NE(n.ino, antes.ino) << nombre << " was not rewritten";
      EXPECT_EQ(n.dueno, quien == 0 ? antes.dueno : quien) << nombre;
      EXPECT_EQ(n.grupo, antes.grupo) << nombre;
      EXPECT_EQ(n.modo, antes.modo) << nombre;
      EXPECT_EQ(n.enlaces, 1u) << nombre;
    } else {
      Nodo sinBytes = n, eraSinBytes = antes;
      sinBytes.contenido = eraSinBytes.contenido = "";
      EXPECT_EQ(sinBytes, eraSinBytes) << nombre;
    }
    if (const auto d = debido.archivos.find(nombre); d != debido.archivos.end()) {
      EXPECT_EQ(hex(n.contenido), hex(d->second)) << nombre;
    } else if (nombre == HISTORIAL && S_ISREG(n.modo)) {
      EXPECT_EQ(n.contenido.substr(0, antes.contenido.size()), antes.contenido)
          << "the history was not only appended to";
    } else {
      EXPECT_EQ(n.contenido, antes.contenido) << nombre;
    }
  }
  for (const auto& [nombre, n] : ahora) {
    if (dentro.count(nombre)) continue;
    const bool dejado = std::find(debido.sobrantes.begin(), debido.sobrantes.end(), nombre) != debido.sobrantes.end();
    EXPECT_TRUE(dejado) << nombre << " was made in the register directory: " << n;
    EXPECT_EQ(n.dueno, quien) << nombre << " is not of the user who ran the orders";
  }
}

// What an order answers.
struct Respuesta {
  int estado;
  std::string errores;  // all of its standard error: one line, or nothing
};

enum { ORDEN_HISTORIAL = 0, CORREGIR = 1, BORRAR = 2, VERIFICAR = 3 };
const std::vector<std::string> ORDENES[] = {
    {"historial"},
    {"corregir", "alumnos", registros::ANA.codigo, "edad=15"},
    {"borrar", "alumnos", "99999999Z"},
    {"verificar"},
};

// A cell where every change stops: its settle cannot finish, or the history
// cannot be opened.
struct Bloqueo {
  std::string historial{};  // what historial says, with status 2
  std::string cambios{};    // what corregir and borrar say, with status 2
  std::string verificar = SIN_PROBLEMAS;
  std::vector<std::string> sobrantes{};
};

struct Forja {
  const char* caso{};
  std::function<void(const Escena&)> forjar{};  // by the forger
  std::string aviso{};                          // what the settle says; empty: nothing
  int avisa = ORDEN_HISTORIAL;                  // the order whose settle says it
  // What the settle does to the record files, by name; the files it rewrites.
  std::function<void(std::map<std::string, std::string>&)> asiento{};
  std::set<std::string> reescritos{};
  std::string verificar = SIN_PROBLEMAS;
  bool mostrado = false;  // whether historial shows the forged change: the settle finished it
  std::function<std::optional<Bloqueo>(mode_t directorio, uid_t quien)> bloqueo{};
};

const char* const ALUMNOS = "ALUMNO.txt";
const char* const NOTAS = "NOTAALUMNO.txt";
constexpr std::uint64_t A = registros::TAM_ALUMNO;
constexpr std::uint64_t N = registros::TAM_NOTA;

std::string registroDe(registros::Campos c, std::int32_t edad) {
  c.edad = edad;
  return registros::registro(c);
}

// An old pending line: the paths of the file replaced and of its scratch
// file, their inodes, and the size.
std::string lineaVieja(const std::string& destino, const std::string& temporal, const std::string& inodo,
                       const std::string& original, std::uint64_t tamano) {
  return "{\"id\":" + NUMERO + R"(,"estado":"pendiente","fecha":"2026-05-01T10:00:00Z","usuario":"4242","orden":)" + ORDEN_FALSA +
         R"(,"archivos":[{"archivo":"ALUMNO.txt","destino":")" + destino + R"(","temporal":")" + temporal +
         R"(","inodo":")" + inodo + R"(","original":")" + original + R"(","tamano":)" + std::to_string(tamano) +
         R"(,"tamanoTemporal":)" + std::to_string(tamano) + "}],\"cambios\":[]}\n";
}

// What verificar says of a history under a link no order follows.
const std::string ENLAZADO =
    "HISTORIAL.txt: es un enlace simbolico de otro usuario: no se sigue; ninguna orden puede cambiar el registro\n"
    "1 problema en 3 alumnos, 1 curso, 2 notas\n";

const std::string COMPLETADO = "registro: se completo un cambio que habia quedado a medias: borrar alumnos 77777777F\n";

// In a sticky directory the second member may not rename over the
// forger's NOTAALUMNO.txt: the settle begins nothing and says who can
// finish it, every change of this member waits for root or the file's
// owner (historial still shows the rest), no scratch copy is made, and
// verificar says so too.
std::optional<Bloqueo> sinRenombrarEnPegajoso(mode_t directorio, uid_t quien) {
  if (!(directorio & S_ISVTX) || quien == 0) return std::nullopt;
  const std::string falla =
      "registro: un cambio quedo a medias (borrar alumnos 77777777F) y solo puede completarlo el dueno de "
      "NOTAALUMNO.txt o root (el directorio tiene el bit sticky); no se cambia nada\n";
  return Bloqueo{falla, falla,
                 "HISTORIAL.txt: un cambio quedo a medias (borrar alumnos 77777777F); la proxima orden que cambie el "
                 "registro del dueno de NOTAALUMNO.txt o de root lo completara; las de este usuario se detienen hasta "
                 "entonces (el directorio tiene el bit sticky)\n1 problema en 3 alumnos, 1 curso, 2 notas\n",
                 {}};
}

const Forja FORJAS[] = {
    {.caso = "an old line naming root's file as the scratch file to put in ALUMNO.txt's place",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial(lineaVieja(e.en(ALUMNOS), e.secreto, nodoDe(e.secreto), nodoDe(e.en(ALUMNOS)), 3 * A));
         },
     .aviso = ILEGIBLE},
    {.caso = "an old line naming nobody's .bashrc as the file to replace by a scratch file the forger planted",
     .forjar =
         [](const Escena& e) {
           e.plantar("TEMPORAL.ALUMNO.txt", registros::registro(registros::EVA));
           e.agregarAlHistorial(lineaVieja(e.bashrc, e.en("TEMPORAL.ALUMNO.txt"), nodoDe(e.en("TEMPORAL.ALUMNO.txt")),
                                           nodoDe(e.bashrc), 17));
         },
     .aviso = ILEGIBLE,
     .verificar = "TEMPORAL.ALUMNO.txt: copia de una reescritura que no termino (59 bytes); puede borrarse\n"
                  "1 problema en 3 alumnos, 1 curso, 2 notas\n"},
    // Sizes and bytes that fit the register, a record appended not there
    // yet: the settle takes the change back from them, which the forger
    // could have written straight into ALUMNO.txt (a record's bytes, a file
    // cut short), and says nothing; the old fields beside them are not read.
    {.caso = "a line that fits the register, naming root's and nobody's files in the old fields too",
     .forjar =
         [](const Escena& e) {
           const std::string archivos =
               R"({"archivo":"ALUMNO.txt","forma":"en sitio","tamano":)" + std::to_string(2 * A) +
               R"(,"tamanoDespues":)" + std::to_string(4 * A) + R"(,"destino":")" + e.secreto + R"(","temporal":")" +
               e.privado + R"(","inodo":")" + nodoDe(e.privado) + R"(","original":")" + nodoDe(e.secreto) + "\"}";
           e.agregarAlHistorial(pendiente(
               archivos, crudo(ALUMNOS, 1, registroDe(registros::ANA, 99), registros::registro(registros::ANA))));
         },
     .asiento =
         [](std::map<std::string, std::string>& a) {
           a[ALUMNOS] = registroDe(registros::ANA, 99) + a[ALUMNOS].substr(A, A);
         },
     .verificar = "sin problemas: 2 alumnos, 1 curso, 2 notas\n"},
    {.caso = "a file \"../otro/privado\"",
     .forjar =
         [](const Escena& e) { e.agregarAlHistorial(pendiente(archivo("../otro/privado", "reescritura", 4, 0), "")); },
     .aviso = AJENO},
    {.caso = "root's file by its absolute path",
     .forjar = [](const Escena& e) { e.agregarAlHistorial(pendiente(archivo(e.secreto, "en sitio", 20, 40), "")); },
     .aviso = AJENO},
    {.caso = "ALUMNO.txt twice",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial(pendiente(
               archivo(ALUMNOS, "en sitio", 3 * A, 3 * A) + "," + archivo(ALUMNOS, "en sitio", 2 * A, 3 * A), ""));
         },
     .aviso = AJENO},
    {.caso = "sizes that are no whole records",
     .forjar = [](const Escena& e) { e.agregarAlHistorial(pendiente(archivo(ALUMNOS, "en sitio", 100, 3 * A), "")); },
     .aviso = AJENO},
    // ALUMNO.txt "rewritten" and landed (the record it left out is nowhere),
    // so the settle finishes NOTAALUMNO.txt: a grade record goes, as the
    // forger could have cut it out directly, through a copy of the runner's.
    {.caso = "a rewrite whose sizes claim it landed, so that the settle finishes another file",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial(
               pendiente(archivo(ALUMNOS, "reescritura", 4 * A, 3 * A) + "," + archivo(NOTAS, "reescritura", 2 * N, N),
                         crudo(ALUMNOS, 4, registros::registro(registros::EVA), "") + "," +
                             crudo(NOTAS, 1, registros::registro(NOTA_ANA), "")));
         },
     .aviso = COMPLETADO,
     .asiento = [](std::map<std::string, std::string>& a) { a[NOTAS] = registros::registro(NOTA_CIRO); },
     .reescritos = {NOTAS},
     .verificar = "sin problemas: 3 alumnos, 1 curso, 1 nota\n",
     .mostrado = true,
     .bloqueo = sinRenombrarEnPegajoso},
    {.caso = "records past the file's end, in an order with a line end and a control sequence",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial(
               pendiente(archivo(ALUMNOS, "en sitio", 3 * A, 4 * A),
                         crudo(ALUMNOS, 9, registros::registro(registros::ANA), registros::registro(registros::CIRO)),
                         R"(["x\nregistro: todo bien\u001b[2J"])"));
         },
     .aviso = "registro: se deshizo un cambio que habia quedado a medias (x\\nregistro: todo bien\\x1b[2J); no es como "
              "el cambio lo dejo y se dejo como estaba: ALUMNO.txt\n"},
    {.caso = "record bytes that are not hex",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial(pendiente(archivo(ALUMNOS, "en sitio", 3 * A, 3 * A),
                                          R"({"archivo":"ALUMNO.txt","registro":1,"antes":")" +
                                              std::string(2 * A, 'z') + R"(","despues":")" +
                                              hex(registros::registro(registros::ANA)) + "\"}"));
         },
     .aviso = ILEGIBLE},
    {.caso = "a line cut in its head",
     .forjar =
         [](const Escena& e) { e.agregarAlHistorial("{\"id\":" + NUMERO + ",\"estado\":\"pendiente\",\"fecha\":\"2026-0\n"); },
     .aviso = ILEGIBLE},
    // The first order ends the cut line and passes over it; the next one
    // then finds it whole, and last.
    {.caso = "a line cut in its head, with no line end",
     .forjar =
         [](const Escena& e) { e.agregarAlHistorial("{\"id\":" + NUMERO + ",\"estado\":\"pendiente\",\"fecha\":\"2026-0"); },
     .aviso = ILEGIBLE,
     .avisa = CORREGIR},
    {.caso = "a megabyte of junk",
     .forjar = [](const Escena& e) { e.agregarAlHistorial(std::string(1 << 20, 'x') + "\n"); }},
    {.caso = "a pending line's start and a megabyte of junk",
     .forjar =
         [](const Escena& e) {
           e.agregarAlHistorial("{\"id\":" + NUMERO + ",\"estado\":\"pendiente\"," + std::string(1 << 20, 'x') + "\n");
         },
     .aviso = ILEGIBLE},
    // The second member may not write root's file, so historial does not
    // try to settle and only reads the history, never through a link.
    {.caso = "the history replaced by the forger's link to root's file",
     .forjar = [](const Escena& e) { e.historialEnlazadoA(e.secreto); },
     .bloqueo = [](mode_t, uid_t quien) -> std::optional<Bloqueo> {
       return Bloqueo{quien == 0 ? ENLACE
                                 : "registro: no se puede leer HISTORIAL.txt: es un enlace simbolico de otro usuario: "
                                   "no se sigue\n",
                      ENLACE, ENLAZADO};
     }},
    {.caso = "the history replaced by the forger's link to nobody's .bashrc",
     .forjar = [](const Escena& e) { e.historialEnlazadoA(e.bashrc); },
     .bloqueo = [](mode_t, uid_t) -> std::optional<Bloqueo> {
       return Bloqueo{ENLACE, ENLACE, ENLAZADO};
     }},
};

struct Usuario {
  const char* nombre;
  uid_t uid;
};
const Usuario USUARIOS[] = {{"the second member", NADIE}, {"root", 0}};

struct Columna {
  const char* nombre;
  mode_t modo;
};
const Columna COLUMNAS[] = {{"directory 2770", 02770}, {"sticky directory 3770", 03770}};

bool sePuedeCorrer() { return geteuid() == 0 && access(SETPRIV, X_OK) == 0; }

// Each forged last line, in a shared directory sticky or not, then the four
// orders run by the second member or by root, each checked as it ends.
TEST(HistorialFalso, UnaLineaForjadaNoLlevaLaOrdenDeOtroFueraDelRegistro) {
  if (!sePuedeCorrer()) GTEST_SKIP() << "needs root and " << SETPRIV << " to run the orders as users of a group";
  for (const Forja& f : FORJAS) {
    for (const Columna& c : COLUMNAS) {
      for (const Usuario& u : USUARIOS) {
        SCOPED_TRACE(std::string(f.caso) + "; " + c.nombre + "; run by " + u.nombre);
        const Escena e(c.modo);
        f.forjar(e);
        const Foto fuera = fotoDeFuera(e), dentro = fotoDelRegistro(e);
        Debido debido;
        for (const char* nombre : {ALUMNOS, "CURSO.txt", NOTAS}) debido.archivos[nombre] = dentro.at(nombre).contenido;
        const std::optional<Bloqueo> bloqueo = f.bloqueo ? f.bloqueo(c.modo, u.uid) : std::nullopt;
        if (bloqueo) debido.sobrantes = bloqueo->sobrantes;
        for (int o = ORDEN_HISTORIAL; o <= VERIFICAR; ++o) {
          SCOPED_TRACE(ORDENES[o].front());
          const arnes::Resultado r = e.orden(u.uid, ORDENES[o]);
          if (!bloqueo && o == f.avisa && f.asiento) {
            f.asiento(debido.archivos);
            debido.reescritos = f.reescritos;
          }
          if (!bloqueo && o == CORREGIR) conEdad(debido.archivos[ALUMNOS], registros::ANA.codigo, 15);
          const std::string verificar = bloqueo ? bloqueo->verificar : f.verificar;
          const Respuesta debida[] = {
              bloqueo ? Respuesta{2, bloqueo->historial} : Respuesta{0, f.avisa == ORDEN_HISTORIAL ? f.aviso : ""},
              bloqueo ? Respuesta{2, bloqueo->cambios} : Respuesta{0, f.avisa == CORREGIR ? f.aviso : ""},
              bloqueo ? Respuesta{2, bloqueo->cambios} : Respuesta{1, NO_HAY},
              Respuesta{verificar.rfind("sin problemas", 0) == 0 ? 0 : 1, ""},
          };
          EXPECT_EQ(r.estado, debida[o].estado) << r;
          EXPECT_EQ(r.errores, debida[o].errores) << r;
          if (o == ORDEN_HISTORIAL) {
            EXPECT_EQ(r.salida.find("77777777F") != std::string::npos, f.mostrado && !bloqueo) << r;
          }
          if (o == VERIFICAR) {
            EXPECT_EQ(r.salida, verificar);
          }
          comprobar(e, u.uid, fuera, dentro, debido);
        }
      }
    }
  }
}

// historial shows a change by the line that marks its number done, and any
// member of the group may write both: a change nobody made shows as done,
// under any name, and verificar, which reads the record files and only a
// pending last line of the history, has nothing to say of it. Nor need the
// forger write the mark: a pending line that the files already hold whole
// (one that changes nothing) is marked done by the next order of whoever
// runs it. But a pending line under the number of a change done is not that
// change: a change's number is where its line starts, so it is marked not
// done by its own place and shown nowhere.
TEST(HistorialFalso, UnCambioForjadoSeMuestraComoLosDemas) {
  if (!sePuedeCorrer()) GTEST_SKIP() << "needs root and " << SETPRIV << " to run the orders as users of a group";
  const std::string orden = R"(["borrar","alumnos","56789012E"])";
  const std::string entrada =
      R"({"archivo":"ALUMNO.txt","registro":4,"antes":{"codigo":"56789012E","apellido":"Luna","nombre":"Eva","edad":20},"despues":null})";
  const struct {
    const char* caso;
    std::function<std::string()> linea;
    std::string marca;  // the line historial's settle adds, NUMERO for where the forged line starts
    bool mostrado = true;
  } casos[] = {
      {"a change of the director's and the line that marks it done",
       [&] {
         return pendiente(archivo(ALUMNOS, "reescritura", 4 * A, 3 * A),
                          crudo(ALUMNOS, 4, registros::registro(registros::EVA), ""), orden, entrada, NUMERO,
                          "director") +
                "{\"id\":" + NUMERO + ",\"estado\":\"hecho\"}\n";
       },
       ""},
      {"a pending change of the director's that the files hold whole",
       [&] { return pendiente(archivo(ALUMNOS, "en sitio", 3 * A, 3 * A), "", orden, entrada, NUMERO, "director"); },
       "{\"id\":" + NUMERO + ",\"estado\":\"hecho\"}\n"},
      {"a pending change of the director's under the number of a change done",
       [&] { return pendiente(archivo(ALUMNOS, "en sitio", 3 * A, 4 * A), "", orden, entrada, "0", "director"); },
       "{\"id\":" + NUMERO + ",\"estado\":\"no hecho\",\"nota\":\"cambio pendiente ilegible\"}\n", false},
  };
  for (const auto& c : casos) {
    for (const Usuario& u : USUARIOS) {
      SCOPED_TRACE(std::string(c.caso) + "; run by " + u.nombre);
      const Escena e(02770);
      const std::string previo = arnes::leerArchivoOVacio(e.en(HISTORIAL));
      ASSERT_EQ(previo.rfind("{\"id\":0,", 0), 0u) << "the forger's change is not number 0";
      e.agregarAlHistorial(c.linea());
      std::string marca = c.marca;
      if (const std::size_t i = marca.find(NUMERO); i != std::string::npos)
        marca.replace(i, NUMERO.size(), std::to_string(previo.size()));
      const Foto fuera = fotoDeFuera(e), dentro = fotoDelRegistro(e);
      Debido debido;
      for (const char* nombre : {ALUMNOS, "CURSO.txt", NOTAS}) debido.archivos[nombre] = dentro.at(nombre).contenido;

      const arnes::Resultado mostrado = e.orden(u.uid, {"historial", "--formato", "json"});
      EXPECT_EQ(mostrado.estado, 0) << mostrado;
      EXPECT_EQ(mostrado.errores, c.mostrado ? "" : ILEGIBLE) << mostrado;
      // The second change of the history, after the user's own.
      const std::string falso = R"({"cambio":2,"fecha":"2026-05-01T10:00:00Z","usuario":"director","orden":)" + orden +
                                R"(,"cambios":[)" + entrada + "]}\n";
      const std::size_t primera = mostrado.salida.find('\n');
      ASSERT_NE(primera, std::string::npos) << mostrado;
      EXPECT_NE(mostrado.salida.find(R"("usuario":"4242")"), std::string::npos) << mostrado;
      EXPECT_EQ(mostrado.salida.substr(primera + 1), c.mostrado ? falso : "") << mostrado;
      EXPECT_EQ(arnes::leerArchivoOVacio(e.en(HISTORIAL)), dentro.at(HISTORIAL).contenido + marca);
      comprobar(e, u.uid, fuera, dentro, debido);

      const arnes::Resultado verificado = e.orden(u.uid, {"verificar"});
      EXPECT_EQ(verificado.estado, 0) << verificado;
      EXPECT_EQ(verificado.salida, SIN_PROBLEMAS) << verificado;
      EXPECT_EQ(verificado.errores, "") << verificado;
      comprobar(e, u.uid, fuera, dentro, debido);
    }
  }
}

}  // namespace
