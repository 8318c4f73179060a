#include "archivo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void reiniciar(Flujo& flujo, int descriptor, bool escritura) {
    flujo.descriptor = descriptor;
    flujo.escritura = escritura;
    flujo.error = 0;
    flujo.inicio = 0;
    flujo.fin = 0;
    flujo.desplazamiento = 0;
}

// Opens without blocking (a FIFO under the name would otherwise stall the
// open) and keeps the descriptor only for a regular file.
int abrirRegular(const char* nombre, int modo, bool unSoloEnlace) {
    int descriptor = open(nombre, modo | O_CLOEXEC | O_NONBLOCK, 0644);
    if (descriptor < 0) return -1;
    struct stat datos;
    int error = 0;
    if (fstat(descriptor, &datos) != 0) error = errno;
    else if (!S_ISREG(datos.st_mode)) error = S_ISDIR(datos.st_mode) ? EISDIR : EINVAL;
    else if (unSoloEnlace && datos.st_nlink > 1) error = EMLINK;
    else {
        int banderas = fcntl(descriptor, F_GETFL);
        if (banderas < 0 || fcntl(descriptor, F_SETFL, banderas & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error == 0) return descriptor;
    close(descriptor);
    errno = error;
    return -1;
}

bool abrirConModo(Flujo& flujo, const char* nombre, int modo) {
    cerrar(flujo, false);
    int descriptor = abrirRegular(nombre, modo, false);
    if (descriptor < 0) return false;
    reiniciar(flujo, descriptor, false);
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

bool sincronizarDirectorioActual() {
    int directorio = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directorio < 0) return false;
    bool bien = fsync(directorio) == 0;
    int error = errno;
    close(directorio);
    errno = error;
    return bien;
}

}  // namespace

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
    flujo.error = 0;
    flujo.inicio = 0;
    flujo.fin = 0;
    flujo.desplazamiento = 0;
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

bool agregarRegistro(Flujo& flujo, const void* registro, size_t tamano) {
    if (!abierto(flujo) || flujo.escritura || tamano == 0) {
        errno = EINVAL;
        return false;
    }
    struct stat datos;
    if (fstat(flujo.descriptor, &datos) != 0) return false;
    // Bytes past the last whole record are unreadable; writing after them
    // would put this record and every later one off the record grid.
    off_t corte = datos.st_size - datos.st_size % static_cast<off_t>(tamano);
    if (corte != datos.st_size && ftruncate(flujo.descriptor, corte) != 0) return false;

    // The buffer may hold the bytes just cut off: keep only the position of
    // the next unread record, so the scan goes on with what is in the file.
    int64_t siguiente = flujo.desplazamiento - static_cast<int64_t>(flujo.fin - flujo.inicio);
    flujo.desplazamiento = siguiente < corte ? siguiente : corte;
    flujo.inicio = 0;
    flujo.fin = 0;

    if (escribirTodo(flujo.descriptor, static_cast<const unsigned char*>(registro), tamano, corte))
        return true;
    // Leave no part of the record behind; if even this fails, the failed
    // append is still what gets reported.
    int error = errno;
    [[maybe_unused]] int cortado = ftruncate(flujo.descriptor, corte);
    errno = error;
    return false;
}

bool cerrar(Flujo& flujo, bool sincronizar) {
    if (!abierto(flujo)) return true;
    int error = 0;
    if (flujo.escritura && !vaciar(flujo)) error = flujo.error;
    if (sincronizar && fsync(flujo.descriptor) != 0 && error == 0) error = errno;
    if (close(flujo.descriptor) != 0 && error == 0) error = errno;
    reiniciar(flujo, -1, false);
    if (error != 0) errno = error;
    return error == 0;
}

bool crearTemporal(Flujo& flujo, const char* nombre) {
    cerrar(flujo, false);
    int descriptor = abrirRegular(nombre, O_WRONLY | O_CREAT | O_NOFOLLOW, true);
    if (descriptor < 0) return false;
    // Emptied only now that it is known to be our own regular file.
    if (ftruncate(descriptor, 0) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return false;
    }
    reiniciar(flujo, descriptor, true);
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

bool terminarTemporal(Flujo& flujo) {
    if (!abierto(flujo) || !flujo.escritura) {
        errno = EINVAL;
        return false;
    }
    return cerrar(flujo, true);
}

bool reemplazarArchivo(const char* temporal, const char* destino) {
    if (rename(temporal, destino) != 0) return false;
    return sincronizarDirectorioActual();
}
