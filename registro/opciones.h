// What the command line says to an order: its options and its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formas.h"

struct Opciones {
  std::vector<std::string> directorios;  // -C, in the order given; each from the one before
  std::vector<std::string> argumentos;   // after the order's word
  Formato formato = Formato::Texto;
  bool formatoDado = false;
  char separador = ',';  // --separador: CSV's field separator, one of SEPARADORES_CSV
  bool separadorDado = false;
  bool simular = false;
  std::vector<std::string> orden;  // the command line as typed, after the program's name
  std::uint64_t numeroDeRegistro = 0;  // --registro N: the record (from 1) of a key stored twice; 0 for none
  bool conNotas = false;           // borrar: the student's or course's grade records too
  bool reemplazar = false;         // importar: a row with a stored key replaces its record
  bool permitirDesconocidos = false;  // importar, corregir: grades of a student or course not stored
  bool todos = false;              // boletin: every student, in place of one code

  std::optional<std::string> curso;  // boletin --curso: the students with grades in that course
  bool porApellido = false;          // boletin --orden apellido: the cards in the class list's order
};
