// What the tests of the record stream and of the rewrite's scratch file
// share: records whose bytes tell each one apart, the process's read and
// write calls counted, a child under a file-size limit, and a fixture that
// runs each test in a fresh directory with a stream and a scratch file.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "archivo.h"
#include "directorio.h"
#include "reescritura.h"

namespace flujo_prueba {

inline constexpr size_t TAM = 59;
inline const char* const ARCHIVO = "REGISTROS.txt";
inline const char* const TEMPORAL = "TEMPORAL.txt";

// A record whose bytes differ from those of every other index, so a record
// read out of place or off the grid never compares equal.
inline std::string registro(uint32_t indice) {
  std::string bytes(TAM, '\0');
  for (size_t i = 0; i < TAM; ++i) bytes[i] = static_cast<char>((indice * 31 + i * 7 + 1) & 0xFF);
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((indice >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string registros(uint32_t cantidad) {
  std::string bytes;
  for (uint32_t i = 0; i < cantidad; ++i) bytes += registro(i);
  return bytes;
}

// Read and write system calls made so far by this process, or -1 when the
// kernel does not count them.
struct Llamadas {
  long lecturas = -1;
  long escrituras = -1;
};

inline Llamadas llamadasHechas() {
  Llamadas llamadas;
  std::ifstream io("/proc/self/io");
  std::string clave;
  long valor;
  while (io >> clave >> valor) {
    if (clave == "syscr:") llamadas.lecturas = valor;
    if (clave == "syscw:") llamadas.escrituras = valor;
  }
  return llamadas;
}

// Runs `accion` in a child whose files may not grow past `limite` bytes, with
// SIGXFSZ ignored so an oversized write fails with EFBIG. Returns what the
// action returned.
inline bool enHijoConLimite(rlim_t limite, const std::function<bool()>& accion) {
  pid_t hijo = fork();
  if (hijo == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit tope{limite, limite};
    if (setrlimit(RLIMIT_FSIZE, &tope) != 0) _exit(2);
    _exit(accion() ? 1 : 0);
  }
  int estado = 0;
  EXPECT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado));
  EXPECT_NE(WEXITSTATUS(estado), 2) << "setrlimit failed";
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 1;
}

class ConFlujo : public arnes::EnDirectorioActual {
 protected:
  void TearDown() override {
    cerrar(flujo, false);
    cerrar(temporal);
    EnDirectorioActual::TearDown();
  }

  // Every whole record that the read loop yields, in order; stops past a
  // small bound so a loop that never ends fails instead of hanging.
  std::string leerTodo() {
    std::string leidos;
    char buffer[TAM];
    for (int i = 0; i < 100 && leerRegistro(flujo, buffer, TAM); ++i) leidos.append(buffer, TAM);
    return leidos;
  }

  Flujo flujo;
  Temporal temporal;
};

}  // namespace flujo_prueba
