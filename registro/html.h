// The printable page of boletin and lista: one HTML document in UTF-8 with
// its style inline, no script and nothing fetched, that any browser prints
// with one sheet per section, on the paper the settings name (A4 or Letter).
// Every stored byte goes through escaparHtml; what the program itself writes
// is fixed ASCII markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ajustes.h"
#include "salida.h"

// Stored Latin-1 text as HTML text: the markup characters as entities, other
// bytes as their UTF-8 characters, control bytes written out (\x01).
void escaparHtml(Salida& salida, std::string_view latin1);
void escaparHtml(std::string& destino, std::string_view latin1);  // appended to `destino`

// The document's start, up to the open body, its sheets of `papel`; and its end.
void empezarPagina(Salida& salida, const char* titulo, Papel papel);
void terminarPagina(Salida& salida);

// The place of a section in the printout, "Pagina 1 de 4"; 0 of 0 for none.
struct NumeroDeHoja {
  std::uint64_t esta = 0, de = 0;
};

// A section that prints on sheets of its own (the next starts a new sheet),
// headed alike on every report: the school when the settings name it, the
// title, the term when named, today's date, and its number when it has one.
void empezarHoja(Salida& salida, const char* titulo, const Ajustes& ajustes, NumeroDeHoja numero = {});
void terminarHoja(Salida& salida);

// Table cells: stored text, a whole number, hundredths after the output's
// decimal mark (12.40 or 12,40), nothing.
void celdaTexto(Salida& salida, std::string_view latin1);
void celdaNumero(Salida& salida, std::int64_t valor);
void celdaCentesimas(Salida& salida, std::int64_t centesimas);
void celdaVacia(Salida& salida);

// One bar of a chart: its label (stored text), its height in the chart's
// units and the figure written over it (ASCII).
struct Barra {
  std::string etiqueta;
  std::int64_t valor;
  std::string cifra;
};

// A bar chart drawn as inline SVG: bars from 0 to `maximo` (> 0), guide
// lines at each of `marcas` with `textoMarca` of it, and a caption.
void graficoBarras(Salida& salida, const std::vector<Barra>& barras, std::int64_t maximo,
                   const std::vector<std::int64_t>& marcas, std::string (*textoMarca)(std::int64_t),
                   const char* leyenda);

// Today's date in Spanish words: "15 de diciembre de 2026".
std::string fechaDeHoy();
