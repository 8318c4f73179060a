// Streams over files of fixed-size binary records.
//
// Every reader and writer of a record file goes through a Flujo: reads come
// from a large buffer filled by few big reads; appends go straight to the
// system, one whole record at a time, so no record is ever left half written
// in user space when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Large enough that a million records cost a few hundred reads, not a million.
inline constexpr size_t TAMANO_BUFER_FLUJO = 256 * 1024;

struct Flujo {
    int descriptor = -1;
    bool escritura = false;      // a scratch file: the buffer holds pending writes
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
// when missing. Reading starts at the first record.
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

// Writes one record at the end of the last whole record, straight to the
// system. A trailing partial record is cut off first. On failure the file is
// cut back to its length before the write and false is returned.
bool agregarRegistro(Flujo& flujo, const void* registro, size_t tamano);

// Closes the stream (writing out a scratch file's pending records first),
// syncing to disk when asked. False if any step failed. Safe when closed.
bool cerrar(Flujo& flujo, bool sincronizar);

// Scratch file for a rewrite: created, or a leftover regular file emptied.
// Refuses a symbolic link (errno ELOOP), a non-regular file and a file with
// other hard links, so nothing else is ever emptied through that name.
bool crearTemporal(Flujo& flujo, const char* nombre);

// Adds one record to a scratch file through the buffer. False once any write
// has failed.
bool escribirRegistro(Flujo& flujo, const void* registro, size_t tamano);

// Writes out, syncs and closes a scratch file. False if any write, the sync
// or the close failed: then the scratch file must not replace anything.
bool terminarTemporal(Flujo& flujo);

// Renames `temporal` over `destino` in one step and syncs the directory.
// False when the rename failed (`destino` untouched, the records still in
// `temporal`) or when the directory could not be synced (the rename is done).
bool reemplazarArchivo(const char* temporal, const char* destino);
