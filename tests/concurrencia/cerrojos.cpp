/*
 * Locks whole files for a test and polls a process until it blocks on one; the locks belong to the
 * open file description, so they conflict even between two opens in one process and end when the
 * descriptor closes.
 */
#include "cerrojos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace concurrencia {

namespace {

[[noreturn]] void fallo(const std::string& que) {
  throw std::runtime_error("concurrencia: " + que + ": " + std::strerror(errno));
}

bool enFcntl(pid_t pid) {
  const auto llamada = arnes::llamadaEnCurso(pid);
  // The sleeping state is required too, so an fcntl that is merely running is not taken for a
  // wait.
  return arnes::estadoDe(pid) == 'S' && !llamada.empty() && llamada[0] == SYS_fcntl;
}

}  // namespace

bool esperarEnCerrojo(pid_t pid, arnes::Proceso* p, Plazo plazo) {
  const auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    if (enFcntl(pid)) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    if (p) {
      p->bombear(2);
    } else {
      // poll skips a negative descriptor, which leaves a plain 2 ms pause.
      pollfd nada{-1, 0, 0};
      poll(&nada, 1, 2);
    }
  }
}

bool esperarDetenido(pid_t pid, Plazo plazo) { return arnes::esperarDetenido(pid, plazo); }

CerrojoPrueba::CerrojoPrueba(const std::string& ruta) {
  fd_ = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) fallo("open " + ruta);
  // Zero l_start and l_len reach from byte 0 to the end, however far the file grows.
  struct flock c {};
  c.l_type = F_WRLCK;
  c.l_whence = SEEK_SET;
  while (fcntl(fd_, F_OFD_SETLKW, &c) != 0)
    if (errno != EINTR) fallo("lock " + ruta);
}

CerrojoPrueba::~CerrojoPrueba() { soltar(); }

void CerrojoPrueba::soltar() {
  if (fd_ >= 0) close(fd_);  // the last descriptor of the open file: the lock goes with it
  // Makes a later call, or the destructor, do nothing.
  fd_ = -1;
}

LecturaLarga::LecturaLarga(const std::string& ruta) {
  fd_ = open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fallo("open " + ruta);
  struct flock c {};
  c.l_type = F_RDLCK;
  c.l_whence = SEEK_SET;
  if (fcntl(fd_, F_OFD_SETLK, &c) != 0) {
    // close may overwrite the errno that fallo reports.
    const int error = errno;
    close(fd_);
    errno = error;
    fallo("read lock " + ruta);
  }
}

LecturaLarga::~LecturaLarga() { close(fd_); }

// Asks for a write lock, so readers count as holders; also false when the file cannot be opened.
bool libre(const std::string& ruta) {
  int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock c {};
  c.l_type = F_WRLCK;
  c.l_whence = SEEK_SET;
  const bool tomado = fcntl(fd, F_OFD_SETLK, &c) == 0;
  close(fd);
  return tomado;
}

std::pair<dev_t, ino_t> nodoDe(const std::string& ruta) {
  struct stat datos;
  if (stat(ruta.c_str(), &datos) != 0) return {0, 0};
  return {datos.st_dev, datos.st_ino};
}

}  // namespace concurrencia
