#include "archivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cerrojo.h"
#include "enlace_ajeno.h"
#include "sistema.h"

namespace {

void reiniciar(Flujo& flujo, int descriptor) {
  flujo.descriptor = descriptor;
  flujo.cerrojoProbado = false;
  flujo.error = 0;
  flujo.inicio = 0;
  flujo.fin = 0;
  flujo.desplazamiento = 0;
}

bool abierto(const Flujo& flujo) { return flujo.descriptor >= 0; }

// A new file may be shared with the owner's group, as far as the umask
// lets it, and is never readable by others: anyone who can read a file can
// also hold a read lock on it and so block every change.
constexpr mode_t MODO_NUEVO = 0660;

// Opens without blocking (a FIFO under the name would otherwise stall the
// open, and a terminal must not become the program's own) and keeps the
// descriptor only for a regular file; another user's link is not followed
// (abrirSinEnlaceAjeno). With `crear` (and O_CREAT in `modo`), a file that
// did not exist is created and its directory entry synced, so that a record
// reported stored in it is not lost with the name.
int abrirUnaVez(const char* nombre, int modo, bool unSoloEnlace, bool crear) {
  const int banderas = modo | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int descriptor = abrirSinEnlaceAjeno(nombre, banderas & ~O_CREAT);
  bool creado = false;
  if (descriptor < 0 && errno == ENOENT && crear && (modo & O_CREAT)) {
    descriptor = abrirSinEnlaceAjeno(nombre, banderas | O_EXCL, MODO_NUEVO);
    // EEXIST: made by another just now, or a link to a file yet to be.
    if (descriptor < 0 && errno == EEXIST) descriptor = abrirSinEnlaceAjeno(nombre, banderas, MODO_NUEVO);
    creado = descriptor >= 0;
  }
  // A FIFO that no one reads, or a device that is not there.
  if (descriptor < 0 && errno == ENXIO) errno = EINVAL;
  if (descriptor < 0) return -1;
  struct stat datos;
  int error = 0;
  if (fstat(descriptor, &datos) != 0)
    error = errno;
  else if (!S_ISREG(datos.st_mode))
    error = S_ISDIR(datos.st_mode) ? EISDIR : EINVAL;
  else if (unSoloEnlace && datos.st_nlink > 1)
    error = EMLINK;
  else {
    int estado = fcntl(descriptor, F_GETFL);
    if (estado < 0 || fcntl(descriptor, F_SETFL, estado & ~O_NONBLOCK) != 0) error = errno;
    // Best effort: the file is there all the same.
    else if (creado)
      sincronizarDirectorioDe(nombre, descriptor);
  }
  if (error == 0) return descriptor;
  close(descriptor);
  errno = error;
  return -1;
}

// Right after another client of a network share renamed a new file over a
// name, the name (or the file just opened by it) can look missing or stale
// on this client for a moment: the open is tried again, a few times with a
// growing pause (75 ms in all), before the failure counts; a missing file
// is created only at the last try.
constexpr int REINTENTOS_APERTURA = 4;
constexpr long PAUSA_APERTURA_NS = 5 * 1000000L;

// Whether the directory holds the name at all (a link counts, whatever it
// leads to). An open that says ENOENT for a name the directory does not hold
// is a file simply missing (a register with no CURSO.txt yet), not a share
// still catching up with a rename: no pause for it.
bool nombreEnDirectorio(const char* nombre) {
  struct stat datos;
  return fstatat(AT_FDCWD, nombre, &datos, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

int abrirRegular(const char* nombre, int modo, bool unSoloEnlace) {
  for (int intento = 0;; ++intento) {
    const bool ultimo = intento == REINTENTOS_APERTURA;
    const int descriptor = abrirUnaVez(nombre, modo, unSoloEnlace, ultimo);
    if (descriptor >= 0 || (errno != ENOENT && errno != ESTALE) || ultimo) return descriptor;
    if (errno == ENOENT && !nombreEnDirectorio(nombre)) {
      errno = ENOENT;
      if (!(modo & O_CREAT)) return -1;
      intento = REINTENTOS_APERTURA - 1;  // the next try is the last, the one that creates, made at once
      continue;
    }
    const timespec pausa{0, PAUSA_APERTURA_NS << intento};
    nanosleep(&pausa, nullptr);
  }
}

bool abrirConModo(Flujo& flujo, const std::string& nombre, int modo) {
  cerrar(flujo, false);
  ignorarLimiteDeTamano();
  int descriptor = abrirRegular(nombre.c_str(), modo, false);
  if (descriptor < 0) return false;
  reiniciar(flujo, descriptor);
  flujo.nombre = nombre;
  flujo.modo = modo;
  return true;
}

// Moves the unread bytes to the front and reads until at least `tamano`
// bytes are buffered, each read as large as the free space allows.
bool rellenar(Flujo& flujo, size_t tamano) {
  size_t quedan = flujo.fin - flujo.inicio;
  std::memmove(flujo.datos, flujo.datos + flujo.inicio, quedan);
  flujo.inicio = 0;
  flujo.fin = quedan;
  while (flujo.fin < tamano) {
    ssize_t leidos =
        pread(flujo.descriptor, flujo.datos + flujo.fin, sizeof flujo.datos - flujo.fin, flujo.desplazamiento);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) flujo.error = errno;
    if (leidos <= 0) return false;
    flujo.fin += static_cast<size_t>(leidos);
    flujo.desplazamiento += leidos;
  }
  return true;
}

// Once per open, with the lock just taken: another open of the file must be
// refused it. A file system that grants it (a FUSE mount whose locks exclude
// nothing) would let two programs change the file at once, so the lock is
// given back and the change refused (ENOLCK).
bool cerrojoRespetado(Flujo& flujo) {
  if (flujo.cerrojoProbado) return true;
  if (!cerrojoExcluye(flujo.descriptor, flujo.nombre.c_str())) {
    desbloquearArchivo(flujo.descriptor);
    errno = ENOLCK;
    return false;
  }
  flujo.cerrojoProbado = true;
  return true;
}

// Locks the file and, while its name now refers to another file, opens the
// name again and locks that one.
bool bloquearAlVigente(Flujo& flujo) {
  for (;;) {
    if (!bloquearArchivo(flujo.descriptor)) return false;
    if (nombraAlArchivo(flujo.nombre.c_str(), flujo.descriptor)) return cerrojoRespetado(flujo);
    desbloquearArchivo(flujo.descriptor);
    const std::string nombre = flujo.nombre;
    if (!abrirConModo(flujo, nombre, flujo.modo)) return false;
  }
}

// The shared lock of the file the name refers to, opening the name again
// while a rewrite has put another file in its place.
bool bloquearParaLeerVigente(Flujo& flujo) {
  for (;;) {
    if (!bloquearCompartido(flujo.descriptor)) return false;
    if (nombraAlArchivo(flujo.nombre.c_str(), flujo.descriptor)) return true;
    desbloquearArchivo(flujo.descriptor);
    const std::string nombre = flujo.nombre;
    if (!abrirConModo(flujo, nombre, flujo.modo)) return false;
  }
}

}  // namespace

int64_t siguienteSinLeer(const Flujo& flujo) {
  return flujo.desplazamiento - static_cast<int64_t>(flujo.fin - flujo.inicio);
}

void leerDesde(Flujo& flujo, int64_t desde) {
  flujo.error = 0;
  flujo.inicio = 0;
  flujo.fin = 0;
  flujo.desplazamiento = desde;
}

bool abrirLectura(Flujo& flujo, const char* nombre) { return abrirConModo(flujo, nombre, O_RDONLY); }

bool abrirLecturaAgregado(Flujo& flujo, const char* nombre) { return abrirConModo(flujo, nombre, O_RDWR | O_CREAT); }

bool abrirActualizacion(Flujo& flujo, const char* nombre) { return abrirConModo(flujo, nombre, O_RDWR); }

bool huboError(const Flujo& flujo) { return flujo.error != 0; }

void rebobinar(Flujo& flujo) { leerDesde(flujo, 0); }

namespace {

// Whether the buffer holds the next whole record of `tamano` bytes, read in
// when it does not yet; false as leerRegistro says.
bool hayRegistroEntero(Flujo& flujo, size_t tamano) {
  if (!abierto(flujo) || tamano == 0 || tamano > sizeof flujo.datos) {
    errno = EINVAL;
    return false;
  }
  return flujo.fin - flujo.inicio >= tamano || rellenar(flujo, tamano);
}

}  // namespace

bool leerRegistro(Flujo& flujo, void* registro, size_t tamano) {
  if (!hayRegistroEntero(flujo, tamano)) return false;
  std::memcpy(registro, flujo.datos + flujo.inicio, tamano);
  flujo.inicio += tamano;
  return true;
}

const unsigned char* leerRegistros(Flujo& flujo, size_t tamano, size_t& cuantos) {
  cuantos = 0;
  if (!hayRegistroEntero(flujo, tamano)) return nullptr;
  const unsigned char* registros = flujo.datos + flujo.inicio;
  cuantos = (flujo.fin - flujo.inicio) / tamano;
  flujo.inicio += cuantos * tamano;
  return registros;
}

Busqueda buscarCodigo(Flujo& flujo, void* registro, size_t tamano, ConCodigo conCodigo, const char* codigo) {
  while (leerRegistro(flujo, registro, tamano))
    if (conCodigo(registro, codigo)) return Busqueda::Esta;
  return huboError(flujo) ? Busqueda::SinLeer : Busqueda::NoEsta;
}

bool bloquearVigente(Flujo& flujo) {
  if (!abierto(flujo)) {
    errno = EBADF;
    return false;
  }
  return bloquearAlVigente(flujo);
}

bool bloquearParaLeer(Flujo& flujo) {
  if (!abierto(flujo)) {
    errno = EBADF;
    return false;
  }
  return bloquearParaLeerVigente(flujo);
}

std::uint64_t bytesSinLeer(const Flujo& flujo) { return flujo.fin - flujo.inicio; }

void desbloquear(Flujo& flujo) {
  if (abierto(flujo)) desbloquearArchivo(flujo.descriptor);
}

bool cerrar(Flujo& flujo, bool sincronizar) {
  if (!abierto(flujo)) return true;
  int error = 0;
  if (sincronizar && fsync(flujo.descriptor) != 0) error = errno;
  desbloquearArchivo(flujo.descriptor);  // a lock still held goes with the close
  if (close(flujo.descriptor) != 0 && error == 0) error = errno;
  reiniciar(flujo, -1);
  if (error != 0) errno = error;
  return error == 0;
}
