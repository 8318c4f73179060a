// The five operations behind the main menu. Each opens and closes the files
// it needs and returns to the menu when the user is done.
#pragma once

void ingresarAlumnos();  // option 1
void ingresarCursos();   // option 2
void ingresarNotas();    // option 3
void reporteAlumnos();   // option 4
void eliminarAlumno();   // option 5
