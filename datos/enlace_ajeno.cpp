#include "enlace_ajeno.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "sistema.h"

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
