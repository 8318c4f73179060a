// The codes of a grade record that no student or course holds. importar and
// corregir refuse a grade of a student or a course that is not stored (most
// often a slip of the keys) unless --permitir-desconocidos lets it be: the
// stored codes of each kind, in one table built in one pass of its file,
// answer for every row, and a code refused is told with the first stored
// code one character away from it (one substituted, inserted or deleted),
// when there is one.
#pragma once

#include <string>

#include "archivo.h"
#include "clases.h"
#include "codigos.h"
#include "opciones.h"

// The stored codes of the students and of the courses, each with the number
// (from 0) of its first record.
struct Registrados {
  TablaCodigos alumnos, cursos;
};

// The students' and the courses' codes from flujos[DE_ALUMNOS] and
// flujos[DE_CURSOS], open on their files (a closed one holds none), each
// read once from its first record. False, said, when one could not be read
// to its end.
bool leerRegistrados(Flujo (&flujos)[ARCHIVOS], Registrados& registrados);

// Why a grade record is refused for its codes: each one that is not stored,
// as a field's value refused, with its hint when `conPista` (a hint costs a
// thousand look-ups or so: only for a refusal that is shown); empty when
// both are stored.
std::string motivoNoRegistrados(const Registrados& registrados, const unsigned char* nota, bool conPista);

// Under the locks of `flujos`: each code of a grade record that a
// correction changes (from `antes` to `despues`) is stored, found by one
// scan of its file; each that is not is said, with its hint. HECHO;
// PROBLEMAS when one is not stored; FALLO, said, when a file could not be
// read.
int comprobarRegistrados(Flujo (&flujos)[ARCHIVOS], const unsigned char* antes, const unsigned char* despues);

// The line that follows the refusals of codes not stored: how to store such
// grades all the same.
extern const char* const CON_PERMITIR_DESCONOCIDOS;

// --permitir-desconocidos is for grades: given with another kind, a wrong
// use (said; FALLO); HECHO otherwise.
int permitirDesconocidosEn(const Clase& clase, const Opciones& opciones);
