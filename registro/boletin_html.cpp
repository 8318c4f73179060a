// A report card as a section of the printable page: the student, a table of
// the grade records, the two means, and a bar per record's average.
#include "boletin.h"
#include "html.h"
#include "rotulos.h"

namespace {

// The head of the grades' table, alike on every card: the course, its name
// and credits, then the grades.
const std::string CABECERA_NOTAS = "<table class=\"notas\">\n<thead><tr>" + celdaRotulo(NOTAS.campos[NOTA_CURSO]) +
                                   "<th>Nombre del curso</th>" + celdaRotulo(CURSOS.campos[CURSO_CREDITOS]) +
                                   celdasDeNotas() + "</tr></thead>\n<tbody>\n";

void alumnoHtml(Salida& salida, const Tarjeta& t) {
  agregar(salida, "<table class=\"alumno\">\n<tbody>\n");
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (!t.alumno && i != ALUMNO_CODIGO) continue;
    agregar(salida, "<tr>");
    agregar(salida, celdaRotulo(campo));
    if (i == ALUMNO_CODIGO)
      celdaTexto(salida, t.codigo);
    else if (campo.regla == Regla::Numero)
      celdaNumero(salida, numeroDe(campo, t.alumno));
    else
      celdaTexto(salida, textoDe(campo, t.alumno));
    agregar(salida, "</tr>\n");
  }
  if (!t.alumno) agregar(salida, "<tr><th>Alumno</th><td>(alumno no registrado)</td></tr>\n");
  agregar(salida, "</tbody>\n</table>\n");
}

void notaHtml(Salida& salida, const CursosLeidos& cursos, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const DatosCurso* curso = cursoDe(cursos, codigoCurso);
  agregar(salida, "<tr>");
  celdaTexto(salida, codigoCurso);
  if (curso) {
    celdaTexto(salida, curso->nombre);
    celdaNumero(salida, curso->creditos);
  } else {
    agregar(salida, "<td>(curso no registrado)</td>");
    celdaVacia(salida);
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) celdaNumero(salida, numeroDe(NOTAS.campos[i], nota));
  celdaCentesimas(salida, centesimasDeSuma(sumaNotas(nota)));
  agregar(salida, "</tr>\n");
}

void mediasHtml(Salida& salida, const Medias& m) {
  agregar(salida, "<table class=\"medias\">\n<tbody>\n<tr><th>Promedio simple de los cursos</th>");
  celdaCentesimas(salida, centesimasDe(m.simple));
  agregar(salida, "</tr>\n<tr><th>Promedio ponderado por cr&eacute;ditos</th>");
  if (hayMedia(m.ponderada))
    celdaCentesimas(salida, centesimasDe(m.ponderada));
  else
    agregar(salida, "<td class=\"n\">-</td>");
  agregar(salida, "</tr>\n</tbody>\n</table>\n");
  const std::string omitidos = notaDeOmitidos(m);
  if (!omitidos.empty()) agregar(salida, "<p>Promedio ponderado " + omitidos + ".</p>\n");
}

std::string notaDeEscala(std::int64_t centesimas) { return std::to_string(centesimas / 100); }

void graficoHtml(Salida& salida, const Tarjeta& t) {
  std::vector<Barra> barras;
  for (std::size_t i = 0; i < t.cuantas; ++i) {
    const std::int64_t promedio = centesimasDeSuma(sumaNotas(t.notas[i]));
    barras.push_back(
        {std::string(textoDe(NOTAS.campos[NOTA_CURSO], t.notas[i])), promedio, centesimasEnTexto(promedio)});
  }
  graficoBarras(salida, barras, 2000, {0, 500, 1000, 1500, 2000}, notaDeEscala,
                "Promedio de cada curso, en la escala de 0 a 20.");
}

}  // namespace

void tarjetaHtml(Impresion& impresion, const Tarjeta& t, const Medias& m) {
  empezarHoja(impresion.salida, "Bolet&iacute;n de notas");
  alumnoHtml(impresion.salida, t);
  if (t.cuantas == 0) {
    agregar(impresion.salida, "<p>Sin notas.</p>\n");
  } else {
    agregar(impresion.salida, CABECERA_NOTAS);
    for (std::size_t i = 0; i < t.cuantas; ++i) notaHtml(impresion.salida, impresion.cursos, t.notas[i]);
    agregar(impresion.salida, "</tbody>\n</table>\n");
    mediasHtml(impresion.salida, m);
    graficoHtml(impresion.salida, t);
  }
  terminarHoja(impresion.salida);
}
