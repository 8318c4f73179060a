#include "cerrojo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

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

void entrarSeccion() {
    if (seccionesAbiertas > 0) return;
    sigset_t paradas;
    sigemptyset(&paradas);
    for (int s : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&paradas, s);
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

// Tries without waiting for a moment; true once taken, false when still busy
// (errno EAGAIN) or on another error.
bool intentarDuranteUnMomento(int descriptor) {
    for (int esperado = 0;; esperado += PASO_MS) {
        if (pedir(descriptor, F_WRLCK, false) == 0) return true;
        if (!ocupado(errno)) return false;
        if (esperado >= ESPERA_MUDA_MS) {
            errno = EAGAIN;
            return false;
        }
        const timespec paso{0, PASO_MS * 1000000L};
        nanosleep(&paso, nullptr);
    }
}

bool esperarSinPlazo(int descriptor) {
    while (pedir(descriptor, F_WRLCK, true) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

void alEsperarCerrojo(AvisoCerrojo esperando, AvisoCerrojo terminada) {
    alEmpezarEspera = esperando;
    alTerminarEspera = terminada;
}

bool bloquearArchivo(int descriptor) {
    entrarSeccion();
    bool tomado = intentarDuranteUnMomento(descriptor);
    if (!tomado && errno == EAGAIN) {
        if (alEmpezarEspera) alEmpezarEspera();
        tomado = esperarSinPlazo(descriptor);
        const int error = errno;
        if (alTerminarEspera) alTerminarEspera();
        errno = error;
    }
    if (tomado && anotarBloqueado(descriptor)) return true;
    const int error = tomado ? ENOLCK : errno;
    if (tomado) pedir(descriptor, F_UNLCK, false);
    salirSeccion();
    errno = error;
    return false;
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
    if (!quitarBloqueado(descriptor)) return;
    const int error = errno;
    pedir(descriptor, F_UNLCK, false);
    salirSeccion();
    errno = error;
}

bool nombraAlArchivo(const char* nombre, int descriptor) {
    struct stat abierto, nombrado;
    if (fstat(descriptor, &abierto) != 0 || abierto.st_nlink == 0) return false;
    if (stat(nombre, &nombrado) != 0) return false;
    return abierto.st_dev == nombrado.st_dev && abierto.st_ino == nombrado.st_ino;
}
