/*
 * Starts a program with fork and exec, its standard streams tied to pipes, and drives it from a
 * single thread. Input waits in a queue until the pipe takes it, and output gathers in strings
 * that only grow. The waits run on bombear, which moves bytes both ways, so a program blocked on a
 * full output pipe is drained while its input is still being written. The parent's pipe ends must
 * be non-blocking for this to work. Reaping happens once and is remembered, since exit status,
 * signal and memory mean something only after it.
 */
#include "proceso.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace arnes {

namespace {

[[noreturn]] void fallo(const std::string& que, int error = errno) {
  throw std::runtime_error("arnes: " + que + ": " + std::strerror(error));
}

// Leaves -1 behind, so closing again does nothing; the cleanup paths and the `fd >= 0` tests
// depend on that.
void cerrar(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A write to a program that has closed its input fails with EPIPE instead of
// killing the test with SIGPIPE; the signal's handling stays as it was for
// everything else the test starts.
ssize_t escribirSinSenal(int fd, std::string_view bytes) {
  sigset_t tubo, antes;
  sigemptyset(&tubo);
  sigaddset(&tubo, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &tubo, &antes);
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  // The blocked SIGPIPE is still pending on this thread and would be delivered once the mask is
  // restored, so it is taken out first. The zero timeout keeps this from waiting when there is
  // none, as when the signal is ignored.
  if (n < 0 && error == EPIPE) {
    const timespec cero{0, 0};
    while (sigtimedwait(&tubo, nullptr, &cero) < 0 && errno == EINTR) {}
  }
  pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  errno = error;
  return n;
}

// Appends what the pipe holds to `destino`; closes it at its end.
void leerTodo(int& fd, std::string& destino) {
  char bufer[65536];
  // Ends at end of file, where cerrar sets `fd` to -1, or at EAGAIN; on a blocking descriptor the
  // read would hang instead.
  while (fd >= 0) {
    const ssize_t n = read(fd, bufer, sizeof bufer);
    if (n > 0) {
      destino.append(bufer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      cerrar(fd);
    } else if (errno != EINTR) {
      break;  // EAGAIN: nothing more for now
    }
  }
}

}  // namespace

void senalesPorDefecto() {
  struct sigaction defecto {};
  defecto.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &defecto, nullptr);
  sigset_t vacio;
  sigemptyset(&vacio);
  sigprocmask(SIG_SETMASK, &vacio, nullptr);
}

Proceso::Proceso(const Orden& orden) {
  if (orden.errores == Errores::EnLaSalida && orden.salida != Salida::Tuberia)
    throw std::invalid_argument("arnes: errors into the output need the output pipe");
  int entrada[2] = {-1, -1}, salida[2] = {-1, -1}, errores[2] = {-1, -1};
  const bool aparte = orden.errores == Errores::Aparte;
  // Keeps errno before the closes can change it. Ends not opened yet are still -1, so this works
  // after any step.
  auto abandonar = [&](const std::string& paso) {
    const int error = errno;
    for (int* par : {entrada, salida, errores}) cerrar(par[0]), cerrar(par[1]);
    fallo(paso, error);
  };
  // With a file as input entrada[1] stays -1: enviar then throws and terminarEntrada does nothing.
  if (!orden.entradaDesde.empty()) {
    entrada[0] = open(orden.entradaDesde.c_str(), O_RDONLY | O_CLOEXEC);
    if (entrada[0] < 0) abandonar("open " + orden.entradaDesde);
  } else if (pipe2(entrada, O_CLOEXEC) != 0) {
    abandonar("pipe");
  }
  if (orden.salida == Salida::Llena) {
    salida[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (salida[1] < 0) abandonar("open /dev/full");
  } else if (orden.salida != Salida::Cerrada && pipe2(salida, O_CLOEXEC) != 0) {
    abandonar("pipe");
  }
  // Closed before the fork: not one write of the program can land in the pipe.
  if (orden.salida == Salida::SinLector) cerrar(salida[0]);
  if (aparte && pipe2(errores, O_CLOEXEC) != 0) abandonar("pipe");
  // Everything the child needs is built before fork: no allocation after it.
  std::vector<std::string> args{orden.programa};
  args.insert(args.end(), orden.argumentos.begin(), orden.argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  struct sigaction ignorar {};
  ignorar.sa_handler = SIG_IGN;

  pid_ = fork();
  if (pid_ < 0) abandonar("fork");
  if (pid_ == 0) {
    senalesPorDefecto();
    // After the defaults, which would otherwise undo it; exec keeps ignored signals ignored.
    for (int s : orden.ignoradas) sigaction(s, &ignorar, nullptr);
    setpgid(0, 0);  // a group of its own whose parent is in this session: stops do stop it
    // The copies dup2 makes do not carry O_CLOEXEC, so they survive exec while the original pipe
    // ends close. Otherwise the program would hold the writing end of its own input and never see
    // it end.
    dup2(entrada[0], STDIN_FILENO);
    if (salida[1] >= 0) dup2(salida[1], STDOUT_FILENO);
    if (orden.errores == Errores::EnLaSalida) dup2(salida[1], STDERR_FILENO);
    if (aparte) dup2(errores[1], STDERR_FILENO);
    if (orden.salida == Salida::Cerrada) close(STDOUT_FILENO);
    if (orden.errores == Errores::Cerrada) close(STDERR_FILENO);
    // Before execv, so a relative program path is looked up from `directorio`. A failure here or
    // in execv reaches the parent as exit code 126 or 127, not as an exception; _exit skips the
    // exit handlers and buffers inherited from the test.
    if (chdir(orden.directorio.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid_, pid_);  // both sides, so it holds whichever runs first
  // While the parent kept these, its reads would never reach end of file and its writes would
  // never meet EPIPE.
  cerrar(entrada[0]);
  cerrar(salida[1]);
  cerrar(errores[1]);
  entradaFd_ = entrada[1];
  salidaFd_ = salida[0];
  erroresFd_ = errores[0];
  for (int fd : {entradaFd_, salidaFd_, erroresFd_})
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Proceso::~Proceso() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (!recogido_) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
    while (waitpid(pid_, &estado_, 0) < 0 && errno == EINTR) {}
  }
  cerrar(entradaFd_);
  cerrar(salidaFd_);
  cerrar(erroresFd_);
}

void Proceso::escribirPendiente() {
  while (entradaFd_ >= 0 && !porEnviar_.empty()) {
    const ssize_t n = escribirSinSenal(entradaFd_, porEnviar_);
    if (n > 0) {
      porEnviar_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      return;  // the pipe is full: written on a later pump
    } else if (!(n < 0 && errno == EINTR)) {
      // A refusal also empties the queue, so callers tell it from a complete write by
      // errorEntrada_.
      errorEntrada_ = n < 0 ? errno : EIO;  // it reads no more
      porEnviar_.clear();
      cerrar(entradaFd_);
    }
  }
  if (porEnviar_.empty() && cerrarAlVaciar_) cerrar(entradaFd_);
}

void Proceso::enviar(std::string_view bytes) {
  if (entradaFd_ < 0 || cerrarAlVaciar_) fallo("write to the program", errorEntrada_ ? errorEntrada_ : EBADF);
  porEnviar_.append(bytes);
  const auto fin = std::chrono::steady_clock::now() + kPlazoProceso;
  // Writes at once, then pumps in steps of up to 5 ms until the queue is empty or time runs out.
  for (escribirPendiente(); !porEnviar_.empty(); bombear(5))
    if (std::chrono::steady_clock::now() >= fin) throw std::runtime_error("arnes: the program does not read its input");
  if (errorEntrada_) fallo("write to the program", errorEntrada_);
}

void Proceso::terminarEntrada(std::string_view resto) {
  if (entradaFd_ < 0 || cerrarAlVaciar_) return;
  porEnviar_.append(resto);
  cerrarAlVaciar_ = true;
  escribirPendiente();
}

void Proceso::bombear(int esperaMs) {
  if (esperaMs > 0) {
    pollfd fds[3];
    // Only open pipes are polled; with none left, poll just sleeps for `esperaMs`, which keeps
    // esperar from spinning.
    nfds_t n = 0;
    if (salidaFd_ >= 0) fds[n++] = {salidaFd_, POLLIN, 0};
    if (erroresFd_ >= 0) fds[n++] = {erroresFd_, POLLIN, 0};
    if (entradaFd_ >= 0 && !porEnviar_.empty()) fds[n++] = {entradaFd_, POLLOUT, 0};
    poll(fds, n, esperaMs);
  }
  leerTodo(salidaFd_, salida_);
  leerTodo(erroresFd_, errores_);
  escribirPendiente();
}

bool Proceso::esperar(const std::function<bool()>& condicion, Plazo plazo) {
  const auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    // Tested before the clock, so even a zero `plazo` gets one check.
    if (condicion()) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    bombear(5);
  }
}

bool Proceso::esperarTexto(std::string_view texto, std::size_t desde, Plazo plazo) {
  return esperar([&] { return salida_.find(texto, desde) != std::string::npos; }, plazo);
}

bool Proceso::esperarLectura(Plazo plazo) {
  return esperar(
      [this] {
        int pendientes = 0;
        // An empty pipe is not enough, as the program may still be working on what it took; it
        // must also be asleep in one of the calls below. Once the input is closed the ioctl fails
        // and this stays false.
        if (!porEnviar_.empty() || ioctl(entradaFd_, FIONREAD, &pendientes) != 0 || pendientes != 0) return false;
        // A read, or a wait for input before it.
        const auto llamada = llamadaEnCurso(pid_);
        if (llamada.empty() || estadoDe(pid_) != 'S') return false;
        switch (llamada[0]) {
          case SYS_read:
          case SYS_poll:
          case SYS_ppoll:
          case SYS_select:
          case SYS_pselect6: return true;
          default: return false;
        }
      },
      plazo);
}

bool Proceso::terminado() {
  // WNOHANG makes this return 0 while the program runs.
  if (!recogido_ && wait4(pid_, &estado_, WNOHANG, &uso_) == pid_) recogido_ = true;
  return recogido_;
}

bool Proceso::esperarFin(Plazo plazo) {
  const bool fin = esperar([this] { return terminado(); }, plazo);
  // Collects what was written between the last pump and the exit, still held in the pipes.
  bombear(0);
  return fin;
}

int Proceso::codigoSalida() const { return recogido_ && WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1; }

int Proceso::senalFinal() const { return recogido_ && WIFSIGNALED(estado_) ? WTERMSIG(estado_) : 0; }

void Proceso::senalar(int senal) { kill(pid_, senal); }

std::ostream& operator<<(std::ostream& os, const Resultado& r) {
  return os << "estado " << r.estado << "\n--- salida:\n" << r.salida << "--- errores:\n" << r.errores;
}

Resultado ejecutar(const Orden& orden, std::string_view entrada, Plazo plazo) {
  Proceso p(orden);
  // Only what fits in the pipe goes out here; the pumps inside esperarFin send the rest.
  p.terminarEntrada(entrada);
  if (!p.esperarFin(plazo)) {
    ADD_FAILURE() << orden.programa << " did not end within " << plazo.count() << " ms";
    p.senalar(SIGKILL);
    if (!p.esperarFin()) ADD_FAILURE() << orden.programa << " not reaped after SIGKILL";
  }
  // A program killed by SIGKILL (9) gives 137, as a shell reports it.
  const int estado = p.senalFinal() ? 128 + p.senalFinal() : p.codigoSalida();
  return {estado, p.salida(), p.errores(), p.memoriaKiB()};
}

}  // namespace arnes
