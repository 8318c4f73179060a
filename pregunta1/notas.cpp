// Option 3 of the menu: the five grades of a student in a course, one record
// per pair, appended to the grade file. Codes are taken as typed, unchecked.
#include <cstring>

#include "campos.h"
#include "nota.h"
#include "operaciones.h"
#include "terminal.h"
#include "visita.h"

namespace {

NotaAlumno notaAlumno;
Flujo flujoNotas;

void dibujarTitulo(int numero) {
  limpiarPantalla();
  irA(10, 4);
  colorTexto(15);
  escribirColor(" INGRESAR NOTAS DEL ALUMNO ");
  escribir(numero);
}

// One typed line kept to the field's width: no terminator when it fills the
// field, NULs after it when shorter.
void leerCodigoLinea(int fila, const char* prompt, const Campo& codigo) {
  char* campo = reinterpret_cast<char*>(&notaAlumno) + codigo.desplazamiento;
  const std::size_t ancho = codigo.ancho;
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
  notaAlumno.practica1 = leerNumero(15, 11, " Practica # 1   : ", NOTAS.campos[NOTA_PRACTICA1]);
  notaAlumno.practica2 = leerNumero(15, 12, " Practica # 2   : ", NOTAS.campos[NOTA_PRACTICA2]);
  notaAlumno.practica3 = leerNumero(15, 13, " Practica # 3   : ", NOTAS.campos[NOTA_PRACTICA3]);
  notaAlumno.examenParcial = leerNumero(15, 14, " Examen Parcial : ", NOTAS.campos[NOTA_PARCIAL]);
  notaAlumno.examenFinal = leerNumero(15, 15, " Examen final   : ", NOTAS.campos[NOTA_FINAL]);
}

// One record screen. False when the visit ends with it.
bool ingresarNota(Flujo& flujo, int numero) {
  dibujarTitulo(numero);
  leerCodigoLinea(7, "Codigo Alumno   : ", NOTAS.campos[NOTA_ALUMNO]);
  leerCodigoLinea(8, "Codigo del curso: ", NOTAS.campos[NOTA_CURSO]);
  leerEvaluaciones();
  return guardarRegistro(flujo, &notaAlumno, sizeof notaAlumno) == Agregado::Hecho;
}

}  // namespace

void ingresarNotas() {
  // No grade is typed that could not be stored.
  visitar({
      .archivo = ARCHIVO_NOTAS,
      .flujo = flujoNotas,
      .limpiarAntes = true,
      .intentos = 1,
      .ingresar = ingresarNota,
      .registrado = nullptr,
      .teclaTrasRegistro = true,  // nothing shown: the key is echoed after the last grade
      .columnaPregunta = 15,
      .filaPregunta = 8,
      .pregunta = " Desea ingresar notas de otro alumno <S/N> : ",
      .teclaTrasNo = false,
  });
}
