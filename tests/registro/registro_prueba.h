// What the tests of registro share: a register directory of their own, the
// three kinds of record built byte by byte at their offsets (by the
// harness' builders, independently of the program's structs), and a run of
// the real program with its input, output, errors and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directorio.h"
#include "registros_crudos.h"

namespace prueba {

/*** Records ***/

// The harness' builders of raw records, in the argument form these tests use.
inline std::string alumno(const std::string& codigo, const std::string& apellido, const std::string& nombre,
                          int32_t edad) {
  return registros::registro(registros::Campos{codigo, apellido, nombre, edad});
}

inline std::string curso(const std::string& codigo, const std::string& nombre, int32_t creditos) {
  return registros::registro(registros::Curso{codigo, nombre, creditos});
}

// The grades given in order; those not given are 0.
inline std::string nota(const std::string& codigoAlumno, const std::string& codigoCurso,
                        std::initializer_list<int32_t> notas) {
  registros::Nota n{codigoAlumno, codigoCurso, {}};
  std::copy_n(notas.begin(), std::min(notas.size(), n.notas.size()), n.notas.begin());
  return registros::registro(n);
}

/*** Files ***/

// The harness' temporary directory, with reads and writes of its files by name.
class Directorio {
 public:
  const std::string& ruta() const { return dir_.ruta(); }
  std::string en(const std::string& nombre) const { return dir_.archivo(nombre); }

  void escribir(const std::string& nombre, const std::string& bytes) const {
    std::ofstream(en(nombre), std::ios::binary) << bytes;
  }
  std::string leer(const std::string& nombre) const {
    std::ifstream archivo(en(nombre), std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
  }
  bool existe(const std::string& nombre) const { return access(en(nombre).c_str(), F_OK) == 0; }

 private:
  arnes::DirectorioTemporal dir_;
};

/*** Runs ***/

struct Resultado {
  int estado = -1;  // exit status; 128 + signal when killed
  std::string salida;
  std::string errores;
};

inline int64_t ahoraMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Runs registro in `directorio` with `argumentos`, `entrada` on its standard
// input. Killed, and the test failed, past the deadline.
inline Resultado ejecutar(const std::string& directorio, const std::vector<std::string>& argumentos,
                          const std::string& entrada = "", int plazoMs = 120000) {
  int aHijo[2], deSalida[2], deErrores[2];
  if (pipe2(aHijo, O_CLOEXEC) != 0 || pipe2(deSalida, O_CLOEXEC) != 0 || pipe2(deErrores, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  std::vector<char*> argv{const_cast<char*>(RUTA_REGISTRO)};
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t hijo = fork();
  if (hijo == 0) {
    dup2(aHijo[0], 0);
    dup2(deSalida[1], 1);
    dup2(deErrores[1], 2);
    if (chdir(directorio.c_str()) != 0) _exit(127);
    signal(SIGPIPE, SIG_DFL);
    execv(RUTA_REGISTRO, argv.data());
    _exit(127);
  }
  close(aHijo[0]);
  close(deSalida[1]);
  close(deErrores[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(aHijo[1], F_SETFL, O_NONBLOCK);
  size_t enviado = 0;
  if (entrada.empty()) close(aHijo[1]), aHijo[1] = -1;
  Resultado r;
  const int64_t limite = ahoraMs() + plazoMs;
  bool abiertos[2] = {true, true};
  while (abiertos[0] || abiertos[1]) {
    pollfd fds[3] = {{deSalida[0], POLLIN, 0}, {deErrores[0], POLLIN, 0}, {aHijo[1], POLLOUT, 0}};
    const int64_t queda = limite - ahoraMs();
    if (queda <= 0) {
      kill(hijo, SIGKILL);
      ADD_FAILURE() << "registro no termino a tiempo";
      break;
    }
    if (poll(fds, aHijo[1] >= 0 ? 3 : 2, static_cast<int>(queda)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (!abiertos[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char bufer[65536];
      const ssize_t n = read(fds[i].fd, bufer, sizeof bufer);
      if (n <= 0)
        abiertos[i] = false;
      else
        (i == 0 ? r.salida : r.errores).append(bufer, static_cast<size_t>(n));
    }
    if (aHijo[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(aHijo[1], entrada.data() + enviado, entrada.size() - enviado);
      if (n > 0) enviado += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) enviado = entrada.size();
      if (enviado == entrada.size()) close(aHijo[1]), aHijo[1] = -1;
    }
  }
  if (aHijo[1] >= 0) close(aHijo[1]);
  close(deSalida[0]);
  close(deErrores[0]);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return r;
}

inline std::ostream& operator<<(std::ostream& os, const Resultado& r) {
  return os << "estado " << r.estado << "\n--- salida:\n" << r.salida << "--- errores:\n" << r.errores;
}

}  // namespace prueba
