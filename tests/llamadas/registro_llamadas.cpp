// A library preloaded into the programs (LD_PRELOAD) by the call-order tests.
// It passes every call on unchanged and notes, one line per call, the calls
// whose order keeps the register safe: writes, truncations, syncs (of a
// file, its data or its whole file system), renames, lock requests, opens
// and closes, and each wait for input. Syncs cannot be seen on a screen;
// this log lets a test see them.
//
//   LLAMADAS_ARCHIVO=<path>  the log, appended to (several processes may share it)
//   LLAMADAS_PARAR=<name>    stop the process (SIGSTOP) just before it opens a
//                            path whose last component is <name>, so a test can
//                            act at that known point and let it go on (SIGCONT)
//   LLAMADAS_PARAR_LECTURA=<name> stop the process (SIGSTOP) once, just before
//                            its first read (read, pread) of a file opened by a
//                            path whose last component is <name> at or past
//   LLAMADAS_PARAR_BYTE=<n>  this file offset (0 if unset): a test can act in
//                            the middle of a scan and let it go on
//   LLAMADAS_PARAR_LLAMADA=<n> stop the process (SIGSTOP) just before its n-th
//                            noted call (1 for the first; one per line it would
//                            log, log or not), so a test can kill it at any call
//
// Failed reads, for the tests of what a program does with a file it cannot
// read to the end (a failing disk gives EIO in the middle of a file):
//   LLAMADAS_FALLA_LECTURA=<name>  reads (read, pread) of a file opened by a
//                                  path whose last component is <name> fail
//                                  with EIO at and past a file offset;
//   LLAMADAS_FALLA_APERTURA=<k>    only through the k-th open of that name in
//                                  the process and every later one (1 if unset);
//   LLAMADAS_FALLA_BYTE=<n>        the offset (0 if unset): a read that starts
//                                  before it gets only the bytes before it.
//
// A file system whose locks exclude nothing (a FUSE mount that grants every
// lock), for the tests of the check that a lock is honoured:
//   LLAMADAS_CERROJOS_FALSOS=1     every lock request (fcntl SETLK, SETLKW and
//                                  their OFD forms, flock) succeeds at once
//                                  without reaching the system; still noted.
//
// Failed opens, as a client of a network share sees them right after another
// client replaced the file (its name briefly missing or stale):
//   LLAMADAS_FALLA_ABRIR=<name>    opens of a path whose last component is
//                                  <name> fail, without reaching the system,
//   LLAMADAS_FALLA_ABRIR_ERRNO=<n> with this errno (ESTALE if unset),
//   LLAMADAS_FALLA_ABRIR_VECES=<k> k of them (1 if unset),
//   LLAMADAS_FALLA_ABRIR_DESDE=<j> from the j-th open of that name on (1 if
//                                  unset);
//   LLAMADAS_FALLA_ABRIR_EN=fstat  those opens succeed, and the first fstat of
//                                  each descriptor fails instead (the file
//                                  replaced between the open and the check).
//
// A disk that fails to sync a directory (the name just renamed may be lost
// in a power cut), for the tests of how a failed sync after a rename is told:
//   LLAMADAS_FALLA_SYNC_DIRECTORIO=1  every fsync of a directory, and every
//                                  syncfs, fails with EIO without reaching
//                                  the system; still noted.
//
// A full disk, for the tests of a change whose write finds no room:
//   LLAMADAS_FALLA_ESCRITURA=<n>   the n-th write (write, pwrite) to a regular
//                                  file in the process fails with ENOSPC
//                                  without reaching the system; still noted;
//   LLAMADAS_FALLA_ESCRITURA_VECES=<k>  k writes from it fail (1 if unset; 0:
//                                  every later one, a disk that stays full).
//
// Each line: "<pid> <call> k=v ...". Files are told by device:inode and kind
// (reg, dir, chr, fifo, sock, otro), taken with fstat at the call, so a test
// follows a file across renames without tracking descriptors.
//
// Everything here runs inside the programs, also in their signal handlers:
// the log is formatted on the stack and written with raw system calls, and
// errno is kept as the real call left it.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

/*** The log line, built on the stack ***/

struct Linea {
  char texto[512];
  size_t largo = 0;

  void agregar(const char* s) {
    while (*s && largo < sizeof texto - 1) texto[largo++] = *s++;
  }
  void agregar(char c) {
    if (largo < sizeof texto - 1) texto[largo++] = c;
  }
  void numero(long long n) {
    char cifras[24];
    size_t k = 0;
    unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do cifras[k++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (n < 0) agregar('-');
    while (k > 0) agregar(cifras[--k]);
  }
  void campo(const char* nombre, long long n) {
    agregar(' ');
    agregar(nombre);
    agregar('=');
    numero(n);
  }
  // A path with its blanks and controls escaped, so the line stays one
  // field per blank.
  void ruta(const char* nombre, const char* r) {
    agregar(' ');
    agregar(nombre);
    agregar('=');
    if (!r) return agregar("(nula)");
    for (; *r; ++r) {
      const unsigned char c = static_cast<unsigned char>(*r);
      if (c <= ' ' || c == '%' || c >= 0x7f) {
        static const char hex[] = "0123456789abcdef";
        agregar('%');
        agregar(hex[c >> 4]);
        agregar(hex[c & 15]);
      } else {
        agregar(static_cast<char>(c));
      }
    }
  }
};

int registro = -1;  // the log's descriptor, out of the programs' way

const char* parar = nullptr;       // the name that stops the process, if any
long pararLlamada = 0;             // the noted call to stop before (1-based), 0 for none
long llamadasNotadas = 0;          // noted calls of this process so far
bool cerrojosFalsos = false;       // every lock granted, none taken
bool syncDirectorioFalla = false;  // fsync of a directory and syncfs fail with EIO
long fallaEscritura = 0;           // the write to a regular file that fails first (1-based), 0 for none
long fallaEscrituraVeces = 1;      // how many fail from it; 0 every later one
long escriturasRegulares = 0;      // writes to regular files so far

// The stop in a read asked for, and the descriptors it applies to.
const char* pararLectura = nullptr;
long long pararByte = 0;
bool paradoEnLectura = false;

// The failed reads asked for, and the descriptors they apply to.
const char* fallaNombre = nullptr;
long fallaApertura = 1;
long long fallaByte = 0;
long aperturasFalla = 0;  // opens of that name so far
// The failed opens asked for.
const char* abrirNombre = nullptr;
int abrirError = ESTALE;
long abrirVeces = 1;
long abrirDesde = 1;
long aperturasAbrir = 0;  // opens of that name so far
bool abrirEnFstat = false;

constexpr int MAX_FALLAS = 1024;
bool conFalla[MAX_FALLAS];
bool conParada[MAX_FALLAS];  // descriptors whose reads may stop the process
bool fstatFallido[MAX_FALLAS];  // descriptors whose next fstat fails

const char* tipoDe(mode_t modo) {
  if (S_ISREG(modo)) return "reg";
  if (S_ISDIR(modo)) return "dir";
  if (S_ISCHR(modo)) return "chr";
  if (S_ISFIFO(modo)) return "fifo";
  if (S_ISSOCK(modo)) return "sock";
  return "otro";
}

void archivo(Linea& l, int fd) {
  l.campo("fd", fd);
  struct stat datos;
  if (syscall(SYS_fstat, fd, &datos) != 0) {
    l.agregar(" ino=? tipo=?");
    return;
  }
  l.agregar(" ino=");
  l.numero(static_cast<long long>(datos.st_dev));
  l.agregar(':');
  l.numero(static_cast<long long>(datos.st_ino));
  l.agregar(" tipo=");
  l.agregar(tipoDe(datos.st_mode));
}

void empezar(Linea& l, const char* llamada) {
  l.numero(static_cast<long long>(syscall(SYS_getpid)));
  l.agregar(' ');
  l.agregar(llamada);
}

// One write per line, appended: lines of several processes never mix.
void terminar(Linea& l, long long resultado, int error) {
  l.campo("r", resultado);
  if (resultado < 0) l.campo("errno", error);
  l.agregar('\n');
  if (registro >= 0) syscall(SYS_write, registro, l.texto, l.largo);
}

// Whether the last component of `ruta` is `nombre`.
bool terminaEn(const char* ruta, const char* nombre) {
  if (!nombre || !ruta) return false;
  const char* ultimo = ruta;
  for (const char* p = ruta; *p; ++p)
    if (*p == '/' && p[1]) ultimo = p + 1;
  size_t i = 0;
  for (; nombre[i] && ultimo[i] && ultimo[i] != '/'; ++i)
    if (nombre[i] != ultimo[i]) return false;
  return nombre[i] == '\0' && (ultimo[i] == '\0' || ultimo[i] == '/');
}

bool esParar(const char* ruta) { return terminaEn(ruta, parar); }

// A new descriptor reads with failures when it is the asked open of the name
// or a later one; a reused number loses what its last file had.
void notarApertura(int fd, const char* ruta) {
  if (fd < 0 || fd >= MAX_FALLAS) return;
  conFalla[fd] = terminaEn(ruta, fallaNombre) && ++aperturasFalla >= fallaApertura;
  conParada[fd] = terminaEn(ruta, pararLectura);
}

// Stops the process here (SIGSTOP to itself) until a test lets it go on;
// the call about to be made sees errno as it was.
void pararAqui() {
  const int guardado = errno;
  syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
  errno = guardado;
}

bool conParadas(int fd) { return fd >= 0 && fd < MAX_FALLAS && conParada[fd]; }

// Before a read of `fd` at `desde`: the one stop asked for, when this is it.
void pararSiToca(int fd, long long desde) {
  if (paradoEnLectura || !conParadas(fd) || desde < pararByte) return;
  paradoEnLectura = true;
  pararAqui();
}

// Before a call that will be noted: the stop asked at that call's number.
void contarLlamada() {
  if (++llamadasNotadas == pararLlamada) pararAqui();
}

bool conFallas(int fd) { return fd >= 0 && fd < MAX_FALLAS && conFalla[fd]; }

// On a descriptor with failures: how much of a read of `bytes` at `desde`
// goes through, the bytes before the failing offset, or none (-1: the read
// fails with EIO).
long long permitido(size_t bytes, long long desde) {
  if (desde < 0 || desde >= fallaByte) return -1;
  const long long antes = fallaByte - desde;
  return antes < static_cast<long long>(bytes) ? antes : static_cast<long long>(bytes);
}

bool existe(int dirfd, const char* ruta) {
  struct stat datos;
  return syscall(SYS_newfstatat, dirfd, ruta, &datos, AT_SYMLINK_NOFOLLOW) == 0;
}

/*** The real calls ***/

template <typename F>
F real(F& puntero, const char* nombre) {
  if (!puntero) puntero = reinterpret_cast<F>(dlsym(RTLD_NEXT, nombre));
  return puntero;
}

using Write = ssize_t (*)(int, const void*, size_t);
using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Read = ssize_t (*)(int, void*, size_t);
using Pread = ssize_t (*)(int, void*, size_t, off_t);
using Poll = int (*)(pollfd*, nfds_t, int);
using Sync = int (*)(int);  // fsync, fdatasync, syncfs
using Close = int (*)(int);
using Ftruncate = int (*)(int, off_t);
using Rename = int (*)(const char*, const char*);
using Renameat = int (*)(int, const char*, int, const char*);
using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
using Fcntl = int (*)(int, int, ...);
using Flock = int (*)(int, int);
using Open = int (*)(const char*, int, ...);
using Openat = int (*)(int, const char*, int, ...);
using Open2 = int (*)(const char*, int);
using Openat2 = int (*)(int, const char*, int);

Write realWrite;
Pwrite realPwrite, realPwrite64;
Read realRead;
Pread realPread, realPread64;
Poll realPoll;
Sync realFsync, realFdatasync, realSyncfs;
Close realClose;
Ftruncate realFtruncate, realFtruncate64;
Rename realRename;
Renameat realRenameat;
Renameat2 realRenameat2;
Fcntl realFcntl, realFcntl64;
Flock realFlock;
Open realOpen, realOpen64;
Openat realOpenat, realOpenat64;
Open2 realOpen2, realOpen64_2;
Openat2 realOpenat2, realOpenat64_2;

__attribute__((constructor)) void iniciar() {
  // Every real call is found now, outside any signal handler.
  real(realWrite, "write");
  real(realPwrite, "pwrite");
  real(realPwrite64, "pwrite64");
  real(realRead, "read");
  real(realPread, "pread");
  real(realPread64, "pread64");
  real(realPoll, "poll");
  real(realFsync, "fsync");
  real(realFdatasync, "fdatasync");
  real(realSyncfs, "syncfs");
  real(realClose, "close");
  real(realFtruncate, "ftruncate");
  real(realFtruncate64, "ftruncate64");
  real(realRename, "rename");
  real(realRenameat, "renameat");
  real(realRenameat2, "renameat2");
  real(realFcntl, "fcntl");
  real(realFcntl64, "fcntl64");
  real(realFlock, "flock");
  real(realOpen, "open");
  real(realOpen64, "open64");
  real(realOpenat, "openat");
  real(realOpenat64, "openat64");
  real(realOpen2, "__open_2");
  real(realOpen64_2, "__open64_2");
  real(realOpenat2, "__openat_2");
  real(realOpenat64_2, "__openat64_2");

  const char* ruta = getenv("LLAMADAS_ARCHIVO");
  if (ruta && *ruta) {
    const long fd = syscall(SYS_openat, AT_FDCWD, ruta, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Far above the descriptors the programs use, so theirs keep their numbers.
      const long alto = syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, 900);
      syscall(SYS_close, fd);
      registro = static_cast<int>(alto);
    }
  }
  const char* nombre = getenv("LLAMADAS_PARAR");
  if (nombre && *nombre) parar = nombre;
  if (const char* n = getenv("LLAMADAS_PARAR_LLAMADA")) pararLlamada = strtol(n, nullptr, 10);
  const char* falsos = getenv("LLAMADAS_CERROJOS_FALSOS");
  cerrojosFalsos = falsos && falsos[0] == '1';
  const char* syncFalla = getenv("LLAMADAS_FALLA_SYNC_DIRECTORIO");
  syncDirectorioFalla = syncFalla && syncFalla[0] == '1';
  if (const char* n = getenv("LLAMADAS_FALLA_ESCRITURA")) fallaEscritura = strtol(n, nullptr, 10);
  if (const char* k = getenv("LLAMADAS_FALLA_ESCRITURA_VECES")) fallaEscrituraVeces = strtol(k, nullptr, 10);
  const char* lecturaParar = getenv("LLAMADAS_PARAR_LECTURA");
  if (lecturaParar && *lecturaParar) {
    pararLectura = lecturaParar;
    if (const char* n = getenv("LLAMADAS_PARAR_BYTE")) pararByte = strtoll(n, nullptr, 10);
  }
  const char* falla = getenv("LLAMADAS_FALLA_LECTURA");
  if (falla && *falla) {
    fallaNombre = falla;
    if (const char* k = getenv("LLAMADAS_FALLA_APERTURA")) fallaApertura = strtol(k, nullptr, 10);
    if (const char* n = getenv("LLAMADAS_FALLA_BYTE")) fallaByte = strtoll(n, nullptr, 10);
  }
  const char* abrirFalla = getenv("LLAMADAS_FALLA_ABRIR");
  if (abrirFalla && *abrirFalla) {
    abrirNombre = abrirFalla;
    if (const char* e = getenv("LLAMADAS_FALLA_ABRIR_ERRNO")) abrirError = static_cast<int>(strtol(e, nullptr, 10));
    if (const char* k = getenv("LLAMADAS_FALLA_ABRIR_VECES")) abrirVeces = strtol(k, nullptr, 10);
    if (const char* j = getenv("LLAMADAS_FALLA_ABRIR_DESDE")) abrirDesde = strtol(j, nullptr, 10);
    if (const char* en = getenv("LLAMADAS_FALLA_ABRIR_EN")) abrirEnFstat = en[0] == 'f';
  }
}

/*** Notes ***/

void notarEscritura(const char* llamada, int fd, size_t bytes, ssize_t r, int error) {
  if (fd == registro) return;
  Linea l;
  empezar(l, llamada);
  archivo(l, fd);
  l.campo("bytes", static_cast<long long>(bytes));
  terminar(l, r, error);
}

void notarEspera(int fd) {
  Linea l;
  empezar(l, "espera");
  archivo(l, fd);
  terminar(l, 0, 0);
}

void notarSync(const char* llamada, int fd, int r, int error) {
  Linea l;
  empezar(l, llamada);
  archivo(l, fd);
  terminar(l, r, error);
}

// Stops before the open when the path is the one named; then, the open made,
// notes it with whether it created the file.
int abrir(const char* llamada, int dirfd, const char* ruta, int banderas, mode_t modo,
          int (*hacer)(int, const char*, int, mode_t)) {
  contarLlamada();
  if (esParar(ruta)) pararAqui();
  const bool elegida = terminaEn(ruta, abrirNombre) && ++aperturasAbrir >= abrirDesde && abrirVeces > 0;
  if (elegida) --abrirVeces;
  const bool fallida = elegida && !abrirEnFstat;
  const bool creando = !fallida && (banderas & O_CREAT) && !existe(dirfd, ruta);
  const int fd = fallida ? -1 : hacer(dirfd, ruta, banderas, modo);
  const int error = fallida ? abrirError : errno;
  if (fd >= 0 && fd < MAX_FALLAS) fstatFallido[fd] = elegida && abrirEnFstat;
  notarApertura(fd, ruta);
  Linea l;
  empezar(l, llamada);
  l.ruta("ruta", ruta);
  l.campo("creat", (banderas & O_CREAT) != 0);
  l.campo("excl", (banderas & O_EXCL) != 0);
  l.campo("creado", creando && fd >= 0);
  if (fd >= 0) archivo(l, fd);
  terminar(l, fd, error);
  errno = error;
  return fd;
}

void notarRenombre(const char* llamada, const char* origen, const char* destino, int r, int error,
                   const struct stat* antes, bool habia) {
  Linea l;
  empezar(l, llamada);
  l.ruta("origen", origen);
  l.ruta("destino", destino);
  if (habia) {
    l.agregar(" ino=");
    l.numero(static_cast<long long>(antes->st_dev));
    l.agregar(':');
    l.numero(static_cast<long long>(antes->st_ino));
  } else {
    l.agregar(" ino=?");
  }
  terminar(l, r, error);
}

// A rename passed on (`hacer`), noted with the inode its source named
// before it: every form is noted as "rename".
template <typename F>
int renombrar(int dirOrigen, const char* origen, const char* destino, F hacer) {
  contarLlamada();
  struct stat antes;
  const bool habia = syscall(SYS_newfstatat, dirOrigen, origen, &antes, AT_SYMLINK_NOFOLLOW) == 0;
  const int r = hacer();
  const int error = errno;
  notarRenombre("rename", origen, destino, r, error, &antes, habia);
  errno = error;
  return r;
}

bool esCerrojo(int orden) {
  switch (orden) {
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_SETLK:
    case F_OFD_SETLKW: return true;
    default: return false;
  }
}

const char* nombreOrden(int orden) {
  switch (orden) {
    case F_SETLK: return "SETLK";
    case F_SETLKW: return "SETLKW";
    case F_OFD_SETLK: return "OFD_SETLK";
    case F_OFD_SETLKW: return "OFD_SETLKW";
    default: return "?";
  }
}

const char* nombreTipoCerrojo(int tipo) {
  switch (tipo) {
    case F_RDLCK: return "RD";
    case F_WRLCK: return "WR";
    case F_UNLCK: return "UN";
    default: return "?";
  }
}

void notarCerrojo(int fd, int orden, const struct flock* c, int r, int error) {
  Linea l;
  empezar(l, "cerrojo");
  archivo(l, fd);
  l.agregar(" orden=");
  l.agregar(nombreOrden(orden));
  l.agregar(" cerrojo=");
  l.agregar(nombreTipoCerrojo(c ? c->l_type : -1));
  if (c) {
    l.campo("desde", c->l_start);
    l.campo("largo", c->l_len);
  }
  terminar(l, r, error);
}

int llamarFcntl(Fcntl f, int fd, int orden, void* argumento) {
  if (!esCerrojo(orden)) return f(fd, orden, argumento);
  contarLlamada();
  const int r = cerrojosFalsos ? 0 : f(fd, orden, argumento);
  const int error = errno;
  notarCerrojo(fd, orden, static_cast<const struct flock*>(argumento), r, error);
  errno = error;
  return r;
}

// The mode an open passes after its flags, read only where the C library
// passes one (a file it may create); 0 otherwise.
mode_t modoDe(int banderas, va_list argumentos) {
  const bool conModo = (banderas & O_CREAT) || (banderas & O_TMPFILE) == O_TMPFILE;
  return conModo ? static_cast<mode_t>(va_arg(argumentos, int)) : 0;
}

int abrirReal(Openat f, int dirfd, const char* ruta, int banderas, mode_t modo) {
  return f(dirfd, ruta, banderas, modo);
}

// Whether this write, to `fd`, is one the full disk asked for refuses:
// only writes to regular files are counted.
bool sinLugar(int fd) {
  if (fallaEscritura <= 0 || fd == registro) return false;
  const int guardado = errno;
  struct stat datos;
  const bool regular = syscall(SYS_fstat, fd, &datos) == 0 && S_ISREG(datos.st_mode);
  errno = guardado;
  if (!regular) return false;
  const long n = ++escriturasRegulares;
  return n >= fallaEscritura && (fallaEscrituraVeces == 0 || n < fallaEscritura + fallaEscrituraVeces);
}

// A write passed on (`hacer`), or refused as a full disk refuses it, and noted.
template <typename F>
ssize_t escribir(const char* llamada, int fd, size_t bytes, F hacer) {
  if (fd != registro) contarLlamada();
  const bool lleno = sinLugar(fd);
  const ssize_t r = lleno ? -1 : hacer();
  const int error = lleno ? ENOSPC : errno;
  notarEscritura(llamada, fd, bytes, r, error);
  errno = error;
  return r;
}

// A write at an offset (pwrite, pwrite64), noted as "pwrite" whichever.
ssize_t escribirEn(Pwrite hacer, int fd, const void* datos, size_t bytes, off_t desde) {
  return escribir("pwrite", fd, bytes, [&] { return hacer(fd, datos, bytes, desde); });
}

// A read at an offset (pread, pread64) is only passed on, or failed as asked.
ssize_t leerEn(Pread hacer, int fd, void* datos, size_t bytes, off_t desde) {
  pararSiToca(fd, desde);
  const long long dejados = conFallas(fd) ? permitido(bytes, desde) : static_cast<long long>(bytes);
  if (dejados < 0) {
    errno = EIO;
    return -1;
  }
  return hacer(fd, datos, static_cast<size_t>(dejados), desde);
}

int truncar(int fd, off_t largo, Ftruncate hacer) {
  contarLlamada();
  const int r = hacer(fd, largo);
  const int error = errno;
  Linea l;
  empezar(l, "ftruncate");
  archivo(l, fd);
  l.campo("largo", static_cast<long long>(largo));
  terminar(l, r, error);
  errno = error;
  return r;
}

}  // namespace

/*** The calls passed on ***/

extern "C" {

ssize_t write(int fd, const void* datos, size_t bytes) {
  return escribir("write", fd, bytes, [&] { return real(realWrite, "write")(fd, datos, bytes); });
}

ssize_t pwrite(int fd, const void* datos, size_t bytes, off_t desde) {
  return escribirEn(real(realPwrite, "pwrite"), fd, datos, bytes, desde);
}

ssize_t pwrite64(int fd, const void* datos, size_t bytes, off_t desde) {
  return escribirEn(real(realPwrite64, "pwrite64"), fd, datos, bytes, desde);
}

// A truncation changes the file as a write does: noted with the length asked.
int ftruncate(int fd, off_t largo) { return truncar(fd, largo, real(realFtruncate, "ftruncate")); }

int ftruncate64(int fd, off_t largo) { return truncar(fd, largo, real(realFtruncate64, "ftruncate64")); }

// Reads of record files are not waits; reads of anything else are (a
// terminal, a pipe): noted before the call, when the wait begins.
ssize_t read(int fd, void* datos, size_t bytes) {
  struct stat d;
  const int guardado = errno;
  if (!(syscall(SYS_fstat, fd, &d) == 0 && S_ISREG(d.st_mode))) {
    contarLlamada();
    notarEspera(fd);
  }
  if (conParadas(fd)) pararSiToca(fd, syscall(SYS_lseek, fd, 0, SEEK_CUR));
  const long long dejados =
      conFallas(fd) ? permitido(bytes, syscall(SYS_lseek, fd, 0, SEEK_CUR)) : static_cast<long long>(bytes);
  errno = guardado;
  if (dejados < 0) {
    errno = EIO;
    return -1;
  }
  return real(realRead, "read")(fd, datos, static_cast<size_t>(dejados));
}

ssize_t pread(int fd, void* datos, size_t bytes, off_t desde) {
  return leerEn(real(realPread, "pread"), fd, datos, bytes, desde);
}

ssize_t pread64(int fd, void* datos, size_t bytes, off_t desde) {
  return leerEn(real(realPread64, "pread64"), fd, datos, bytes, desde);
}

// A poll for input is a wait too (the Esc timeout, the output's room is not).
int poll(pollfd* fds, nfds_t cuantos, int plazo) {
  const int guardado = errno;
  for (nfds_t i = 0; i < cuantos; ++i)
    if (fds[i].events & POLLIN) {
      contarLlamada();
      notarEspera(fds[i].fd);
    }
  errno = guardado;
  return real(realPoll, "poll")(fds, cuantos, plazo);
}

static bool esDirectorio(int fd) {
  struct stat datos;
  return syscall(SYS_fstat, fd, &datos) == 0 && S_ISDIR(datos.st_mode);
}

int fsync(int fd) {
  contarLlamada();
  const bool falla = syncDirectorioFalla && esDirectorio(fd);
  const int r = falla ? -1 : real(realFsync, "fsync")(fd);
  const int error = falla ? EIO : errno;
  notarSync("fsync", fd, r, error);
  errno = error;
  return r;
}

int fdatasync(int fd) {
  contarLlamada();
  const int r = real(realFdatasync, "fdatasync")(fd);
  const int error = errno;
  notarSync("fdatasync", fd, r, error);
  errno = error;
  return r;
}

// A sync of the whole file system that holds the descriptor's file.
int syncfs(int fd) {
  contarLlamada();
  const int r = syncDirectorioFalla ? -1 : real(realSyncfs, "syncfs")(fd);
  const int error = syncDirectorioFalla ? EIO : errno;
  notarSync("syncfs", fd, r, error);
  errno = error;
  return r;
}

// Noted before the call, while the descriptor still names its file.
// The check right after an open, failed where asked (noted as a call).
static int fstatFallando(int fd) {
  contarLlamada();
  fstatFallido[fd] = false;
  Linea l;
  empezar(l, "fstat");
  archivo(l, fd);
  terminar(l, -1, abrirError);
  errno = abrirError;
  return -1;
}

int fstat(int fd, struct stat* datos) {
  if (fd >= 0 && fd < MAX_FALLAS && fstatFallido[fd]) return fstatFallando(fd);
  return static_cast<int>(syscall(SYS_fstat, fd, datos));
}

int fstat64(int fd, struct stat64* datos) {
  if (fd >= 0 && fd < MAX_FALLAS && fstatFallido[fd]) return fstatFallando(fd);
  return static_cast<int>(syscall(SYS_fstat, fd, datos));
}

int close(int fd) {
  if (fd >= 0 && fd < MAX_FALLAS) {
    conFalla[fd] = false;
    fstatFallido[fd] = false;
  }
  if (fd != registro) {
    contarLlamada();
    const int guardado = errno;
    Linea l;
    empezar(l, "close");
    archivo(l, fd);
    terminar(l, 0, 0);
    errno = guardado;
  }
  return real(realClose, "close")(fd);
}

int rename(const char* origen, const char* destino) {
  return renombrar(AT_FDCWD, origen, destino, [&] { return real(realRename, "rename")(origen, destino); });
}

int renameat(int dirOrigen, const char* origen, int dirDestino, const char* destino) {
  return renombrar(dirOrigen, origen, destino,
                   [&] { return real(realRenameat, "renameat")(dirOrigen, origen, dirDestino, destino); });
}

int renameat2(int dirOrigen, const char* origen, int dirDestino, const char* destino, unsigned banderas) {
  return renombrar(dirOrigen, origen, destino,
                   [&] { return real(realRenameat2, "renameat2")(dirOrigen, origen, dirDestino, destino, banderas); });
}

int fcntl(int fd, int orden, ...) {
  va_list a;
  va_start(a, orden);
  void* argumento = va_arg(a, void*);
  va_end(a);
  return llamarFcntl(real(realFcntl, "fcntl"), fd, orden, argumento);
}

int fcntl64(int fd, int orden, ...) {
  va_list a;
  va_start(a, orden);
  void* argumento = va_arg(a, void*);
  va_end(a);
  return llamarFcntl(real(realFcntl64, "fcntl64"), fd, orden, argumento);
}

int flock(int fd, int operacion) {
  contarLlamada();
  const int r = cerrojosFalsos ? 0 : real(realFlock, "flock")(fd, operacion);
  const int error = errno;
  Linea l;
  empezar(l, "flock");
  archivo(l, fd);
  l.campo("operacion", operacion);
  terminar(l, r, error);
  errno = error;
  return r;
}

// Every open goes through openat semantics: AT_FDCWD for the plain forms.
int open(const char* ruta, int banderas, ...) {
  va_list a;
  va_start(a, banderas);
  const mode_t modo = modoDe(banderas, a);
  va_end(a);
  return abrir("open", AT_FDCWD, ruta, banderas, modo,
               [](int, const char* r, int b, mode_t m) { return real(realOpen, "open")(r, b, m); });
}

int open64(const char* ruta, int banderas, ...) {
  va_list a;
  va_start(a, banderas);
  const mode_t modo = modoDe(banderas, a);
  va_end(a);
  return abrir("open", AT_FDCWD, ruta, banderas, modo,
               [](int, const char* r, int b, mode_t m) { return real(realOpen64, "open64")(r, b, m); });
}

int openat(int dirfd, const char* ruta, int banderas, ...) {
  va_list a;
  va_start(a, banderas);
  const mode_t modo = modoDe(banderas, a);
  va_end(a);
  return abrir("open", dirfd, ruta, banderas, modo,
               [](int d, const char* r, int b, mode_t m) { return abrirReal(real(realOpenat, "openat"), d, r, b, m); });
}

int openat64(int dirfd, const char* ruta, int banderas, ...) {
  va_list a;
  va_start(a, banderas);
  const mode_t modo = modoDe(banderas, a);
  va_end(a);
  return abrir("open", dirfd, ruta, banderas, modo, [](int d, const char* r, int b, mode_t m) {
    return abrirReal(real(realOpenat64, "openat64"), d, r, b, m);
  });
}

// The checked forms that fortified builds call.
int __open_2(const char* ruta, int banderas) {
  return abrir("open", AT_FDCWD, ruta, banderas, 0,
               [](int, const char* r, int b, mode_t) { return real(realOpen2, "__open_2")(r, b); });
}

int __open64_2(const char* ruta, int banderas) {
  return abrir("open", AT_FDCWD, ruta, banderas, 0,
               [](int, const char* r, int b, mode_t) { return real(realOpen64_2, "__open64_2")(r, b); });
}

int __openat_2(int dirfd, const char* ruta, int banderas) {
  return abrir("open", dirfd, ruta, banderas, 0,
               [](int d, const char* r, int b, mode_t) { return real(realOpenat2, "__openat_2")(d, r, b); });
}

int __openat64_2(int dirfd, const char* ruta, int banderas) {
  return abrir("open", dirfd, ruta, banderas, 0,
               [](int d, const char* r, int b, mode_t) { return real(realOpenat64_2, "__openat64_2")(d, r, b); });
}

}  // extern "C"
