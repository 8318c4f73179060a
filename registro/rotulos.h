// The headings for people, each from its field's label in the kind's table
// (clases.h), so that a field is headed alike in every form and a new field
// is named in one place. The text form writes the program's own words in
// ASCII, a label's accents dropped ("Practica 1"); the printable page writes
// them as fixed ASCII markup (html.h), the accents as named entities
// ("Pr&aacute;ctica 1"); the machine forms head a column by the field's name.
// Also the columns that boletin's and lista's tables of grade records end
// with: the five grades in the table's order, then the record's average.
#pragma once

#include <string>
#include <vector>

#include "ajustes.h"
#include "clases.h"
#include "formas.h"

// The field's label in the text form; with `corto`, its short label where it
// has one. The text lasts as long as the program.
const char* rotuloEnTexto(const Campo& campo, bool corto = false);

// The label before the field's value on a line of its own in the text form,
// "Codigo:    ": the values of such lines start in one column. This text and
// the page's cell below last as long as the program too.
const std::string& rotuloDeLinea(const Campo& campo);
// The same of a label no field has ("Periodo"), in ASCII.
const std::string& rotuloDeLinea(const char* rotulo);

// What heads a report for people in the text form, alike on every one: the
// school on a line of its own when the settings name it, the title, then
// the term on a line "Periodo:   ..." when named.
void membreteEnTexto(Salida& salida, const char* titulo, const Ajustes& ajustes);

// The field's label as a heading cell of the page, "<th>C&oacute;digo</th>".
const std::string& celdaRotulo(const Campo& campo);

// What heads a table's columns: the fields' names (CSV and JSON), their
// labels or their short labels (the text form).
enum class Cabecera { Nombres, Rotulos, Cortos };

// Appends the columns of a grade record's five grades and its average,
// headed as `cabecera` says; in the text form each is as wide as its
// heading, which holds any grade.
void columnasDeNotas(std::vector<Columna>& columnas, Cabecera cabecera);

// The heading cells of the same columns on the page.
std::string celdasDeNotas();
