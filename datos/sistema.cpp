/*
 * Transfers whole buffers at explicit offsets, leaving the descriptor's own position unmoved, and
 * makes directory changes durable. To sync by file name, the path is resolved, cut to its
 * directory and passed to sincronizarDirectorio.
 */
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
    // Zero means end of file: retrying would loop forever.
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
      // A zero return sets no errno, so the caller would otherwise see a stale one.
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
  // close may overwrite errno, so the value left by fsync is kept across it.
  int error = errno;
  close(descriptor);
  errno = error;
  return bien;
}

bool sincronizarDirectorioDe(const char* nombre, int archivo) {
  char real[PATH_MAX];
  // The entry to sync lies beside the real file, not beside a link to it.
  if (realpath(nombre, real)) return sincronizarDirectorio(directorioDe(real), archivo);
  return sincronizarDirectorio(directorioDe(nombre), archivo);
}

bool mismoArchivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string directorioDe(const std::string& ruta) {
  const size_t barra = ruta.find_last_of('/');
  if (barra == std::string::npos) return ".";
  // For "/x" the substr below would give an empty string instead of the root.
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}
