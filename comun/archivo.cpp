#include "archivo.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void reiniciar(Flujo& flujo, int descriptor, bool escritura) {
    flujo.descriptor = descriptor;
    flujo.escritura = escritura;
    flujo.sinSincronizar = false;
    flujo.error = 0;
    flujo.inicio = 0;
    flujo.fin = 0;
    flujo.desplazamiento = 0;
}

// A write past the file-size limit must fail with EFBIG, as on a full disk,
// rather than kill the program with part of a record written.
void ignorarLimiteDeTamano() {
    static bool hecho = false;
    if (hecho) return;
    signal(SIGXFSZ, SIG_IGN);
    hecho = true;
}

/*** Syncs ***/

Sincronia sincronia = Sincronia::CadaRegistro;

bool sincronizarCadaRegistro() { return sincronia == Sincronia::CadaRegistro; }

constexpr int MAX_PENDIENTES = 8;
int pendientes[MAX_PENDIENTES];  // descriptors with records appended and not synced
int cuantosPendientes = 0;

void sincronizarPendientesAlTerminar() {
    for (int i = 0; i < cuantosPendientes; ++i) fdatasync(pendientes[i]);
    cuantosPendientes = 0;
}

void quitarPendiente(int descriptor) {
    for (int i = 0; i < cuantosPendientes; ++i)
        if (pendientes[i] == descriptor) pendientes[i--] = pendientes[--cuantosPendientes];
}

// Notes a stream whose appends wait for their sync; a stream that cannot be
// noted is synced now.
bool anotarSinSincronizar(Flujo& flujo) {
    if (flujo.sinSincronizar) return true;
    static bool registrado = false;
    if (!registrado) registrado = std::atexit(sincronizarPendientesAlTerminar) == 0;
    if (!registrado || cuantosPendientes == MAX_PENDIENTES) return fdatasync(flujo.descriptor) == 0;
    pendientes[cuantosPendientes++] = flujo.descriptor;
    flujo.sinSincronizar = true;
    return true;
}

bool sincronizarAgregados(Flujo& flujo) {
    if (!flujo.sinSincronizar) return true;
    quitarPendiente(flujo.descriptor);
    flujo.sinSincronizar = false;
    return fdatasync(flujo.descriptor) == 0;
}

bool sincronizarDirectorio(const std::string& directorio) {
    int descriptor = open(directorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool bien = fsync(descriptor) == 0;
    int error = errno;
    close(descriptor);
    errno = error;
    return bien;
}

// The directory that holds the file itself, behind any links in its name.
bool sincronizarDirectorioDe(const char* nombre) {
    char real[PATH_MAX];
    if (realpath(nombre, real)) return sincronizarDirectorio(directorioDe(real));
    return sincronizarDirectorio(directorioDe(nombre));
}

// Opens without blocking (a FIFO under the name would otherwise stall the
// open) and keeps the descriptor only for a regular file. With O_CREAT, a
// file that did not exist is created and its directory entry synced, so that
// a record reported stored in it is not lost with the name.
int abrirRegular(const char* nombre, int modo, bool unSoloEnlace) {
    const int banderas = modo | O_CLOEXEC | O_NONBLOCK;
    int descriptor = open(nombre, banderas & ~O_CREAT);
    bool creado = false;
    if (descriptor < 0 && errno == ENOENT && (modo & O_CREAT)) {
        descriptor = open(nombre, banderas | O_EXCL, 0644);
        // EEXIST: made by another just now, or a link to a file yet to be.
        if (descriptor < 0 && errno == EEXIST) descriptor = open(nombre, banderas, 0644);
        creado = descriptor >= 0;
    }
    if (descriptor < 0) return -1;
    struct stat datos;
    int error = 0;
    if (fstat(descriptor, &datos) != 0) error = errno;
    else if (!S_ISREG(datos.st_mode)) error = S_ISDIR(datos.st_mode) ? EISDIR : EINVAL;
    else if (unSoloEnlace && datos.st_nlink > 1) error = EMLINK;
    else {
        int estado = fcntl(descriptor, F_GETFL);
        if (estado < 0 || fcntl(descriptor, F_SETFL, estado & ~O_NONBLOCK) != 0) error = errno;
        // Best effort: a directory this user may not open for reading
        // cannot be synced, and the file is there all the same.
        else if (creado) sincronizarDirectorioDe(nombre);
    }
    if (error == 0) return descriptor;
    close(descriptor);
    errno = error;
    return -1;
}

bool abrirConModo(Flujo& flujo, const std::string& nombre, int modo) {
    cerrar(flujo, false);
    ignorarLimiteDeTamano();
    int descriptor = abrirRegular(nombre.c_str(), modo, false);
    if (descriptor < 0) return false;
    reiniciar(flujo, descriptor, false);
    flujo.nombre = nombre;
    flujo.modo = modo;
    return true;
}

// Writes all `largo` bytes at `posicion`, going on after short writes.
bool escribirTodo(int descriptor, const unsigned char* datos, size_t largo, off_t posicion) {
    while (largo > 0) {
        ssize_t escritos = pwrite(descriptor, datos, largo, posicion);
        if (escritos < 0 && errno == EINTR) continue;
        if (escritos <= 0) {
            if (escritos == 0) errno = EIO;
            return false;
        }
        datos += escritos;
        largo -= static_cast<size_t>(escritos);
        posicion += escritos;
    }
    return true;
}

// Moves the unread bytes to the front and reads until at least `tamano`
// bytes are buffered, each read as large as the free space allows.
bool rellenar(Flujo& flujo, size_t tamano) {
    size_t quedan = flujo.fin - flujo.inicio;
    std::memmove(flujo.datos, flujo.datos + flujo.inicio, quedan);
    flujo.inicio = 0;
    flujo.fin = quedan;
    while (flujo.fin < tamano) {
        ssize_t leidos = pread(flujo.descriptor, flujo.datos + flujo.fin,
                               sizeof flujo.datos - flujo.fin, flujo.desplazamiento);
        if (leidos < 0 && errno == EINTR) continue;
        if (leidos < 0) flujo.error = errno;
        if (leidos <= 0) return false;
        flujo.fin += static_cast<size_t>(leidos);
        flujo.desplazamiento += leidos;
    }
    return true;
}

// Writes out the pending records of a scratch file.
bool vaciar(Flujo& flujo) {
    if (flujo.error != 0) return false;
    if (flujo.fin == 0) return true;
    if (!escribirTodo(flujo.descriptor, flujo.datos, flujo.fin, flujo.desplazamiento)) {
        flujo.error = errno;
        return false;
    }
    flujo.desplazamiento += static_cast<int64_t>(flujo.fin);
    flujo.fin = 0;
    return true;
}

// Where the next record the stream has not read starts.
int64_t siguienteSinLeer(const Flujo& flujo) {
    return flujo.desplazamiento - static_cast<int64_t>(flujo.fin - flujo.inicio);
}

// Reads on from `desde`, dropping what the buffer holds (a partial record
// there may since have been cut off and written over).
void leerDesde(Flujo& flujo, int64_t desde) {
    flujo.error = 0;
    flujo.inicio = 0;
    flujo.fin = 0;
    flujo.desplazamiento = desde;
}

// Locks the file and, while its name now refers to another file, opens the
// name again and locks that one.
bool bloquearAlVigente(Flujo& flujo, bool& reabierto) {
    for (;;) {
        if (!bloquearArchivo(flujo.descriptor)) return false;
        if (nombraAlArchivo(flujo.nombre.c_str(), flujo.descriptor)) return true;
        desbloquearArchivo(flujo.descriptor);
        const std::string nombre = flujo.nombre;
        if (!abrirConModo(flujo, nombre, flujo.modo)) return false;
        reabierto = true;
    }
}

// Compares every whole record from `desde` to the end with `registro`.
Agregado buscarRepetido(Flujo& flujo, int64_t desde, const void* registro, size_t tamano,
                        Repetido repetido) {
    unsigned char guardado[512];
    if (tamano > sizeof guardado) {
        errno = EINVAL;
        return Agregado::Fallo;
    }
    leerDesde(flujo, desde);
    while (leerRegistro(flujo, guardado, tamano))
        if (repetido(guardado, registro)) return Agregado::Repetido;
    if (!huboError(flujo)) return Agregado::Hecho;
    errno = flujo.error;
    return Agregado::Fallo;
}

// Writes the record after the last whole record (the real end: the caller
// holds the lock, so no other append moves it meanwhile), and syncs it when
// each record is synced. On failure the file is cut back.
bool escribirAlFinal(Flujo& flujo, const void* registro, size_t tamano) {
    struct stat datos;
    if (fstat(flujo.descriptor, &datos) != 0) return false;
    // Bytes past the last whole record are unreadable; writing after them
    // would put this record and every later one off the record grid.
    off_t corte = datos.st_size - datos.st_size % static_cast<off_t>(tamano);
    if (corte != datos.st_size && ftruncate(flujo.descriptor, corte) != 0) return false;

    // The buffer may hold the bytes just cut off: keep only the position of
    // the next unread record, so the scan goes on with what is in the file.
    int64_t siguiente = siguienteSinLeer(flujo);
    leerDesde(flujo, siguiente < corte ? siguiente : corte);

    bool escrito = escribirTodo(flujo.descriptor, static_cast<const unsigned char*>(registro), tamano, corte);
    if (escrito) {
        escrito = sincronizarCadaRegistro() ? fdatasync(flujo.descriptor) == 0 : anotarSinSincronizar(flujo);
        if (escrito) return true;
    }
    // Leave no part of the record behind; if even this fails, the failed
    // append is still what gets reported.
    int error = errno;
    [[maybe_unused]] int cortado = ftruncate(flujo.descriptor, corte);
    errno = error;
    return false;
}

bool mismoArchivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the scratch file's name, not followed if it is a link, still
// refers to the file open on the stream.
bool sigueBajoSuNombre(const Flujo& temporal) {
    struct stat nombrado, abierto;
    return fstat(temporal.descriptor, &abierto) == 0 && lstat(temporal.nombre.c_str(), &nombrado) == 0 &&
           mismoArchivo(nombrado, abierto);
}

// Removes a leftover scratch file, only when it is a regular file of this
// user with no other link that no rewrite holds.
bool quitarSobrante(const char* nombre) {
    struct stat datos;
    if (lstat(nombre, &datos) != 0) return errno == ENOENT;
    int error = 0;
    if (S_ISLNK(datos.st_mode)) error = ELOOP;
    else if (S_ISDIR(datos.st_mode)) error = EISDIR;
    else if (!S_ISREG(datos.st_mode)) error = EINVAL;
    else if (datos.st_nlink > 1) error = EMLINK;
    else if (datos.st_uid != geteuid()) error = EPERM;
    if (error != 0) {
        errno = error;
        return false;
    }
    int descriptor = open(nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat abierto;
    if (fstat(descriptor, &abierto) != 0 || !mismoArchivo(abierto, datos)) {
        error = EBUSY;  // changed under our eyes: someone is at work on it
    } else if (!intentarBloquear(descriptor, false)) {
        error = errno == EAGAIN ? EBUSY : errno;
    } else {
        if (unlink(nombre) != 0) error = errno;
        desbloquearArchivo(descriptor);
    }
    close(descriptor);
    errno = error;
    return error == 0;
}

// The owner and group of `modelo` where the system allows (the group alone
// for a member of it), then its permission bits.
bool copiarDuenoYPermisos(int descriptor, const struct stat& modelo) {
    if (fchown(descriptor, modelo.st_uid, modelo.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), modelo.st_gid) != 0) {
        // Neither: the file keeps this user's own group.
    }
    return fchmod(descriptor, modelo.st_mode & 07777) == 0;
}

}  // namespace

void fijarSincronia(Sincronia cuando) { sincronia = cuando; }

bool abrirLectura(Flujo& flujo, const char* nombre) {
    return abrirConModo(flujo, nombre, O_RDONLY);
}

bool abrirLecturaAgregado(Flujo& flujo, const char* nombre) {
    return abrirConModo(flujo, nombre, O_RDWR | O_CREAT);
}

bool abrirActualizacion(Flujo& flujo, const char* nombre) {
    return abrirConModo(flujo, nombre, O_RDWR);
}

bool abierto(const Flujo& flujo) {
    return flujo.descriptor >= 0;
}

bool huboError(const Flujo& flujo) {
    return flujo.error != 0;
}

void rebobinar(Flujo& flujo) {
    if (flujo.escritura) return;  // a scratch file is only written forward
    leerDesde(flujo, 0);
}

bool leerRegistro(Flujo& flujo, void* registro, size_t tamano) {
    if (!abierto(flujo) || flujo.escritura || tamano == 0 || tamano > sizeof flujo.datos) {
        errno = EINVAL;
        return false;
    }
    if (flujo.fin - flujo.inicio < tamano && !rellenar(flujo, tamano)) return false;
    std::memcpy(registro, flujo.datos + flujo.inicio, tamano);
    flujo.inicio += tamano;
    return true;
}

Agregado agregarSinRepetir(Flujo& flujo, const void* registro, size_t tamano, Repetido repetido) {
    if (!abierto(flujo) || flujo.escritura || tamano == 0) {
        errno = EINVAL;
        return Agregado::Fallo;
    }
    // Records stored by others since this stream last read have not been
    // compared yet; after a reopen none has.
    int64_t desde = siguienteSinLeer(flujo);
    bool reabierto = false;
    if (!bloquearAlVigente(flujo, reabierto)) return Agregado::Fallo;
    if (reabierto) desde = 0;
    Agregado resultado = repetido ? buscarRepetido(flujo, desde, registro, tamano, repetido) : Agregado::Hecho;
    if (resultado == Agregado::Hecho && !escribirAlFinal(flujo, registro, tamano)) resultado = Agregado::Fallo;
    desbloquearArchivo(flujo.descriptor);
    return resultado;
}

bool agregarRegistro(Flujo& flujo, const void* registro, size_t tamano) {
    return agregarSinRepetir(flujo, registro, tamano, nullptr) == Agregado::Hecho;
}

bool bloquearVigente(Flujo& flujo) {
    if (!abierto(flujo)) {
        errno = EBADF;
        return false;
    }
    bool reabierto = false;
    return bloquearAlVigente(flujo, reabierto);
}

void desbloquear(Flujo& flujo) {
    if (abierto(flujo)) desbloquearArchivo(flujo.descriptor);
}

bool cerrar(Flujo& flujo, bool sincronizar) {
    if (!abierto(flujo)) return true;
    int error = 0;
    if (flujo.escritura && !vaciar(flujo)) error = flujo.error;
    if (flujo.escritura) desbloquearArchivo(flujo.descriptor);  // a scratch file is locked while open
    const bool debido = flujo.sinSincronizar;
    if (!sincronizarAgregados(flujo) && error == 0) error = errno;
    if (sincronizar && !debido && fsync(flujo.descriptor) != 0 && error == 0) error = errno;
    if (close(flujo.descriptor) != 0 && error == 0) error = errno;
    reiniciar(flujo, -1, false);
    if (error != 0) errno = error;
    return error == 0;
}

bool crearTemporal(Flujo& flujo, const char* nombre, const struct stat* modelo) {
    cerrar(flujo, false);
    ignorarLimiteDeTamano();
    if (!quitarSobrante(nombre)) return false;
    // Exclusive: a file that someone put under the name since is never used.
    int descriptor = open(nombre, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST) errno = EBUSY;
        return false;
    }
    int error = 0;
    if (!intentarBloquear(descriptor, true)) error = errno;
    else if (modelo && !copiarDuenoYPermisos(descriptor, *modelo)) error = errno;
    if (error != 0) {
        desbloquearArchivo(descriptor);
        unlink(nombre);  // made just now by this open, exclusively
        close(descriptor);
        errno = error;
        return false;
    }
    reiniciar(flujo, descriptor, true);
    flujo.nombre = nombre;
    flujo.modo = O_WRONLY;
    return true;
}

bool escribirRegistro(Flujo& flujo, const void* registro, size_t tamano) {
    if (!abierto(flujo) || !flujo.escritura) {
        errno = EINVAL;
        return false;
    }
    if (flujo.error != 0) {
        errno = flujo.error;
        return false;
    }
    if (tamano > sizeof flujo.datos - flujo.fin && !vaciar(flujo)) return false;
    if (tamano > sizeof flujo.datos) {
        if (escribirTodo(flujo.descriptor, static_cast<const unsigned char*>(registro), tamano,
                         flujo.desplazamiento)) {
            flujo.desplazamiento += static_cast<int64_t>(tamano);
            return true;
        }
        flujo.error = errno;
        return false;
    }
    std::memcpy(flujo.datos + flujo.fin, registro, tamano);
    flujo.fin += tamano;
    return true;
}

bool sincronizarTemporal(Flujo& flujo) {
    if (!abierto(flujo) || !flujo.escritura) {
        errno = EINVAL;
        return false;
    }
    if (!vaciar(flujo)) {
        errno = flujo.error;
        return false;
    }
    return fsync(flujo.descriptor) == 0;
}

void descartarTemporal(Flujo& flujo) {
    if (!abierto(flujo) || !flujo.escritura) return;
    if (sigueBajoSuNombre(flujo)) unlink(flujo.nombre.c_str());
    flujo.fin = 0;
    cerrar(flujo, false);
}

bool reemplazarArchivo(const char* temporal, const char* destino) {
    if (rename(temporal, destino) != 0) return false;
    // Made: a directory that cannot be synced does not undo it.
    sincronizarDirectorio(directorioDe(destino));
    return true;
}

bool ponerEnLugarDe(const Flujo& temporal, const char* destino) {
    if (!sigueBajoSuNombre(temporal)) {
        errno = ESTALE;
        return false;
    }
    return reemplazarArchivo(temporal.nombre.c_str(), destino);
}

std::string directorioDe(const std::string& ruta) {
    const size_t barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return ruta.substr(0, barra);
}
