// A test's files written and read whole. A set-up write that fails throws
// with the path and the system's reason, so the test stops there instead of
// failing later on an assertion about a file that was never laid down.
// Header only: the unit tests use it without the screen harness.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace arnes {

// `bytes` as the whole of the file at `ruta`, created (mode 0666 less the
// umask) or emptied first; throws std::runtime_error when any step fails.
inline void escribirArchivo(const std::string& ruta, std::string_view bytes) {
  auto fallo = [&ruta](const char* paso) {
    return std::runtime_error(std::string("arnes: ") + paso + " " + ruta + ": " + std::strerror(errno));
  };
  const int fd = open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw fallo("open");
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const auto error = fallo("write");
      close(fd);
      throw error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(fd) != 0) throw fallo("close");
}

// The file's bytes; nothing when it cannot be opened or read.
inline std::optional<std::string> leerArchivo(const std::string& ruta) {
  const int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat datos;
  if (fstat(fd, &datos) == 0 && datos.st_size > 0) bytes.reserve(static_cast<std::size_t>(datos.st_size));
  char bufer[65536];
  for (;;) {
    const ssize_t n = read(fd, bufer, sizeof bufer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(bufer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// The file's bytes; empty when it is missing or unreadable.
inline std::string leerArchivoOVacio(const std::string& ruta) { return leerArchivo(ruta).value_or(""); }

// True when something is at `ruta`, a dangling link included.
inline bool existe(const std::string& ruta) {
  struct stat datos;
  return lstat(ruta.c_str(), &datos) == 0;
}

}  // namespace arnes
