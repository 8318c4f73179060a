// Register of students, courses and grades: the main menu loop.
#include "descriptores.h"
#include "espera_cerrojo.h"
#include "menu.h"
#include "operaciones.h"
#include "terminal.h"

int main() {
  // Before any file is opened: none of them may become the screen or the keyboard.
  if (!asegurarDescriptoresEstandar()) return 1;
  iniciarTerminal();
  avisarEsperasDeCerrojo();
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
