#include "lista.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "archivo.h"
#include "texto_fijo.h"
#include "terminal.h"

namespace {

Alumno alumno;
Flujo flujoAlumnos;

// A name that is there but cannot be loaded is not called missing.
[[noreturn]] void terminarSinAlumnos(int error) {
  switch (error) {
    case EISDIR:
    case EINVAL: escribir("ALUMNO.txt no es un archivo comun: no se puede cargar la lista de alumnos."); break;
    case ELOOP: escribir("ALUMNO.txt es un enlace de otro usuario: no se sigue."); break;
    default:
      escribir("No existe ningun alumno en la base de datos....Tienes que crear la base en la pregunta 1");
      break;
  }
  leerTeclaEco();
  std::exit(0);
}

// The nodes are given back first: the list will not be shown, and the
// message and the key wait need memory of their own.
[[noreturn]] void terminarSinMemoria(NodoAlumno*& lista) {
  cerrar(flujoAlumnos, false);
  while (lista) {
    NodoAlumno* siguiente = lista->siguiente;
    delete lista;
    lista = siguiente;
  }
  escribir("No hay memoria suficiente para cargar la lista de alumnos.");
  leerTeclaEco();
  std::exit(0);
}

// Summed from the head, as the reports walk the list: the same 32-bit
// roundings in the same order.
float sumaEdades(const NodoAlumno* lista) {
  float suma = 0.0f;
  for (const NodoAlumno* nodo = lista; nodo; nodo = nodo->siguiente) suma += static_cast<float>(nodo->edad);
  return suma;
}

}  // namespace

NodoAlumno* crearNodo(const char* codigo, const char* apellido, const char* nombre, int32_t edad) {
  NodoAlumno* nodo = new (std::nothrow) NodoAlumno;
  if (!nodo) return nullptr;
  copiarCampo(nodo->codigo, sizeof nodo->codigo, codigo, sizeof nodo->codigo);
  copiarCampo(nodo->apellido, sizeof nodo->apellido, apellido, sizeof nodo->apellido);
  copiarCampo(nodo->nombre, sizeof nodo->nombre, nombre, sizeof nodo->nombre);
  nodo->edad = edad;
  nodo->siguiente = nullptr;
  return nodo;
}

Carga cargarLista(NodoAlumno*& lista) {
  limpiarPantalla();
  lista = nullptr;
  float cantidad = 0.0f;
  // Taken as the records go by, so no walk of the list is needed for it: the
  // conversion to a 32-bit real never puts two ages out of order (it may make
  // them equal), so the highest integer converts to the highest real.
  std::int32_t mayor = INT32_MIN;
  // Read only: nothing is written, so a read-only register still loads.
  if (!abrirLectura(flujoAlumnos, ARCHIVO_ALUMNOS)) terminarSinAlumnos(errno);
  while (leerRegistro(flujoAlumnos, &alumno, sizeof alumno)) {
    cantidad += 1.0f;
    if (alumno.edad > mayor) mayor = alumno.edad;
    NodoAlumno* nodo = crearNodo(alumno.codigo, alumno.apellido, alumno.nombre, alumno.edad);
    if (!nodo) terminarSinMemoria(lista);
    nodo->siguiente = lista;
    lista = nodo;
  }
  cerrar(flujoAlumnos, false);
  return {cantidad, sumaEdades(lista), lista ? static_cast<float>(mayor) : 0.0f};
}
