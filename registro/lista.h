// A course's class list, as lista prints it in each form: the course, its
// grade records in the order printed, and the figures of the class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formas.h"
#include "promedios.h"
#include "salida.h"

// One grade record of the course and its student (or none stored).
struct FilaLista {
  const unsigned char* nota;
  bool conAlumno = false;
  std::string apellido, nombre;
};

struct Lista {
  std::string codigo;  // the course's, as asked
  bool hayCurso = false;
  std::string nombre;
  std::int32_t creditos = 0;
  std::vector<FilaLista> filas;         // by surname, name and code
  Media media;                          // of the records' averages
  std::int64_t minimo = 0, maximo = 0;  // lowest and highest average, in hundredths, when there are rows
};

// The list in the form asked: text in 80 columns, one row per record in CSV
// and JSON, or the printable page with a histogram of the averages.
void imprimirLista(Salida& salida, Formato formato, const Lista& lista);
