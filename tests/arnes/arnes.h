// Screen test harness: runs a real program under an 80x25 pseudo-terminal (or
// a window of another size, resizable while it runs) and reads its screen
// through libvterm, so a test checks each cell by column, row and colour as a
// person would see it.
//
// Typical use:
//   arnes::DirectorioTemporal dir;
//   arnes::Sesion s({.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()});
//   ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
//   ASSERT_TRUE(s.enviarYEsperar("1")) << s.volcado();
//   EXPECT_EQ(s.texto(10, 3, 6), "Nombre") << s.volcado();
//
// Positions are 1-based (column, row), as the programs address the screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "directorio.h"

struct VTerm;
struct VTermScreen;

namespace arnes {

using Plazo = std::chrono::milliseconds;

// Generous enough for sanitizer builds on a loaded machine, where one synced
// change may wait seconds for a disk that other builds keep busy (ten seconds
// were seen to run out there); it only costs time when a test is failing
// anyway.
inline constexpr Plazo kPlazo{60000};

inline constexpr int kColumnas = 80;
inline constexpr int kFilas = 25;

// Colour values besides the palette indexes 0..255.
inline constexpr int kColorPorDefecto = -1;  // no SGR colour in force (SGR 0, 39, 49)
inline constexpr int kColorDirecto = -2;     // 24-bit colour (SGR 38;2;r;g;b)

// Bytes a terminal sends for common keys (xterm, normal cursor mode).
namespace tecla {
inline constexpr std::string_view kEnter = "\r";  // the terminal maps it to \n when ICRNL is on
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kRetroceso = "\x7f";
inline constexpr std::string_view kArriba = "\x1b[A";
inline constexpr std::string_view kAbajo = "\x1b[B";
inline constexpr std::string_view kDerecha = "\x1b[C";
inline constexpr std::string_view kIzquierda = "\x1b[D";
inline constexpr std::string_view kInicio = "\x1b[H";
inline constexpr std::string_view kFin = "\x1b[F";
inline constexpr std::string_view kInsertar = "\x1b[2~";
inline constexpr std::string_view kSuprimir = "\x1b[3~";
inline constexpr std::string_view kRePag = "\x1b[5~";
inline constexpr std::string_view kAvPag = "\x1b[6~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kCtrlC = "\x03";
}  // namespace tecla

// How to start the program. The {} initialisers let tests name only the
// fields they need (designated initialisers) without -Wextra warnings.
struct Opciones {
  std::string programa{};                        // path, or a name looked up in PATH
  std::vector<std::string> argumentos{};         // argv[1..]; argv[0] is `programa`
  std::string directorio{};                      // working directory; empty keeps the test's
  std::map<std::string, std::string> entorno{};  // variables set or replaced (TERM defaults to xterm-256color)
  std::vector<std::string> sinEntorno{};         // variables removed (COLUMNS and LINES always are)
  // Runs in the child right before exec, after the terminal and signals are
  // set up: setrlimit, setgid/setuid... Only async-signal-safe calls belong here.
  // With it set, an absolute `programa` is run from a copy every user can
  // reach (alcanzable.h), so dropping to another user never loses the program.
  std::function<void()> antesDeExec{};
  int columnas = kColumnas;  // the window's size at start
  int filas = kFilas;
};

struct Posicion {
  int columna;
  int fila;
  bool operator==(const Posicion&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Posicion& p);

// What one screen cell shows.
struct Celda {
  std::string texto;  // UTF-8; " " for an empty cell, "" for the right half of a wide character
  int color;          // foreground: palette index, kColorPorDefecto or kColorDirecto
  int fondo;          // background, same values
  bool negrita;
  bool subrayado;
  bool inverso;
};

// One program running under the pseudo-terminal. The destructor kills it (and
// its process group) and reaps it if it is still running.
class Sesion {
 public:
  explicit Sesion(Opciones opciones);  // throws std::runtime_error if the pty or fork fails
  ~Sesion();
  Sesion(const Sesion&) = delete;
  Sesion& operator=(const Sesion&) = delete;

  // --- Waiting -------------------------------------------------------------
  // True once the program blocks waiting for keys from the terminal with
  // nothing left to read, or has exited; false if the time runs out. Its
  // output is fed to the screen all the while.
  [[nodiscard]] bool esperarInactivo(Plazo plazo = kPlazo);
  // True once `texto` is on the screen (on row `fila` if it is not 0).
  [[nodiscard]] bool esperarTexto(std::string_view texto, Plazo plazo = kPlazo, int fila = 0);
  // True once the program has exited and been reaped.
  [[nodiscard]] bool esperarFin(Plazo plazo = kPlazo);

  // --- Input ---------------------------------------------------------------
  // Writes bytes to the terminal as typed keys; throws if they cannot be
  // delivered within kPlazo (the program stopped reading).
  void enviar(std::string_view bytes);
  // Takes in what the program has written so far, without waiting: a loop
  // that stops and continues it keeps the terminal's output from filling up.
  void recibir() { bombear(0); }
  [[nodiscard]] bool enviarYEsperar(std::string_view bytes, Plazo plazo = kPlazo);

  // The window's new size, as a person dragging its corner gives it: the
  // screen keeps what it shows (cut or padded) and the program gets SIGWINCH.
  void redimensionar(int columnas, int filas);
  int columnas() const { return columnas_; }
  int filas() const { return filas_; }

  // Bytes that another writer puts on the terminal (a shell while the program
  // is stopped, a system message), shown on the screen as they come.
  void salidaAjena(std::string_view bytes);

  // --- Screen --------------------------------------------------------------
  Celda celda(int columna, int fila) const;
  std::string caracter(int columna, int fila) const;      // the cell's text
  int color(int columna, int fila) const;                 // foreground colour
  std::string texto(int columna, int fila, int n) const;  // n cells from (columna, fila)
  std::string linea(int fila) const;                      // the whole row, as wide as the window
  bool contiene(std::string_view texto, int fila = 0) const;
  Posicion cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  // The screen with row numbers and a column ruler, for failure messages.
  std::string volcado() const;

  // --- Process and terminal ------------------------------------------------
  pid_t pid() const { return pid_; }
  bool terminado() const { return estado_.has_value(); }
  int codigoSalida() const;  // exit code, or -1 if it has not exited normally
  int senalFinal() const;    // signal that ended it, or 0
  void senalar(int senal);   // sends a signal to the program
  termios modos() const;     // the terminal's current modes, as the program set them
  // Stops and starts the terminal's output as Ctrl+S and Ctrl+Q do: a program
  // that writes meanwhile waits in its write.
  void detenerSalida();
  void reanudarSalida();
  // True once the program waits in a write to the terminal (its output stopped).
  [[nodiscard]] bool esperarEscrituraDetenida(Plazo plazo = kPlazo);
  // The keys typed that no one has read, taken from the terminal; for after
  // the program has ended (the next reader would get them).
  std::string entradaSinLeer();

  // --- Jobs of a shell run in the session ------------------------------------
  // The process group that has the terminal now: a job's, or the shell's.
  pid_t grupoEnPrimerPlano() const { return enPrimerPlano(); }
  // True once process `pid` (a job, maybe in the background) is stopped, or
  // sleeps in a wait that only input, a signal or a lock ends (read, poll,
  // select, sigsuspend and their kin, on any descriptor or none; a lock
  // request that waits). The screen is fed all the while.
  [[nodiscard]] bool esperarQuieto(pid_t pid, Plazo plazo = kPlazo);

 private:
  void arrancar(const Opciones& opciones);
  void bombear(int esperaMs);
  void leerMaestro();
  void escribirPendiente();
  bool recoger();
  bool esperandoTeclas() const;
  bool esperaSinPlazoEnTerminal(const std::vector<unsigned long>& llamada) const;
  bool esTerminal(int fd) const;
  pid_t enPrimerPlano() const;
  bool algunPollfdEnTerminal(unsigned long direccion, unsigned long cuantos) const;
  bool algunBitEnTerminal(unsigned long direccion, unsigned long nfds) const;
  bool lecturaConPlazo() const;

  friend struct LlamadasVterm;  // libvterm callbacks fill porEnviar_ and cursorVisible_

  pid_t pid_ = -1;
  // The process whose waits tell idleness: the leader of the terminal's
  // foreground group, so a program run as a job of a shell is watched itself.
  mutable pid_t observado_ = -1;
  int columnas_ = kColumnas;
  int filas_ = kFilas;
  int maestro_ = -1;
  int esclavo_ = -1;  // kept open: idle checks, and the pty outlives the program
  dev_t dispositivo_ = 0;
  VTerm* vt_ = nullptr;
  VTermScreen* pantalla_ = nullptr;
  bool cursorVisible_ = true;
  std::string porEnviar_;       // keys and terminal answers not yet written
  std::size_t respuestas_ = 0;  // bytes of terminal answers produced so far
  std::optional<int> estado_;   // waitpid status once reaped
};

// The terminal modes in `stty -g` form, so tests compare them readably.
std::string comoStty(const termios& t);

}  // namespace arnes
