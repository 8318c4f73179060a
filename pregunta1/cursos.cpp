// Option 2 of the menu: courses entered one after the other into the course
// file; a code the file already holds ends the visit.
#include <cstring>

#include "avisos.h"
#include "campos.h"
#include "curso.h"
#include "operaciones.h"
#include "terminal.h"

Curso curso;
Flujo flujoCursos;

namespace {

constexpr std::size_t LARGO_CODIGO = sizeof curso.codigo;

enum class Busqueda { nuevo, repetido, ilegible };

// Reads every whole stored course into the buffer, those of this visit too.
// A scan cut short by a read error has not seen the whole file, so it cannot
// vouch that the code is new.
Busqueda buscarCodigo(const char* codigo) {
  rebobinar(flujoCursos);
  while (leerRegistro(flujoCursos, &curso, sizeof curso))
    if (std::memcmp(curso.codigo, codigo, LARGO_CODIGO) == 0) return Busqueda::repetido;
  return huboError(flujoCursos) ? Busqueda::ilegible : Busqueda::nuevo;
}

void dibujarTitulo(std::int32_t numero) {
  limpiarPantalla();
  irA(12, 4);
  colorTexto(15);
  escribirColor(" INGRESAR DATOS DEL CURSO ");
  escribir(numero);
}

// Written right after the echoed code, so it lands at column 1 of row 9.
void avisarRepetido() {
  escribir("\n\n\n\r Registro DE CURSO YA EXISTE ...!!!");
  cerrar(flujoCursos, true);
  leerTeclaEco();
}

// Without a whole scan the code may be a duplicate: the course is not stored.
void avisarIlegible() {
  avisarFallo(" ERROR: no se pudo leer CURSO.txt hasta el final.",
              " El curso NO fue registrado. Presione una tecla para volver al menu...");
  cerrar(flujoCursos, true);
  leerTeclaEco();
}

void avisarRegistrado() {
  irA(10, 12);
  escribir(" CURSO REGISTRADO... !!! ");
  leerTeclaEco();
}

// One course screen. False when the visit ends with it; the file is closed then.
bool ingresarCurso(std::int32_t numero) {
  dibujarTitulo(numero);
  char codigo[LARGO_CODIGO + 1];
  leerCodigoTeclas(10, 6, " * Codigo del Curso : ", "lldddl", codigo);
  switch (buscarCodigo(codigo)) {
    case Busqueda::repetido: avisarRepetido(); return false;
    case Busqueda::ilegible: avisarIlegible(); return false;
    case Busqueda::nuevo: break;
  }
  std::memcpy(curso.codigo, codigo, LARGO_CODIGO);
  leerLetras(10, 7, " * Nombre del Curso : ", curso.nombre, sizeof curso.nombre);
  curso.creditos = leerNumero(10, 8, " * Creditos         : ", 1, 5);
  if (!guardarRegistro(flujoCursos, &curso, sizeof curso)) {
    cerrar(flujoCursos, true);
    return false;
  }
  avisarRegistrado();
  return true;
}

bool otroCurso() {
  limpiarPantalla();
  return preguntarSiNo(10, 8, " Desea ingresar datos de otro curso <S/N> : ") == 'S';
}

}  // namespace

void ingresarCursos() {
  limpiarPantalla();
  // Every course is appended after the last whole record, wherever the
  // duplicate scan stopped.
  if (!abrirLecturaAgregado(flujoCursos, ARCHIVO_CURSOS)) {
    avisarSinArchivo(ARCHIVO_CURSOS);
    return;
  }
  std::int32_t numero = 0;
  do {
    if (!ingresarCurso(++numero)) return;
  } while (otroCurso());
  cerrar(flujoCursos, true);
}
