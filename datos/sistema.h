// The system calls that the record stream and the rewrite share: whole
// writes, directory syncs, and telling whether two names reach one file.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

struct stat;

// A write past the file-size limit must fail with EFBIG, as on a full disk,
// rather than kill the program with part of a record written. Called before
// every open for writing; the first call does it.
void ignorarLimiteDeTamano();

// Writes all `largo` bytes at `posicion`, going on after short writes. False
// (errno set, EIO for a write that wrote nothing) when a write failed.
bool escribirTodo(int descriptor, const unsigned char* datos, size_t largo, off_t posicion);

// Reads all `largo` bytes at `posicion`, going on after short reads. False
// when a read failed or the file ends before them.
bool leerTodo(int descriptor, unsigned char* datos, size_t largo, off_t posicion);

// Syncs a directory, so the names made or changed in it last. A directory
// that cannot be opened (one the user may write but not read, mode 1733) is
// never skipped: the whole file system of `archivo`, an open file in it, is
// synced in its place.
bool sincronizarDirectorio(const std::string& directorio, int archivo);

// Syncs the directory that holds the file open on `archivo` as `nombre`,
// behind any links in its name, as sincronizarDirectorio.
bool sincronizarDirectorioDe(const char* nombre, int archivo);

// Same device and inode.
bool mismoArchivo(const struct stat& a, const struct stat& b);

// The directory part of a path ("." for a bare name, "/" at the root).
std::string directorioDe(const std::string& ruta);
