// What pregunta1 keeps of a file of the register it could not take for a
// change (diario.h): the screen that asked tells it.
#pragma once

// diario.h's AlNoTomar for pregunta1: notes the file.
void anotarNoTomado(const char* nombre, bool alBloquear);

// The file whose open or lock failed last.
const char* archivoNoTomado();
