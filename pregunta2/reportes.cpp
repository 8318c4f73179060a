/*
 * Draws the report screens. Each one clears the screen, places its text by column and row, and
 * ends by waiting for a key. The two listings walk the list from its head without changing it and
 * write a row per match; the other two show a single figure worked out beforehand.
 */
#include "reportes.h"

#include "terminal.h"

namespace {

void escribirFilaEdades(const NodoAlumno& nodo, int fila) {
  irA(10, fila);
  escribirDato(nodo.codigo);
  irA(27, fila);
  escribirDato(nodo.apellido);
  irA(40, fila);
  escribirDato(nodo.nombre);
  irA(53, fila);
  escribir(nodo.edad);
}

void escribirFilaMayor(const NodoAlumno& nodo, int fila) {
  irA(10, fila);
  escribir("   ");
  escribirDato(nodo.nombre);
  irA(33, fila);
  escribir(nodo.edad);
}

}  // namespace

// The count is already a real, so the division keeps its fraction: ages 20 and 25 give 45 / 2 =
// 22.5.
float promedioEdades(const Carga& carga) {
  // No students, no average: 0 rather than 0 divided by 0.
  return carga.cantidadNodos > 0.0f ? carga.sumaEdades / carga.cantidadNodos : 0.0f;
}

void mostrarCantidadNodos(float cantidadNodos) {
  limpiarPantalla();
  irA(2, 2);
  escribir("Numero de nodos que tiene la lista : ");
  escribir(static_cast<double>(cantidadNodos));
  leerTeclaEco();
}

void reporteEdades(const NodoAlumno* lista) {
  limpiarPantalla();
  irA(8, 2);
  escribir("REPORTE DE ALUMNOS CUYAS EDADES ESTAN ENTRE 20-40 ANOS :");
  irA(10, 4);
  escribir("Codigo         apellidos     nombres     edad");
  irA(10, 5);
  escribir("-------------------------------------------------");
  // Counts matches, not nodes, so a student left out leaves no blank row.
  int filas = 0;
  // Rows past the window are not paged: irA leaves the cursor where it is.
  for (const NodoAlumno* nodo = lista; nodo; nodo = nodo->siguiente)
    if (nodo->edad >= 20 && nodo->edad <= 40) escribirFilaEdades(*nodo, 6 + ++filas);
  leerTeclaEco();
}

void reporteMayorEdad(const NodoAlumno* lista, float mayorEdad) {
  limpiarPantalla();
  irA(8, 2);
  escribir("LISTADO DE ALUMNOS CON MAYOR EDAD :");
  irA(12, 4);
  escribir("Nombre              edad");
  irA(12, 5);
  escribir("------------        ----");
  if (lista) {
    int filas = 0;
    // Each age is turned into the same 32-bit real as `mayorEdad`, so the equality holds for every
    // student of that age.
    for (const NodoAlumno* nodo = lista; nodo; nodo = nodo->siguiente)
      if (static_cast<float>(nodo->edad) == mayorEdad) escribirFilaMayor(*nodo, 6 + ++filas);
    // With two students, on rows 7 and 8, this is row 14.
    irA(12, 12 + filas);
    escribir("* Maxima edad : ");
    escribir(static_cast<double>(mayorEdad));
  }
  leerTeclaEco();
}

void mostrarPromedio(float promedio) {
  limpiarPantalla();
  irA(2, 2);
  escribir("Promedio de edades de alumnos : ");
  escribir(static_cast<double>(promedio));
  leerTeclaEco();
}
