// Streams over files of fixed-size binary records.
//
// Every reader of a record file goes through a Flujo: reads come from a
// large buffer filled by few big reads. A change writes its records through
// the journal (diario.h) on the streams it holds; the scratch file of a
// rewrite is another type (reescritura.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Large enough that a million records cost a few hundred reads, not a million.
inline constexpr size_t TAMANO_BUFER_FLUJO = 256 * 1024;

struct Flujo {
  int descriptor = -1;
  bool cerrojoProbado = false;  // its lock was seen to keep another open out
  int modo = 0;                 // open flags, for opening the name again
  std::string nombre;           // the name it was opened by
  int error = 0;                // errno of the first failed read since the open
                                // or the last rebobinar; 0 if none
  size_t inicio = 0;            // next unread byte in datos
  size_t fin = 0;               // end of the valid bytes in datos
  int64_t desplazamiento = 0;   // file offset of the byte that follows datos[fin - 1]
  unsigned char datos[TAMANO_BUFER_FLUJO];
};

// Every open below takes only a regular file: anything else under the name
// gives errno EISDIR (a directory) or EINVAL (a FIFO, a device, a loop of
// links), and a FIFO never blocks the open. A symbolic link is followed only
// when it is this user's, root's or the directory owner's; another user's
// gives ELOOP (abrirSinEnlaceAjeno, enlace_ajeno.h).

// Opens an existing regular file for reading; never creates it.
bool abrirLectura(Flujo& flujo, const char* nombre);

// Opens a regular file for reading and appending, creating it empty (0660
// less the umask: never readable by others) when missing; a file it creates
// has its directory entry synced at once. Reading starts at the first record.
bool abrirLecturaAgregado(Flujo& flujo, const char* nombre);

// Opens an existing regular file for reading and writing; never creates it.
// For readers that must fail when the file could not be updated.
bool abrirActualizacion(Flujo& flujo, const char* nombre);

// True once a read on this stream has failed (not at a plain end of file)
// since the open or the last rebobinar. Lets a reader tell a file read to its
// end from a scan cut short, before it trusts what the scan found.
bool huboError(const Flujo& flujo);

// Back to the first record for a new scan.
void rebobinar(Flujo& flujo);

// Where the next record the stream has not handed out starts.
int64_t siguienteSinLeer(const Flujo& flujo);

// Reads on from byte `desde`, dropping what the buffer holds (a partial
// record there may since have been cut off and written over).
void leerDesde(Flujo& flujo, int64_t desde);

// Copies the next whole record of `tamano` bytes into `registro`. False at the
// end of the file, at a trailing partial record, or on a read error; then
// `registro` holds nothing usable.
bool leerRegistro(Flujo& flujo, void* registro, size_t tamano);

// The next whole records of `tamano` bytes, as many as the stream's buffer
// holds (at least one), in place: no copy. `cuantos` is 0 and the result
// nullptr where leerRegistro would give false. The records stay valid until
// the next read of the stream. Reading with this and with leerRegistro may
// be mixed.
const unsigned char* leerRegistros(Flujo& flujo, size_t tamano, size_t& cuantos);

// Whether a stored record carries `codigo`: one such comparison per record
// kind, used both by a screen's first look and by the check under the lock.
using ConCodigo = bool (*)(const void* registro, const char* codigo);

// The outcome of a scan for a code.
enum class Busqueda {
  NoEsta,  // every record was read and none carries the code
  Esta,    // a record carries it
  SinLeer  // a read failed before any match: the records not reached are unknown
};

// Reads on from the stream's position, one record of `tamano` bytes at a time
// into `registro`, and stops at the first that carries `codigo` (that record
// is then in `registro`), at the end of the file, or at a failed read.
Busqueda buscarCodigo(Flujo& flujo, void* registro, size_t tamano, ConCodigo conCodigo, const char* codigo);

// Takes the write lock of the stream's file, opening its name again (and
// locking that) while the name refers to another file than the one open.
// False (errno set, ENOENT when the name is gone) when no file could be
// locked; the stream is then closed if it was reopened. The first lock taken
// on an open is checked once to keep another open of the file out: on a file
// system whose locks exclude nothing it is given back and the result is
// false with errno ENOLCK, so the file is not changed.
bool bloquearVigente(Flujo& flujo);

// Takes a shared lock of the stream's file (open for reading), waiting while
// a writer holds it, and opens the name again (and locks that) while a
// rewrite has put another file under it; reading then starts at the first
// record. False (errno set, ENOENT when the name is gone, ENOLCK when the
// file system has no locks) when no file could be locked.
bool bloquearParaLeer(Flujo& flujo);

// Bytes read into the buffer and not taken as a record: after a read to the
// end of the file, those of a trailing partial record, as that read saw them.
std::uint64_t bytesSinLeer(const Flujo& flujo);

// Releases the lock taken by bloquearVigente or bloquearParaLeer.
void desbloquear(Flujo& flujo);

// Closes the stream, releasing its lock if one is held, syncing to disk when
// asked. False if any step failed. Safe when closed.
bool cerrar(Flujo& flujo, bool sincronizar);
