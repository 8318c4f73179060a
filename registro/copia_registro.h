// The copy of a register that respaldo writes and restaurar reads back: one
// POSIX ustar archive (ustar.h) of ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt and
// HISTORIAL.txt as they stood at one moment, then MANIFIESTO.txt, each
// file's size and SHA-256 in the form `sha256sum -c` checks:
//
//   # Copia de un registro, hecha por 'registro respaldo'.
//   # Compruebe los archivos extraidos con: sha256sum -c MANIFIESTO.txt
//   # ALUMNO.txt: 59000 bytes
//   # CURSO.txt: 0 bytes (no estaba en el registro: copiado vacio)
//   # NOTAALUMNO.txt: 35000 bytes
//   # HISTORIAL.txt: 4512 bytes
//   <64 hex digits>  ALUMNO.txt
//   ... one such line for each of the four, in that order
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The files of a copy, in the order of the register's locks; the manifest after them.
inline constexpr std::size_t COPIADOS = 4;
extern const char* const NOMBRES_COPIADOS[COPIADOS];
inline constexpr const char* MANIFIESTO = "MANIFIESTO.txt";

// One file of the copy as its manifest records it.
struct ArchivoCopiado {
  std::uint64_t tamano = 0;
  std::string sha256;    // as hexSha256 writes it
  bool faltaba = false;  // not in the register: copied as an empty file
};

using Manifiesto = ArchivoCopiado[COPIADOS];

// The manifest's text.
std::string textoDeManifiesto(const Manifiesto& manifiesto);

// Reads a manifest, which must be exactly as textoDeManifiesto writes it.
// Empty when it is; else why not, in the program's words.
std::string leerManifiesto(std::string_view texto, Manifiesto& manifiesto);

// The SHA-256 of each of `cuantos` byte strings, as hexSha256 writes them,
// worked out at once, one thread each: the copy's files are large, and
// each digest is a pass over all of a file's bytes.
void resumenesALaVez(const std::string_view* datos, std::string* resumenes, std::size_t cuantos);
