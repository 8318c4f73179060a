// A class list in each form: text in 80 columns, CSV and JSON rows, and the
// printable page with a histogram of the averages.
#include <string>

#include "html.h"
#include "lista.h"
#include "mensajes.h"

namespace {

constexpr std::string_view CURSO_NO_REGISTRADO = "(curso no registrado)";
constexpr std::string_view ALUMNO_NO_REGISTRADO = "(alumno no registrado)";

std::string_view codigoDe(const FilaLista& f) { return textoDe(NOTAS.campos[NOTA_ALUMNO], f.nota); }

// ---- Text: one row per record in 79 columns.

constexpr Columna TEXTO[] = {
    {"Codigo", 9, false}, {"Apellido", 11, false}, {"Nombre", 10, false}, {"Pract.1", 7, true},  {"Pract.2", 7, true},
    {"Pract.3", 7, true}, {"Parcial", 7, true},    {"Final", 5, true},    {"Promedio", 8, true},
};
constexpr std::size_t CUANTAS_TEXTO = sizeof TEXTO / sizeof TEXTO[0];
constexpr int SEPARACION = 1;
// A record of a code with no student: its words across both name columns.
constexpr Columna SIN_ALUMNO = {"", 11 + SEPARACION + 10, false};
constexpr Columna SUELTA = {"", 0, false};

void dato(Salida& salida, const char* rotulo, std::string_view latin1) {
  agregar(salida, rotulo);
  Renglon renglon{salida, Formato::Texto};
  columnaTexto(renglon, SUELTA, latin1);
  terminarRenglon(renglon);
}

void filaTexto(Salida& salida, const FilaLista& f) {
  Renglon renglon{salida, Formato::Texto, true, SEPARACION};
  std::size_t c = 0;
  columnaTexto(renglon, TEXTO[c++], codigoDe(f));
  if (f.conAlumno) {
    columnaTexto(renglon, TEXTO[c++], f.apellido);
    columnaTexto(renglon, TEXTO[c++], f.nombre);
  } else {
    columnaTexto(renglon, SIN_ALUMNO, ALUMNO_NO_REGISTRADO);
    c += 2;
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(renglon, TEXTO[c++], numeroDe(NOTAS.campos[i], f.nota));
  columnaCentesimas(renglon, TEXTO[c], centesimasDeSuma(sumaNotas(f.nota)));
  terminarRenglon(renglon);
}

// Below an extreme's figure, a line per pupil named, then how many more.
constexpr std::size_t SANGRIA = 23;

void nombradosTexto(Salida& salida, const Extremo& e) {
  for (const FilaLista* f : e.nombrados) {
    agregar(salida, std::string(SANGRIA, ' '));
    Renglon renglon{salida, Formato::Texto, true, SEPARACION};
    columnaTexto(renglon, SUELTA, codigoDe(*f));
    columnaTexto(renglon, SUELTA, f->conAlumno ? std::string_view(f->apellido) : ALUMNO_NO_REGISTRADO);
    if (f->conAlumno) columnaTexto(renglon, SUELTA, f->nombre);
    terminarRenglon(renglon);
  }
  if (e.alumnos > e.nombrados.size())
    agregar(salida, std::string(SANGRIA, ' ') + "y " + std::to_string(e.alumnos - e.nombrados.size()) + " mas\n");
}

void listaTexto(Salida& salida, const Lista& l) {
  agregar(salida, "Lista de clase\n");
  dato(salida, "Curso:     ", l.codigo);
  dato(salida, "Nombre:    ", l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO);
  if (l.hayCurso) agregar(salida, "Creditos:  " + std::to_string(l.creditos) + "\n");
  agregar(salida, "\n");
  if (l.filas.empty()) {
    agregar(salida, "Sin notas.\n\nAlumnos:               0\nRegistros:             0\n");
    return;
  }
  imprimirCabecera(salida, Formato::Texto, TEXTO, CUANTAS_TEXTO, SEPARACION);
  for (const FilaLista& f : l.filas) filaTexto(salida, f);
  agregar(salida, "\nAlumnos:               " + std::to_string(l.alumnos) + "\n");
  agregar(salida, "Registros:             " + std::to_string(l.filas.size()) + "\n");
  agregar(salida, "Promedio de la clase:  " + centesimasEnTexto(centesimasDe(l.media)) + "\n");
  agregar(salida, "Promedio mas bajo:     " + centesimasEnTexto(l.bajo.promedio) + "\n");
  nombradosTexto(salida, l.bajo);
  agregar(salida, "Promedio mas alto:     " + centesimasEnTexto(l.alto.promedio) + "\n");
  nombradosTexto(salida, l.alto);
}

// ---- CSV and JSON: one row per record, the course's columns first, the
// class's pupils and whether the record's average is its lowest or highest
// (1 or 0, every such record marked) last.

const Columna COLUMNAS[] = {
    columnaDe(NOTAS.campos[NOTA_CURSO]),
    {"nombreCurso", 0, false},
    columnaDe(CURSOS.campos[CURSO_CREDITOS]),
    columnaDe(ALUMNOS.campos[ALUMNO_CODIGO]),
    columnaDe(ALUMNOS.campos[ALUMNO_APELLIDO]),
    columnaDe(ALUMNOS.campos[ALUMNO_NOMBRE]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA1]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA2]),
    columnaDe(NOTAS.campos[NOTA_PRACTICA3]),
    columnaDe(NOTAS.campos[NOTA_PARCIAL]),
    columnaDe(NOTAS.campos[NOTA_FINAL]),
    {"promedio", 0, true},
    {"alumnos", 0, true},
    {"masBajo", 0, true},
    {"masAlto", 0, true},
};
constexpr std::size_t CUANTAS = sizeof COLUMNAS / sizeof COLUMNAS[0];

void filaMaquina(Salida& salida, Formato formato, const Lista& l, const FilaLista& f) {
  Renglon renglon{salida, formato};
  std::size_t c = 0;
  columnaTexto(renglon, COLUMNAS[c++], l.codigo);
  columnaTexto(renglon, COLUMNAS[c++], l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO);
  if (l.hayCurso)
    columnaNumero(renglon, COLUMNAS[c++], l.creditos);
  else
    columnaVacia(renglon, COLUMNAS[c++]);
  columnaTexto(renglon, COLUMNAS[c++], codigoDe(f));
  for (const std::string* texto : {&f.apellido, &f.nombre}) {
    if (f.conAlumno)
      columnaTexto(renglon, COLUMNAS[c++], *texto);
    else
      columnaVacia(renglon, COLUMNAS[c++]);
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i)
    columnaNumero(renglon, COLUMNAS[c++], numeroDe(NOTAS.campos[i], f.nota));
  const std::int64_t promedio = centesimasDeSuma(sumaNotas(f.nota));
  columnaCentesimas(renglon, COLUMNAS[c++], promedio);
  columnaNumero(renglon, COLUMNAS[c++], static_cast<std::int64_t>(l.alumnos));
  columnaNumero(renglon, COLUMNAS[c++], promedio == l.bajo.promedio);
  columnaNumero(renglon, COLUMNAS[c], promedio == l.alto.promedio);
  terminarRenglon(renglon);
}

// ---- HTML: the course, the table, the figures, the histogram.

constexpr const char* CABECERA_HTML =
    "<table class=\"lista\">\n<thead><tr><th>C&oacute;digo</th><th>Apellido</th><th>Nombre</th>"
    "<th>Pr&aacute;ctica 1</th><th>Pr&aacute;ctica 2</th><th>Pr&aacute;ctica 3</th><th>Examen parcial</th>"
    "<th>Examen final</th><th>Promedio</th></tr></thead>\n<tbody>\n";

void filaHtml(Salida& salida, const FilaLista& f) {
  agregar(salida, "<tr>");
  celdaTexto(salida, codigoDe(f));
  if (f.conAlumno) {
    celdaTexto(salida, f.apellido);
    celdaTexto(salida, f.nombre);
  } else {
    agregar(salida, "<td colspan=\"2\">(alumno no registrado)</td>");
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) celdaNumero(salida, numeroDe(NOTAS.campos[i], f.nota));
  celdaCentesimas(salida, centesimasDeSuma(sumaNotas(f.nota)));
  agregar(salida, "</tr>\n");
}

void cifra(Salida& salida, const char* rotulo, const std::string& valor) {
  agregar(salida, std::string("<tr><th>") + rotulo + "</th><td class=\"n\">" + valor + "</td></tr>\n");
}

// An extreme's figure, and beside it the pupils named, one a line.
void cifraExtremo(Salida& salida, const char* rotulo, const Extremo& e) {
  agregar(salida,
          std::string("<tr><th>") + rotulo + "</th><td class=\"n\">" + centesimasEnTexto(e.promedio) + "</td><td>");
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
    if (promedio < 0 || promedio > 2000) continue;
    ++cuantos[promedio == 2000 ? TRAMOS - 1 : promedio / 200];
  }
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

void listaHtml(Salida& salida, const Lista& l) {
  empezarPagina(salida, "Lista de clase");
  empezarHoja(salida, "Lista de clase");
  agregar(salida, "<table class=\"curso\">\n<tbody>\n<tr><th>Curso</th>");
  celdaTexto(salida, l.codigo);
  agregar(salida, "</tr>\n<tr><th>Nombre</th>");
  celdaTexto(salida, l.hayCurso ? std::string_view(l.nombre) : CURSO_NO_REGISTRADO);
  agregar(salida, "</tr>\n");
  if (l.hayCurso) cifra(salida, "Cr&eacute;ditos", std::to_string(l.creditos));
  agregar(salida, "</tbody>\n</table>\n");
  if (l.filas.empty()) {
    agregar(salida, "<p>Sin notas.</p>\n");
  } else {
    agregar(salida, CABECERA_HTML);
    for (const FilaLista& f : l.filas) filaHtml(salida, f);
    agregar(salida, "</tbody>\n</table>\n<table class=\"cifras\">\n<tbody>\n");
    cifra(salida, "Alumnos", std::to_string(l.alumnos));
    cifra(salida, "Registros", std::to_string(l.filas.size()));
    cifra(salida, "Promedio de la clase", centesimasEnTexto(centesimasDe(l.media)));
    cifraExtremo(salida, "Promedio m&aacute;s bajo", l.bajo);
    cifraExtremo(salida, "Promedio m&aacute;s alto", l.alto);
    agregar(salida, "</tbody>\n</table>\n");
    histograma(salida, l);
  }
  terminarHoja(salida);
  terminarPagina(salida);
}

}  // namespace

void imprimirLista(Salida& salida, Formato formato, const Lista& l) {
  switch (formato) {
    case Formato::Texto: listaTexto(salida, l); return;
    case Formato::Html: listaHtml(salida, l); return;
    case Formato::Csv:
    case Formato::Json: break;
  }
  imprimirCabecera(salida, formato, COLUMNAS, CUANTAS);
  for (const FilaLista& f : l.filas) filaMaquina(salida, formato, l, f);
}
