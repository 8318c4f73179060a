// A report card as a section of the printable page: the school's heading and
// the card's number in the printout, the student, a table of the grade
// records each with its mark, the two means with theirs, a bar per record's
// average, and the signature lines.
#include "boletin.h"
#include "html.h"
#include "rotulos.h"

namespace {

// The head of the grades' table, alike on every card: the course, its name
// and credits, then the grades, then the mark.
const std::string CABECERA_NOTAS = "<table class=\"notas\">\n<thead><tr>" + celdaRotulo(NOTAS.campos[NOTA_CURSO]) +
                                   "<th>Nombre del curso</th>" + celdaRotulo(CURSOS.campos[CURSO_CREDITOS]) +
                                   celdasDeNotas() + "<th>Condici&oacute;n</th></tr></thead>\n<tbody>\n";

// Goes on each card, also one with no grades, since tarjetaHtml adds it after both branches.
constexpr const char* FIRMAS =
    "<div class=\"firmas\">\n<p>Firma del tutor</p>\n<p>Firma del padre, madre o apoderado</p>\n</div>\n";

// condicionDe returns one of two fixed words with no character special to HTML, so the word goes
// into the cell as it is.
void celdaCondicion(Salida& salida, const Ajustes& ajustes, std::int64_t centesimas) {
  agregar(salida, "<td>");
  agregar(salida, condicionDe(ajustes, centesimas));
  agregar(salida, "</td>");
}

// One row per field that enLaTarjeta lets through. With no student record the table still has the
// code, followed by a row saying the student is not registered.
void alumnoHtml(Salida& salida, const Tarjeta& t) {
  agregar(salida, "<table class=\"alumno\">\n<tbody>\n");
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    // Without a record only the code gets past this test, which also keeps numeroDe and textoDe
    // below from being handed a null record.
    if ((!t.alumno && i != ALUMNO_CODIGO) || !enLaTarjeta(i)) continue;
    agregar(salida, "<tr>");
    agregar(salida, celdaRotulo(campo));
    // The code comes from the card, not the record, so it prints whether or not the student is
    // stored.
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

// Writes one row, its cells in the order of the headings in CABECERA_NOTAS; a cell added or moved
// here needs the same change there.
void notaHtml(Salida& salida, const Impresion& impresion, const unsigned char* nota) {
  const std::string_view codigoCurso = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const DatosCurso* curso = cursoDe(impresion.cursos, codigoCurso);
  // Worked out once, so the average shown and the mark beside it rest on the same hundredths.
  const std::int64_t promedio = centesimasDeSuma(sumaNotas(nota));
  agregar(salida, "<tr>");
  celdaTexto(salida, codigoCurso);
  if (curso) {
    celdaTexto(salida, curso->nombre);
    celdaNumero(salida, curso->creditos);
  } else {
    // Two cells, for name and credits, as in the other branch; otherwise the grades would slide
    // under the wrong headings.
    agregar(salida, "<td>(curso no registrado)</td>");
    celdaVacia(salida);
  }
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) celdaNumero(salida, numeroDe(NOTAS.campos[i], nota));
  celdaCentesimas(salida, promedio);
  celdaCondicion(salida, impresion.ajustes, promedio);
  agregar(salida, "</tr>\n");
}

// Needs at least one grade record: mediasDe adds each one to the simple mean, which is therefore
// read here without asking hayMedia.
void mediasHtml(Salida& salida, const Medias& m, const Ajustes& ajustes) {
  agregar(salida, "<table class=\"medias\">\n<tbody>\n<tr><th>Promedio simple de los cursos</th>");
  celdaCentesimas(salida, centesimasDe(m.simple));
  celdaCondicion(salida, ajustes, centesimasDe(m.simple));
  agregar(salida, "</tr>\n<tr><th>Promedio ponderado por cr&eacute;ditos</th>");
  // The weighted mean can be missing even with grades, when no record's course is stored with
  // positive credits.
  if (hayMedia(m.ponderada)) {
    celdaCentesimas(salida, centesimasDe(m.ponderada));
    celdaCondicion(salida, ajustes, centesimasDe(m.ponderada));
  } else {
    agregar(salida, "<td class=\"n\">-</td>");
    celdaVacia(salida);
  }
  agregar(salida, "</tr>\n</tbody>\n</table>\n");
  const std::string omitidos = notaDeOmitidos(m);
  // Reads, for example, "Promedio ponderado sin contar 1 curso no registrado."; it also appears
  // under a dash, where it tells why there is no mean.
  if (!omitidos.empty()) agregar(salida, "<p>Promedio ponderado " + omitidos + ".</p>\n");
}

// Labels the scale in whole points: 1500 gives "15". The division drops any remainder, so marks
// should be multiples of 100.
std::string notaDeEscala(std::int64_t centesimas) { return std::to_string(centesimas / 100); }

// A bar is labelled with its course's name; a course not stored (or stored
// with no name) with its code.
std::string etiquetaDe(const CursosLeidos& cursos, const unsigned char* nota) {
  const std::string_view codigo = textoDe(NOTAS.campos[NOTA_CURSO], nota);
  const DatosCurso* curso = cursoDe(cursos, codigo);
  return std::string(curso && !curso->nombre.empty() ? std::string_view(curso->nombre) : codigo);
}

void graficoHtml(Salida& salida, const Impresion& impresion, const Tarjeta& t) {
  std::vector<Barra> barras;
  for (std::size_t i = 0; i < t.cuantas; ++i) {
    const std::int64_t promedio = centesimasDeSuma(sumaNotas(t.notas[i]));
    barras.push_back(
        {etiquetaDe(impresion.cursos, t.notas[i]), promedio, centesimasEnTexto(promedio, impresion.ajustes.decimal)});
  }
  // Top and scale marks are in hundredths like the bars' values: 2000 is a grade of 20, and an
  // average of 14.50 is a bar of 1450.
  graficoBarras(salida, barras, 2000, {0, 500, 1000, 1500, 2000}, notaDeEscala,
                "Promedio de cada curso, en la escala de 0 a 20.");
}

}  // namespace

void tarjetaHtml(Impresion& impresion, const Tarjeta& t, const Medias& m) {
  // imprimirTarjeta raises impresas only after the card is done, so the first card is number 0 +
  // 1.
  empezarHoja(impresion.salida, "Bolet&iacute;n de notas", impresion.ajustes,
              {impresion.impresas + 1, impresion.total});
  alumnoHtml(impresion.salida, t);
  if (t.cuantas == 0) {
    agregar(impresion.salida, "<p>Sin notas.</p>\n");
  } else {
    // The heading leaves the table and its body open for the rows; the closing tags come after the
    // loop.
    agregar(impresion.salida, CABECERA_NOTAS);
    for (std::size_t i = 0; i < t.cuantas; ++i) notaHtml(impresion.salida, impresion, t.notas[i]);
    agregar(impresion.salida, "</tbody>\n</table>\n");
    mediasHtml(impresion.salida, m, impresion.ajustes);
    graficoHtml(impresion.salida, impresion, t);
  }
  agregar(impresion.salida, FIRMAS);
  terminarHoja(impresion.salida);
}
