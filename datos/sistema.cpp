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

}  // namespace

int abrirSinEnlaceAjeno(const char* nombre, int banderas, mode_t modo) {
  int descriptor = open(nombre, banderas | O_NOFOLLOW, modo);
  if (descriptor >= 0 || errno != ELOOP) return descriptor;
  struct stat enlace;
  if (lstat(nombre, &enlace) != 0) return -1;
  if (!S_ISLNK(enlace.st_mode) || !enlaceConfiable(nombre, enlace)) {
    errno = ELOOP;
    return -1;
  }
  descriptor = open(nombre, banderas, modo);
  if (descriptor < 0) {
    if (errno == ELOOP) errno = EINVAL;
    return -1;
  }
  // The link checked is still the one under the name: nobody put another
  // in its place between the look and the open.
  struct stat despues;
  if (lstat(nombre, &despues) != 0 || !mismoArchivo(despues, enlace)) {
    close(descriptor);
    errno = ELOOP;
    return -1;
  }
  return descriptor;
}

bool mismoArchivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string directorioDe(const std::string& ruta) {
  const size_t barra = ruta.find_last_of('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}
