// Register of students, courses and grades: the main menu loop.
#include "menu.h"
#include "operaciones.h"
#include "terminal.h"

int main() {
  iniciarTerminal();
  for (;;) {
    switch (menuPrincipal()) {
      case 1: ingresarAlumnos(); break;
      case 2: ingresarCursos(); break;
      case 3: ingresarNotas(); break;
      case 4: reporteAlumnos(); break;
      case 5: eliminarAlumno(); break;
      default: return 0;
    }
  }
}
