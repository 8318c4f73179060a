// The four report screens over the student list, each closed by one key.
#pragma once

#include "lista.h"

// Average age of all the students the load counted; 0 for an empty list.
float promedioEdades(const Carga& carga);

void mostrarCantidadNodos(float cantidadNodos);

// Students aged 20 to 40, one row each from row 7 in list order.
void reporteEdades(const NodoAlumno* lista);

// Every student whose age is `mayorEdad`, the highest the load found, one row
// each from row 7, then that age six rows below the last one. An empty list
// has no highest age: only the headings are shown.
void reporteMayorEdad(const NodoAlumno* lista, float mayorEdad);

void mostrarPromedio(float promedio);
