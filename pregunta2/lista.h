// The students of the student file, loaded into a singly linked list that the
// reports walk from its head.
#pragma once

#include <cstdint>

#include "alumno.h"

// One student. The text fields have the widths of the record's fields of the
// same names, so every text that fits the record fits the node.
struct NodoAlumno {
  int32_t edad;
  char codigo[sizeof(Alumno::codigo)];
  char apellido[sizeof(Alumno::apellido)];
  char nombre[sizeof(Alumno::nombre)];
  NodoAlumno* siguiente;  // nullptr at the last node
};

// What the load counted, as the reports print it: 32-bit reals, because the
// average divides one by the other.
struct Carga {
  float cantidadNodos;  // one added per node
  float sumaEdades;     // every node's age added in list order, from its head
  float mayorEdad;      // the highest age as a 32-bit real; 0 for an empty list
};

// A new node, not yet linked, holding copies of the three texts and the age.
// Each text is read no further than its field's width and cut to leave room
// for its NUL, so a field that carries no NUL cannot overrun the node.
// nullptr when there is no memory for it.
NodoAlumno* crearNodo(const char* codigo, const char* apellido, const char* nombre, int32_t edad);

// Clears the screen and loads every whole record of the student file, each in
// front of the list, so the list runs in reverse file order, and returns the
// count, the sum of the ages and the highest age. The file is only read. When it cannot be opened,
// tells the user to create it with the first program and ends the program
// (status 0) after one key; when memory runs out before the last node, says
// so and ends the same way.
Carga cargarLista(NodoAlumno*& lista);
