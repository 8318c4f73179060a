#include "cerrojo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <iterator>

namespace {

constexpr int ESPERA_MUDA_MS = 200;  // a wait shorter than this shows nothing
constexpr int PASO_MS = 2;           // between tries within that moment

AvisoCerrojo alEmpezarEspera = nullptr;
AvisoCerrojo alTerminarEspera = nullptr;

bool sinLocksDeDescripcion = false;  // the kernel lacks F_OFD_*: classic locks

// Descriptors whose lock is held now; the stop signals stay blocked while
// there is any.
constexpr int MAX_CERROJOS = 8;
int bloqueados[MAX_CERROJOS];
int seccionesAbiertas = 0;
sigset_t mascaraPrevia;

// The stop signals: Ctrl+Z, and the terminal's stops of a background program.
constexpr int PARADAS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

sigset_t senalesDeParada() {
  sigset_t paradas;
  sigemptyset(&paradas);
  for (int s : PARADAS) sigaddset(&paradas, s);
  return paradas;
}

void entrarSeccion() {
  if (seccionesAbiertas > 0) return;
  const sigset_t paradas = senalesDeParada();
  sigprocmask(SIG_BLOCK, &paradas, &mascaraPrevia);
}

// A stop that came during the section is delivered here, with no lock held.
void salirSeccion() {
  if (seccionesAbiertas == 0) sigprocmask(SIG_SETMASK, &mascaraPrevia, nullptr);
}

bool anotarBloqueado(int descriptor) {
  for (int i = 0; i < seccionesAbiertas; ++i)
    if (bloqueados[i] == descriptor) return true;
  if (seccionesAbiertas == MAX_CERROJOS) return false;
  bloqueados[seccionesAbiertas++] = descriptor;
  return true;
}

// False when the descriptor held no lock of ours.
bool quitarBloqueado(int descriptor) {
  for (int i = 0; i < seccionesAbiertas; ++i) {
    if (bloqueados[i] == descriptor) {
      bloqueados[i] = bloqueados[--seccionesAbiertas];
      return true;
    }
  }
  return false;
}

// One lock request over the whole file, through OFD locks when the kernel
// has them.
int pedir(int descriptor, short tipo, bool esperar) {
  struct flock cerrojo {};
  cerrojo.l_type = tipo;
  cerrojo.l_whence = SEEK_SET;
  cerrojo.l_start = 0;
  cerrojo.l_len = 0;  // to the end, however far the file grows
  if (!sinLocksDeDescripcion) {
    int r = fcntl(descriptor, esperar ? F_OFD_SETLKW : F_OFD_SETLK, &cerrojo);
    if (r == 0 || errno != EINVAL) return r;
    sinLocksDeDescripcion = true;
    cerrojo.l_pid = 0;
  }
  return fcntl(descriptor, esperar ? F_SETLKW : F_SETLK, &cerrojo);
}

bool ocupado(int error) { return error == EAGAIN || error == EACCES; }

/*** Stops during a wait ***/

// While the program waits for a lock and holds none, a stop (Ctrl+Z) takes
// effect at once. For the wait's length the stop signals are let through to
// a handler that only notes them and breaks the wait, so that one that comes
// just as the lock is taken is held back like any other while the lock is
// held, instead of stopping a program that holds it.
volatile sig_atomic_t paradaAnotada = 0;

void anotarParada(int senal) { paradaAnotada = senal; }

// The handlers the program had for the stop signals, put back after the wait.
struct Vigilancia {
  struct sigaction previas[std::size(PARADAS)];
  bool puesta[std::size(PARADAS)];
};

// Without SA_RESTART, so that a stop breaks the wait. A signal the program
// ignores stays ignored.
void vigilarParadas(Vigilancia& v) {
  paradaAnotada = 0;
  struct sigaction anotar {};
  anotar.sa_handler = anotarParada;
  sigemptyset(&anotar.sa_mask);
  for (std::size_t i = 0; i < std::size(PARADAS); ++i) {
    sigaction(PARADAS[i], nullptr, &v.previas[i]);
    v.puesta[i] = v.previas[i].sa_handler != SIG_IGN;
    if (v.puesta[i]) sigaction(PARADAS[i], &anotar, nullptr);
  }
  const sigset_t paradas = senalesDeParada();
  sigprocmask(SIG_UNBLOCK, &paradas, nullptr);
}

void dejarDeVigilar(const Vigilancia& v) {
  const sigset_t paradas = senalesDeParada();
  sigprocmask(SIG_BLOCK, &paradas, nullptr);
  for (std::size_t i = 0; i < std::size(PARADAS); ++i)
    if (v.puesta[i]) sigaction(PARADAS[i], &v.previas[i], nullptr);
}

// The noted stop taken now, with no lock held: the program's own handling of
// it (or the system's) stops the program, and returns once it continues.
void pararAhora(int senal) {
  sigset_t una;
  sigemptyset(&una);
  sigaddset(&una, senal);
  raise(senal);
  sigprocmask(SIG_UNBLOCK, &una, nullptr);
  sigprocmask(SIG_BLOCK, &una, nullptr);
}

// Tries without waiting for a moment; true once taken, false when still busy
// (errno EAGAIN), broken by a stop (EINTR) or on another error.
bool intentarDuranteUnMomento(int descriptor, short tipo) {
  for (int esperado = 0;; esperado += PASO_MS) {
    if (pedir(descriptor, tipo, false) == 0) return true;
    if (!ocupado(errno)) return false;
    if (paradaAnotada) {
      errno = EINTR;
      return false;
    }
    if (esperado >= ESPERA_MUDA_MS) {
      errno = EAGAIN;
      return false;
    }
    const timespec paso{0, PASO_MS * 1000000L};
    nanosleep(&paso, nullptr);
  }
}

// False on an error, or with errno EINTR when a stop broke the wait.
bool esperarSinPlazo(int descriptor, short tipo) {
  while (pedir(descriptor, tipo, true) != 0)
    if (errno != EINTR || paradaAnotada) return false;
  return true;
}

// The lock, as long as it takes, with the stop signals let through while no
// other lock is held. The hooks hear of a wait longer than a moment, and
// again after each stop in it (the screen may want drawing again).
bool esperarCerrojo(int descriptor, short tipo, bool libreDeParar) {
  bool avisada = false;
  for (;;) {
    Vigilancia v{};
    if (libreDeParar) vigilarParadas(v);
    bool tomado = intentarDuranteUnMomento(descriptor, tipo);
    if (!tomado && errno == EAGAIN) {
      if (alEmpezarEspera) alEmpezarEspera();
      avisada = true;
      tomado = esperarSinPlazo(descriptor, tipo);
    }
    const int error = errno;
    if (libreDeParar) dejarDeVigilar(v);
    const int parada = paradaAnotada;
    paradaAnotada = 0;
    if (parada && !tomado && error == EINTR) {
      pararAhora(parada);
      continue;
    }
    if (parada) raise(parada);  // came as the lock was taken: delivered at the unlock
    if (avisada && alTerminarEspera) alTerminarEspera();
    errno = error;
    return tomado;
  }
}

}  // namespace

void alEsperarCerrojo(AvisoCerrojo esperando, AvisoCerrojo terminada) {
  alEmpezarEspera = esperando;
  alTerminarEspera = terminada;
}

namespace {

bool bloquearComo(int descriptor, short tipo) {
  const bool libreDeParar = seccionesAbiertas == 0;
  entrarSeccion();
  const bool tomado = esperarCerrojo(descriptor, tipo, libreDeParar);
  if (tomado && anotarBloqueado(descriptor)) return true;
  const int error = tomado ? ENOLCK : errno;
  if (tomado) pedir(descriptor, F_UNLCK, false);
  salirSeccion();
  errno = error;
  return false;
}

}  // namespace

bool bloquearArchivo(int descriptor) { return bloquearComo(descriptor, F_WRLCK); }

bool bloquearCompartido(int descriptor) {
  const bool libreDeParar = seccionesAbiertas == 0;
  entrarSeccion();
  const bool tomado = esperarCerrojo(descriptor, F_RDLCK, libreDeParar);
  const int error = errno;
  salirSeccion();  // a read lock holds back no stop
  errno = error;
  return tomado;
}

bool intentarBloquear(int descriptor, bool escritura) {
  entrarSeccion();
  bool tomado = pedir(descriptor, escritura ? F_WRLCK : F_RDLCK, false) == 0;
  if (tomado && anotarBloqueado(descriptor)) return true;
  const int error = tomado ? ENOLCK : ocupado(errno) ? EAGAIN : errno;
  if (tomado) pedir(descriptor, F_UNLCK, false);
  salirSeccion();
  errno = error;
  return false;
}

void desbloquearArchivo(int descriptor) {
  const int error = errno;
  const bool retenida = quitarBloqueado(descriptor);  // a read lock is not noted
  pedir(descriptor, F_UNLCK, false);
  if (retenida) salirSeccion();
  errno = error;
}

bool nombraAlArchivo(const char* nombre, int descriptor) {
  struct stat abierto, nombrado;
  if (fstat(descriptor, &abierto) != 0 || abierto.st_nlink == 0) return false;
  if (stat(nombre, &nombrado) != 0) return false;
  return abierto.st_dev == nombrado.st_dev && abierto.st_ino == nombrado.st_ino;
}

bool cerrojoExcluye(int descriptor, const char* nombre) {
  // Closing another descriptor of the file would drop a classic lock.
  if (sinLocksDeDescripcion) return true;
  const int error = errno;
  const int otro = open(nombre, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (otro < 0) {
    errno = error;
    return true;
  }
  bool excluye = true;
  struct stat abierto, reabierto;
  if (fstat(descriptor, &abierto) == 0 && fstat(otro, &reabierto) == 0 && abierto.st_dev == reabierto.st_dev &&
      abierto.st_ino == reabierto.st_ino) {
    struct flock cerrojo {};
    cerrojo.l_type = F_RDLCK;
    cerrojo.l_whence = SEEK_SET;
    if (fcntl(otro, F_OFD_SETLK, &cerrojo) == 0) {
      excluye = false;
      cerrojo.l_type = F_UNLCK;
      fcntl(otro, F_OFD_SETLK, &cerrojo);
    }
  }
  close(otro);
  errno = error;
  return excluye;
}
