// A report card in the text form and the machine forms (the HTML card is in
// boletin_html.cpp), and the means they all print.
#include <string>

#include "boletin.h"
#include "html.h"
#include "mensajes.h"
#include "rotulos.h"

namespace {

constexpr std::string_view CURSO_NO_REGISTRADO = "(curso no registrado)";

// ---- Text: fits 80 columns. Each grade record on a row under the grades'
// labels, with the course's name and credits on the line below it.

const std::vector<Columna> TEXTO = [] {
  std::vector<Columna> columnas = {{rotuloEnTexto(NOTAS.campos[NOTA_CURSO]), 6, false}};
  columnasDeNotas(columnas, Cabecera::Rotulos);
  return columnas;
}();
constexpr int SEPARACION_TEXTO = 1;
constexpr std::string_view SANGRIA = "       ";  // the course column and its separator

constexpr Columna SUELTA = {"", 0, false};  // a value on its own, unpadded

void lineaTexto(Salida& salida, std::string_view latin1) {
  Renglon renglon{salida, Formato::Texto};
  columnaTexto(renglon, SUELTA, latin1);
  terminarRenglon(renglon);
}

void alumnoTexto(Salida& salida, const Tarjeta& t) {
  agregar(salida, "Boletin de notas\n");
  if (!t.alumno) {
    agregar(salida, rotuloDeLinea(ALUMNOS.campos[ALUMNO_CODIGO]));
    lineaTexto(salida, std::string(t.codigo) + "  (alumno no registrado)");
    return;
  }
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    agregar(salida, rotuloDeLinea(campo));
    Renglon renglon{salida, Formato::Texto};
    if (campo.regla == Regla::Numero)
      columnaNumero(renglon, SUELTA, numeroDe(campo, t.alumno));
    else
      columnaTexto(renglon, SUELTA, textoDe(campo, t.alumno));
    terminarRenglon(renglon);
  }
}

// "Fisica, 4 creditos" or "(curso no registrado)".
std::string cursoEnTexto(const DatosCurso* curso) {
  if (!curso) return std::string(CURSO_NO_REGISTRADO);
  return curso->nombre + ", " + std::to_string(curso->creditos) + (curso->creditos == 1 ? " credito" : " creditos");
}

void notaTexto(Salida& salida, const CursosLeidos& cursos, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  Renglon renglon{salida, Formato::Texto, true, SEPARACION_TEXTO};
  std::size_t c = 0;
  columnaTexto(renglon, TEXTO[c++], codigoCurso);
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(renglon, TEXTO[c++], numeroDe(NOTAS.campos[i], nota));
  columnaCentesimas(renglon, TEXTO[c], centesimasDeSuma(sumaNotas(nota)));
  terminarRenglon(renglon);
  agregar(salida, SANGRIA);
  lineaTexto(salida, cursoEnTexto(cursoDe(cursos, codigoCurso)));
}

void mediasTexto(Salida& salida, const Medias& m) {
  agregar(salida, "\nPromedio simple de los cursos:   " + centesimasEnTexto(centesimasDe(m.simple)) + "\n");
  agregar(salida, "Promedio ponderado por creditos: ");
  agregar(salida, hayMedia(m.ponderada) ? centesimasEnTexto(centesimasDe(m.ponderada)) : std::string("-"));
  const std::string omitidos = notaDeOmitidos(m);
  agregar(salida, omitidos.empty() ? "\n" : " (" + omitidos + ")\n");
}

void tarjetaTexto(Impresion& im, const Tarjeta& t, const Medias& m) {
  // A form feed on a line of its own: a printer starts a sheet, and a pager
  // shows the next card from its first line, not glued to "^L".
  if (im.impresas > 0) agregar(im.salida, "\f\n");
  alumnoTexto(im.salida, t);
  agregar(im.salida, "\n");
  if (t.cuantas == 0) {
    agregar(im.salida, "Sin notas.\n");
    return;
  }
  imprimirCabecera(im.salida, Formato::Texto, TEXTO.data(), TEXTO.size(), SEPARACION_TEXTO);
  for (std::size_t i = 0; i < t.cuantas; ++i) notaTexto(im.salida, im.cursos, t.notas[i]);
  mediasTexto(im.salida, m);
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

void columnasAlumno(Renglon& renglon, const Tarjeta& t) {
  columnaTexto(renglon, COLUMNAS[ALUMNO_CODIGO], t.codigo);
  for (std::size_t i = ALUMNO_CODIGO + 1; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (!t.alumno)
      columnaVacia(renglon, COLUMNAS[i]);
    else if (campo.regla == Regla::Numero)
      columnaNumero(renglon, COLUMNAS[i], numeroDe(campo, t.alumno));
    else
      columnaTexto(renglon, COLUMNAS[i], textoDe(campo, t.alumno));
  }
}

void columnasNota(Renglon& renglon, const CursosLeidos& cursos, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const DatosCurso* curso = cursoDe(cursos, codigoCurso);
  std::size_t c = PRIMERA_DE_CURSO;
  columnaTexto(renglon, COLUMNAS[c++], codigoCurso);
  columnaTexto(renglon, COLUMNAS[c++], curso ? std::string_view(curso->nombre) : CURSO_NO_REGISTRADO);
  if (curso)
    columnaNumero(renglon, COLUMNAS[c++], curso->creditos);
  else
    columnaVacia(renglon, COLUMNAS[c++]);
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(renglon, COLUMNAS[c++], numeroDe(NOTAS.campos[i], nota));
  columnaCentesimas(renglon, COLUMNAS[c], centesimasDeSuma(sumaNotas(nota)));
}

void columnaMedia(Renglon& renglon, const Columna& columna, const Media& media) {
  if (hayMedia(media))
    columnaCentesimas(renglon, columna, centesimasDe(media));
  else
    columnaVacia(renglon, columna);
}

void tarjetaMaquina(Impresion& im, const Tarjeta& t, const Medias& m) {
  auto fila = [&](const unsigned char* nota) {
    Renglon renglon{im.salida, im.formato};
    columnasAlumno(renglon, t);
    if (nota)
      columnasNota(renglon, im.cursos, nota);
    else
      for (std::size_t c = PRIMERA_DE_CURSO; c < PRIMERA_MEDIA; ++c) columnaVacia(renglon, COLUMNAS[c]);
    columnaMedia(renglon, COLUMNAS[PRIMERA_MEDIA], m.simple);
    columnaMedia(renglon, COLUMNAS[PRIMERA_MEDIA + 1], m.ponderada);
    terminarRenglon(renglon);
  };
  for (std::size_t i = 0; i < t.cuantas; ++i) fila(t.notas[i]);
  if (t.cuantas == 0) fila(nullptr);
}

}  // namespace

const DatosCurso* cursoDe(const CursosLeidos& cursos, std::string_view codigo) {
  const std::uint32_t* lugar = buscarCodigoEn(cursos.indice, codigo);
  return lugar ? &cursos.datos[*lugar] : nullptr;
}

Medias mediasDe(const Tarjeta& t, const CursosLeidos& cursos) {
  Medias m;
  for (std::size_t i = 0; i < t.cuantas; ++i) {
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

std::string notaDeOmitidos(const Medias& m) {
  if (m.sinCurso == 0 && m.sinCreditos == 0) return "";
  std::string nota = "sin contar ";
  if (m.sinCurso > 0) nota += cantidad(m.sinCurso, "curso no registrado", "cursos no registrados");
  if (m.sinCurso > 0 && m.sinCreditos > 0) nota += " ni ";
  if (m.sinCreditos > 0) nota += cantidad(m.sinCreditos, "curso sin creditos", "cursos sin creditos");
  return nota;
}

namespace {

void empezarBoletines(Impresion& im) {
  if (im.formato == Formato::Html)
    empezarPagina(im.salida, "Boletines de notas");
  else if (im.formato != Formato::Texto)
    imprimirCabecera(im.salida, im.formato, COLUMNAS.data(), COLUMNAS.size());
}

}  // namespace

void terminarBoletines(Impresion& im) {
  if (im.formato == Formato::Html && im.impresas > 0) terminarPagina(im.salida);
}

void imprimirTarjeta(Impresion& im, const Tarjeta& t) {
  if (im.impresas == 0) empezarBoletines(im);
  const Medias medias = mediasDe(t, im.cursos);
  switch (im.formato) {
    case Formato::Texto: tarjetaTexto(im, t, medias); break;
    case Formato::Html: tarjetaHtml(im, t, medias); break;
    case Formato::Csv:
    case Formato::Json: tarjetaMaquina(im, t, medias); break;
  }
  ++im.impresas;
}
