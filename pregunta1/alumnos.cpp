// Option 1: students entered one after another and appended to the student
// file, which stays open for the whole visit.
#include <cstdlib>
#include <cstring>

#include "alumno.h"
#include "avisos.h"
#include "busqueda.h"
#include "campos.h"
#include "operaciones.h"
#include "terminal.h"

namespace {

constexpr int LARGO_CODIGO = 9;  // 8 digits and a letter

void dibujarEncabezado(int numero) {
  limpiarPantalla();
  irA(18, 5);
  colorTexto(15);
  escribirColor("Ingreso de datos del alumno  ");
  escribir(numero);
  escribir("  :");
  irA(18, 6);
  colorTexto(15);
  escribirColor("---------------------------------");
}

// The students entered before are already with the system; the close syncs
// them to disk before the program ends.
[[noreturn]] void terminarPorDuplicado() {
  irA(15, 8);
  escribir(" El alumno ya existe  ");
  cerrar(flujoAlumnos, true);
  std::exit(0);
}

// Without a whole scan the code may be a duplicate: the student is not stored.
void avisarSinLeer() {
  avisarFallo(" ERROR: no se pudo leer ALUMNO.txt hasta el final.",
              " El alumno NO fue guardado. Presione una tecla para volver al menu...");
  leerTeclaEco();
}

// Another terminal may have stored the same code since the scan.
bool mismoAlumno(const void* guardado, const void* nuevo) {
  return mismoCodigo(static_cast<const Alumno*>(guardado)->codigo, sizeof alumno.codigo,
                     static_cast<const Alumno*>(nuevo)->codigo);
}

// One student screen; false when the student could not be stored and the
// visit must end.
bool ingresarAlumno(int numero) {
  dibujarEncabezado(numero);
  char codigo[LARGO_CODIGO + 1];
  leerCodigoTeclas(18, 8, " * Codigo del Alumno   : ", "ddddddddl", codigo);
  switch (buscarCodigo(codigo)) {
    case Busqueda::Esta: terminarPorDuplicado();
    case Busqueda::SinLeer: avisarSinLeer(); return false;
    case Busqueda::NoEsta: break;
  }
  // The scan left the last record read in the buffer: none of it may go
  // into the new student's record.
  std::memset(&alumno, 0, sizeof alumno);
  std::memcpy(alumno.codigo, codigo, sizeof codigo);
  leerLetras(18, 9, " * Apellido del alumno : ", alumno.apellido, sizeof alumno.apellido);
  leerLetras(18, 10, " * Nombre del alumno   : ", alumno.nombre, sizeof alumno.nombre);
  alumno.edad = leerNumero(18, 11, " * Edad                : ", 0, 60);
  switch (guardarRegistro(flujoAlumnos, &alumno, sizeof alumno, mismoAlumno)) {
    case Agregado::Repetido: terminarPorDuplicado();
    case Agregado::Fallo: return false;
    case Agregado::Hecho: break;
  }
  return true;
}

}  // namespace

void ingresarAlumnos() {
  if (!abrirLecturaAgregado(flujoAlumnos, ARCHIVO_ALUMNOS) &&
      !abrirLecturaAgregado(flujoAlumnos, ARCHIVO_ALUMNOS)) {
    avisarSinArchivo(ARCHIVO_ALUMNOS);
    return;
  }
  for (int numero = 1;; ++numero) {
    if (!ingresarAlumno(numero)) break;
    limpiarPantalla();
    if (preguntarSiNo(15, 8, " Desea ingresar datos de otro alumno <S/N> : ") == 'N') {
      cerrar(flujoAlumnos, true);
      leerTeclaEco();
      return;
    }
  }
  cerrar(flujoAlumnos, true);
}
