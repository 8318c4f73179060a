// A course's class list, as lista prints it in each form: the course, its
// grade records in the order printed, and the figures of the class; for
// people under the school's heading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ajustes.h"
#include "formas.h"
#include "promedios.h"
#include "salida.h"

// One grade record of the course and its student (or none stored).
struct FilaLista {
  const unsigned char* nota;
  bool conAlumno = false;
  std::string apellido, nombre;
};

// How many pupils a list names at each end of the averages; a tie beyond
// that is told by its count.
constexpr std::size_t NOMBRADOS = 3;

// The lowest or the highest average of the class and who has it: the first
// pupils in the list's order (at most NOMBRADOS, each once however many of
// its records have that average), and how many pupils have it in all.
struct Extremo {
  std::int64_t promedio = 0;  // in hundredths, when there are rows
  std::size_t alumnos = 0;
  std::vector<const FilaLista*> nombrados;  // a record of each, in the list
  std::string_view ultimo;                  // the code counted last
};

struct Lista {
  std::string codigo;  // the course's, as asked
  bool hayCurso = false;
  std::string nombre;
  std::int32_t creditos = 0;
  std::vector<FilaLista> filas;  // by surname, name and code
  std::size_t alumnos = 0;       // distinct student codes among the records, stored as students or not
  Media media;                   // of the records' averages
  Extremo bajo, alto;            // the lowest and the highest average
  std::size_t aprobados = 0;     // records whose average reaches the pass mark; the rest fail
};

// The list in the form asked: text in 80 columns, one row per record in CSV
// and JSON, or the printable page with a histogram of the averages.
void imprimirLista(Salida& salida, Formato formato, const Lista& lista, const Ajustes& ajustes);
