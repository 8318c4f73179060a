// Streams over files of fixed-size binary records.
//
// Every reader and writer of a record file goes through a Flujo: reads come
// from a large buffer filled by few big reads; appends go straight to the
// system, one whole record at a time, so no record is ever left half written
// in user space when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cerrojo.h"

struct stat;

// When the records appended are synced to disk; the program states it at
// its start, before the first append.
enum class Sincronia {
    CadaRegistro,  // before the append returns (the default)
    AlCerrar       // at the close of the stream, or at the program's end at the latest
};
void fijarSincronia(Sincronia cuando);

// Large enough that a million records cost a few hundred reads, not a million.
inline constexpr size_t TAMANO_BUFER_FLUJO = 256 * 1024;

struct Flujo {
    int descriptor = -1;
    bool escritura = false;      // a scratch file: the buffer holds pending writes
    bool sinSincronizar = false; // records appended and not yet synced to disk
    int modo = 0;                // open flags, for opening the name again
    std::string nombre;          // the name it was opened by
    int error = 0;               // errno of the first failed read or write since the open
                                 // or the last rebobinar; 0 if none
    size_t inicio = 0;           // next unread byte in datos (reading)
    size_t fin = 0;              // end of the valid (or pending) bytes in datos
    int64_t desplazamiento = 0;  // file offset of the byte that follows datos[fin - 1]
    unsigned char datos[TAMANO_BUFER_FLUJO];
};

// Opens an existing regular file for reading; never creates it.
bool abrirLectura(Flujo& flujo, const char* nombre);

// Opens a regular file for reading and appending, creating it empty (0644)
// when missing; a file it creates has its directory entry synced at once.
// Reading starts at the first record.
bool abrirLecturaAgregado(Flujo& flujo, const char* nombre);

// Opens an existing regular file for reading and writing; never creates it.
// For readers that must fail when the file could not be updated.
bool abrirActualizacion(Flujo& flujo, const char* nombre);

bool abierto(const Flujo& flujo);

// True once a read or write on this stream has failed (not at a plain end of
// file) since the open or the last rebobinar. Lets a reader tell a file read
// to its end from a scan cut short, before it trusts what the scan found.
bool huboError(const Flujo& flujo);

// Back to the first record for a new scan.
void rebobinar(Flujo& flujo);

// Copies the next whole record of `tamano` bytes into `registro`. False at the
// end of the file, at a trailing partial record, or on a read error; then
// `registro` holds nothing usable.
bool leerRegistro(Flujo& flujo, void* registro, size_t tamano);

// The outcome of an append.
enum class Agregado {
    Hecho,     // the record is at the end of the file
    Repetido,  // a stored record clashes with it: nothing was written
    Fallo      // it could not be written (errno set): the file is as it was
};

// Whether a stored record clashes with the one about to be appended.
using Repetido = bool (*)(const void* guardado, const void* nuevo);

// Appends one record under the file's write lock (cerrojo.h): when the name
// now refers to another file (a deletion put a new register in its place)
// the new file is opened and locked instead; then every record the stream
// has not read yet (the whole file after such a reopen) is compared with
// `repetido`, when given, and the record is written after the last whole
// record, a trailing partial record cut off first. The record is synced as
// fijarSincronia says: before the lock is released, or at the close. On
// failure the file is cut back to its length before the write.
Agregado agregarSinRepetir(Flujo& flujo, const void* registro, size_t tamano, Repetido repetido);

// agregarSinRepetir without a comparison: true when the record was written.
bool agregarRegistro(Flujo& flujo, const void* registro, size_t tamano);

// Takes the write lock of the stream's file, opening its name again (and
// locking that) while the name refers to another file than the one open.
// False (errno set, ENOENT when the name is gone) when no file could be
// locked; the stream is then closed if it was reopened.
bool bloquearVigente(Flujo& flujo);

// Releases the lock taken by bloquearVigente.
void desbloquear(Flujo& flujo);

// Closes the stream (writing out a scratch file's pending records first),
// syncing to disk when asked or when appended records are not yet synced.
// False if any step failed. Safe when closed.
bool cerrar(Flujo& flujo, bool sincronizar);

// Scratch file for a rewrite, created anew and exclusively (mode 0600, never
// through a link), so that no other rewrite can be writing it. A leftover
// under the name (a rewrite cut short) is removed first only when it is a
// regular file of this user with no other link and no rewrite holds it;
// otherwise false, with errno ELOOP (a symbolic link), EISDIR or EINVAL (not
// a regular file), EMLINK (other links), EPERM (another user's) or EBUSY (in
// use). When `modelo` is given, the new file takes its owner and group where
// the system allows and its permission bits before anything is written. The
// scratch file stays locked until it is closed.
bool crearTemporal(Flujo& flujo, const char* nombre, const struct stat* modelo = nullptr);

// Adds one record to a scratch file through the buffer. False once any write
// has failed.
bool escribirRegistro(Flujo& flujo, const void* registro, size_t tamano);

// Writes out and syncs a scratch file, which stays open (and locked). False
// if any write or the sync failed: then it must not replace anything.
bool sincronizarTemporal(Flujo& flujo);

// Removes a scratch file that must not replace anything (when its name still
// refers to it) and closes it, its pending records dropped.
void descartarTemporal(Flujo& flujo);

// Renames `temporal` over `destino` in one step and syncs the directory.
// True once the rename is made, even if the directory could not be synced;
// false when it failed (`destino` untouched, the records still in `temporal`).
bool reemplazarArchivo(const char* temporal, const char* destino);

// Puts the open scratch file in the place of `destino`, as reemplazarArchivo,
// after checking that its name still refers to it (errno ESTALE otherwise:
// nothing renamed). Syncs the directory of `destino`. True once renamed.
bool ponerEnLugarDe(const Flujo& temporal, const char* destino);

// The directory part of a path ("." for a bare name).
std::string directorioDe(const std::string& ruta);
