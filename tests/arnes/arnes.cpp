// Screen test harness: pty start-up, libvterm screen, idle detection.
#include "arnes.h"
#include "alcanzable.h"
#include "esperas.h"
#include "proceso.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace arnes {

namespace {

[[noreturn]] void fallo(const std::string& que) {
  throw std::runtime_error("arnes: " + que + ": " + std::strerror(errno));
}

}  // namespace

// ===========================================================================
// libvterm callbacks
// ===========================================================================

struct LlamadasVterm {
  // Answers the terminal gives (cursor position reports, device attributes)
  // go back to the program as input, like a real terminal's.
  static void alEscribir(const char* bytes, size_t n, void* yo) {
    auto* s = static_cast<Sesion*>(yo);
    s->porEnviar_.append(bytes, n);
    s->respuestas_ += n;
  }

  static int alCambiarPropiedad(VTermProp propiedad, VTermValue* valor, void* yo) {
    if (propiedad == VTERM_PROP_CURSORVISIBLE) static_cast<Sesion*>(yo)->cursorVisible_ = valor->boolean;
    return 1;
  }

  // libvterm keeps the pointer: the table lives as long as the program.
  static const VTermScreenCallbacks* pantalla() {
    static const VTermScreenCallbacks tabla = [] {
      VTermScreenCallbacks t{};
      t.settermprop = alCambiarPropiedad;
      return t;
    }();
    return &tabla;
  }
};

// ===========================================================================
// Start-up
// ===========================================================================

namespace {

// The child's environment: the test's own, without the size variables (they
// would override the pty's window size) and with TERM naming the emulated
// terminal whatever the runner's is, then the test's changes applied.
std::vector<std::string> entornoHijo(const Opciones& o) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view par(*e);
    auto igual = par.find('=');
    if (igual != std::string_view::npos) vars[std::string(par.substr(0, igual))] = par.substr(igual + 1);
  }
  vars["TERM"] = "xterm-256color";
  vars.erase("COLUMNS");
  vars.erase("LINES");
  for (const auto& nombre : o.sinEntorno) vars.erase(nombre);
  for (const auto& [nombre, valor] : o.entorno) vars[nombre] = valor;
  std::vector<std::string> lista;
  for (const auto& [nombre, valor] : vars) lista.push_back(nombre + "=" + valor);
  return lista;
}

std::vector<char*> punteros(std::vector<std::string>& textos) {
  std::vector<char*> p;
  for (auto& t : textos) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Shown on the pty, so it lands in the screen dump of the failing test.
void escribirError(const char* que, const std::string& programa) {
  const char* causa = std::strerror(errno);
  for (const char* parte : {"arnes: ", que, " ", programa.c_str(), ": ", causa, "\r\n"})
    if (write(STDERR_FILENO, parte, std::strlen(parte)) < 0) return;
}

// In the child: a clean signal state (a runner started in the background has
// SIGINT ignored, and that survives exec) and a UTF-8 line discipline, so
// erasing a multibyte character takes all its bytes.
void prepararHijo(const Opciones& o) {
  senalesPorDefecto();
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag |= IUTF8;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  if (!o.directorio.empty() && chdir(o.directorio.c_str()) != 0) {
    escribirError("no se pudo entrar en", o.directorio);
    _exit(126);
  }
  if (o.antesDeExec) o.antesDeExec();
}

}  // namespace

Sesion::Sesion(Opciones opciones) : columnas_(opciones.columnas), filas_(opciones.filas) {
  vt_ = vterm_new(filas_, columnas_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, LlamadasVterm::alEscribir, this);
  pantalla_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(pantalla_, LlamadasVterm::pantalla(), this);
  vterm_screen_reset(pantalla_, 1);
  // Like xterm: a program that switches to the alternate screen gets the
  // normal one back when it switches out.
  vterm_screen_enable_altscreen(pantalla_, 1);
  try {
    arrancar(opciones);
  } catch (...) {
    vterm_free(vt_);
    if (maestro_ >= 0) close(maestro_);
    if (esclavo_ >= 0) close(esclavo_);
    throw;
  }
}

// openpty + fork + login_tty is what forkpty does; doing it by hand lets the
// test keep its own descriptor of the child side from the start, so even a
// program that exits at once leaves its output readable.
void Sesion::arrancar(const Opciones& opciones) {
  winsize tamano{};
  tamano.ws_row = static_cast<unsigned short>(filas_);
  tamano.ws_col = static_cast<unsigned short>(columnas_);
  if (openpty(&maestro_, &esclavo_, nullptr, nullptr, &tamano) != 0) fallo("openpty");
  fcntl(maestro_, F_SETFD, FD_CLOEXEC);
  fcntl(esclavo_, F_SETFD, FD_CLOEXEC);
  fcntl(maestro_, F_SETFL, fcntl(maestro_, F_GETFL) | O_NONBLOCK);
  struct stat st;
  if (fstat(esclavo_, &st) != 0) fallo("fstat");
  dispositivo_ = st.st_rdev;

  // Everything the child needs is built before fork: no allocation after it.
  // A child that may drop to another user runs a copy that user can reach.
  const bool otroUsuario = opciones.antesDeExec && opciones.programa.starts_with('/');
  std::vector<std::string> args{otroUsuario ? copiaAlcanzable(opciones.programa) : opciones.programa};
  args.insert(args.end(), opciones.argumentos.begin(), opciones.argumentos.end());
  std::vector<std::string> entorno = entornoHijo(opciones);
  std::vector<char*> argv = punteros(args);
  std::vector<char*> envp = punteros(entorno);

  pid_ = fork();
  if (pid_ < 0) fallo("fork");
  if (pid_ == 0) {
    close(maestro_);
    if (login_tty(esclavo_) != 0) _exit(126);
    prepararHijo(opciones);
    execvpe(argv[0], argv.data(), envp.data());
    escribirError("no se pudo ejecutar", opciones.programa);
    _exit(127);
  }
}

Sesion::~Sesion() {
  if (!estado_) {
    const pid_t grupo = enPrimerPlano();
    if (grupo > 0 && grupo != pid_) kill(-grupo, SIGKILL);  // a job of a shell
    kill(-pid_, SIGKILL);                                   // the program leads its own session and group
    kill(pid_, SIGKILL);
    int st;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
  }
  vterm_free(vt_);
  close(maestro_);
  close(esclavo_);
}

// ===========================================================================
// Moving bytes between the program and the screen
// ===========================================================================

// Waits up to esperaMs for output, then feeds all there is to the screen and
// writes pending keys and answers. The program never blocks on a full pty.
void Sesion::bombear(int esperaMs) {
  pollfd p{maestro_, static_cast<short>(POLLIN | (porEnviar_.empty() ? 0 : POLLOUT)), 0};
  if (esperaMs > 0) poll(&p, 1, esperaMs);
  leerMaestro();
  escribirPendiente();
}

// Reads the master until it is empty. A read that finds no data first flushes
// the kernel's pending delivery, so everything already written is seen.
void Sesion::leerMaestro() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(maestro_, buf, sizeof buf);
    if (n > 0) {
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: empty for now; EIO: no one has the child side open
  }
}

void Sesion::escribirPendiente() {
  while (!porEnviar_.empty()) {
    ssize_t n = write(maestro_, porEnviar_.data(), porEnviar_.size());
    if (n > 0) {
      porEnviar_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the program's input is full: retried on the next pump
    }
  }
}

void Sesion::enviar(std::string_view bytes) {
  porEnviar_.append(bytes);
  auto fin = std::chrono::steady_clock::now() + kPlazo;
  for (escribirPendiente(); !porEnviar_.empty(); bombear(1)) {
    if (std::chrono::steady_clock::now() >= fin)
      throw std::runtime_error("arnes: el programa no lee su entrada\n" + volcado());
  }
}

bool Sesion::enviarYEsperar(std::string_view bytes, Plazo plazo) {
  enviar(bytes);
  return esperarInactivo(plazo);
}

// ===========================================================================
// Waiting
// ===========================================================================

// Reaps the program if it has exited.
bool Sesion::recoger() {
  if (estado_) return true;
  int st;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  estado_ = st;
  return true;
}

// The program is idle when it sleeps in a wait for terminal input with no
// time limit and no key is left for it. A quiet-period timer would not do:
// under load a busy program can be silent for a long time. Keys are answered
// in a loop: first everything it wrote is drained; a drain that made the
// terminal answer (a cursor position report) wakes it again, so that round
// does not count.
bool Sesion::esperarInactivo(Plazo plazo) {
  auto fin = std::chrono::steady_clock::now() + plazo;
  for (int vuelta = 0;; ++vuelta) {
    bombear(vuelta == 0 ? 0 : 1);
    if (recoger()) {
      leerMaestro();
      return true;
    }
    if (porEnviar_.empty() && esperandoTeclas()) {
      std::size_t antes = respuestas_;
      leerMaestro();
      if (respuestas_ == antes) return true;
    }
    if (std::chrono::steady_clock::now() >= fin) return false;
  }
}

bool Sesion::esperarTexto(std::string_view texto, Plazo plazo, int fila) {
  auto fin = std::chrono::steady_clock::now() + plazo;
  for (int vuelta = 0;; ++vuelta) {
    bombear(vuelta == 0 ? 0 : 1);
    if (contiene(texto, fila)) return true;
    if (recoger()) {
      leerMaestro();
      return contiene(texto, fila);
    }
    if (std::chrono::steady_clock::now() >= fin) return false;
  }
}

bool Sesion::esperarFin(Plazo plazo) {
  auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    bombear(1);
    if (recoger()) {
      leerMaestro();
      return true;
    }
    if (std::chrono::steady_clock::now() >= fin) return false;
  }
}

// ===========================================================================
// Is the program waiting for keys? (/proc and the line discipline)
// ===========================================================================

namespace {

// Reads the child's memory (root, or its parent, may).
bool leerMemoria(pid_t pid, unsigned long direccion, void* destino, std::size_t n) {
  int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t leido = pread(fd, destino, n, static_cast<off_t>(direccion));
  close(fd);
  return leido == static_cast<ssize_t>(n);
}

}  // namespace

bool Sesion::esperandoTeclas() const {
  // poll on the child side makes the kernel finish delivering the keys
  // already written, so TIOCINQ below counts them.
  pollfd p{esclavo_, POLLIN, 0};
  poll(&p, 1, 0);
  observado_ = enPrimerPlano();
  if (estadoDe(observado_) != 'S') return false;
  auto llamada = llamadaEnCurso(observado_);
  if (llamada.empty() || !esperaSinPlazoEnTerminal(llamada)) return false;
  int pendientes = 0;
  if (ioctl(esclavo_, TIOCINQ, &pendientes) != 0) return false;
  return pendientes == 0;
}

// read, poll, ppoll, select or pselect6 on the pty, with no timeout. A wait
// with a timeout (the pause that tells a lone Esc from a key sequence) ends by
// itself and changes the screen then, so it is not idle yet.
bool Sesion::esperaSinPlazoEnTerminal(const std::vector<unsigned long>& ll) const {
  const long numero = static_cast<long>(ll[0]);
  if (numero == SYS_read) return esTerminal(static_cast<int>(ll[1])) && !lecturaConPlazo();
#ifdef SYS_poll
  if (numero == SYS_poll) return static_cast<int>(ll[3]) < 0 && algunPollfdEnTerminal(ll[1], ll[2]);
#endif
  if (numero == SYS_ppoll) return ll[3] == 0 && algunPollfdEnTerminal(ll[1], ll[2]);
#ifdef SYS_select
  if (numero == SYS_select) return ll[5] == 0 && algunBitEnTerminal(ll[2], ll[1]);
#endif
  if (numero == SYS_pselect6) return ll[5] == 0 && algunBitEnTerminal(ll[2], ll[1]);
  return false;
}

// TIOCGPGRP on the master side answers for any process, not only for one
// whose controlling terminal it is.
pid_t Sesion::enPrimerPlano() const {
  pid_t grupo = 0;
  if (ioctl(maestro_, TIOCGPGRP, &grupo) == 0 && grupo > 0) return grupo;
  return pid_;
}

bool Sesion::esTerminal(int fd) const {
  struct stat st;
  std::string ruta = "/proc/" + std::to_string(observado_) + "/fd/" + std::to_string(fd);
  return stat(ruta.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dispositivo_;
}

// A non-canonical read with VMIN 0 and VTIME > 0 returns after VTIME by itself.
bool Sesion::lecturaConPlazo() const {
  termios t = modos();
  return !(t.c_lflag & ICANON) && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] > 0;
}

bool Sesion::algunPollfdEnTerminal(unsigned long direccion, unsigned long cuantos) const {
  if (cuantos == 0 || cuantos > 1024) return false;
  std::vector<pollfd> fds(cuantos);
  if (!leerMemoria(observado_, direccion, fds.data(), cuantos * sizeof(pollfd))) return false;
  for (const auto& p : fds)
    if ((p.events & POLLIN) && esTerminal(p.fd)) return true;
  return false;
}

bool Sesion::algunBitEnTerminal(unsigned long direccion, unsigned long nfds) const {
  if (direccion == 0 || nfds == 0 || nfds > FD_SETSIZE) return false;
  fd_set lectura;
  FD_ZERO(&lectura);
  if (!leerMemoria(observado_, direccion, &lectura, (nfds + 7) / 8)) return false;
  for (int fd = 0; fd < static_cast<int>(nfds); ++fd)
    if (FD_ISSET(fd, &lectura) && esTerminal(fd)) return true;
  return false;
}

// ===========================================================================
// Reading the screen
// ===========================================================================

namespace {

void anadirUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int valorColor(const VTermColor& c, bool esFondo) {
  if (esFondo ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return kColorPorDefecto;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kColorDirecto;
}

void comprobarPosicion(int columna, int fila, int columnas, int filas) {
  if (columna < 1 || columna > columnas || fila < 1 || fila > filas)
    throw std::out_of_range("arnes: celda fuera de pantalla (" + std::to_string(columna) + "," + std::to_string(fila) +
                            ")");
}

}  // namespace

Celda Sesion::celda(int columna, int fila) const {
  comprobarPosicion(columna, fila, columnas_, filas_);
  VTermScreenCell c;
  vterm_screen_get_cell(pantalla_, VTermPos{fila - 1, columna - 1}, &c);
  Celda r{"",
          valorColor(c.fg, false),
          valorColor(c.bg, true),
          c.attrs.bold != 0,
          c.attrs.underline != 0,
          c.attrs.reverse != 0};
  if (c.chars[0] == 0) {
    r.texto = " ";
  } else if (c.chars[0] != static_cast<uint32_t>(-1)) {  // -1: right half of a wide character
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) anadirUtf8(r.texto, c.chars[i]);
  }
  return r;
}

std::string Sesion::caracter(int columna, int fila) const { return celda(columna, fila).texto; }

int Sesion::color(int columna, int fila) const { return celda(columna, fila).color; }

std::string Sesion::texto(int columna, int fila, int n) const {
  std::string t;
  for (int i = 0; i < n; ++i) t += caracter(columna + i, fila);
  return t;
}

std::string Sesion::linea(int fila) const { return texto(1, fila, columnas_); }

bool Sesion::contiene(std::string_view buscado, int fila) const {
  if (fila != 0) return linea(fila).find(buscado) != std::string::npos;
  for (int f = 1; f <= filas_; ++f)
    if (linea(f).find(buscado) != std::string::npos) return true;
  return false;
}

Posicion Sesion::cursor() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return {p.col + 1, p.row + 1};
}

std::string Sesion::volcado() const {
  std::ostringstream os;
  os << "\n    ";
  for (int c = 1; c <= columnas_; ++c) os << (c % 10 == 0 ? static_cast<char>('0' + c / 10 % 10) : ' ');
  os << "\n    ";
  for (int c = 1; c <= columnas_; ++c) os << c % 10;
  os << '\n';
  for (int f = 1; f <= filas_; ++f) {
    char numero[16];
    std::snprintf(numero, sizeof numero, "%2d |", f);
    os << numero << linea(f) << "|\n";
  }
  os << "cursor " << cursor() << (cursorVisible_ ? "" : " (oculto)");
  if (estado_) os << ", terminado: salida " << codigoSalida() << ", señal " << senalFinal();
  os << '\n';
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const Posicion& p) {
  return os << "(col " << p.columna << ", fila " << p.fila << ")";
}

// ===========================================================================
// Process end and terminal modes
// ===========================================================================

int Sesion::codigoSalida() const { return estado_ && WIFEXITED(*estado_) ? WEXITSTATUS(*estado_) : -1; }

int Sesion::senalFinal() const { return estado_ && WIFSIGNALED(*estado_) ? WTERMSIG(*estado_) : 0; }

void Sesion::senalar(int senal) {
  if (!estado_) kill(pid_, senal);
}

// tcgetattr on either side reads the one set of modes the program changes.
termios Sesion::modos() const {
  termios t{};
  if (tcgetattr(esclavo_, &t) != 0) fallo("tcgetattr");
  return t;
}

void Sesion::detenerSalida() {
  if (tcflow(esclavo_, TCOOFF) != 0) fallo("tcflow");
}

void Sesion::reanudarSalida() {
  if (tcflow(esclavo_, TCOON) != 0) fallo("tcflow");
}

bool Sesion::esperarEscrituraDetenida(Plazo plazo) {
  auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    bombear(1);
    observado_ = enPrimerPlano();
    if (estadoDe(observado_) == 'S') {
      auto llamada = llamadaEnCurso(observado_);
      if (!llamada.empty() && static_cast<long>(llamada[0]) == SYS_write && esTerminal(static_cast<int>(llamada[1])))
        return true;
    }
    if (recoger() || std::chrono::steady_clock::now() >= fin) return false;
  }
}

namespace {

// A system call that sleeps until input, a signal or a lock comes, and no
// longer.
bool esEsperaSinPlazo(const std::vector<unsigned long>& ll) {
  const long numero = static_cast<long>(ll[0]);
  if (numero == SYS_read || numero == SYS_rt_sigsuspend) return true;
  if (numero == SYS_fcntl) return ll[2] == F_OFD_SETLKW || ll[2] == F_SETLKW;
#ifdef SYS_pause
  if (numero == SYS_pause) return true;
#endif
#ifdef SYS_poll
  if (numero == SYS_poll) return static_cast<int>(ll[3]) < 0;
#endif
  if (numero == SYS_ppoll) return ll[3] == 0;
#ifdef SYS_select
  if (numero == SYS_select) return ll[5] == 0;
#endif
  if (numero == SYS_pselect6) return ll[5] == 0;
  return false;
}

}  // namespace

bool Sesion::esperarQuieto(pid_t pid, Plazo plazo) {
  auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    bombear(1);
    const char estado = estadoDe(pid);
    if (estado == 'T') break;
    if (estado == 'S') {
      auto llamada = llamadaEnCurso(pid);
      if (!llamada.empty() && esEsperaSinPlazo(llamada)) break;
    }
    if (std::chrono::steady_clock::now() >= fin) return false;
  }
  leerMaestro();
  return true;
}

// Non-canonical with no wait, so a line begun but not ended is read too.
std::string Sesion::entradaSinLeer() {
  termios t = modos();
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(esclavo_, TCSANOW, &t) != 0) fallo("tcsetattr");
  pollfd p{esclavo_, POLLIN, 0};
  poll(&p, 1, 0);  // the kernel finishes delivering what was written
  std::string resto;
  char buf[256];
  for (ssize_t n; (n = read(esclavo_, buf, sizeof buf)) > 0;) resto.append(buf, static_cast<size_t>(n));
  return resto;
}

void Sesion::salidaAjena(std::string_view bytes) {
  leerMaestro();
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Sesion::redimensionar(int columnas, int filas) {
  leerMaestro();  // what came before is drawn at the old size
  columnas_ = columnas;
  filas_ = filas;
  vterm_set_size(vt_, filas, columnas);
  winsize tamano{};
  tamano.ws_row = static_cast<unsigned short>(filas);
  tamano.ws_col = static_cast<unsigned short>(columnas);
  if (ioctl(maestro_, TIOCSWINSZ, &tamano) != 0) fallo("TIOCSWINSZ");
}

std::string comoStty(const termios& t) {
  std::ostringstream os;
  os << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
  for (cc_t c : t.c_cc) os << ':' << static_cast<unsigned>(c);
  return os.str();
}

}  // namespace arnes
