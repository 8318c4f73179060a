/*
 * Runs a program as a child on two pipes and watches it through /proc, so a test can act once the
 * child is blocked where it wants. The waits of Proceso go through hasta, which alternates a
 * condition with bombear; that pumping also keeps the child from stalling on a full output pipe.
 * Once the child is reaped, recogido_ marks its pid as spent and estado_ as final. The lock
 * helpers take the test's side, each on a descriptor of its own.
 */
#include "proceso.h"

#include "esperas.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace concurrencia {

namespace {

[[noreturn]] void fallo(const std::string& que) {
  throw std::runtime_error("concurrencia: " + que + ": " + std::strerror(errno));
}

// The child starts clean: default handlers and an empty mask (a runner
// started in the background has some signals ignored, which exec keeps).
void prepararHijo() {
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t vacio;
  sigemptyset(&vacio);
  sigprocmask(SIG_SETMASK, &vacio, nullptr);
  setpgid(0, 0);  // its own group, whose parent is in this session: stops do stop it
}

// The condition is tried before the clock, so even a zero plazo gets one try. The pause must come
// from entretanto, or the loop spins.
template <typename Condicion>
bool hasta(Condicion condicion, Plazo plazo, const std::function<void()>& entretanto) {
  const auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    if (condicion()) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    entretanto();
  }
}

}  // namespace

Proceso::Proceso(const std::string& programa, const std::string& directorio, std::function<void()> antesDeExec) {
  int entrada[2], salida[2];
  // Exec closes these descriptors but not the dup2 copies, which lack the flag. Otherwise the
  // child would hold the write end of its own input and never see it end.
  if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(salida, O_CLOEXEC) != 0) fallo("pipe");
  std::vector<char*> argv{const_cast<char*>(programa.c_str()), nullptr};
  pid_ = fork();
  if (pid_ < 0) fallo("fork");
  if (pid_ == 0) {
    prepararHijo();
    dup2(entrada[0], STDIN_FILENO);
    dup2(salida[1], STDOUT_FILENO);
    dup2(salida[1], STDERR_FILENO);  // sanitizer reports land in the output too
    if (chdir(directorio.c_str()) != 0) _exit(126);
    if (antesDeExec) antesDeExec();
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid_, pid_);  // both sides, so it holds whichever runs first
  close(entrada[0]);
  close(salida[1]);
  entradaFd_ = entrada[1];
  salidaFd_ = salida[0];
  // bombear reads until nothing is left; on a blocking descriptor its last read would hang.
  fcntl(salidaFd_, F_SETFL, fcntl(salidaFd_, F_GETFL) | O_NONBLOCK);
}

Proceso::~Proceso() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (!recogido_) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
    while (waitpid(pid_, &estado_, 0) < 0 && errno == EINTR) {}
  }
  close(entradaFd_);
  close(salidaFd_);
}

void Proceso::enviar(std::string_view bytes) {
  // A write may take only part of the bytes; the rest goes round again.
  while (!bytes.empty()) {
    ssize_t n = write(entradaFd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fallo("write to the program");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Proceso::bombear(int esperaMs) {
  pollfd p{salidaFd_, POLLIN, 0};
  if (esperaMs > 0) poll(&p, 1, esperaMs);
  char buf[65536];
  for (;;) {
    ssize_t n = read(salidaFd_, buf, sizeof buf);
    if (n > 0) {
      salida_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

bool Proceso::esperar(const std::function<bool()>& condicion, Plazo plazo) {
  return hasta(condicion, plazo, [this] { bombear(5); });
}

bool Proceso::esperarTexto(std::string_view texto, std::size_t desde, Plazo plazo) {
  return esperar([&] { return salida_.find(texto, desde) != std::string::npos; }, plazo);
}

bool Proceso::esperarLectura(Plazo plazo) {
  return esperar(
      [this] {
        int pendientes = 0;
        // Counts the bytes sent but not yet read. While some remain, a child seen in read is about
        // to wake, not waiting for new input.
        if (ioctl(entradaFd_, FIONREAD, &pendientes) != 0 || pendientes != 0) return false;
        // A read, or a wait for input before it (poll, ppoll, select, pselect6 on x86-64).
        const long llamada = llamadaDe(pid_);
        const bool esperando =
            llamada == LLAMADA_READ || llamada == 7 || llamada == 271 || llamada == 23 || llamada == 270;
        return estadoDe(pid_) == 'S' && esperando;
      },
      plazo);
}

bool Proceso::terminado() {
  if (recogido_) return true;
  pid_t r = waitpid(pid_, &estado_, WNOHANG);
  if (r == pid_) recogido_ = true;
  return recogido_;
}

bool Proceso::esperarFin(Plazo plazo) {
  const bool fin = esperar([this] { return terminado(); }, plazo);
  // The condition is tested before each pump, so the child's last output may still be in the pipe.
  bombear(0);
  return fin;
}

// Needs terminado or esperarFin to have reaped the child: before that it gives -1, the same as
// death by a signal.
int Proceso::codigoSalida() const { return recogido_ && WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1; }

void Proceso::senalar(int senal) { kill(pid_, senal); }

char estadoDe(pid_t pid) { return arnes::estadoDe(pid); }

long llamadaDe(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  std::string primero;
  // A process blocked in fcntl has a line starting with 72, which is returned.
  if (!(f >> primero) || primero == "running") return -1;
  try {
    return std::stol(primero);
  } catch (...) {
    return -1;
  }
}

bool esperarEnCerrojo(pid_t pid, Proceso* p, Plazo plazo) {
  return hasta([pid] { return estadoDe(pid) == 'S' && llamadaDe(pid) == LLAMADA_FCNTL; }, plazo,
               [p] {
                 if (p)
                   p->bombear(2);
                 else {
                   // poll ignores a negative descriptor, so this only sleeps 2 ms.
                   pollfd nada{-1, 0, 0};
                   poll(&nada, 1, 2);
                 }
               });
}

bool esperarDetenido(pid_t pid, Plazo plazo) { return arnes::esperarDetenido(pid, plazo); }

CerrojoPrueba::CerrojoPrueba(const std::string& ruta) {
  fd_ = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) fallo("open " + ruta);
  // Zero start and length cover the file to its end, however far it grows.
  struct flock c {};
  c.l_type = F_WRLCK;
  c.l_whence = SEEK_SET;
  while (fcntl(fd_, F_OFD_SETLKW, &c) != 0)
    if (errno != EINTR) fallo("lock " + ruta);
}

CerrojoPrueba::~CerrojoPrueba() { soltar(); }

void CerrojoPrueba::soltar() {
  if (fd_ >= 0) close(fd_);  // the last descriptor of the open file: the lock goes with it
  // Makes a second call harmless, such as the destructor's after an explicit release.
  fd_ = -1;
}

bool libre(const std::string& ruta) {
  int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock c {};
  c.l_type = F_WRLCK;
  c.l_whence = SEEK_SET;
  // These locks conflict even between two descriptors of one process, so a CerrojoPrueba held by
  // the test itself counts as taken.
  const bool tomado = fcntl(fd, F_OFD_SETLK, &c) == 0;
  close(fd);
  return tomado;
}

std::pair<dev_t, ino_t> nodoDe(const std::string& ruta) {
  struct stat datos;
  if (stat(ruta.c_str(), &datos) != 0) return {0, 0};
  // Inode numbers are unique only within one device, so both are needed to tell whether a path now
  // names another file.
  return {datos.st_dev, datos.st_ino};
}

}  // namespace concurrencia
