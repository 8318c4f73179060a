// The class list's order, which lista prints in and boletin --orden apellido
// follows: students by surname, name and code, letters compared as pliegue.h
// folds them with the enye right after n; codes with no student after every
// student, by code.
#pragma once

#include <string_view>

// Whom a row of the list or a report card is of, in the register's Latin-1.
struct Persona {
  bool conAlumno;  // a student record carries the code; its surname and name are empty otherwise
  std::string_view apellido, nombre, codigo;
};

// Whether `a` goes before `b`; false for a full tie, which a stable sort
// leaves in the order stored.
bool antesPorApellido(const Persona& a, const Persona& b);
