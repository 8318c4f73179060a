// The course record, stored as is in the course file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// `creditos` goes to the file exactly as it sits in memory.
static_assert(std::endian::native == std::endian::little,
              "records store their integers little-endian as they are in memory");

#pragma pack(push, 1)
struct Curso {
  char codigo[6];    // letter, letter, 3 digits, letter; no terminator
  char nombre[40];   // letters, NUL-terminated
  int32_t creditos;  // 1 to 5
};
#pragma pack(pop)

static_assert(sizeof(Curso) == 50);
static_assert(offsetof(Curso, codigo) == 0);
static_assert(offsetof(Curso, nombre) == 6);
static_assert(offsetof(Curso, creditos) == 46);

inline constexpr const char* ARCHIVO_CURSOS = "CURSO.txt";

// Whether the course record at `registro` carries `codigo`, its six
// characters compared as they are: how every scan of the course file compares.
inline bool cursoConCodigo(const void* registro, const char* codigo) {
  return std::memcmp(static_cast<const Curso*>(registro)->codigo, codigo, sizeof Curso::codigo) == 0;
}
