// A class list in each form: text in 80 columns, CSV and JSON rows, and the
// printable page with a histogram of the averages. The forms for people
// count the records whose average reaches the pass mark and those below it
// (per record: a pupil with two records of the course counts in each).
#include <string>

#include "html.h"
#include "lista.h"
#include "mensajes.h"
#include "rotulos.h"

namespace {

// Stands in for the course's name in every form, CSV and JSON included, when grade records exist
// for a code that has no course record.
constexpr std::string_view CURSO_NO_REGISTRADO = "(curso no registrado)";
constexpr std::string_view ALUMNO_NO_REGISTRADO = "(alumno no registrado)";

// The code comes from the grade record, not from a student record, so a row whose student is not
// registered still shows one.
std::string_view codigoDe(const FilaLista& f) { return textoDe(NOTAS.campos[NOTA_ALUMNO], f.nota); }

// ---- Text: one row per record in 79 columns, the grades under their short
// labels.

const std::vector<Columna> TEXTO = [] {
  std::vector<Columna> columnas = {{rotuloEnTexto(ALUMNOS.campos[ALUMNO_CODIGO]), 9, false},
                                   {rotuloEnTexto(ALUMNOS.campos[ALUMNO_APELLIDO]), 11, false},
                                   {rotuloEnTexto(ALUMNOS.campos[ALUMNO_NOMBRE]), 10, false}};
  columnasDeNotas(columnas, Cabecera::Cortos);
  return columnas;
}();
constexpr int SEPARACION = 1;
// A record of a code with no student: its words across both name columns.
constexpr Columna SIN_ALUMNO = {"", 11 + SEPARACION + 10, false};
constexpr Columna SUELTA = {"", 0, false};

void dato(Salida& salida, const Campo& campo, std::string_view latin1) {
  agregar(salida, rotuloDeLinea(campo));
  FilaImpresa fila{salida, Formato::Texto};
  columnaTexto(fila, SUELTA, latin1);
  terminarFila(fila);
}

void filaTexto(Salida& salida, const FilaLista& f) {
  FilaImpresa fila{salida, Formato::Texto, true, SEPARACION};
  std::size_t c = 0;
  columnaTexto(fila, TEXTO[c++], codigoDe(f));
  if (f.conAlumno) {
    columnaTexto(fila, TEXTO[c++], f.apellido);
    columnaTexto(fila, TEXTO[c++], f.nombre);
  } else {
    columnaTexto(fila, SIN_ALUMNO, ALUMNO_NO_REGISTRADO);
    c += 2;
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(fila, TEXTO[c++], numeroDe(NOTAS.campos[i], f.nota));
  columnaCentesimas(fila, TEXTO[c], centesimasDeSuma(sumaNotas(f.nota)));
  terminarFila(fila);
}

// Below an extreme's figure, a line per pupil named, then how many more.
constexpr std::size_t SANGRIA = 23;

void nombradosTexto(Salida& salida, const Extremo& e) {
  for (const FilaLista* f : e.nombrados) {
    agregar(salida, std::string(SANGRIA, ' '));
    FilaImpresa fila{salida, Formato::Texto, true, SEPARACION};
    columnaTexto(fila, SUELTA, codigoDe(*f));
    columnaTexto(fila, SUELTA, f->conAlumno ? std::string_view(f->apellido) : ALUMNO_NO_REGISTRADO);
    if (f->conAlumno) columnaTexto(fila, SUELTA, f->nombre);
    terminarFila(fila);
  }
  if (e.alumnos > e.nombrados.size())
    agregar(salida, std::string(SANGRIA, ' ') + "y " + std::to_string(e.alumnos - e.nombrados.size()) + " mas\n");
}

// The class's counts, each on its line, the figures from SANGRIA on.
void cuentasTexto(Salida& salida, const Lista& l) {
  const std::size_t registros = l.filas.size();
  agregar(salida, "Alumnos:               " + std::to_string(l.alumnos) + "\n");
  agregar(salida, "Registros:             " + std::to_string(registros) + "\n");
  agregar(salida, "Aprobados:             " + std::to_string(l.aprobados) + "\n");
  agregar(salida, "Desaprobados:          " + std::to_string(registros - l.aprobados) + "\n");
}

void listaTexto(Salida& salida, const Lista& l, const Ajustes& ajustes) {
  membreteEnTexto(salida, "Lista de clase", ajustes);
  dato(salida, NOTAS.campos[NOTA_CURSO], l.codigo);
  dato(salida, CURSOS.campos[CURSO_NOMBRE], l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO);
  if (l.hayCurso) agregar(salida, rotuloDeLinea(CURSOS.campos[CURSO_CREDITOS]) + std::to_string(l.creditos) + "\n");
  agregar(salida, "\n");
  if (l.filas.empty()) {
    agregar(salida, "Sin notas.\n\n");
    cuentasTexto(salida, l);
    return;
  }
  imprimirCabecera(salida, Formato::Texto, TEXTO.data(), TEXTO.size(), SEPARACION);
  for (const FilaLista& f : l.filas) filaTexto(salida, f);
  agregar(salida, "\n");
  cuentasTexto(salida, l);
  const char decimal = ajustes.decimal;
  agregar(salida, "Promedio de la clase:  " + centesimasEnTexto(centesimasDe(l.media), decimal) + "\n");
  agregar(salida, "Promedio mas bajo:     " + centesimasEnTexto(l.bajo.promedio, decimal) + "\n");
  nombradosTexto(salida, l.bajo);
  agregar(salida, "Promedio mas alto:     " + centesimasEnTexto(l.alto.promedio, decimal) + "\n");
  nombradosTexto(salida, l.alto);
}

// ---- CSV and JSON: one row per record, the course's columns first, the
// class's pupils and whether the record's average is its lowest or highest
// (1 or 0, every such record marked) last.

const std::vector<Columna> COLUMNAS = [] {
  std::vector<Columna> columnas = {columnaDe(NOTAS.campos[NOTA_CURSO]), {"nombreCurso", 0, false},
                                   columnaDe(CURSOS.campos[CURSO_CREDITOS])};
  for (std::size_t i = ALUMNO_CODIGO; i <= ALUMNO_NOMBRE; ++i) columnas.push_back(columnaDe(ALUMNOS.campos[i]));
  columnasDeNotas(columnas, Cabecera::Nombres);
  for (const char* nombre : {"alumnos", "masBajo", "masAlto"}) columnas.push_back({nombre, 0, true});
  return columnas;
}();

void filaMaquina(Salida& salida, Formato formato, const Lista& l, const FilaLista& f) {
  FilaImpresa fila{salida, formato};
  std::size_t c = 0;
  columnaTexto(fila, COLUMNAS[c++], l.codigo);
  columnaTexto(fila, COLUMNAS[c++], l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO);
  if (l.hayCurso)
    columnaNumero(fila, COLUMNAS[c++], l.creditos);
  else
    columnaVacia(fila, COLUMNAS[c++]);
  columnaTexto(fila, COLUMNAS[c++], codigoDe(f));
  for (const std::string* texto : {&f.apellido, &f.nombre}) {
    if (f.conAlumno)
      columnaTexto(fila, COLUMNAS[c++], *texto);
    else
      columnaVacia(fila, COLUMNAS[c++]);
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(fila, COLUMNAS[c++], numeroDe(NOTAS.campos[i], f.nota));
  const std::int64_t promedio = centesimasDeSuma(sumaNotas(f.nota));
  columnaCentesimas(fila, COLUMNAS[c++], promedio);
  columnaNumero(fila, COLUMNAS[c++], static_cast<std::int64_t>(l.alumnos));
  columnaNumero(fila, COLUMNAS[c++], promedio == l.bajo.promedio);
  columnaNumero(fila, COLUMNAS[c], promedio == l.alto.promedio);
  terminarFila(fila);
}

// ---- HTML: the course, the table, the figures, the histogram.

// The table's head: the student, then the grades.
std::string cabeceraHtml() {
  std::string cabecera = "<table class=\"lista\">\n<thead><tr>";
  for (std::size_t i = ALUMNO_CODIGO; i <= ALUMNO_NOMBRE; ++i) cabecera += celdaRotulo(ALUMNOS.campos[i]);
  return cabecera + celdasDeNotas() + "</tr></thead>\n";
}

// How many of the table's last rows print on the sheet of the figures.
constexpr std::size_t FILAS_CON_CIFRAS = 3;

void filaHtml(Salida& salida, const FilaLista& f) {
  agregar(salida, "<tr>");
  celdaTexto(salida, codigoDe(f));
  if (f.conAlumno) {
    celdaTexto(salida, f.apellido);
    celdaTexto(salida, f.nombre);
  } else {
    // Spans the surname and name columns, so the row still fills the nine of the heading.
    agregar(salida, "<td colspan=\"2\">(alumno no registrado)</td>");
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) celdaNumero(salida, numeroDe(NOTAS.campos[i], f.nota));
  celdaCentesimas(salida, centesimasDeSuma(sumaNotas(f.nota)));
  agregar(salida, "</tr>\n");
}

// The table of the records: its last rows in a body of their own that stays
// whole (tbody.fin), which the figures after it keep on their sheet.
void tablaHtml(Salida& salida, const Lista& l) {
  agregar(salida, cabeceraHtml());
  const std::size_t antes = l.filas.size() > FILAS_CON_CIFRAS ? l.filas.size() - FILAS_CON_CIFRAS : 0;
  if (antes > 0) agregar(salida, "<tbody>\n");
  for (std::size_t i = 0; i < l.filas.size(); ++i) {
    if (i == antes) agregar(salida, antes > 0 ? "</tbody>\n<tbody class=\"fin\">\n" : "<tbody class=\"fin\">\n");
    filaHtml(salida, l.filas[i]);
  }
  agregar(salida, "</tbody>\n</table>\n");
}

// Both strings go into the markup as given: labels may carry HTML entities, and values are numbers
// already turned to text. Text from the register goes through celdaTexto instead.
void cifra(Salida& salida, const char* rotulo, const std::string& valor) {
  agregar(salida, std::string("<tr><th>") + rotulo + "</th><td class=\"n\">" + valor + "</td></tr>\n");
}

// An extreme's figure, and beside it the pupils named, one a line.
void cifraExtremo(Salida& salida, const char* rotulo, const Extremo& e, char decimal) {
  agregar(salida, std::string("<tr><th>") + rotulo + "</th><td class=\"n\">" + centesimasEnTexto(e.promedio, decimal) +
                      "</td><td>");
  for (const FilaLista* f : e.nombrados) {
    if (f != e.nombrados.front()) agregar(salida, "<br>");
    escaparHtml(salida, codigoDe(*f));
    agregar(salida, " ");
    if (f->conAlumno) {
      escaparHtml(salida, f->apellido);
      agregar(salida, ", ");
      escaparHtml(salida, f->nombre);
    } else {
      agregar(salida, ALUMNO_NO_REGISTRADO);
    }
  }
  if (e.alumnos > e.nombrados.size())
    agregar(salida, "<br>y " + std::to_string(e.alumnos - e.nombrados.size()) + " m&aacute;s");
  agregar(salida, "</td></tr>\n");
}

// Ten bands of two points, 0 to under 2 ... 18 to 20 inclusive; averages
// outside 0 to 20 (never stored by the entry screens) fall in none.
constexpr int TRAMOS = 10;

void histograma(Salida& salida, const Lista& l) {
  std::int64_t cuantos[TRAMOS] = {};
  for (const FilaLista& f : l.filas) {
    const std::int64_t promedio = centesimasDeSuma(sumaNotas(f.nota));
    // Keeps the index below inside the array: 2150 / 200 would give 10, one past the last band,
    // and -150 / 200 would give 0 and count in the first. Records left out here still count in the
    // class figures, so the bars can add up to less than Registros.
    if (promedio < 0 || promedio > 2000) continue;
    // In hundredths a band is 200 wide: 1350 / 200 = 6, the band "12-14", and 1999 / 200 = 9.
    // Exactly 2000 would give 10, so it is put in the last band by hand.
    ++cuantos[promedio == 2000 ? TRAMOS - 1 : promedio / 200];
  }
  // Starts at 1, not 0, so the chart's scale is not zero when no average falls in a band.
  std::int64_t mayor = 1;
  std::vector<Barra> barras;
  for (int t = 0; t < TRAMOS; ++t) {
    if (cuantos[t] > mayor) mayor = cuantos[t];
    barras.push_back({std::to_string(2 * t) + "-" + std::to_string(2 * t + 2), cuantos[t], std::to_string(cuantos[t])});
  }
  graficoBarras(
      salida, barras, mayor, {0, mayor}, [](std::int64_t n) { return std::to_string(n); },
      "Cu&aacute;ntos promedios caen en cada tramo de dos puntos (el &uacute;ltimo, de 18 a 20 "
      "inclusive).");
}

// The course: its code, its name and, when stored, its credits, each on a
// row after its field's heading.
void cursoHtml(Salida& salida, const Lista& l) {
  const auto fila = [&](const Campo& campo, auto&& celda) {
    agregar(salida, "<tr>");
    agregar(salida, celdaRotulo(campo));
    celda();
    agregar(salida, "</tr>\n");
  };
  agregar(salida, "<table class=\"curso\">\n<tbody>\n");
  fila(NOTAS.campos[NOTA_CURSO], [&] { celdaTexto(salida, l.codigo); });
  fila(CURSOS.campos[CURSO_NOMBRE],
       [&] { celdaTexto(salida, l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO); });
  if (l.hayCurso) fila(CURSOS.campos[CURSO_CREDITOS], [&] { celdaNumero(salida, l.creditos); });
  agregar(salida, "</tbody>\n</table>\n");
}

void listaHtml(Salida& salida, const Lista& l, const Ajustes& ajustes) {
  empezarPagina(salida, "Lista de clase", ajustes.papel);
  empezarHoja(salida, "Lista de clase", ajustes);
  cursoHtml(salida, l);
  if (l.filas.empty()) {
    agregar(salida, "<p>Sin notas.</p>\n");
  } else {
    tablaHtml(salida, l);
    agregar(salida, "<table class=\"cifras\">\n<tbody>\n");
    cifra(salida, "Alumnos", std::to_string(l.alumnos));
    cifra(salida, "Registros", std::to_string(l.filas.size()));
    cifra(salida, "Aprobados", std::to_string(l.aprobados));
    cifra(salida, "Desaprobados", std::to_string(l.filas.size() - l.aprobados));
    cifra(salida, "Promedio de la clase", centesimasEnTexto(centesimasDe(l.media), ajustes.decimal));
    cifraExtremo(salida, "Promedio m&aacute;s bajo", l.bajo, ajustes.decimal);
    cifraExtremo(salida, "Promedio m&aacute;s alto", l.alto, ajustes.decimal);
    agregar(salida, "</tbody>\n</table>\n");
    histograma(salida, l);
  }
  terminarHoja(salida);
  terminarPagina(salida);
}

}  // namespace

void imprimirLista(Salida& salida, Formato formato, const Lista& l, const Ajustes& ajustes) {
  switch (formato) {
    case Formato::Texto: listaTexto(salida, l, ajustes); return;
    case Formato::Html: listaHtml(salida, l, ajustes); return;
    case Formato::Csv:
    case Formato::Json: break;
  }
  imprimirCabecera(salida, formato, COLUMNAS.data(), COLUMNAS.size());
  for (const FilaLista& f : l.filas) filaMaquina(salida, formato, l, f);
}
