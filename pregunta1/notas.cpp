// Option 3 of the menu: the five grades of a student in a course, one record
// per pair, appended to the grade file. Codes are taken as typed, unchecked.
#include <cstring>

#include "campos.h"
#include "nota.h"
#include "operaciones.h"
#include "terminal.h"
#include "validado.h"

NotaAlumno notaAlumno;
Flujo flujoNotas;

namespace {

constexpr char PROMPT_FINAL[] = " Examen final   : ";

void dibujarTitulo(std::int32_t numero) {
  limpiarPantalla();
  irA(10, 4);
  colorTexto(15);
  escribirColor(" INGRESAR NOTAS DEL ALUMNO ");
  escribir(numero);
}

// One typed line kept to the field's width: no terminator when it fills the
// field, NULs after it when shorter.
void leerCodigoLinea(int fila, const char* prompt, char* campo, std::size_t ancho) {
  irA(10, fila);
  limpiarLinea();
  escribir(prompt);
  char texto[sizeof notaAlumno.codigoAlumno + 1] = {};
  leerLinea(texto, ancho);
  const std::size_t largo = std::strlen(texto);
  std::memcpy(campo, texto, largo);
  std::memset(campo + largo, 0, ancho - largo);
}

void leerEvaluaciones() {
  irA(15, 10);
  escribir(" Ingreso de Evaluaciones ");
  notaAlumno.practica1 = leerNumero(15, 11, " Practica # 1   : ", 0, 20);
  notaAlumno.practica2 = leerNumero(15, 12, " Practica # 2   : ", 0, 20);
  notaAlumno.practica3 = leerNumero(15, 13, " Practica # 3   : ", 0, 20);
  notaAlumno.examenParcial = leerNumero(15, 14, " Examen Parcial : ", 0, 20);
  notaAlumno.examenFinal = leerNumero(15, 15, PROMPT_FINAL, 0, 20);
}

// Where the last grade's line left the cursor: right after its digits.
Vuelta trasLaUltimaNota() {
  return {15 + static_cast<int>(sizeof PROMPT_FINAL - 1 + std::strlen(linea)), 15};
}

// One record screen. False when the visit ends with it; the file is closed then.
bool ingresarNota(std::int32_t numero) {
  dibujarTitulo(numero);
  leerCodigoLinea(7, "Codigo Alumno   : ", notaAlumno.codigoAlumno, sizeof notaAlumno.codigoAlumno);
  leerCodigoLinea(8, "Codigo del curso: ", notaAlumno.codigoCurso, sizeof notaAlumno.codigoCurso);
  leerEvaluaciones();
  // A waiting notice is wiped with the cursor put back where the last
  // grade left it, so the key below is echoed there as always.
  if (guardarRegistro(flujoNotas, &notaAlumno, sizeof notaAlumno, nullptr, trasLaUltimaNota()) != Agregado::Hecho) {
    cerrar(flujoNotas, true);
    return false;
  }
  leerTeclaEco();
  return true;
}

bool otraNota() {
  limpiarPantalla();
  return preguntarSiNo(15, 8, " Desea ingresar notas de otro alumno <S/N> : ") == 'S';
}

}  // namespace

void ingresarNotas() {
  limpiarPantalla();
  // No grade is typed that could not be stored.
  if (!abrirLecturaAgregado(flujoNotas, ARCHIVO_NOTAS)) {
    avisarSinArchivo(ARCHIVO_NOTAS);
    return;
  }
  std::int32_t numero = 0;
  do {
    if (!ingresarNota(++numero)) return;
  } while (otraNota());
  cerrar(flujoNotas, true);
}
