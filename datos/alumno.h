// The student record, stored as is in the student file, and the helpers for
// its fixed-width text fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// `edad` goes to the file exactly as it sits in memory.
static_assert(std::endian::native == std::endian::little,
              "records store their integers little-endian as they are in memory");

#pragma pack(push, 1)
struct Alumno {
  char codigo[15];    // 8 digits and a letter, NUL-terminated
  char apellido[20];  // letters, NUL-terminated
  char nombre[20];    // letters, NUL-terminated
  int32_t edad;       // 0 to 60
};
#pragma pack(pop)

static_assert(sizeof(Alumno) == 59);
static_assert(offsetof(Alumno, codigo) == 0);
static_assert(offsetof(Alumno, apellido) == 15);
static_assert(offsetof(Alumno, nombre) == 35);
static_assert(offsetof(Alumno, edad) == 55);

inline constexpr const char* ARCHIVO_ALUMNOS = "ALUMNO.txt";

// Length of the text in a field of `ancho` bytes: up to its first NUL, or the
// whole width when the field holds none. Never reads past the width.
size_t largoCampo(const char* campo, size_t ancho);

// Copies the text of a field of `anchoOrigen` bytes into `destino`, cut to
// `anchoDestino - 1` characters and always NUL-terminated within it.
void copiarCampo(char* destino, size_t anchoDestino, const char* origen, size_t anchoOrigen);

// True when the text of the field equals the NUL-terminated `codigo` exactly,
// byte for byte (case counts, bytes after the field's NUL do not).
bool mismoCodigo(const char* campo, size_t ancho, const char* codigo);

// Whether the student record at `registro` carries `codigo` (mismoCodigo on
// its code field): how every scan of the student file compares.
bool alumnoConCodigo(const void* registro, const char* codigo);
