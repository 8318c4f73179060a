// Tools for tests that run several programs at once on one register: locks
// held by the test on a data file, a program waiting for one, and the
// notice a program shows meanwhile. The programs themselves run under
// arnes::Proceso (pipes) or arnes::Sesion (a terminal).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "esperas.h"
#include "proceso.h"

namespace concurrencia {

using arnes::Plazo;
inline constexpr Plazo kPlazo = arnes::kPlazoProceso;  // only a failing test waits this long

// The notice a program shows while another holds the register.
inline constexpr const char* AVISO_ESPERA = " Otro terminal esta usando el registro, espere... ";
inline constexpr int FILA_AVISO = 23;

// Until the process is blocked in a lock request (fcntl), pumping `p` if given.
[[nodiscard]] bool esperarEnCerrojo(pid_t pid, arnes::Proceso* p = nullptr, Plazo plazo = kPlazo);
// Until the process is stopped.
[[nodiscard]] bool esperarDetenido(pid_t pid, Plazo plazo = kPlazo);

// A write lock over a whole file, taken and held by the test as another
// terminal would hold it (an open-file-description lock, as the programs take).
class CerrojoPrueba {
 public:
  explicit CerrojoPrueba(const std::string& ruta);  // waits for the lock; throws if it cannot be had
  ~CerrojoPrueba();
  void soltar();
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// A read lock over a whole file, taken without waiting and held by the test
// as a long export holds it: it keeps writers out and lets readers through.
class LecturaLarga {
 public:
  explicit LecturaLarga(const std::string& ruta);  // throws if it cannot be had at once
  ~LecturaLarga();
  LecturaLarga(const LecturaLarga&) = delete;
  LecturaLarga& operator=(const LecturaLarga&) = delete;

 private:
  int fd_ = -1;
};

// True when nobody holds a lock on the file now (tried without waiting).
bool libre(const std::string& ruta);

// dev and inode of a path (following links), {0, 0} when missing.
std::pair<dev_t, ino_t> nodoDe(const std::string& ruta);

}  // namespace concurrencia
