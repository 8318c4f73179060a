// The system calls that the record stream and the rewrite share: whole
// writes, directory syncs, opening a name that may be another user's link,
// and telling whether two names reach one file.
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

// open(2) of `nombre`, whose last part is followed when it is a symbolic
// link only if the link belongs to this user, to root or to the owner of the
// directory that holds it (the kernel's rule for sticky directories, here in
// every directory): a link that another user planted in a shared directory
// neither redirects a write nor makes a file where that user chose. The
// directory owner's link (when that is neither this user nor root) leads
// only to a file of that owner, or creates one only in a directory of that
// owner (and then again to the one file made there): it never aims this
// user's writes at this user's own files elsewhere. A link
// refused gives -1 with errno ELOOP; a loop of links, EINVAL (nothing plain
// behind the name).
int abrirSinEnlaceAjeno(const char* nombre, int banderas, mode_t modo = 0);

// Same device and inode.
bool mismoArchivo(const struct stat& a, const struct stat& b);

// The directory part of a path ("." for a bare name, "/" at the root).
std::string directorioDe(const std::string& ruta);
