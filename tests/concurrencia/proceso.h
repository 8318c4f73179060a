// Tools for tests that run several programs at once on one register: a
// program driven through pipes (in a process group of its own, so a stop
// signal stops it), locks held by the test on a data file, and what /proc
// tells of a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace concurrencia {

using Plazo = std::chrono::milliseconds;
inline constexpr Plazo kPlazo{20000};  // only a failing test waits this long

// The notice a program shows while another holds the register.
inline constexpr const char* AVISO_ESPERA = " Otro terminal esta usando el registro, espere... ";
inline constexpr int FILA_AVISO = 23;

// A program whose standard input and output are pipes of the test.
class Proceso {
 public:
  // Starts `programa` in `directorio`; `antesDeExec` runs in the child right
  // before exec (setuid and the like; async-signal-safe calls only).
  Proceso(const std::string& programa, const std::string& directorio, std::function<void()> antesDeExec = {});
  ~Proceso();  // kills and reaps it if still running
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  void enviar(std::string_view bytes);
  // Reads all output there is, waiting up to `esperaMs` for some.
  void bombear(int esperaMs);
  const std::string& salida() const { return salida_; }
  int descriptorSalida() const { return salidaFd_; }

  // Pumps until `condicion` holds; false when the time runs out.
  [[nodiscard]] bool esperar(const std::function<bool()>& condicion, Plazo plazo = kPlazo);
  // Until `texto` shows in the output at or after byte `desde`.
  [[nodiscard]] bool esperarTexto(std::string_view texto, std::size_t desde = 0, Plazo plazo = kPlazo);
  // Until it waits for input with nothing left to read in its pipe.
  [[nodiscard]] bool esperarLectura(Plazo plazo = kPlazo);
  // Until it has ended and been reaped.
  [[nodiscard]] bool esperarFin(Plazo plazo = kPlazo);

  pid_t pid() const { return pid_; }
  bool terminado();
  int codigoSalida() const;  // -1 unless it exited normally
  void senalar(int senal);

 private:
  pid_t pid_ = -1;
  int entradaFd_ = -1;
  int salidaFd_ = -1;
  int estado_ = -1;
  bool recogido_ = false;
  std::string salida_;
};

// State letter of /proc/PID/stat ('R', 'S', 'T', ...), 0 when it is gone.
char estadoDe(pid_t pid);
// Number of the system call the process is blocked in, -1 when running or gone.
long llamadaDe(pid_t pid);
inline constexpr long LLAMADA_FCNTL = 72;  // x86-64
inline constexpr long LLAMADA_READ = 0;

// Until the process is blocked in a lock request (fcntl), pumping `p` if given.
[[nodiscard]] bool esperarEnCerrojo(pid_t pid, Proceso* p = nullptr, Plazo plazo = kPlazo);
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

// True when nobody holds a lock on the file now (tried without waiting).
bool libre(const std::string& ruta);

// dev and inode of a path (following links), {0, 0} when missing.
std::pair<dev_t, ino_t> nodoDe(const std::string& ruta);

}  // namespace concurrencia
