#include "reescritura.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cerrojo.h"
#include "sistema.h"

namespace {

void reiniciar(Temporal& temporal, int descriptor) {
    temporal.descriptor = descriptor;
    temporal.error = 0;
    temporal.fin = 0;
    temporal.desplazamiento = 0;
}

bool abierto(const Temporal& temporal) { return temporal.descriptor >= 0; }

// Writes out the pending records.
bool vaciar(Temporal& temporal) {
    if (temporal.error != 0) return false;
    if (temporal.fin == 0) return true;
    if (!escribirTodo(temporal.descriptor, temporal.datos, temporal.fin, temporal.desplazamiento)) {
        temporal.error = errno;
        return false;
    }
    temporal.desplazamiento += static_cast<int64_t>(temporal.fin);
    temporal.fin = 0;
    return true;
}

// Whether the scratch file's name, not followed if it is a link, still
// refers to the file open.
bool sigueBajoSuNombre(const Temporal& temporal) {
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

// Renames `temporal` over `destino` in one step and syncs the directory.
// True once the rename is made, even if the directory could not be synced.
bool reemplazarArchivo(const char* temporal, const char* destino) {
    if (rename(temporal, destino) != 0) return false;
    // Made: a directory that cannot be synced does not undo it.
    sincronizarDirectorio(directorioDe(destino));
    return true;
}

}  // namespace

bool crearTemporal(Temporal& temporal, const char* nombre, const struct stat* modelo) {
    cerrar(temporal);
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
    reiniciar(temporal, descriptor);
    temporal.nombre = nombre;
    return true;
}

bool escribirRegistro(Temporal& temporal, const void* registro, size_t tamano) {
    if (!abierto(temporal)) {
        errno = EBADF;
        return false;
    }
    if (temporal.error != 0) {
        errno = temporal.error;
        return false;
    }
    if (tamano > sizeof temporal.datos - temporal.fin && !vaciar(temporal)) return false;
    if (tamano > sizeof temporal.datos) {
        if (escribirTodo(temporal.descriptor, static_cast<const unsigned char*>(registro), tamano,
                         temporal.desplazamiento)) {
            temporal.desplazamiento += static_cast<int64_t>(tamano);
            return true;
        }
        temporal.error = errno;
        return false;
    }
    std::memcpy(temporal.datos + temporal.fin, registro, tamano);
    temporal.fin += tamano;
    return true;
}

bool sincronizarTemporal(Temporal& temporal) {
    if (!abierto(temporal)) {
        errno = EBADF;
        return false;
    }
    if (!vaciar(temporal)) {
        errno = temporal.error;
        return false;
    }
    return fsync(temporal.descriptor) == 0;
}

void descartarTemporal(Temporal& temporal) {
    if (!abierto(temporal)) return;
    if (sigueBajoSuNombre(temporal)) unlink(temporal.nombre.c_str());
    temporal.fin = 0;
    cerrar(temporal);
}

bool ponerEnLugarDe(const Temporal& temporal, const char* destino) {
    if (!sigueBajoSuNombre(temporal)) {
        errno = ESTALE;
        return false;
    }
    return reemplazarArchivo(temporal.nombre.c_str(), destino);
}

bool cerrar(Temporal& temporal) {
    if (!abierto(temporal)) return true;
    int error = 0;
    if (!vaciar(temporal)) error = temporal.error;
    desbloquearArchivo(temporal.descriptor);  // locked while open
    if (close(temporal.descriptor) != 0 && error == 0) error = errno;
    reiniciar(temporal, -1);
    if (error != 0) errno = error;
    return error == 0;
}
