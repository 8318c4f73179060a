// boletin: one student's report card. One pass over each file: the student
// file up to the student, the grade file for the student's grades, and the
// course file for the names and credits of the courses those grades name.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codigos.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

Flujo flujo;
Salida salida;

constexpr std::string_view CURSO_NO_REGISTRADO = "(curso no registrado)";

struct DatosCurso {
  std::string nombre;
  std::int32_t creditos = 0;
};

// The columns of a grade row in the machine forms: the student's, then the
// course's, the five grades and their mean; each field's as exportar prints it.
const Columna COLUMNAS[] = {
    columnaDe(ALUMNOS.campos[ALUMNO_CODIGO]),
    columnaDe(ALUMNOS.campos[ALUMNO_APELLIDO]),
    columnaDe(ALUMNOS.campos[ALUMNO_NOMBRE]),
    columnaDe(ALUMNOS.campos[ALUMNO_EDAD]),
    columnaDe(NOTAS.campos[NOTA_CURSO]),
    {"nombreCurso", static_cast<int>(CURSO_NO_REGISTRADO.size()), false},
    columnaDe(CURSOS.campos[CURSO_CREDITOS]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA1]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA2]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA3]),
    columnaDe(NOTAS.campos[NOTA_PARCIAL]),
    columnaDe(NOTAS.campos[NOTA_FINAL]),
    {"promedio", 8, true},
};
constexpr std::size_t PRIMERA_DE_CURSO = ALUMNO_EDAD + 1;  // after the student's
constexpr std::size_t CUANTAS = sizeof COLUMNAS / sizeof COLUMNAS[0];

struct Boletin {
  std::string codigo;
  bool hayAlumno = false;
  unsigned char alumno[MAXIMO_REGISTRO] = {};
  std::vector<std::vector<unsigned char>> notas;
  TablaCodigos indiceCursos;  // course code -> its place in `cursos`
  std::vector<DatosCurso> cursos;
  std::vector<bool> cursoVisto;  // found in the course file
};

bool leerTodo(Boletin& b) {
  const Campo& codigoAlumno = ALUMNOS.campos[ALUMNO_CODIGO];
  const bool alumnos = leerArchivo(flujo, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    if (b.hayAlumno || textoDe(codigoAlumno, r) != b.codigo) return;
    std::memcpy(b.alumno, r, ALUMNOS.tamano);
    b.hayAlumno = true;
  });
  if (!alumnos) return false;
  const Campo& deAlumno = NOTAS.campos[NOTA_ALUMNO];
  const Campo& deCurso = NOTAS.campos[NOTA_CURSO];
  const bool notas = leerArchivo(flujo, NOTAS, [&](const unsigned char* r, std::uint64_t) {
    if (textoDe(deAlumno, r) != b.codigo) return;
    b.notas.emplace_back(r, r + NOTAS.tamano);
    if (!agregarCodigo(b.indiceCursos, textoDe(deCurso, r), static_cast<std::uint32_t>(b.cursos.size()))) {
      b.cursos.emplace_back();
      b.cursoVisto.push_back(false);
    }
  });
  if (!notas) return false;
  const Campo& codigoCurso = CURSOS.campos[CURSO_CODIGO];
  return leerArchivo(flujo, CURSOS, [&](const unsigned char* r, std::uint64_t) {
    const std::uint32_t* lugar = buscarCodigoEn(b.indiceCursos, textoDe(codigoCurso, r));
    if (!lugar || b.cursoVisto[*lugar]) return;
    b.cursoVisto[*lugar] = true;
    b.cursos[*lugar] = {std::string(textoDe(CURSOS.campos[CURSO_NOMBRE], r)),
                        numeroDe(CURSOS.campos[CURSO_CREDITOS], r)};
  });
}

void columnasAlumno(Renglon& renglon, const Boletin& b) {
  columnaTexto(renglon, COLUMNAS[ALUMNO_CODIGO], b.codigo);
  for (std::size_t i = ALUMNO_CODIGO + 1; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (!b.hayAlumno)
      columnaVacia(renglon, COLUMNAS[i]);
    else if (campo.regla == Regla::Numero)
      columnaNumero(renglon, COLUMNAS[i], numeroDe(campo, b.alumno));
    else
      columnaTexto(renglon, COLUMNAS[i], textoDe(campo, b.alumno));
  }
}

// The course's columns, the grades and their mean.
void columnasNota(Renglon& renglon, const Boletin& b, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const std::uint32_t lugar = *buscarCodigoEn(b.indiceCursos, codigoCurso);
  std::size_t c = PRIMERA_DE_CURSO;
  columnaTexto(renglon, COLUMNAS[c++], codigoCurso);
  if (b.cursoVisto[lugar]) {
    columnaTexto(renglon, COLUMNAS[c++], b.cursos[lugar].nombre);
    columnaNumero(renglon, COLUMNAS[c++], b.cursos[lugar].creditos);
  } else {
    columnaTexto(renglon, COLUMNAS[c++], CURSO_NO_REGISTRADO);
    columnaVacia(renglon, COLUMNAS[c++]);
  }
  std::int64_t suma = 0;
  for (std::size_t i = NOTA_PRACTICA1; i < NOTAS.cuantos; ++i) {
    const std::int32_t nota_ = numeroDe(NOTAS.campos[i], nota);
    columnaNumero(renglon, COLUMNAS[c++], nota_);
    suma += nota_;
  }
  // The mean of five grades, in hundredths: suma / 5 * 100.
  columnaCentesimas(renglon, COLUMNAS[c], suma * 20);
}

// Text: the student on a line of its own, then a table of the grades.
void imprimirTexto(const Boletin& b) {
  if (b.hayAlumno) {
    agregar(salida, "Alumno: ");
    imprimirRegistro(salida, Formato::Texto, ALUMNOS, b.alumno);
  } else {
    agregar(salida, "Alumno no registrado: ");
    Renglon renglon{salida, Formato::Texto};
    columnaTexto(renglon, {"codigo", 0, false}, b.codigo);
    terminarRenglon(renglon);
  }
  if (b.notas.empty()) {
    agregar(salida, "Sin notas.\n");
    return;
  }
  imprimirCabecera(salida, Formato::Texto, COLUMNAS + PRIMERA_DE_CURSO, CUANTAS - PRIMERA_DE_CURSO);
  for (const auto& nota : b.notas) {
    Renglon renglon{salida, Formato::Texto};
    columnasNota(renglon, b, nota.data());
    terminarRenglon(renglon);
  }
}

// CSV and JSON: one row per grade record, each with the student's fields;
// a student with no grades gets one row with the course's columns empty.
void imprimirMaquina(const Boletin& b, Formato formato) {
  imprimirCabecera(salida, formato, COLUMNAS, CUANTAS);
  auto fila = [&](const unsigned char* nota) {
    Renglon renglon{salida, formato};
    columnasAlumno(renglon, b);
    if (nota)
      columnasNota(renglon, b, nota);
    else
      for (std::size_t c = PRIMERA_DE_CURSO; c < CUANTAS; ++c) columnaVacia(renglon, COLUMNAS[c]);
    terminarRenglon(renglon);
  };
  for (const auto& nota : b.notas) fila(nota.data());
  if (b.notas.empty()) fila(nullptr);
}

}  // namespace

int boletin(const Opciones& opciones) {
  Boletin b;
  b.codigo = latin1DeArgumento(opciones.argumentos[0]);
  if (!entrarAlRegistro(opciones) || !leerTodo(b)) return FALLO;
  if (!b.hayAlumno && b.notas.empty()) {
    avisar("no hay alumno ni notas con el codigo " + opciones.argumentos[0]);
    return PROBLEMAS;
  }
  if (opciones.formato == Formato::Texto)
    imprimirTexto(b);
  else
    imprimirMaquina(b, opciones.formato);
  return terminarSalida(salida) ? HECHO : FALLO;
}
