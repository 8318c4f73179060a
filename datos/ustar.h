// The POSIX ustar archive that holds a copy of the register: a writer of
// flat regular files into an output (salida.h, a descriptor or a string),
// and a strict reader that refuses, with its reason, anything but what such
// a copy holds. Neither touches the file system.
//
// The reader takes the whole archive in memory. A restore must check the
// whole copy before it puts back any file, the register is at most some
// 100 MB, and the entries it returns are then views into those bytes, never
// copied again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "salida.h"

// An entry's header as the writer takes it.
struct ArchivoUstar {
  std::string_view nombre;  // a flat name: no '/', not "." or "..", at most 100 bytes, no NUL
  mode_t modo = 0644;       // its permission bits (those past 07777 are dropped)
  std::int64_t fecha = 0;   // modification time, seconds since the epoch (held to the field's range)
};

// The writer: where the archive goes, and the entry it is in the middle of.
// Ownership is not the register's, so every entry says uid and gid 0 and no
// user or group name: whoever restores the copy owns the files.
struct EscritorUstar {
  Salida& salida;
  std::uint64_t faltan = 0;  // data bytes the entry begun last still expects
  std::uint64_t tamano = 0;  // that entry's size, for its padding
};

// Begins the entry of a regular file of `tamano` bytes: writes its header.
// False, writing nothing, when the reader would refuse the name, the size
// does not fit its field (8 GiB), or the entry before still expects bytes.
[[nodiscard]] bool empezarArchivoUstar(EscritorUstar& escritor, const ArchivoUstar& archivo, std::uint64_t tamano);

// Writes the next bytes of the entry begun, and its padding once they are
// all in. False, writing nothing, when they go past its size.
[[nodiscard]] bool agregarDatosUstar(EscritorUstar& escritor, std::string_view parte);

// An entry whose bytes are all at hand: begun, filled and padded.
[[nodiscard]] bool escribirArchivoUstar(EscritorUstar& escritor, const ArchivoUstar& archivo, std::string_view datos);

// The archive's end, two zero blocks. False, writing nothing, when the last
// entry still expects bytes. Failed writes are the output's own to report
// (volcar).
[[nodiscard]] bool terminarUstar(EscritorUstar& escritor);

// One entry read back.
struct EntradaUstar {
  std::string nombre;
  mode_t modo = 0;         // permission bits, at most 07777
  std::int64_t fecha = 0;  // modification time
  std::string_view datos;  // its bytes, inside the archive read
};

// What the reader made of an archive: every entry, or why none is taken.
struct LecturaUstar {
  std::vector<EntradaUstar> entradas;  // in the archive's order; empty when refused
  std::string motivo;                  // empty when the archive is whole and acceptable
  std::size_t posicion = 0;            // when refused, the offset of the block at fault
};

// Reads a whole archive. It is refused at its first fault: a header cut
// short, not ustar, or with a wrong checksum; an entry that is not a regular
// file (links, devices, directories, pax and GNU extension headers); a name
// that is empty, "." or "..", absolute, holds a '/' or bytes after its end,
// or repeats one before it; a mode, size or time that is not octal, a mode
// past 07777; data or padding cut short or padding not zero; no two zero
// blocks at the end, a lone zero block before it, or anything but zero
// blocks after it. The reasons are the program's Spanish messages.
LecturaUstar leerUstar(std::string_view archivo);
