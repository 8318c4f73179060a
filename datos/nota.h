// The grades of one student in one course, stored as is in the grade file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The grades go to the file exactly as they sit in memory.
static_assert(std::endian::native == std::endian::little,
              "records store their integers little-endian as they are in memory");

#pragma pack(push, 1)
struct NotaAlumno {
  char codigoAlumno[9];  // as typed; NUL after it only when shorter than 9
  char codigoCurso[6];   // as typed; NUL after it only when shorter than 6
  int32_t practica1;     // every grade 0 to 20
  int32_t practica2;
  int32_t practica3;
  int32_t examenParcial;
  int32_t examenFinal;
};
#pragma pack(pop)

static_assert(sizeof(NotaAlumno) == 35);
static_assert(offsetof(NotaAlumno, codigoAlumno) == 0);
static_assert(offsetof(NotaAlumno, codigoCurso) == 9);
static_assert(offsetof(NotaAlumno, practica1) == 15);
static_assert(offsetof(NotaAlumno, practica2) == 19);
static_assert(offsetof(NotaAlumno, practica3) == 23);
static_assert(offsetof(NotaAlumno, examenParcial) == 27);
static_assert(offsetof(NotaAlumno, examenFinal) == 31);

inline constexpr const char* ARCHIVO_NOTAS = "NOTAALUMNO.txt";
