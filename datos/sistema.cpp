#include "sistema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

void ignorarLimiteDeTamano() {
  static bool hecho = false;
  if (hecho) return;
  signal(SIGXFSZ, SIG_IGN);
  hecho = true;
}

bool leerTodo(int descriptor, unsigned char* datos, size_t largo, off_t posicion) {
  while (largo > 0) {
    const ssize_t leidos = pread(descriptor, datos, largo, posicion);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos <= 0) return false;
    datos += leidos;
    largo -= static_cast<size_t>(leidos);
    posicion += leidos;
  }
  return true;
}

bool escribirTodo(int descriptor, const unsigned char* datos, size_t largo, off_t posicion) {
  while (largo > 0) {
    ssize_t escritos = pwrite(descriptor, datos, largo, posicion);
    if (escritos < 0 && errno == EINTR) continue;
    if (escritos <= 0) {
      if (escritos == 0) errno = EIO;
      return false;
    }
    datos += escritos;
    largo -= static_cast<size_t>(escritos);
    posicion += escritos;
  }
  return true;
}

bool sincronizarDirectorio(const std::string& directorio, int archivo) {
  int descriptor = open(directorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return syncfs(archivo) == 0;
  bool bien = fsync(descriptor) == 0;
  int error = errno;
  close(descriptor);
  errno = error;
  return bien;
}

bool sincronizarDirectorioDe(const char* nombre, int archivo) {
  char real[PATH_MAX];
  if (realpath(nombre, real)) return sincronizarDirectorio(directorioDe(real), archivo);
  return sincronizarDirectorio(directorioDe(nombre), archivo);
}

namespace {

// Whom a link may belong to, to be followed.
bool enlaceConfiable(const char* nombre, const struct stat& enlace) {
  if (enlace.st_uid == geteuid() || enlace.st_uid == 0) return true;
  struct stat directorio;
  return stat(directorioDe(nombre).c_str(), &directorio) == 0 && directorio.st_uid == enlace.st_uid;
}

// A refusal: the link is another user's, or leads where its owner may not
// send this user's writes.
int ajeno(int descriptor = -1) {
  if (descriptor >= 0) close(descriptor);
  errno = ELOOP;
  return -1;
}

// What a link of `dueno` (neither this user nor root) names, to be created:
// only in a directory of `dueno`, and never through a further link, so that
// the owner of a directory cannot make a file appear where this user's
// rights alone would let it. The directory is checked on the open
// descriptor the file is then made through.
int crearPorEnlaceDe(uid_t dueno, const char* nombre, int banderas, mode_t modo) {
  char destino[PATH_MAX];
  const ssize_t largo = readlink(nombre, destino, sizeof destino - 1);
  if (largo <= 0) return -1;
  destino[largo] = '\0';
  const std::string ruta = destino[0] == '/' ? std::string(destino) : directorioDe(nombre) + "/" + destino;
  const std::string base = ruta.substr(ruta.find_last_of('/') + 1);
  if (base.empty() || base == "." || base == "..") {
    errno = EINVAL;
    return -1;
  }
  const int directorio = open(directorioDe(ruta).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directorio < 0) return -1;
  struct stat datos;
  if (fstat(directorio, &datos) != 0 || datos.st_uid != dueno) return ajeno(directorio);
  int descriptor = openat(directorio, base.c_str(), banderas | O_NOFOLLOW | O_EXCL, modo);
  // Made by another meanwhile: taken only as a file of the link's owner.
  if (descriptor < 0 && errno == EEXIST && !(banderas & O_EXCL)) {
    descriptor = openat(directorio, base.c_str(), (banderas & ~O_CREAT) | O_NOFOLLOW);
    if (descriptor >= 0 && (fstat(descriptor, &datos) != 0 || datos.st_uid != dueno)) descriptor = ajeno(descriptor);
  }
  const int error = errno;
  close(directorio);
  if (descriptor < 0 && error == ELOOP) return ajeno();  // a further link: not followed
  errno = error;
  return descriptor;
}

// Whether the file whose status is `datos` (reached through the link
// `nombre`) has no other name and lies in a directory of `dueno`: one that
// such a link made there before, which `dueno` could remove or replace at
// will anyway. Its one name keeps out a hard link to a file of this user's
// that `dueno` put there.
bool soloEnDirectorioDe(uid_t dueno, const char* nombre, const struct stat& datos) {
  char real[PATH_MAX];
  if (datos.st_nlink != 1 || !realpath(nombre, real)) return false;
  const std::string ruta = real;
  const int directorio = open(directorioDe(ruta).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directorio < 0) return false;
  struct stat suyo, visto;
  const bool bien =
      fstat(directorio, &suyo) == 0 && suyo.st_uid == dueno &&
      fstatat(directorio, ruta.substr(ruta.find_last_of('/') + 1).c_str(), &visto, AT_SYMLINK_NOFOLLOW) == 0 &&
      mismoArchivo(visto, datos);
  close(directorio);
  return bien;
}

// Through a link of `dueno` (neither this user nor root): only to a file
// `dueno` owns, or, to create one, into a directory `dueno` owns (and so
// again to the file made there). Otherwise the owner of a shared directory
// could aim this user's writes (root's among them) at any file this user
// may write. A loop gives EINVAL.
int abrirPorEnlaceDe(uid_t dueno, const char* nombre, int banderas, mode_t modo) {
  // The file behind the link, if there is one, is looked at before anything
  // is created or written: opening it changes nothing.
  const int descriptor = open(nombre, banderas & ~(O_CREAT | O_EXCL), modo);
  if (descriptor >= 0) {
    struct stat datos;
    if (fstat(descriptor, &datos) != 0) return ajeno(descriptor);
    if (datos.st_uid != dueno && !soloEnDirectorioDe(dueno, nombre, datos)) return ajeno(descriptor);
    return descriptor;
  }
  if (errno == ELOOP) errno = EINVAL;
  if (errno != ENOENT || !(banderas & O_CREAT)) return -1;
  return crearPorEnlaceDe(dueno, nombre, banderas, modo);
}

}  // namespace

int abrirSinEnlaceAjeno(const char* nombre, int banderas, mode_t modo) {
  int descriptor = open(nombre, banderas | O_NOFOLLOW, modo);
  if (descriptor >= 0 || errno != ELOOP) return descriptor;
  struct stat enlace;
  if (lstat(nombre, &enlace) != 0) return -1;
  if (!S_ISLNK(enlace.st_mode) || !enlaceConfiable(nombre, enlace)) return ajeno();
  if (enlace.st_uid == geteuid() || enlace.st_uid == 0) {
    descriptor = open(nombre, banderas, modo);
    if (descriptor < 0 && errno == ELOOP) errno = EINVAL;
  } else {
    descriptor = abrirPorEnlaceDe(enlace.st_uid, nombre, banderas, modo);
  }
  if (descriptor < 0) return -1;
  // The link checked is still the one under the name: nobody put another
  // in its place between the look and the open.
  struct stat despues;
  if (lstat(nombre, &despues) != 0 || !mismoArchivo(despues, enlace)) return ajeno(descriptor);
  return descriptor;
}

bool mismoArchivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string directorioDe(const std::string& ruta) {
  const size_t barra = ruta.find_last_of('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}
