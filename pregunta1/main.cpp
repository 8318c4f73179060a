// Register of students, courses and grades: the main menu loop.
#include <unistd.h>

#include "archivo.h"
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
  // At a terminal every record is on disk before the screen says it is
  // stored. Fed from a pipe the program runs through many records without
  // waiting for anyone: they are synced at the close, or at the end.
  fijarSincronia(isatty(STDIN_FILENO) == 1 ? Sincronia::CadaRegistro : Sincronia::AlCerrar);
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
