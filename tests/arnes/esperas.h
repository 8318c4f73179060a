// Waits on what the system tells of a process or a directory, each with a
// deadline, blocking or polling at a short interval instead of spinning on a
// core the programs under test need.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace arnes {

using Plazo = std::chrono::milliseconds;

// State letter of /proc/PID/stat ('R', 'S', 'T', ...), 0 when it is gone.
char estadoDe(pid_t pid);

// The system call the process is blocked in, from /proc/PID/syscall: its
// number and six arguments; empty while it runs, or once it is gone.
std::vector<unsigned long> llamadaEnCurso(pid_t pid);

// True once `condicion` holds, checked now and then every `intervalo`;
// false when `plazo` runs out first.
[[nodiscard]] bool esperarHasta(const std::function<bool()>& condicion, Plazo plazo,
                                std::chrono::microseconds intervalo = std::chrono::microseconds{200});

// True once the process is stopped (state T), as after a SIGSTOP.
[[nodiscard]] bool esperarDetenido(pid_t pid, Plazo plazo);

// Changes to the entries of one directory, as inotify reports them: a file
// created, written, renamed in or out, removed. For a test that must act at
// a moment of a program's file work (stop it halfway through a copy) without
// spinning on the file's size.
class VigiaDirectorio {
 public:
  explicit VigiaDirectorio(const std::string& directorio);  // throws if inotify cannot watch it
  ~VigiaDirectorio();
  VigiaDirectorio(const VigiaDirectorio&) = delete;
  VigiaDirectorio& operator=(const VigiaDirectorio&) = delete;

  // True once `condicion` holds, checked now and after each change; false
  // when `plazo` runs out first.
  [[nodiscard]] bool esperarHasta(const std::function<bool()>& condicion, Plazo plazo);

 private:
  bool esperarCambio(std::chrono::steady_clock::time_point limite);
  int fd_ = -1;
};

}  // namespace arnes
