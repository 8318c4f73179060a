// A report card in the text form and the machine forms (the HTML card is in
// boletin_html.cpp), and the means they all print. The forms for people leave
// the student's age out (a card goes home with the student); the machine
// forms carry every field of the student, as exportar does.
#include <string>

#include "boletin.h"
#include "html.h"
#include "mensajes.h"
#include "rotulos.h"

namespace {

// Its length also sets the width of the nombreCurso column below.
constexpr std::string_view CURSO_NO_REGISTRADO = "(curso no registrado)";

// ---- Text: fits 80 columns. Each grade record on a row under the grades'
// labels, with the course's name and credits on the line below it and its
// mark at the end of that line, under the average.

const std::vector<Columna> TEXTO = [] {
  std::vector<Columna> columnas = {{rotuloEnTexto(NOTAS.campos[NOTA_CURSO]), 6, false}};
  columnasDeNotas(columnas, Cabecera::Rotulos);
  return columnas;
}();
constexpr int SEPARACION_TEXTO = 1;
constexpr std::string_view SANGRIA = "       ";  // the course column and its separator

constexpr Columna SUELTA = {"", 0, false};  // a value on its own, unpadded

// Where the rows of grades end: after each column and the separator before it.
const int ANCHO_NOTAS = [] {
  int ancho = -SEPARACION_TEXTO;
  for (const Columna& columna : TEXTO) ancho += columna.ancho + SEPARACION_TEXTO;
  return ancho;
}();

// The signature lines at a card's end, each label under its line, side by side.
constexpr std::string_view FIRMAS_TEXTO =
    "\n\n\n"
    "__________________________________      __________________________________\n"
    "Firma del tutor                         Firma del padre, madre o apoderado\n";

void lineaTexto(Salida& salida, std::string_view latin1) {
  FilaImpresa fila{salida, Formato::Texto};
  columnaTexto(fila, SUELTA, latin1);
  terminarFila(fila);
}

void alumnoTexto(Salida& salida, const Tarjeta& t, const Ajustes& ajustes) {
  membreteEnTexto(salida, "Boletin de notas", ajustes);
  if (!t.alumno) {
    agregar(salida, rotuloDeLinea(ALUMNOS.campos[ALUMNO_CODIGO]));
    lineaTexto(salida, std::string(t.codigo) + "  (alumno no registrado)");
    return;
  }
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (!enLaTarjeta(i)) continue;
    agregar(salida, rotuloDeLinea(campo));
    FilaImpresa fila{salida, Formato::Texto};
    if (campo.regla == Regla::Numero)
      columnaNumero(fila, SUELTA, numeroDe(campo, t.alumno));
    else
      columnaTexto(fila, SUELTA, textoDe(campo, t.alumno));
    terminarFila(fila);
  }
}

// "Fisica, 4 creditos" or "(curso no registrado)".
std::string cursoEnTexto(const DatosCurso* curso) {
  if (!curso) return std::string(CURSO_NO_REGISTRADO);
  return curso->nombre + ", " + std::to_string(curso->creditos) + (curso->creditos == 1 ? " credito" : " creditos");
}

void notaTexto(Salida& salida, const Impresion& impresion, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const std::int64_t promedio = centesimasDeSuma(sumaNotas(nota));
  FilaImpresa fila{salida, Formato::Texto, true, SEPARACION_TEXTO};
  std::size_t c = 0;
  columnaTexto(fila, TEXTO[c++], codigoCurso);
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(fila, TEXTO[c++], numeroDe(NOTAS.campos[i], nota));
  columnaCentesimas(fila, TEXTO[c], promedio);
  terminarFila(fila);
  agregar(salida, SANGRIA);
  const std::string_view condicion = condicionDe(impresion.ajustes, promedio);
  const int antes = ANCHO_NOTAS - static_cast<int>(SANGRIA.size() + condicion.size()) - SEPARACION_TEXTO;
  FilaImpresa curso{salida, Formato::Texto, true, SEPARACION_TEXTO};
  columnaTexto(curso, {"", antes, false}, cursoEnTexto(cursoDe(impresion.cursos, codigoCurso)));
  columnaTexto(curso, SUELTA, condicion);
  terminarFila(curso);
}

// "4.80  Aprobado": a mean and its mark.
std::string mediaConCondicion(std::int64_t centesimas, const Impresion& impresion) {
  return centesimasEnTexto(centesimas, impresion.ajustes.decimal) + "  " +
         std::string(condicionDe(impresion.ajustes, centesimas));
}

// What the weighted mean leaves out goes beside it; under its mark, on a
// line of its own, when it has one.
void mediasTexto(Salida& salida, const Medias& m, const Impresion& impresion) {
  agregar(salida, "\nPromedio simple de los cursos:   " + mediaConCondicion(centesimasDe(m.simple), impresion) + "\n");
  agregar(salida, "Promedio ponderado por creditos: ");
  const bool hay = hayMedia(m.ponderada);
  agregar(salida, hay ? mediaConCondicion(centesimasDe(m.ponderada), impresion) : std::string("-"));
  const std::string omitidos = notaDeOmitidos(m);
  if (omitidos.empty())
    agregar(salida, "\n");
  else if (hay)
    agregar(salida, "\n                                 (" + omitidos + ")\n");
  else
    agregar(salida, " (" + omitidos + ")\n");
}

void tarjetaTexto(Impresion& impresion, const Tarjeta& t, const Medias& m) {
  // A form feed on a line of its own: a printer starts a sheet, and a pager
  // shows the next card from its first line, not glued to "^L".
  if (impresion.impresas > 0) agregar(impresion.salida, "\f\n");
  alumnoTexto(impresion.salida, t, impresion.ajustes);
  agregar(impresion.salida, "\n");
  if (t.cuantas == 0) {
    agregar(impresion.salida, "Sin notas.\n");
  } else {
    imprimirCabecera(impresion.salida, Formato::Texto, TEXTO.data(), TEXTO.size(), SEPARACION_TEXTO);
    for (std::size_t i = 0; i < t.cuantas; ++i) notaTexto(impresion.salida, impresion, t.notas[i]);
    mediasTexto(impresion.salida, m, impresion);
  }
  agregar(impresion.salida, FIRMAS_TEXTO);
}

// ---- CSV and JSON: one row per grade record with the student's fields and
// the student's two means, each field's column as exportar names it.

const std::vector<Columna> COLUMNAS = [] {
  std::vector<Columna> columnas;
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) columnas.push_back(columnaDe(ALUMNOS.campos[i]));
  columnas.push_back(columnaDe(NOTAS.campos[NOTA_CURSO]));
  columnas.push_back({"nombreCurso", static_cast<int>(CURSO_NO_REGISTRADO.size()), false});
  columnas.push_back(columnaDe(CURSOS.campos[CURSO_CREDITOS]));
  columnasDeNotas(columnas, Cabecera::Nombres);
  columnas.push_back({"promedioSimple", 8, true});
  columnas.push_back({"promedioPonderado", 8, true});
  return columnas;
}();
constexpr std::size_t PRIMERA_DE_CURSO = ALUMNO_EDAD + 1;  // after the student's
const std::size_t PRIMERA_MEDIA = COLUMNAS.size() - 2;

void columnasAlumno(FilaImpresa& fila, const Tarjeta& t) {
  columnaTexto(fila, COLUMNAS[ALUMNO_CODIGO], t.codigo);
  for (std::size_t i = ALUMNO_CODIGO + 1; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (!t.alumno)
      columnaVacia(fila, COLUMNAS[i]);
    else if (campo.regla == Regla::Numero)
      columnaNumero(fila, COLUMNAS[i], numeroDe(campo, t.alumno));
    else
      columnaTexto(fila, COLUMNAS[i], textoDe(campo, t.alumno));
  }
}

void columnasNota(FilaImpresa& fila, const CursosLeidos& cursos, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const DatosCurso* curso = cursoDe(cursos, codigoCurso);
  std::size_t c = PRIMERA_DE_CURSO;
  columnaTexto(fila, COLUMNAS[c++], codigoCurso);
  columnaTexto(fila, COLUMNAS[c++], curso ? std::string_view(curso->nombre) : CURSO_NO_REGISTRADO);
  if (curso)
    columnaNumero(fila, COLUMNAS[c++], curso->creditos);
  else
    columnaVacia(fila, COLUMNAS[c++]);
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(fila, COLUMNAS[c++], numeroDe(NOTAS.campos[i], nota));
  columnaCentesimas(fila, COLUMNAS[c], centesimasDeSuma(sumaNotas(nota)));
}

void columnaMedia(FilaImpresa& fila, const Columna& columna, const Media& media) {
  if (hayMedia(media))
    columnaCentesimas(fila, columna, centesimasDe(media));
  else
    columnaVacia(fila, columna);
}

void tarjetaMaquina(Impresion& impresion, const Tarjeta& t, const Medias& m) {
  auto filaDe = [&](const unsigned char* nota) {
    FilaImpresa fila{impresion.salida, impresion.formato};
    columnasAlumno(fila, t);
    if (nota)
      columnasNota(fila, impresion.cursos, nota);
    else
      for (std::size_t c = PRIMERA_DE_CURSO; c < PRIMERA_MEDIA; ++c) columnaVacia(fila, COLUMNAS[c]);
    columnaMedia(fila, COLUMNAS[PRIMERA_MEDIA], m.simple);
    columnaMedia(fila, COLUMNAS[PRIMERA_MEDIA + 1], m.ponderada);
    terminarFila(fila);
  };
  for (std::size_t i = 0; i < t.cuantas; ++i) filaDe(t.notas[i]);
  if (t.cuantas == 0) filaDe(nullptr);
}

}  // namespace

bool enLaTarjeta(std::size_t campo) { return campo != ALUMNO_EDAD; }

std::string_view condicionDe(const Ajustes& ajustes, std::int64_t centesimas) {
  return aprueba(ajustes, centesimas) ? "Aprobado" : "Desaprobado";
}

// The result points into cursos.datos and holds only while that vector does not grow; boletin
// reads all the courses before it prints a card.
const DatosCurso* cursoDe(const CursosLeidos& cursos, std::string_view codigo) {
  const std::uint32_t* lugar = buscarCodigoEn(cursos.indice, codigo);
  return lugar ? &cursos.datos[*lugar] : nullptr;
}

// Each record weighs 1 in the simple mean and its course's credits in the weighted one. Averages
// of 15 with 4 credits and 12 with 2 give 13.50 simple and (60 + 24) / 6 = 14.00 weighted.
Medias mediasDe(const Tarjeta& t, const CursosLeidos& cursos) {
  Medias m;
  for (std::size_t i = 0; i < t.cuantas; ++i) {
    // The sums go in as they are, not as averages already reduced to hundredths, so that loss does
    // not build up from record to record.
    const std::int64_t suma = sumaNotas(t.notas[i]);
    sumar(m.simple, suma, 1);
    const DatosCurso* curso = cursoDe(cursos, textoDe(NOTAS.campos[NOTA_CURSO], t.notas[i]));
    if (!curso)
      ++m.sinCurso;
    else if (curso->creditos <= 0)
      ++m.sinCreditos;
    else
      sumar(m.ponderada, suma, curso->creditos);
  }
  return m;
}

// Both counts are of grade records, so one unknown course with two records counts as 2. With both
// kinds present the parts are joined: "sin contar 1 curso no registrado ni 2 cursos sin creditos".
std::string notaDeOmitidos(const Medias& m) {
  if (m.sinCurso == 0 && m.sinCreditos == 0) return "";
  std::string nota = "sin contar ";
  if (m.sinCurso > 0) nota += cantidad(m.sinCurso, "curso no registrado", "cursos no registrados");
  if (m.sinCurso > 0 && m.sinCreditos > 0) nota += " ni ";
  if (m.sinCreditos > 0) nota += cantidad(m.sinCreditos, "curso sin creditos", "cursos sin creditos");
  return nota;
}

namespace {

void empezarBoletines(Impresion& impresion) {
  if (impresion.formato == Formato::Html)
    empezarPagina(impresion.salida, "Boletines de notas", impresion.ajustes.papel);
  else if (impresion.formato != Formato::Texto)
    imprimirCabecera(impresion.salida, impresion.formato, COLUMNAS.data(), COLUMNAS.size());
}

}  // namespace

void terminarBoletines(Impresion& impresion) {
  if (impresion.formato == Formato::Html && impresion.impresas > 0) terminarPagina(impresion.salida);
}

void imprimirTarjeta(Impresion& impresion, const Tarjeta& t) {
  if (impresion.impresas == 0) empezarBoletines(impresion);
  const Medias medias = mediasDe(t, impresion.cursos);
  switch (impresion.formato) {
    case Formato::Texto: tarjetaTexto(impresion, t, medias); break;
    case Formato::Html: tarjetaHtml(impresion, t, medias); break;
    case Formato::Csv:
    case Formato::Json: tarjetaMaquina(impresion, t, medias); break;
  }
  ++impresion.impresas;
}
