// Runs a command several times and prints the median of its wall time and of
// its peak resident memory:
//
//   medir [-n VECES] [-c CALENTAR] [-d DIR] [-e TECLAS] [-a ANTES] -- PROGRAMA ARG...
//
//   -n VECES     timed runs (default 5)
//   -c CALENTAR  untimed runs first (default 1)
//   -d DIR       working directory of every run
//   -e TECLAS    bytes already waiting in a pipe on the child's standard input
//                (C escapes \n \r \t \\ \xHH); without -e the input is /dev/null
//   -a ANTES     shell command run in DIR before every run, untimed; must succeed
//
// Standard output of the child goes to /dev/null, its standard error stays.
// The wall time runs from just before fork to the return of wait4; the peak
// memory is ru_maxrss of the child, which covers its waited-for descendants.
// The CPU time is the child's user plus system time (ru_utime + ru_stime), which
// a busy machine inflates far less than the wall time.
// Prints one line: median_ms median_peak_kib min_ms max_ms median_cpu_ms.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fallar(const char* que) {
  std::perror(que);
  std::exit(1);
}

std::string desescapar(const char* texto) {
  std::string bytes;
  for (const char* p = texto; *p; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      bytes.push_back(*p);
      continue;
    }
    ++p;
    switch (*p) {
      case 'n': bytes.push_back('\n'); break;
      case 'r': bytes.push_back('\r'); break;
      case 't': bytes.push_back('\t'); break;
      case 'x': {
        char hex[3] = {p[1], p[1] ? p[2] : '\0', '\0'};
        bytes.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
        p += 2;
        break;
      }
      default: bytes.push_back(*p);
    }
  }
  return bytes;
}

double ahoraMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void correrAntes(const char* dir, const char* orden) {
  pid_t hijo = fork();
  if (hijo < 0) fallar("fork");
  if (hijo == 0) {
    if (dir && chdir(dir) != 0) fallar(dir);
    execl("/bin/sh", "sh", "-c", orden, static_cast<char*>(nullptr));
    fallar("/bin/sh");
  }
  int estado = 0;
  while (waitpid(hijo, &estado, 0) < 0)
    if (errno != EINTR) fallar("waitpid");
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    std::fprintf(stderr, "medir: fallo la orden previa: %s\n", orden);
    std::exit(1);
  }
}

struct Medida {
  double ms;
  long picoKib;
  double cpuMs;
};

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

Medida correr(const char* dir, const std::string* teclas, char** programa) {
  int tubo[2] = {-1, -1};
  if (teclas) {
    if (pipe(tubo) != 0) fallar("pipe");
    if (teclas->size() > 60000) {
      std::fprintf(stderr, "medir: demasiadas teclas para un tubo\n");
      std::exit(1);
    }
  }
  const double inicio = ahoraMs();
  pid_t hijo = fork();
  if (hijo < 0) fallar("fork");
  if (hijo == 0) {
    if (dir && chdir(dir) != 0) fallar(dir);
    int entrada = teclas ? tubo[0] : open("/dev/null", O_RDONLY);
    int salida = open("/dev/null", O_WRONLY);
    if (entrada < 0 || salida < 0) fallar("/dev/null");
    dup2(entrada, STDIN_FILENO);
    dup2(salida, STDOUT_FILENO);
    if (teclas) {
      close(tubo[0]);
      close(tubo[1]);
    }
    execvp(programa[0], programa);
    fallar(programa[0]);
  }
  if (teclas) {
    close(tubo[0]);
    // Fits the pipe's buffer: all keys are waiting before the child reads.
    if (write(tubo[1], teclas->data(), teclas->size()) != static_cast<ssize_t>(teclas->size())) fallar("write");
    close(tubo[1]);
  }
  int estado = 0;
  rusage uso{};
  while (wait4(hijo, &estado, 0, &uso) < 0)
    if (errno != EINTR) fallar("wait4");
  const double fin = ahoraMs();
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    std::fprintf(stderr, "medir: %s no termino con estado 0\n", programa[0]);
    std::exit(1);
  }
  return {fin - inicio, uso.ru_maxrss, ms(uso.ru_utime) + ms(uso.ru_stime)};
}

template <typename T>
T mediana(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int veces = 5, calentar = 1;
  const char* dir = nullptr;
  const char* antes = nullptr;
  std::string teclas;
  bool hayTeclas = false;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (i + 1 >= argc) break;
    const char* valor = argv[++i];
    switch (argv[i - 1][1]) {
      case 'n': veces = std::atoi(valor); break;
      case 'c': calentar = std::atoi(valor); break;
      case 'd': dir = valor; break;
      case 'e':
        teclas = desescapar(valor);
        hayTeclas = true;
        break;
      case 'a': antes = valor; break;
      default: i = argc;
    }
  }
  if (i >= argc - 1 || veces < 1 || calentar < 0) {
    std::fprintf(stderr, "uso: %s [-n VECES] [-c CALENTAR] [-d DIR] [-e TECLAS] [-a ANTES] -- PROGRAMA ARG...\n",
                 argv[0]);
    return 2;
  }
  char** programa = argv + i + 1;
  std::vector<double> tiempos;
  std::vector<long> picos;
  std::vector<double> cpu;
  for (int vez = 0; vez < calentar + veces; ++vez) {
    if (antes) correrAntes(dir, antes);
    const Medida m = correr(dir, hayTeclas ? &teclas : nullptr, programa);
    if (vez < calentar) continue;
    tiempos.push_back(m.ms);
    picos.push_back(m.picoKib);
    cpu.push_back(m.cpuMs);
  }
  std::printf("%.2f %ld %.2f %.2f %.2f\n", mediana(tiempos), mediana(picos),
              *std::min_element(tiempos.begin(), tiempos.end()), *std::max_element(tiempos.begin(), tiempos.end()),
              mediana(cpu));
  return 0;
}
