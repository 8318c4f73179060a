#include "operaciones.h"

// Not written yet: returns straight to the menu.
void eliminarAlumno() {}
