// Small program the harness self-test drives: it waits for keys in the ways a
// terminal program may (read, poll, ppoll, select, pselect, a timed poll after
// Esc) and asks the terminal for the cursor position.
//
//   eco_prueba espera read|poll|ppoll|select|pselect
//   eco_prueba esc
//   eco_prueba cursor
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void escribir(const std::string& s) {
  if (write(STDOUT_FILENO, s.data(), s.size()) < 0) _exit(2);
}

void modoCrudo() {
  termios t;
  tcgetattr(STDIN_FILENO, &t);
  t.c_lflag &= ~(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

char leerByte() {
  char c;
  if (read(STDIN_FILENO, &c, 1) != 1) _exit(0);
  return c;
}

// Blocks until a key is there, with the named call and no timeout.
void esperarTecla(const std::string& llamada) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  fd_set lectura;
  FD_ZERO(&lectura);
  FD_SET(STDIN_FILENO, &lectura);
  if (llamada == "poll") poll(&p, 1, -1);
  if (llamada == "ppoll") ppoll(&p, 1, nullptr, nullptr);
  if (llamada == "select") select(1, &lectura, nullptr, nullptr, nullptr);
  if (llamada == "pselect") pselect(1, &lectura, nullptr, nullptr, nullptr, nullptr);
}

// Work with no output after each key: a harness that took silence for
// idleness would read the screen before the answer is drawn.
void trabajar() {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
  while (std::chrono::steady_clock::now() < fin) {}
}

int espera(const std::string& llamada) {
  modoCrudo();
  escribir("\x1b[1;1Hlisto");
  for (int n = 1;; ++n) {
    esperarTecla(llamada);
    char c = leerByte();
    trabajar();
    escribir("\x1b[2;1Htecla " + std::to_string(n) + ": " + c);
  }
}

// After Esc, a short wait tells a lone Esc from the start of a sequence.
int esc() {
  modoCrudo();
  escribir("\x1b[1;1Hlisto");
  for (;;) {
    if (leerByte() != '\x1b') continue;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 150) == 0) {
      escribir("\x1b[2;1H\x1b[KEsc solo");
    } else {
      char resto[16];
      if (read(STDIN_FILENO, resto, sizeof resto) <= 0) return 0;
      escribir("\x1b[2;1H\x1b[Ksecuencia");
    }
  }
}

// Asks for the cursor position and shows the answer without its Esc.
int cursor() {
  modoCrudo();
  escribir("\x1b[5;10H\x1b[6n");
  std::string respuesta;
  for (char c = leerByte(); c != 'R'; c = leerByte()) respuesta += c;
  escribir("\x1b[1;1Hrespuesta: " + respuesta.substr(1) + "R");
  leerByte();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "espera" && argc > 2) return espera(argv[2]);
  if (modo == "esc") return esc();
  if (modo == "cursor") return cursor();
  std::fprintf(stderr, "uso: eco_prueba espera read|poll|ppoll|select|pselect | esc | cursor\n");
  return 2;
}
