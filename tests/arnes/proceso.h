// A program run with pipes for its standard input, output and errors (unless
// its Orden says otherwise), in a process group of its own (so a stop signal
// stops it): driven step by step (Proceso), or run to its end with all its
// input at once (ejecutar).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "esperas.h"

namespace arnes {

inline constexpr Plazo kPlazoProceso{20000};  // only a failing test waits this long

// Where the program's standard error goes.
enum class Errores {
  EnLaSalida,  // into the output pipe: sanitizer reports land among what it showed
  Aparte,      // into a pipe of its own
  Cerrada,     // nowhere: it starts with descriptor 2 closed
};

// Where the program's standard output goes.
enum class Salida {
  Tuberia,    // into a pipe the test reads
  Cerrada,    // nowhere: it starts with descriptor 1 closed
  Llena,      // into /dev/full: every write fails as on a full disk
  SinLector,  // into a pipe whose reading end is closed before it starts: every write meets EPIPE
};

// What to start, and where.
struct Orden {
  std::string programa = {};                 // path of the executable
  std::vector<std::string> argumentos = {};  // after the program's name
  std::string directorio = ".";
  Errores errores = Errores::Aparte;  // EnLaSalida only with Salida::Tuberia
  Salida salida = Salida::Tuberia;
  std::string entradaDesde = {};    // a file or device read as standard input in place of the pipe
  std::vector<int> ignoradas = {};  // signals it starts with ignored, as after a shell's trap ''
};

class Proceso {
 public:
  explicit Proceso(const Orden& orden);  // throws if it cannot be started
  ~Proceso();                            // kills and reaps it if still running
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  // Writes `bytes` to its input, reading its output while the pipe is full;
  // throws when the program has closed its input or takes nothing for kPlazoProceso.
  void enviar(std::string_view bytes);
  // The rest of its input: `resto`, written as the program reads it (on any
  // pump), then an end of file. What it has not read when it ends is dropped.
  void terminarEntrada(std::string_view resto);
  // Reads all output there is, waiting up to `esperaMs` for some.
  void bombear(int esperaMs);
  const std::string& salida() const { return salida_; }
  const std::string& errores() const { return errores_; }
  int descriptorSalida() const { return salidaFd_; }  // -1 once the output has ended

  // Pumps until `condicion` holds; false when the time runs out.
  [[nodiscard]] bool esperar(const std::function<bool()>& condicion, Plazo plazo = kPlazoProceso);
  // Until `texto` shows in the output at or after byte `desde`.
  [[nodiscard]] bool esperarTexto(std::string_view texto, std::size_t desde = 0, Plazo plazo = kPlazoProceso);
  // Until it waits for input with nothing left to read in its pipe.
  [[nodiscard]] bool esperarLectura(Plazo plazo = kPlazoProceso);
  // Until it has ended and been reaped, with all its output read.
  [[nodiscard]] bool esperarFin(Plazo plazo = kPlazoProceso);

  pid_t pid() const { return pid_; }
  bool terminado();          // reaps it if it has ended
  int codigoSalida() const;  // exit code, or -1 if it has not exited normally
  int senalFinal() const;    // signal that ended it, or 0
  // Its peak resident memory, once reaped.
  long memoriaKiB() const { return uso_.ru_maxrss; }
  void senalar(int senal);

 private:
  void escribirPendiente();
  pid_t pid_ = -1;
  int entradaFd_ = -1;
  int salidaFd_ = -1;
  int erroresFd_ = -1;
  bool cerrarAlVaciar_ = false;  // after terminarEntrada
  int errorEntrada_ = 0;         // errno of a write the program refused
  std::string porEnviar_;
  int estado_ = -1;
  rusage uso_{};
  bool recogido_ = false;
  std::string salida_;
  std::string errores_;
};

// In a child between fork and exec: every signal to its default and none
// blocked (a runner started in the background has some ignored, which exec
// keeps). Async-signal-safe.
void senalesPorDefecto();

struct Resultado {
  int estado = -1;  // exit status; 128 + signal when killed
  std::string salida;
  std::string errores;
  long memoriaKiB = 0;  // peak resident memory
};

std::ostream& operator<<(std::ostream& os, const Resultado& r);

// Runs the program to its end with `entrada` as all of its input (what it
// does not read before it ends is dropped). Past `plazo` it is killed and the
// test fails.
Resultado ejecutar(const Orden& orden, std::string_view entrada = {}, Plazo plazo = kPlazoProceso);

}  // namespace arnes
