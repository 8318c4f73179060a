// The three kinds of record as the benchmark's own programs see them: each
// field's name (as exportar's CSV header and JSON keys name it), its place in
// the record and its width, and the rows of a CSV as exportar writes them.
// The floors and the SQLite loader walk these tables instead of spelling out
// each record; the programs' own tables (datos/clases.h) are left out so that
// a floor never runs the code it is the floor of.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "alumno.h"
#include "curso.h"
#include "nota.h"

struct Campo {
  const char* nombre;
  size_t desplazamiento;
  size_t ancho;  // 0: a 32-bit little-endian integer
};

struct Tipo {
  const char* palabra;  // the order's word: alumnos, cursos, notas
  const char* archivo;
  size_t tamano;
  Campo campos[7];
  int cuantos;
};

inline const Tipo TIPOS[] = {
    {"alumnos",
     ARCHIVO_ALUMNOS,
     sizeof(Alumno),
     {{"codigo", offsetof(Alumno, codigo), sizeof Alumno::codigo},
      {"apellido", offsetof(Alumno, apellido), sizeof Alumno::apellido},
      {"nombre", offsetof(Alumno, nombre), sizeof Alumno::nombre},
      {"edad", offsetof(Alumno, edad), 0}},
     4},
    {"cursos",
     ARCHIVO_CURSOS,
     sizeof(Curso),
     {{"codigo", offsetof(Curso, codigo), sizeof Curso::codigo},
      {"nombre", offsetof(Curso, nombre), sizeof Curso::nombre},
      {"creditos", offsetof(Curso, creditos), 0}},
     3},
    {"notas",
     ARCHIVO_NOTAS,
     sizeof(NotaAlumno),
     {{"codigoAlumno", offsetof(NotaAlumno, codigoAlumno), sizeof NotaAlumno::codigoAlumno},
      {"codigoCurso", offsetof(NotaAlumno, codigoCurso), sizeof NotaAlumno::codigoCurso},
      {"practica1", offsetof(NotaAlumno, practica1), 0},
      {"practica2", offsetof(NotaAlumno, practica2), 0},
      {"practica3", offsetof(NotaAlumno, practica3), 0},
      {"examenParcial", offsetof(NotaAlumno, examenParcial), 0},
      {"examenFinal", offsetof(NotaAlumno, examenFinal), 0}},
     7},
};
inline const Tipo& TIPO_ALUMNOS = TIPOS[0];
inline const Tipo& TIPO_NOTAS = TIPOS[2];

inline constexpr size_t BLOQUE = 256 * 1024;

// The field of `tipo` named `nombre`; nullptr for none.
inline const Campo* campoDe(const Tipo& tipo, std::string_view nombre) {
  for (int i = 0; i < tipo.cuantos; ++i)
    if (nombre == tipo.campos[i].nombre) return &tipo.campos[i];
  return nullptr;
}

// The text of a field of `ancho` bytes: up to its NUL or its width.
inline std::string_view textoDe(const unsigned char* campo, size_t ancho) {
  const void* nulo = std::memchr(campo, '\0', ancho);
  const size_t largo = nulo ? static_cast<size_t>(static_cast<const unsigned char*>(nulo) - campo) : ancho;
  return {reinterpret_cast<const char*>(campo), largo};
}

inline int32_t enteroDe(const unsigned char* campo) {
  int32_t valor;
  std::memcpy(&valor, campo, sizeof valor);
  return valor;
}

[[noreturn]] inline void fallar(const char* que) {
  std::perror(que);
  std::exit(1);
}

// Every data row of a CSV file as exportar writes it (header first, fields
// in the header's order, CRLF or LF line ends, no field quoted: the
// generator's letters and digits never need it), each handed to `fila` as
// its fields. Read in BLOQUE blocks, so a file of any length costs one block.
inline char BUFER_FILAS[BLOQUE + 1];  // one byte more for the LF a last line may lack

template <typename F>
void leerFilas(const char* nombre, F&& fila) {
  const int descriptor = open(nombre, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fallar(nombre);
  char* const bufer = BUFER_FILAS;
  size_t llenos = 0;
  bool cabecera = true;
  for (;;) {
    const ssize_t leidos = read(descriptor, bufer + llenos, BLOQUE - llenos);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) fallar(nombre);
    llenos += static_cast<size_t>(leidos);
    // At the end a last line without its LF is still a row.
    if (leidos == 0 && llenos > 0 && bufer[llenos - 1] != '\n') bufer[llenos++] = '\n';
    size_t usados = 0;
    for (const char* fin; (fin = static_cast<const char*>(std::memchr(bufer + usados, '\n', llenos - usados)));) {
      std::string_view linea(bufer + usados, static_cast<size_t>(fin - (bufer + usados)));
      usados += linea.size() + 1;
      if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
      if (cabecera || linea.empty()) {
        cabecera = false;
        continue;
      }
      std::string_view campos[7];
      int cuantos = 0;
      for (size_t coma; cuantos < 6 && (coma = linea.find(',')) != linea.npos; linea.remove_prefix(coma + 1))
        campos[cuantos++] = linea.substr(0, coma);
      campos[cuantos++] = linea;
      fila(campos, cuantos);
    }
    if (leidos == 0) break;
    if (usados == 0 && llenos == BLOQUE) {
      std::fprintf(stderr, "%s: una linea de mas de %zu bytes\n", nombre, BLOQUE);
      std::exit(1);
    }
    std::memmove(bufer, bufer + usados, llenos - usados);
    llenos -= usados;
  }
  close(descriptor);
}
