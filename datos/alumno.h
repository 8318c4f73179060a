// The student record, stored as is in the student file.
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

// Whether the student record at `registro` carries `codigo` (mismoCodigo on
// its code field): how every scan of the student file compares.
bool alumnoConCodigo(const void* registro, const char* codigo);
