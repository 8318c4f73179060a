// Report over the student register: loads the student file into a list and
// shows the node count, the students aged 20 to 40, the oldest students and
// the average age, one screen per key.
#include "descriptores.h"
#include "espera_cerrojo.h"
#include "lista.h"
#include "reportes.h"
#include "terminal.h"

int main() {
  // Before any file is opened: none of them may become the screen or the keyboard.
  if (!asegurarDescriptoresEstandar()) return 1;
  iniciarTerminal();
  avisarEsperasDeCerrojo();
  // Static, so the nodes (never freed) stay reachable until the process has
  // ended and no leak check at exit takes them for lost.
  static NodoAlumno* lista = nullptr;
  const Carga carga = cargarLista(lista);
  mostrarCantidadNodos(carga.cantidadNodos);
  reporteEdades(lista);
  reporteMayorEdad(lista, carga.mayorEdad);
  mostrarPromedio(promedioEdades(carga));
  return 0;
}
