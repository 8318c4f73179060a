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
constexpr char PROMPT_CODIGO[] = " * Codigo del Curso : ";
constexpr int COLUMNA_TRAS_CODIGO = 10 + static_cast<int>(sizeof PROMPT_CODIGO - 1 + LARGO_CODIGO);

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

// Written right after the echoed code (the cursor is put back there when the
// clash shows only at the append), so it lands at column 1 of row 9.
void avisarRepetido() {
  irA(COLUMNA_TRAS_CODIGO, 6);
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

// Another terminal may have stored the same code since the scan.
bool mismoCurso(const void* guardado, const void* nuevo) {
  return std::memcmp(static_cast<const Curso*>(guardado)->codigo, static_cast<const Curso*>(nuevo)->codigo,
                     LARGO_CODIGO) == 0;
}

// One course screen. False when the visit ends with it; the file is closed then.
bool ingresarCurso(std::int32_t numero) {
  dibujarTitulo(numero);
  char codigo[LARGO_CODIGO + 1];
  leerCodigoTeclas(10, 6, PROMPT_CODIGO, "lldddl", codigo);
  switch (buscarCodigo(codigo)) {
    case Busqueda::repetido: avisarRepetido(); return false;
    case Busqueda::ilegible: avisarIlegible(); return false;
    case Busqueda::nuevo: break;
  }
  std::memset(&curso, 0, sizeof curso);  // nothing of the scanned courses goes into the new one
  std::memcpy(curso.codigo, codigo, LARGO_CODIGO);
  leerLetras(10, 7, " * Nombre del Curso : ", curso.nombre, sizeof curso.nombre);
  curso.creditos = leerNumero(10, 8, " * Creditos         : ", 1, 5);
  switch (guardarRegistro(flujoCursos, &curso, sizeof curso, mismoCurso)) {
    case Agregado::Repetido: avisarRepetido(); return false;
    case Agregado::Fallo: cerrar(flujoCursos, true); return false;
    case Agregado::Hecho: break;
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
