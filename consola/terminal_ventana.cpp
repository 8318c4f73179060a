#include "terminal_ventana.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "pantalla.h"
#include "terminal.h"
#include "terminal_estado.h"
#include "terminal_modos.h"
#include "terminal_primer_plano.h"
#include "terminal_salida.h"

namespace consola {

namespace {

TomaDeTecla tomarTecla = nullptr;

bool ventanaChica() { return terminal.columnas < COLUMNAS_PANTALLA || terminal.filas < FILAS_PANTALLA; }

// Says on one line that the window is too small and waits until it is large
// enough, or for a key, which goes no further. A resize breaks the wait.
void esperarVentana() {
  const sigset_t senales = senalesDePantalla();
  sigset_t previa;
  sigprocmask(SIG_BLOCK, &senales, &previa);
  sigset_t espera = previa;
  sigdelset(&espera, SIGWINCH);
  sigdelset(&espera, SIGCONT);
  while (ventanaChica()) {
    char aviso[96];
    std::snprintf(aviso, sizeof aviso, "Agrande la ventana a %dx%d como minimo (ahora es de %dx%d)", COLUMNAS_PANTALLA,
                  FILAS_PANTALLA, terminal.columnas, terminal.filas);
    secuenciaColorConsola();
    secuenciaBorrarPantalla();
    agregar(aviso);
    volcarSalida();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = ppoll(&p, 1, nullptr, &espera);
    if (r > 0) {
      if (tomarTecla) tomarTecla();
      break;
    }
    if (r < 0 && errno != EINTR) break;
    terminal.redibujoPendiente = 0;
    leerTamano();
  }
  sigprocmask(SIG_SETMASK, &previa, nullptr);
}

}  // namespace

void leerTamano() {
  winsize w{};
  if (terminal.salidaEsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    terminal.columnas = w.ws_col;
    terminal.filas = w.ws_row;
  }
}

sigset_t senalesDePantalla() {
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGWINCH);
  sigaddset(&senales, SIGCONT);
  return senales;
}

void alTeclearConVentanaChica(TomaDeTecla tomar) { tomarTecla = tomar; }

}  // namespace consola

using namespace consola;

void atenderContinuacion() {
  reponerModo();
  if (!terminal.salidaEsTerminal || !terminal.redibujoPendiente || !enPrimerPlano(STDOUT_FILENO)) return;
  terminal.redibujoPendiente = 0;
  terminal.tamanoPorVer = true;  // a window too small is seen to at the next wait for input
  leerTamano();
  redibujarPantalla();
}

void atenderPantalla() {
  reponerModo();
  if (!terminal.salidaEsTerminal || (!terminal.redibujoPendiente && !terminal.tamanoPorVer)) return;
  if (!enPrimerPlano(STDOUT_FILENO)) return;  // drawn once the program is back in the foreground
  bool redibujar = terminal.redibujoPendiente;
  terminal.redibujoPendiente = 0;
  terminal.tamanoPorVer = false;
  leerTamano();
  if (ventanaChica() && terminal.entradaEsTerminal) {
    esperarVentana();
    redibujar = true;
  }
  if (redibujar) redibujarPantalla();
}
