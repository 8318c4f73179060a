// Option 1: students entered one after another and appended to the student
// file, which stays open for the whole visit.
#include <cstdlib>
#include <cstring>

#include "alumno.h"
#include "avisos.h"
#include "campos.h"
#include "operaciones.h"
#include "terminal.h"
#include "visita.h"

namespace {

constexpr int LARGO_CODIGO = 9;  // 8 digits and a letter

Alumno alumno;
Flujo flujoAlumnos;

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

// The students entered before are on disk already: each was synced as it
// was stored.
[[noreturn]] void terminarPorDuplicado(Flujo& flujo) {
  irA(15, 8);
  escribir(" El alumno ya existe  ");
  cerrar(flujo, false);
  std::exit(0);
}

// Without a whole scan the code may be a duplicate: the student is not stored.
void avisarSinLeer() {
  avisarFallo(" ERROR: no se pudo leer ALUMNO.txt hasta el final.",
              " El alumno NO fue guardado. Presione una tecla para volver al menu...");
  leerTeclaEco();
}

// One student screen; false when the student could not be stored and the
// visit must end.
bool ingresarAlumno(Flujo& flujo, int numero) {
  dibujarEncabezado(numero);
  char codigo[LARGO_CODIGO + 1];
  leerCodigoTeclas(18, 8, " * Codigo del Alumno   : ", ALUMNOS.campos[ALUMNO_CODIGO], codigo);
  rebobinar(flujo);
  switch (buscarCodigo(flujo, &alumno, sizeof alumno, alumnoConCodigo, codigo)) {
    case Busqueda::Esta: terminarPorDuplicado(flujo);
    case Busqueda::SinLeer: avisarSinLeer(); return false;
    case Busqueda::NoEsta: break;
  }
  // The scan left the last record read in the buffer: none of it may go
  // into the new student's record.
  std::memset(&alumno, 0, sizeof alumno);
  std::memcpy(alumno.codigo, codigo, sizeof codigo);
  leerLetras(18, 9, " * Apellido del alumno : ", ALUMNOS.campos[ALUMNO_APELLIDO], &alumno);
  leerLetras(18, 10, " * Nombre del alumno   : ", ALUMNOS.campos[ALUMNO_NOMBRE], &alumno);
  alumno.edad = leerNumero(18, 11, " * Edad                : ", ALUMNOS.campos[ALUMNO_EDAD]);
  // Another terminal may have stored the same code since the scan.
  switch (guardarRegistro(flujo, &alumno, sizeof alumno, alumnoConCodigo, alumno.codigo)) {
    case Agregado::Repetido: terminarPorDuplicado(flujo);
    case Agregado::Fallo: return false;
    case Agregado::Hecho: break;
  }
  return true;
}

}  // namespace

void ingresarAlumnos() {
  visitar({
      .archivo = ARCHIVO_ALUMNOS,
      .flujo = flujoAlumnos,
      .limpiarAntes = false,  // a file that cannot be opened is told below the menu
      .intentos = 2,
      .ingresar = ingresarAlumno,
      .registrado = nullptr,
      .teclaTrasRegistro = false,
      .columnaPregunta = 15,
      .filaPregunta = 8,
      .pregunta = " Desea ingresar datos de otro alumno <S/N> : ",
      .teclaTrasNo = true,
  });
}
