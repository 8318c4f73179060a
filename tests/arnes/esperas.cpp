/*
 * Reads a process's state and blocked system call from /proc, and waits for a condition until a
 * deadline on the steady clock. The free functions sleep between checks, while the directory
 * watcher sleeps in poll until inotify reports a change. Its watch starts in the constructor, so a
 * change made between a check and the next poll stays queued and wakes that poll.
 */
#include "esperas.h"

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace arnes {

char estadoDe(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(f, linea)) return 0;
  // In "7 (a) b) S 1" the last parenthesis ends the name, and the state S is two characters
  // further on.
  const auto cierre = linea.rfind(')');  // the name may hold blanks and parentheses
  if (cierre == std::string::npos || cierre + 2 >= linea.size()) return 0;
  return linea[cierre + 2];
}

std::vector<unsigned long> llamadaEnCurso(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  long numero;
  // A running process gives the word "running", which fails to parse; -1 means blocked outside a
  // system call.
  if (!(f >> numero) || numero < 0) return {};
  std::vector<unsigned long> llamada{static_cast<unsigned long>(numero)};
  std::string arg;
  for (int i = 0; i < 6 && f >> arg; ++i) llamada.push_back(std::stoul(arg, nullptr, 16));
  if (llamada.size() != 7) return {};
  return llamada;
}

bool esperarHasta(const std::function<bool()>& condicion, Plazo plazo, std::chrono::microseconds intervalo) {
  const auto limite = std::chrono::steady_clock::now() + plazo;
  // nanosleep needs the nanoseconds below one second: 1500000 us becomes 1 s and 500000000 ns.
  const timespec pausa{static_cast<time_t>(intervalo.count() / 1000000),
                       static_cast<long>(intervalo.count() % 1000000) * 1000};
  for (;;) {
    if (condicion()) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    nanosleep(&pausa, nullptr);
  }
}

bool esperarDetenido(pid_t pid, Plazo plazo) {
  return esperarHasta([pid] { return estadoDe(pid) == 'T'; }, plazo);
}

VigiaDirectorio::VigiaDirectorio(const std::string& directorio) {
  fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
  const uint32_t cambios = IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
  if (inotify_add_watch(fd_, directorio.c_str(), cambios) < 0) {
    close(fd_);
    throw std::runtime_error("inotify_add_watch " + directorio + ": " + std::strerror(errno));
  }
}

VigiaDirectorio::~VigiaDirectorio() { close(fd_); }

bool VigiaDirectorio::esperarCambio(std::chrono::steady_clock::time_point limite) {
  // Rounding up turns 0.3 ms left into a 1 ms poll; rounding down would give 0 and make the caller
  // spin until the deadline.
  const auto resta = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
  if (resta.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(resta.count())) <= 0) return false;
  alignas(inotify_event) char sucesos[16384];
  // The descriptor is non-blocking, so the read fails once the queue is empty and the loop ends.
  while (read(fd_, sucesos, sizeof sucesos) > 0) {
  }  // what changed matters less than that something did: the caller looks again
  return true;
}

bool VigiaDirectorio::esperarHasta(const std::function<bool()>& condicion, Plazo plazo) {
  const auto limite = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    if (condicion()) return true;
    // A signal can also cut the poll short, so the clock decides whether time is up; the last
    // check catches a late change.
    if (!esperarCambio(limite) && std::chrono::steady_clock::now() >= limite) return condicion();
  }
}

}  // namespace arnes
