// A keystroke storm: each program, run under the pseudo-terminal, gets
// thousands of random keys and lines from a fixed seed: every byte value,
// escape sequences whole and cut in half, lines of 1,000 characters, NUL
// bytes, Ctrl+C, Ctrl+Z, Ctrl+D. About half of what is sent suits the prompt
// on the screen, so the storm gets past the menu into every operation and
// its writes. Each time the program ends it must have ended by one of its own
// ends (status 0) or by the signal of a Ctrl+C (or the terminal's other
// signal key, Ctrl+\) typed into a line read, with no sanitizer report, the
// terminal's modes as the shell had them, and every data file still valid;
// then it is started again, until the budget is spent.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "archivo_entero.h"
#include "arnes.h"
#include "registros_crudos.h"
#include "verificar_archivos.h"

namespace {

namespace fs = std::filesystem;
using arnes::Sesion;

// Keys and sequences that terminals send, for whole and cut sends.
constexpr std::string_view SECUENCIAS[] = {
    "\x1b[A",   "\x1b[B",       "\x1b[C",           "\x1b[D",       "\x1bOA",  "\x1b[H",       "\x1b[F",
    "\x1b[1~",  "\x1b[2~",      "\x1b[3~",          "\x1b[4~",      "\x1b[5~", "\x1b[6~",      "\x1bOP",
    "\x1bOS",   "\x1b[15~",     "\x1b[24~",         "\x1b[[A",      "\x1b[[E", "\x1b[1;5A",    "\x1b[15;2~",
    "\x1b[Z",   "\x1b[200~",    "\x1b[M !!",        "\x1b[<0;1;1M", "\x1bx",   "\x1b\xc3\xb1", "\x1b[99999999999~",
    "\xc3\xb1", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe0\x80\xb1", "\xc3",
};

// The last send, as the end check and a failure report need it.
struct Envio {
  std::string bytes;
  bool conSenales;  // the terminal turned Ctrl+C into SIGINT when it was sent (between reads)
  cc_t intr, quit;
};

class Tormenta {
 public:
  Tormenta(std::string programa, std::uint32_t semilla) : programa_(std::move(programa)), azar_(semilla) {}

  // A terminal that sends and shows one byte per character, as a Latin-1
  // console does, instead of UTF-8.
  void terminalLatin1() { latin1_ = true; }
  // Files may not grow past `bytes`: appends start failing part way.
  void limiteDeArchivos(rlim_t bytes) { limite_ = bytes; }

  // Runs the program again and again until `presupuesto` keys and lines were sent.
  void correr(int presupuesto) {
    preparar();
    while (enviados_ < presupuesto && !testing::Test::HasFatalFailure()) {
      auto s = iniciar();
      if (!s) return;
      ++arranques_;
      while (enviados_ < presupuesto && !s->terminado()) {
        if (!enviarUno(*s)) return;
      }
      if (s->terminado())
        comprobarFin(*s);
      else
        comprobarSinInforme();
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(verificar::registroValido(dir_.ruta()));
    std::cout << "[ storm    ] " << programa_ << ": " << enviados_ << " keys and lines, " << arranques_
              << " runs, ends:";
    for (const auto& [fin, veces] : fines_) std::cout << " " << fin << " " << veces;
    std::cout << "\n[ storm    ] files:";
    for (const auto& e : fs::directory_iterator(dir_.ruta()))
      std::cout << " " << e.path().filename().string() << " " << e.file_size();
    std::cout << "\n[ storm    ] prompts met:";
    for (const auto& [pantalla, veces] : pantallas_) std::cout << " \"" << pantalla << "\" " << veces;
    std::cout << "\n";
  }

  // Did the storm get to every prompt named? A storm stuck at the menu would
  // attack nothing behind it.
  testing::AssertionResult alcanzo(const std::vector<std::string>& prompts) const {
    for (const auto& p : prompts)
      if (!pantallas_.count(p)) return testing::AssertionFailure() << "the storm never reached \"" << p << "\"";
    return testing::AssertionSuccess();
  }

  const arnes::DirectorioTemporal& directorio() const { return dir_; }

 protected:
  std::string programa_;
  std::mt19937 azar_;  // its output is fixed by the C++ library itself: the same storm everywhere
  arnes::DirectorioTemporal dir_;
  arnes::DirectorioTemporal informes_;  // sanitizer reports (one file per process), the modes noted
  int enviados_ = 0;
  int arranques_ = 0;
  std::map<std::string, int> fines_;
  std::map<std::string, int> pantallas_;  // prompts met, for the summary and the reach check
  Envio ultimo_{};
  std::string resto_;  // the second half of a cut sequence, sent next
  bool latin1_ = false;
  rlim_t limite_ = RLIM_INFINITY;

  int hasta(int n) { return static_cast<int>(azar_() % static_cast<std::uint32_t>(n)); }
  bool moneda(int porCiento) { return hasta(100) < porCiento; }

  virtual void preparar() {}
  virtual std::string adecuada(const Sesion& s) = 0;  // a key or line that suits the screen

  std::unique_ptr<Sesion> iniciar() {
    const std::string rutaInformes = informes_.archivo("san");
    std::map<std::string, std::string> entorno;
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* previas = std::getenv(variable);
      entorno[variable] = std::string(previas ? previas : "") + ":log_path=" + rutaInformes;
    }
    if (latin1_) entorno["LC_ALL"] = "C";
    // The shell notes the terminal's modes before the program takes it.
    auto s = std::make_unique<Sesion>(arnes::Opciones{
        .programa = "/bin/sh",
        .argumentos = {"-c", "stty -g > '" + informes_.archivo("modos") + "'; exec '" + programa_ + "'"},
        .directorio = dir_.ruta(),
        .entorno = entorno,
        .antesDeExec = [latin1 = latin1_, limite = limite_] {
          const rlimit sinCore{0, 0};  // a Ctrl+\ in a line read dumps no core
          setrlimit(RLIMIT_CORE, &sinCore);
          if (latin1) {
            termios t;
            if (tcgetattr(STDIN_FILENO, &t) == 0) {
              t.c_iflag &= ~IUTF8;
              tcsetattr(STDIN_FILENO, TCSANOW, &t);
            }
          }
          if (limite != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit tope{limite, limite};
            setrlimit(RLIMIT_FSIZE, &tope);
          }
        }});
    if (!s->esperarInactivo()) {
      ADD_FAILURE() << programa_ << " does not wait for keys after it starts\n" << s->volcado();
      return nullptr;
    }
    return s;
  }

  // One key, sequence or line, then the wait until the program reads again.
  bool enviarUno(Sesion& s) {
    std::string bytes = !resto_.empty() ? std::exchange(resto_, "") : moneda(50) ? adecuada(s) : hostil();
    // Ctrl+S stops the terminal's output during a line read; a person types
    // Ctrl+Q to go on, and so does the storm. Twice: after a Ctrl+V the first
    // Ctrl+Q is taken as a literal character.
    if (bytes.find('\x13') != std::string::npos) bytes += "\x11\x11";
    const termios t = s.modos();
    ultimo_ = {bytes, (t.c_lflag & ISIG) != 0, t.c_cc[VINTR], t.c_cc[VQUIT]};
    ++enviados_;
    try {
      s.enviar(bytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "after " << enviados_ << " sends: " << e.what();
      return false;
    }
    if (!s.esperarInactivo()) {
      ADD_FAILURE() << programa_ << " neither waits for keys nor ends after " << enviados_ << " sends; last "
                    << testing::PrintToString(ultimo_.bytes.substr(0, 60)) << "\n"
                    << enQueEsta(s) << s.volcado();
      return false;
    }
    return true;
  }

  // Weighted so that the keys ending a line read by a signal (Ctrl+C,
  // Ctrl+\) come now and then, not in every long line: the runs then last
  // long enough to reach the deeper screens.
  // What a program that does not come back to a read is doing: its state,
  // system call and where the kernel holds it.
  static std::string enQueEsta(const Sesion& s) {
    std::string estado;
    for (const char* que : {"stat", "syscall", "wchan"}) {
      std::ifstream f("/proc/" + std::to_string(s.pid()) + "/" + que);
      std::string linea;
      std::getline(f, linea);
      estado += std::string(que) + ": " + linea + "\n";
    }
    const termios t = s.modos();
    estado += "modes: " + arnes::comoStty(t) + "\n";
    return estado;
  }

  std::string hostil() {
    switch (hasta(20)) {
      case 0:
      case 1: return std::string(1, static_cast<char>(hasta(256)));
      case 2:
      case 3: return bytesAlAzar(1 + hasta(16));
      case 4:
      case 5: return std::string(SECUENCIAS[hasta(std::size(SECUENCIAS))]);
      case 6:
      case 7: return cortada();
      case 8: return bytesAlAzar(1000) + "\r";  // every byte value, signal keys included
      case 9:
      case 10: return sinTeclasDeSenal(bytesAlAzar(1000)) + "\r";
      case 11: return textoAlAzar(1000, "abcXYZ0123456789 -.\xf1") + "\r";
      case 12: return std::string(1 + hasta(4), '\0');
      case 13: return "\x03";  // Ctrl+C
      case 14: return "\x1a";  // Ctrl+Z
      case 15: return "\x04";  // Ctrl+D
      case 16:
      case 17: return sinTeclasDeSenal(bytesAlAzar(hasta(12))) + "\r";
      default: return std::string(1, "\r\x7f\b\t\x1b\x1c\x15\x17\x16\x12"[hasta(10)]);
    }
  }

  static std::string sinTeclasDeSenal(std::string t) {
    for (char& c : t)
      if (c == '\x03' || c == '\x1c') c = '.';
    return t;
  }

  // The first part of a sequence now, the rest (sometimes) as the next send,
  // after the program has given up waiting for it.
  std::string cortada() {
    std::string_view s = SECUENCIAS[hasta(std::size(SECUENCIAS))];
    if (s.size() < 2) return std::string(s);
    const std::size_t corte = 1 + static_cast<std::size_t>(hasta(static_cast<int>(s.size()) - 1));
    if (moneda(50)) resto_ = s.substr(corte);
    return std::string(s.substr(0, corte));
  }

  std::string bytesAlAzar(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(hasta(256)));
    return t;
  }

  std::string textoAlAzar(int n, std::string_view alfabeto) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(alfabeto[hasta(static_cast<int>(alfabeto.size()))]);
    return t;
  }

  std::string digitos(int n) { return textoAlAzar(n, "0123456789"); }
  std::string letras(int n) { return textoAlAzar(n, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"); }

  // The text of the row the cursor stands on: tells which prompt reads.
  static std::string filaDelCursor(const Sesion& s) { return s.linea(s.cursor().fila); }

  void comprobarFin(const Sesion& s) {
    const int senal = s.senalFinal();
    // Lines are read in the same raw mode as keys and the program itself
    // acts on the signal keys in them, so the mode at the send cannot tell
    // which read took the key: a signal key in the last send is enough.
    const bool teclaDeSenal =
        (senal == SIGINT && contiene(ultimo_.intr)) || (senal == SIGQUIT && contiene(ultimo_.quit));
    if (s.codigoSalida() == 0) {
      ++fines_["status 0"];
    } else if (teclaDeSenal) {
      ++fines_[senal == SIGINT ? "Ctrl+C" : "Ctrl+\\"];
    } else {
      ADD_FAILURE() << programa_ << " ended with status " << s.codigoSalida() << ", signal " << senal << " after "
                    << enviados_ << " sends; last " << testing::PrintToString(ultimo_.bytes.substr(0, 60))
                    << (ultimo_.conSenales ? " (between reads)" : " (at a read)") << "\n"
                    << s.volcado();
    }
    comprobarSinInforme();
    EXPECT_TRUE(verificar::registroValido(dir_.ruta())) << "after run " << arranques_;
    std::ifstream f(informes_.archivo("modos"));
    std::string modosAntes;
    std::getline(f, modosAntes);
    EXPECT_EQ(arnes::comoStty(s.modos()), modosAntes)
        << "the terminal is left as it was found; last " << testing::PrintToString(ultimo_.bytes.substr(0, 60));
  }

  bool contiene(cc_t c) const {
    return c != _POSIX_VDISABLE && ultimo_.bytes.find(static_cast<char>(c)) != std::string::npos;
  }

  void comprobarSinInforme() {
    for (const auto& entrada : fs::directory_iterator(informes_.ruta())) {
      if (!entrada.path().filename().string().starts_with("san")) continue;
      const auto informe = arnes::leerArchivo(entrada.path());
      ADD_FAILURE() << "sanitizer report after " << enviados_ << " sends; last "
                    << testing::PrintToString(ultimo_.bytes.substr(0, 60)) << "\n"
                    << informe.value_or("");
    }
  }
};

// pregunta1: the menu, the three entry screens, the listing and the deletion,
// over a register that starts with some students, courses and grades.
class TormentaRegistro : public Tormenta {
 public:
  using Tormenta::Tormenta;
  // Prompts of every operation: code keys, lines, S/N questions.
  inline static const std::vector<std::string> PROMPTS = {"Edite Opcion",
                                                          "Codigo del Alumno",
                                                          "Apellido del alumno",
                                                          "Nombre del alumno",
                                                          "Edad",
                                                          "Codigo del Curso",
                                                          "Nombre del Curso",
                                                          "Creditos",
                                                          "Codigo Alumno",
                                                          "Codigo del curso",
                                                          "Practica",
                                                          "Examen",
                                                          "Ingrese codigo",
                                                          "[S/N]",
                                                          "<S/N>"};

 private:
  void preparar() override {
    std::string alumnos, cursos, notas;
    for (int i = 0; i < 12; ++i) alumnos += alumno(i);
    for (int i = 0; i < 4; ++i) cursos += curso(i);
    for (int i = 0; i < 4; ++i) notas += nota(i);
    arnes::escribirArchivo(dir_.archivo("ALUMNO.txt"), alumnos);
    arnes::escribirArchivo(dir_.archivo("CURSO.txt"), cursos);
    arnes::escribirArchivo(dir_.archivo("NOTAALUMNO.txt"), notas);
  }

  std::string alumno(int i) { return registros::registro(registros::Alumno{codigoNuevo(), "Ruiz", "Ana", i * 5}); }

  std::string curso(int i) {
    return registros::registro(registros::Curso{"AB10" + std::to_string(i) + "C", "Calculo", 1 + i});
  }

  std::string nota(int i) {
    return registros::registro(registros::Nota{"12345678A", "AB100C", {i, i + 1, i + 2, i + 3, i + 4}});
  }

  std::string codigoNuevo() { return digitos(8) + letras(1); }

  // A code the register holds, read from the file as it is now.
  std::string codigoGuardado() {
    const auto bytes = arnes::leerArchivo(dir_.archivo("ALUMNO.txt")).value_or("");
    const std::size_t n = bytes.size() / registros::TAM_ALUMNO;
    if (n == 0) return codigoNuevo();
    const std::string campo =
        bytes.substr(static_cast<std::size_t>(hasta(static_cast<int>(n))) * registros::TAM_ALUMNO, 15);
    return campo.substr(0, campo.find('\0'));
  }

  std::string numero(int maximo) { return moneda(10) ? "" : std::to_string(hasta(maximo + 1)); }

  std::string adecuada(const Sesion& s) override {
    const std::string fila = filaDelCursor(s);
    auto en = [&](const char* prompt) {
      if (fila.find(prompt) == std::string::npos) return false;
      ++pantallas_[prompt];
      return true;
    };
    if (en("Edite Opcion")) return std::to_string(moneda(3) ? 0 : 1 + hasta(5)) + "\r";
    if (en("Codigo del Alumno")) return moneda(85) ? codigoNuevo() : codigoGuardado();
    if (en("Apellido del alumno") || en("Nombre del alumno") || en("Nombre del Curso")) return letras(hasta(11)) + "\r";
    if (en("Edad")) return numero(65) + "\r";
    if (en("Codigo del Curso")) return letras(2) + digitos(3) + letras(1);
    if (en("Creditos")) return numero(6) + "\r";
    if (en("Codigo Alumno")) return (moneda(50) ? codigoGuardado() : textoAlAzar(hasta(14), "0123456789Aa")) + "\r";
    if (en("Codigo del curso")) return letras(2) + digitos(3) + letras(1) + "\r";
    if (en("Practica") || en("Examen")) return numero(22) + "\r";
    if (en("Ingrese codigo")) return (moneda(70) ? codigoGuardado() : codigoNuevo()) + "\r";
    if (en("<S/N>") || en("[S/N]")) return std::string(1, "SNsn"[hasta(4)]);
    return std::string(1, static_cast<char>(' ' + hasta(95)));  // any key a wait takes
  }
};

// pregunta2: four key waits over a register that it must leave as it was.
class TormentaInforme : public Tormenta {
 public:
  using Tormenta::Tormenta;

 private:
  std::string original_;

  void preparar() override {
    for (int i = 0; i < 30; ++i) {
      const std::string codigo = digitos(8) + letras(1);
      original_ += registros::registro(registros::Alumno{codigo, "Perez", "Luis", hasta(61)});
    }
    arnes::escribirArchivo(dir_.archivo("ALUMNO.txt"), original_);
  }

  std::string adecuada(const Sesion&) override { return std::string(1, static_cast<char>(' ' + hasta(95))); }

 public:
  const std::string& original() const { return original_; }
};

// The budgets keep each storm within a minute in the sanitizer build. For a
// longer storm by hand: TORMENTA_SEMILLA=n TORMENTA_VECES=k (k times the budget).
std::uint32_t semilla(std::uint32_t fija) {
  const char* otra = std::getenv("TORMENTA_SEMILLA");
  return otra ? static_cast<std::uint32_t>(std::strtoul(otra, nullptr, 10)) : fija;
}

int presupuesto(int base) {
  const char* veces = std::getenv("TORMENTA_VECES");
  return veces ? base * std::max(1, std::atoi(veces)) : base;
}

TEST(Tormenta, Pregunta1) {
  TormentaRegistro t(RUTA_PREGUNTA1, semilla(20240601));
  t.correr(presupuesto(4000));
  EXPECT_TRUE(t.alcanzo(TormentaRegistro::PROMPTS));
}

// Another seed, on a Latin-1 terminal, with files that stop growing at 1,500
// bytes, so the storm also goes through the refused appends.
TEST(Tormenta, Pregunta1Latin1ConLimiteDeArchivos) {
  TormentaRegistro t(RUTA_PREGUNTA1, semilla(77));
  t.terminalLatin1();
  t.limiteDeArchivos(1500);
  t.correr(presupuesto(4000));
  EXPECT_TRUE(t.alcanzo(TormentaRegistro::PROMPTS));
}

TEST(Tormenta, Pregunta2) {
  TormentaInforme t(RUTA_PREGUNTA2, semilla(31337));
  t.correr(presupuesto(2000));
  EXPECT_EQ(arnes::leerArchivo(t.directorio().archivo("ALUMNO.txt")), t.original())
      << "pregunta2 only reads the register";
  std::size_t archivos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.directorio().ruta())) ++archivos;
  EXPECT_EQ(archivos, 1u) << "pregunta2 creates no file";
}

}  // namespace
