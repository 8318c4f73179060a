// A student's report card, as boletin prints it in each form: what is known
// of the student, the grade records of its code, the courses they name, and
// the two overall means; for people also the school's heading, whether each
// average reaches the pass mark, and the signature lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ajustes.h"
#include "codigos.h"
#include "formas.h"
#include "promedios.h"
#include "salida.h"

struct DatosCurso {
  std::string nombre;
  std::int32_t creditos = 0;
};

// Every course record by its code (the first of a repeated code).
struct CursosLeidos {
  TablaCodigos indice;  // code -> place in `datos`
  std::vector<DatosCurso> datos;
};

// The course of that code; nullptr when none is stored.
const DatosCurso* cursoDe(const CursosLeidos& cursos, std::string_view codigo);

struct Tarjeta {
  std::string_view codigo;                 // the student's code
  const unsigned char* alumno = nullptr;   // its record; nullptr for a code with grades and no student
  const unsigned char* const* notas = {};  // its grade records, in stored order
  std::size_t cuantas = 0;
};

// The simple mean of the record averages and the one weighted by the
// courses' credits, which leaves out the records of a course not stored
// and of a stored course whose credits are not positive (never stored by
// the entry screens).
struct Medias {
  Media simple, ponderada;
  std::uint64_t sinCurso = 0;
  std::uint64_t sinCreditos = 0;
};

Medias mediasDe(const Tarjeta& tarjeta, const CursosLeidos& cursos);

// What the weighted mean leaves out, as the card says it beside the mean:
// "sin contar 1 curso no registrado"; empty when nothing.
std::string notaDeOmitidos(const Medias& medias);

// Whether a student field (its place in ALUMNOS) shows on a card for people:
// all but the age.
bool enLaTarjeta(std::size_t campo);

// "Aprobado" or "Desaprobado": an average in hundredths against the pass mark.
std::string_view condicionDe(const Ajustes& ajustes, std::int64_t centesimas);

// Where and how the cards are printed, and how many so far; in HTML, how
// many the printout holds, known before the first is printed (each card says
// "Pagina N de M").
struct Impresion {
  Salida& salida;
  Formato formato;
  const CursosLeidos& cursos;
  const Ajustes& ajustes;
  std::uint64_t total = 0;
  std::uint64_t impresas = 0;
};

// What comes after the last card (the page's end); nothing when none was
// printed.
void terminarBoletines(Impresion& impresion);

// One card, after what comes before the first (the CSV header, the page's
// start) when it is the first: in the text form after a form feed unless it
// is the first; in
// the machine forms one row per grade record (one for none), each with the
// two means; in HTML a section that prints on sheets of its own.
void imprimirTarjeta(Impresion& impresion, const Tarjeta& tarjeta);

// The HTML card (boletin_html.cpp).
void tarjetaHtml(Impresion& impresion, const Tarjeta& tarjeta, const Medias& medias);
