#include "pendiente.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "clases.h"
#include "historial_archivo.h"
#include "json.h"
#include "mensajes.h"
#include "reescritura.h"
#include "sistema.h"

namespace {

// The head of a pending line, parsed into `valor` (which views `cabeza`):
// its entries are not needed here.
bool leerCabecera(const std::string& linea, std::string& cabeza, ValorJson& valor) {
  const std::size_t cambios = linea.find(SEPARADOR_DE_CAMBIOS);
  if (cambios == std::string::npos) return false;
  cabeza = linea.substr(0, cambios);
  return leerCabezaDeCambio(cabeza, valor);
}

// A missing field or one of another type gives an empty text, which leerReemplazos refuses for the
// two paths.
std::string textoDe(const ValorJson* v) { return v && v->tipo == TipoJson::Texto ? v->texto : ""; }

bool leerReemplazos(const ValorJson& cabecera, std::vector<Reemplazo>& reemplazos) {
  const ValorJson* archivos = cabecera["archivos"];
  if (!archivos || archivos->tipo != TipoJson::Lista) return false;
  for (const ValorJson& a : archivos->elementos) {
    Reemplazo r;
    r.archivo = textoDe(a["archivo"]);
    r.destino = textoDe(a["destino"]);
    r.temporal = textoDe(a["temporal"]);
    r.inodo = textoDe(a["inodo"]);
    r.original = textoDe(a["original"]);
    const ValorJson* tamano = a["tamano"];
    r.tamano = tamano ? std::strtoull(tamano->texto.c_str(), nullptr, 10) : 0;
    if (const ValorJson* t = a["tamanoTemporal"]) r.tamanoTemporal = std::strtoll(t->texto.c_str(), nullptr, 10);
    if (r.destino.empty() || r.temporal.empty()) return false;
    reemplazos.push_back(r);
  }
  return true;
}

// Whether `nombre` is the scratch file `temporal` or one of its own beside it
// (crearTemporal): in the same directory, under a scratch name of its base.
bool esTemporalDe(const std::string& nombre, const std::string& temporal) {
  const std::size_t barra = temporal.rfind('/');
  const std::size_t corte = barra == std::string::npos ? 0 : barra + 1;
  if (nombre.size() < corte || nombre.compare(0, corte, temporal, 0, corte) != 0) return false;
  return esNombreDeTemporal(std::string_view(nombre).substr(corte), std::string_view(temporal).substr(corte));
}

// HISTORIAL.txt is written by every member of the register's group, so what
// a pending line names is input: a file is settled only when the line names
// one of the register's files, by the path that file has now (the file behind
// a link), and a scratch name beside it. Nothing else is ever touched.
bool esDelRegistro(const Reemplazo& r) {
  const Clase* clase = claseDeArchivo(r.archivo);
  if (!clase) return false;
  std::string destino, temporal;
  return rutasDeReescritura(clase->archivo, temporalDeCambio(clase->archivo).c_str(), destino, temporal) &&
         r.destino == destino && esTemporalDe(r.temporal, temporal);
}

bool todosDelRegistro(const std::vector<Reemplazo>& reemplazos) {
  for (std::size_t i = 0; i < reemplazos.size(); ++i) {
    if (!esDelRegistro(reemplazos[i])) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (reemplazos[j].archivo == reemplazos[i].archivo) return false;
  }
  return true;
}

// A scratch file this order may remove: a plain file of this user with no
// other name, as a change of this user made it. Another user's is left for
// that user's next order to remove.
bool temporalPropio(const struct stat& datos) {
  return S_ISREG(datos.st_mode) && datos.st_uid == geteuid() && datos.st_nlink == 1;
}

// A scratch file this order may rename over `destino` to complete a change:
// a plain file with no other name, this user's, or another user's where that
// user could have renamed it there as well (the directory is not sticky). A
// member never gets through another's order what the directory denies them.
bool temporalPonible(const struct stat& datos, const std::string& destino) {
  if (!S_ISREG(datos.st_mode) || datos.st_nlink != 1) return false;
  if (datos.st_uid == geteuid()) return true;
  struct stat directorio;
  return stat(directorioDe(destino).c_str(), &directorio) == 0 && !(directorio.st_mode & S_ISVTX);
}

// Empty when the file cannot be examined. With `seguir` false a symbolic link is examined itself,
// not its target.
std::string inodoEn(const std::string& ruta, bool seguir) {
  struct stat datos;
  if ((seguir ? stat(ruta.c_str(), &datos) : lstat(ruta.c_str(), &datos)) != 0) return "";
  return inodoDe(datos);
}

// Whether the rename of this file landed: its scratch file is gone from its
// name (only a change under these locks uses that name), and the file under
// the name is not still the one it replaced.
bool llego(const Reemplazo& r) {
  // A rename takes the scratch name away, so finding the same file still there proves that it did
  // not happen.
  if (inodoEn(r.temporal, false) == r.inodo) return false;
  const std::string ahora = inodoEn(r.destino, true);
  // A file that is neither the new one nor the original also counts as landed: something replaced
  // it later, and it must not be overwritten.
  return ahora == r.inodo || ahora != r.original;
}

// Appends to `datos` from offset `desde` to the end of the file. pread leaves the descriptor's own
// position alone, and an interrupted read is retried.
bool leerTodo(int descriptor, std::int64_t desde, std::string& datos) {
  char bufer[1 << 16];
  for (;;) {
    const ssize_t leidos = pread(descriptor, bufer, sizeof bufer, desde);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) return false;
    if (leidos == 0) return true;
    datos.append(bufer, static_cast<std::size_t>(leidos));
    desde += leidos;
  }
}

// Completes a file whose rename did not land: the records appended to it
// since it was read go after the scratch file's, which is then synced and
// renamed over it. The file must still be the one the change read.
std::string completar(const Reemplazo& r) {
  const Clase* clase = claseDeArchivo(r.archivo);
  if (!clase) return "archivo desconocido: " + r.archivo;
  if (inodoEn(r.destino, true) != r.original) return r.archivo + " fue reemplazado por otro";
  const int temporal = open(r.temporal.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  const int destino = open(r.destino.c_str(), O_RDONLY | O_CLOEXEC);
  std::string motivo, agregados;
  struct stat datos;
  if (temporal < 0 || destino < 0 || fstat(temporal, &datos) != 0 || inodoDe(datos) != r.inodo ||
      !temporalPonible(datos, r.destino))
    motivo = "no se pudo abrir " + r.temporal;
  else if (!leerTodo(destino, static_cast<std::int64_t>(r.tamano), agregados))
    motivo = "no se pudo leer " + r.archivo;
  // The records appended since go right after what the change wrote, not
  // at the scratch file's end: a completion killed before its rename has
  // already put them there once, and they are written over, never twice.
  const std::int64_t escrito = r.tamanoTemporal >= 0 ? r.tamanoTemporal : static_cast<std::int64_t>(datos.st_size);
  if (motivo.empty() && (escrito > datos.st_size || ftruncate(temporal, escrito) != 0))
    motivo = "no se pudo completar " + r.archivo + ": " + r.temporal + " no tiene lo que el cambio escribio";
  if (motivo.empty()) {
    agregados.resize(agregados.size() / clase->tamano * clase->tamano);
    if (!escribirTodo(temporal, reinterpret_cast<const unsigned char*>(agregados.data()), agregados.size(), escrito) ||
        fsync(temporal) != 0 || rename(r.temporal.c_str(), r.destino.c_str()) != 0)
      motivo = "no se pudo completar " + r.archivo + ": " + std::strerror(errno);
    else
      sincronizarDirectorio(directorioDe(r.destino), temporal);
  }
  if (temporal >= 0) close(temporal);
  if (destino >= 0) close(destino);
  return motivo;
}

// The number of the change a pending line starts with ({"id":N,...), or -1.
std::int64_t idDe(const std::string& linea) {
  const std::string inicio = "{\"id\":";
  if (linea.compare(0, inicio.size(), inicio) != 0) return -1;
  char* fin = nullptr;
  const long long id = std::strtoll(linea.c_str() + inicio.size(), &fin, 10);
  return fin && *fin == ',' ? id : -1;
}

// A pending line this order cannot act on: cut or damaged, or naming files
// that are not the register's. A change renames its files only after its
// line is on disk whole, and only over the register's own files, so such a
// line never moved a file of this register, and each of them is whole as it
// is: the line is marked not done, said in one line, and the order goes on.
bool anotarSinAsentar(int historial, const std::string& linea, const std::string& como) {
  avisar(std::string(ARCHIVO_HISTORIAL) + ": la ultima linea es un cambio pendiente " + como +
         "; se anota como no hecho y no se toca ningun archivo");
  if (anotarEstado(historial, idDe(linea), "no hecho", "cambio pendiente " + como)) return true;
  avisar(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
  return false;
}

}  // namespace

namespace {

// A pending line taken apart, and whether this order can act on it.
struct Pendiente {
  std::string cabeza;  // what `cabecera` views
  ValorJson cabecera;
  std::vector<Reemplazo> reemplazos;
  bool legible = false;      // its head, number and files read
  bool delRegistro = false;  // and every file it names is the register's
  // Why it cannot be settled, as the order says it.
  const char* porque() const { return legible ? "que nombra archivos que no son de este registro" : "ilegible"; }
};

void leerPendiente(const std::string& linea, Pendiente& p) {
  p.legible = leerCabecera(linea, p.cabeza, p.cabecera) && p.cabecera["id"] && leerReemplazos(p.cabecera, p.reemplazos);
  p.delRegistro = p.legible && todosDelRegistro(p.reemplazos);
}

}  // namespace

bool asentarPendiente(int historial) {
  std::string linea;
  if (!ultimoPendiente(historial, linea, true)) {
    avisar(std::string("no se pudo leer ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
    return false;
  }
  if (linea.empty()) return true;
  Pendiente p;
  leerPendiente(linea, p);
  if (!p.delRegistro) return anotarSinAsentar(historial, linea, p.porque());
  const std::vector<Reemplazo>& reemplazos = p.reemplazos;
  const std::int64_t numero = std::strtoll(p.cabecera["id"]->texto.c_str(), nullptr, 10);
  std::size_t llegados = 0;
  for (const Reemplazo& r : reemplazos) llegados += llego(r);
  bool anotado = false;
  if (llegados == 0) {
    for (const Reemplazo& r : reemplazos) {
      struct stat datos;
      if (lstat(r.temporal.c_str(), &datos) == 0 && inodoDe(datos) == r.inodo && temporalPropio(datos))
        unlink(r.temporal.c_str());
    }
    anotado = anotarEstado(historial, numero, "no hecho");
  } else if (llegados < reemplazos.size()) {
    for (const Reemplazo& r : reemplazos) {
      if (llego(r)) continue;
      const std::string motivo = completar(r);
      if (!motivo.empty()) {
        avisar("un cambio quedo a medias (" + ordenDe(p.cabecera) + ") y no se pudo completar: " + motivo +
               "; no se cambia nada");
        return false;
      }
    }
    anotado = anotarEstado(historial, numero, "hecho", "completado al volver a ejecutar");
    avisar("se completo un cambio que habia quedado a medias: " + ordenDe(p.cabecera));
  } else {
    anotado = anotarEstado(historial, numero, "hecho");
  }
  if (!anotado) avisar(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
  return anotado;
}

bool cambioPendiente(int historial, std::string& orden, bool& sinAsentar) {
  std::string linea;
  orden.clear();
  sinAsentar = false;
  if (!ultimoPendiente(historial, linea, false)) return false;
  if (linea.empty()) return true;
  Pendiente p;
  leerPendiente(linea, p);
  sinAsentar = !p.delRegistro;
  orden = p.legible ? ordenDe(p.cabecera) : "";
  if (orden.empty()) orden = "?";
  return true;
}
