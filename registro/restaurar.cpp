// restaurar: the register's three record files put back as a copy of
// respaldo holds them (copia_registro.h), as one change of the register
// through the engine, each file replaced whole (historial_archivo.h's
// Forma::Reemplazo): after a kill or a power cut the register is as before
// or as the copy. The copy is read and checked whole before anything is
// touched; a damaged one changes nothing and writes nothing. The history is
// never replaced: the copy's stays in the copy, and the restore is one more
// change in the register's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "argumentos.h"
#include "cambios.h"
#include "copia_registro.h"
#include "fin_de_salida.h"
#include "historial_archivo.h"
#include "mensajes.h"
#include "ordenes.h"
#include "sha256.h"
#include "sistema.h"
#include "ustar.h"

namespace {

Salida salida;

constexpr std::size_t BLOQUE = 512;
// GNU tar pads an archive with zero blocks to its record size.
constexpr std::size_t REGISTRO_TAR = 20 * BLOQUE;
constexpr std::size_t TROZO = 1 << 20;

// Reads up to `hasta` bytes of the input into `bytes`; false on a failed read.
bool leerHasta(int descriptor, std::string& bytes, std::size_t hasta) {
  while (bytes.size() < hasta) {
    const std::size_t antes = bytes.size();
    bytes.resize(std::min(hasta, antes + TROZO));
    const ssize_t leidos = read(descriptor, bytes.data() + antes, bytes.size() - antes);
    if (leidos < 0 && errno == EINTR) {
      bytes.resize(antes);
      continue;
    }
    bytes.resize(antes + static_cast<std::size_t>(std::max<ssize_t>(leidos, 0)));
    if (leidos < 0) return false;
    if (leidos == 0) return true;
  }
  return true;
}

// An entry's size, when `bloque` is a ustar header; nothing otherwise.
bool tamanoDeCabecera(std::string_view bloque, std::uint64_t& tamano) {
  if (bloque.substr(257, 6) != std::string_view("ustar\0", 6)) return false;
  tamano = 0;
  for (const char c : bloque.substr(124, 11)) {
    if (c < '0' || c > '7') return false;
    tamano = tamano * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// The copy read from `descriptor` only as far as its headers say it goes:
// each entry's header and data, then the end's zero blocks and tar's
// padding after them; a block that is no header ends the read there (the
// copy is refused then). So an input that never ends (/dev/zero, a pipe of
// junk) is read no further than it claims. `sobra`: bytes followed its end.
bool leerCopia(int descriptor, std::string& bytes, bool& sobra) {
  sobra = false;
  for (std::size_t posicion = 0;;) {
    if (!leerHasta(descriptor, bytes, posicion + BLOQUE)) return false;
    if (bytes.size() < posicion + BLOQUE) return true;
    const std::string_view bloque = std::string_view(bytes).substr(posicion, BLOQUE);
    std::uint64_t tamano = 0;
    if (bloque.find_first_not_of('\0') == std::string_view::npos) {
      if (!leerHasta(descriptor, bytes, (posicion + 2 * BLOQUE + REGISTRO_TAR - 1) / REGISTRO_TAR * REGISTRO_TAR))
        return false;
      break;
    }
    if (!tamanoDeCabecera(bloque, tamano)) return true;
    posicion += BLOQUE + (tamano + BLOQUE - 1) / BLOQUE * BLOQUE;
  }
  char uno;
  ssize_t leido;
  while ((leido = read(descriptor, &uno, 1)) < 0 && errno == EINTR) {
  }
  sobra = leido > 0;
  return leido >= 0;
}

// The copy's bytes, from the file named (or standard input, "-").
bool leerArchivo(const std::string& archivo, std::string& bytes, bool& sobra) {
  const bool entrada = archivo == "-";
  const int descriptor = entrada ? STDIN_FILENO : open(archivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat datos {};
  const bool directorio = descriptor >= 0 && fstat(descriptor, &datos) == 0 && S_ISDIR(datos.st_mode);
  // A file's size is known: read into room made once (a pipe's grows as it comes).
  if (S_ISREG(datos.st_mode)) bytes.reserve(static_cast<std::size_t>(datos.st_size) + REGISTRO_TAR);
  const bool leido = descriptor >= 0 && !directorio && leerCopia(descriptor, bytes, sobra);
  const int error = directorio ? EISDIR : errno;
  if (descriptor >= 0 && !entrada) close(descriptor);
  if (!leido) avisarIlegible(entrada ? "la entrada estandar" : archivo, enPalabras(error));
  return leido;
}

// The SHA-256 of the whole copy, as sha256sum prints it, worked out from the
// start while the copy is checked and its files written: only the
// history's note waits for it.
class ResumenDeLaCopia {
 public:
  explicit ResumenDeLaCopia(std::string_view bytes) : hilo_([this, bytes] { hex_ = hexSha256(sha256De(bytes)); }) {}
  ~ResumenDeLaCopia() { esperar(); }
  const std::string& esperar() {
    if (hilo_.joinable()) hilo_.join();
    return hex_;
  }

 private:
  std::string hex_;
  std::thread hilo_;
};

// A copy as respaldo writes it, taken apart: each file's bytes (views into
// the copy read) and its manifest.
struct Copia {
  std::string_view datos[COPIADOS];
  Manifiesto manifiesto;
};

// Checks the copy whole: a ustar archive (leerUstar) of exactly the entries
// respaldo writes, every size and digest its manifest records, each record
// file whole records. Empty when it is; else why not.
std::string comprobar(std::string_view bytes, bool sobra, Copia& copia) {
  if (sobra) return "datos tras el final del archivo";
  const LecturaUstar lectura = leerUstar(bytes);
  if (!lectura.motivo.empty()) return lectura.motivo + " (byte " + std::to_string(lectura.posicion) + ")";
  std::string_view manifiesto;
  bool visto[COPIADOS] = {};
  bool conManifiesto = false;
  for (const EntradaUstar& e : lectura.entradas) {
    const auto* nombre = std::find(std::begin(NOMBRES_COPIADOS), std::end(NOMBRES_COPIADOS), e.nombre);
    if (nombre != std::end(NOMBRES_COPIADOS)) {
      const std::size_t i = static_cast<std::size_t>(nombre - std::begin(NOMBRES_COPIADOS));
      copia.datos[i] = e.datos;
      visto[i] = true;
    } else if (e.nombre == MANIFIESTO) {
      manifiesto = e.datos;
      conManifiesto = true;
    } else {
      return "tiene " + e.nombre + ", que una copia del registro no tiene";
    }
  }
  if (!conManifiesto) return std::string("le falta ") + MANIFIESTO;
  for (std::size_t i = 0; i < COPIADOS; ++i)
    if (!visto[i]) return std::string("le falta ") + NOMBRES_COPIADOS[i];
  if (std::string motivo = leerManifiesto(manifiesto, copia.manifiesto); !motivo.empty()) return motivo;
  std::string resumenes[COPIADOS];
  resumenesALaVez(copia.datos, resumenes, COPIADOS);
  for (std::size_t i = 0; i < COPIADOS; ++i) {
    const char* nombre = NOMBRES_COPIADOS[i];
    const ArchivoCopiado& a = copia.manifiesto[i];
    if (copia.datos[i].size() != a.tamano)
      return std::string(nombre) + " tiene " + cantidad(copia.datos[i].size(), "byte", "bytes") + " y el manifiesto dice " +
             std::to_string(a.tamano);
    if (resumenes[i] != a.sha256) return std::string(nombre) + ": su SHA-256 no es el que dice el manifiesto";
    if (i < ARCHIVOS && a.tamano % CLASES_EN_ORDEN[i]->tamano != 0)
      return std::string(nombre) + ": " + cantidad(a.tamano, "byte", "bytes") + " no son registros enteros de " +
             std::to_string(CLASES_EN_ORDEN[i]->tamano) + " bytes";
  }
  return {};
}

// Each file replaced whole by the copy's; a file with other hard links is
// left as it is (the rename would part those names from it). Its records
// now into `antes`.
int planificar(ArchivosTomados& tomados, const Copia& copia, std::uint64_t* antes, Cambio& cambio) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    const Clase& clase = *CLASES_EN_ORDEN[a];
    antes[a] = 0;
    struct stat datos;
    if (tomados.flujos[a].descriptor >= 0) {
      if (fstat(tomados.flujos[a].descriptor, &datos) != 0) {
        avisar(std::string("no se puede examinar ") + clase.archivo + ": " + enPalabras(errno) + "; no se cambio nada");
        return FALLO;
      }
      if (datos.st_nlink > 1) {
        avisar(std::string(clase.archivo) + " tiene " +
               cantidad(datos.st_nlink - 1, "enlace duro mas", "enlaces duros mas") +
               " (otro nombre del mismo archivo), que restaurarlo separaria; no se cambio nada (vea 'registro "
               "verificar')");
        return PROBLEMAS;
      }
      antes[a] = static_cast<std::uint64_t>(datos.st_size) / clase.tamano;
    }
    cambio.ediciones[a].reemplazo = copia.datos[a];
    cambio.ediciones[a].resumen = copia.manifiesto[a].sha256;
  }
  return HECHO;
}

int informar(const Opciones& opciones, const Copia& copia, const std::uint64_t* antes) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    const Clase& clase = *CLASES_EN_ORDEN[a];
    agregar(salida, std::string(clase.archivo) + ": " + cantidad(antes[a], "registro", "registros") + " -> " +
                        std::to_string(copia.datos[a].size() / clase.tamano) + "\n");
  }
  agregar(salida, std::string(ARCHIVO_HISTORIAL) + " no se restaura: el de la copia queda en la copia\n");
  if (opciones.simular) agregar(salida, "simulacion: no se guardo nada\n");
  return terminarSalida(salida) ? HECHO : FALLO;
}

}  // namespace

int restaurar(const Opciones& opciones) {
  const std::string& archivo = opciones.argumentos[0];
  // Read whole, from the current directory, before the register's is entered.
  std::string bytes;
  bool sobra = false;
  if (!leerArchivo(archivo, bytes, sobra)) return FALLO;
  ResumenDeLaCopia resumen(bytes);
  Copia copia;
  if (const std::string motivo = comprobar(bytes, sobra, copia); !motivo.empty()) {
    avisar((archivo == "-" ? std::string("la entrada estandar") : archivo) +
           " no es una copia del registro que se pueda restaurar: " + motivo + "; no se cambio nada");
    return PROBLEMAS;
  }
  if (!entrarAlDirectorio(opciones)) return FALLO;
  std::uint64_t antes[ARCHIVOS] = {};
  const int estado = cambiar(
      opciones,
      [&](ArchivosTomados& tomados, Cambio& cambio) {
        cambio.nota = [&] { return "restaurado desde " + archivo + " (sha256 " + resumen.esperar() + ")"; };
        return planificar(tomados, copia, antes, cambio);
      },
      nullptr, false);
  return estado == HECHO ? informar(opciones, copia, antes) : estado;
}
