#include "html.h"

#include <charconv>
#include <ctime>

#include "codificacion.h"
#include "formas.h"

namespace {

// The sheet the settings name, for the browser's print to start from.
std::string_view tamanoDe(Papel papel) { return papel == Papel::Carta ? "letter" : "A4"; }

// Sheets of A4 (210 x 297 mm) and Letter (216 x 279 mm) both hold a section:
// 15 mm margins leave 180 mm across, and a report card stays well inside
// 249 mm down. On screen the sections are set apart by a line. The @page
// rule that names the sheet goes before it.
constexpr const char* ESTILO =
    "body { font-family: \"DejaVu Sans\", \"Liberation Sans\", Arial, sans-serif; font-size: 10pt;"
    " color: #000; margin: 0; }\n"
    "section { break-after: page; page-break-after: always; max-width: 180mm; }\n"
    "section:last-of-type { break-after: auto; page-break-after: auto; }\n"
    "h1 { font-size: 16pt; margin: 0 0 1mm; }\n"
    "p.escuela { font-size: 12pt; font-weight: bold; margin: 0 0 1mm; }\n"
    "p.periodo { margin: 0 0 1mm; }\n"
    "p.fecha { margin: 0 0 4mm; color: #333; }\n"
    "p.hoja { float: right; margin: 0; color: #333; }\n"
    "table { border-collapse: collapse; margin: 0 0 4mm; }\n"
    "th, td { border: 0.3mm solid #777; padding: 0.8mm 2mm; text-align: left; vertical-align: top; }\n"
    "thead th { background: #e8e8e8; }\n"
    "td.n { text-align: right; }\n"
    // The tables of grades, a card's with its ten columns and a class
    // list's with nine: smaller, to fit 180 mm (wider, the browser shrinks
    // the whole sheet to fit it).
    "table.notas { font-size: 8.5pt; }\n"
    "table.notas th, table.notas td { padding: 0.8mm 1.4mm; }\n"
    "table.lista { font-size: 9pt; }\n"
    "table.lista th, table.lista td { padding: 0.8mm 1.6mm; }\n"
    "tr { break-inside: avoid; page-break-inside: avoid; }\n"
    // A class list's figures stay whole and on one sheet with the table's
    // last rows, which stay together: never a sheet that starts with the
    // figures alone.
    "tbody.fin { break-inside: avoid; page-break-inside: avoid; }\n"
    "table.cifras { break-inside: avoid; page-break-inside: avoid; break-before: avoid; page-break-before: avoid; }\n"
    // A report card's signature lines, side by side at its end.
    "div.firmas { display: flex; gap: 20mm; margin: 18mm 0 0; break-inside: avoid; page-break-inside: avoid; }\n"
    "div.firmas p { flex: 1; margin: 0; padding-top: 1mm; border-top: 0.3mm solid #000; text-align: center; }\n"
    "figure { margin: 0; break-inside: avoid; page-break-inside: avoid; }\n"
    "figure svg { width: 170mm; height: 62mm; display: block; }\n"
    "figcaption { font-size: 9pt; color: #333; }\n"
    "@media screen { body { margin: 10mm; } section { border-bottom: 1px dashed #999;"
    " margin-bottom: 10mm; padding-bottom: 5mm; } }\n";

// How each Latin-1 byte goes out: the five markup characters as entities,
// a control byte (C0, DEL, C1) as its value written out, \x01, which every
// font can show, the rest as UTF-8.
void escaparByte(std::string& destino, unsigned char c) {
  switch (c) {
    case '&': destino += "&amp;"; return;
    case '<': destino += "&lt;"; return;
    case '>': destino += "&gt;"; return;
    case '"': destino += "&quot;"; return;
    case '\'': destino += "&#39;"; return;
    default: break;
  }
  // C1 bytes are included because as UTF-8 they would be invisible control characters: 0x85 goes
  // out as the four characters \x85.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    static const char hex[] = "0123456789abcdef";
    destino += "\\x";
    destino += hex[c >> 4];
    destino += hex[c & 0xF];
  } else {
    // Two bytes are enough for any Latin-1 character: 0xF1 becomes C3 B1.
    char utf8[2];
    destino.append(utf8, static_cast<std::size_t>(latin1AUtf8(c, utf8)));
  }
}

void numero(Salida& salida, std::int64_t valor) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
  // room. It adds no final zero, hence the explicit length.
  char cifras[24];
  const char* fin = std::to_chars(cifras, cifras + sizeof cifras, valor).ptr;
  agregar(salida, std::string_view(cifras, static_cast<std::size_t>(fin - cifras)));
}

// The chart's drawing, in the SVG's own units.
constexpr int ANCHO = 680, ALTO = 250;
constexpr int IZQUIERDA = 40, ARRIBA = 20, ABAJO = 40;  // room for the scale, the figures, the labels
// 250 - 20 - 40 = 190 units for a bar of full height.
constexpr int ALTO_BARRAS = ALTO - ARRIBA - ABAJO;

// Scales to whole units, rounding down: 15 of 20 gives 15 * 190 / 20 = 142. The two tests keep the
// result within 0 to 190, and the division is reached only when `maximo` is above a positive
// `valor`, so never with zero.
int alturaDe(std::int64_t valor, std::int64_t maximo) {
  if (valor <= 0) return 0;
  if (valor >= maximo) return ALTO_BARRAS;
  return static_cast<int>(valor * ALTO_BARRAS / maximo);
}

void guia(Salida& salida, std::int64_t marca, std::int64_t maximo, const std::string& texto) {
  // SVG's y grows downwards, so heights are subtracted from the base line at 210: a height of 142
  // lies at y = 68.
  const int y = ARRIBA + ALTO_BARRAS - alturaDe(marca, maximo);
  agregar(salida, "<line x1=\"" + std::to_string(IZQUIERDA) + "\" x2=\"" + std::to_string(ANCHO) + "\" y1=\"" +
                      std::to_string(y) + "\" y2=\"" + std::to_string(y) + "\" stroke=\"#bbb\" stroke-width=\"1\"/>");
  agregar(salida, "<text x=\"" + std::to_string(IZQUIERDA - 4) + "\" y=\"" + std::to_string(y + 4) +
                      "\" text-anchor=\"end\" font-size=\"11\">" + texto + "</text>\n");
}

// A label wider than its bar's room (a course's name: up to 39 letters) is
// drawn narrower to fit it, so that labels never run into each other; the
// width of a letter taken as 6.5 units at the labels' size.
std::string ajusteDeEtiqueta(std::string_view etiqueta, int paso) {
  const int cabe = paso - 4;
  if (cabe <= 0 || static_cast<int>(etiqueta.size()) * 13 <= cabe * 2) return "";
  return " textLength=\"" + std::to_string(cabe) + "\" lengthAdjust=\"spacingAndGlyphs\"";
}

void barra(Salida& salida, const Barra& b, std::size_t i, int paso, std::int64_t maximo) {
  const int alto = alturaDe(b.valor, maximo);
  const int x = IZQUIERDA + static_cast<int>(i) * paso + paso / 6;
  const int ancho = paso - paso / 3 > 1 ? paso - paso / 3 : 1;
  const int centro = x + ancho / 2;
  const int base = ARRIBA + ALTO_BARRAS;
  agregar(salida, "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(base - alto) + "\" width=\"" +
                      std::to_string(ancho) + "\" height=\"" + std::to_string(alto) + "\" fill=\"#3465a4\"/>");
  agregar(salida, "<text x=\"" + std::to_string(centro) + "\" y=\"" + std::to_string(base - alto - 4) +
                      "\" text-anchor=\"middle\" font-size=\"11\">" + b.cifra + "</text>");
  agregar(salida, "<text x=\"" + std::to_string(centro) + "\" y=\"" + std::to_string(base + 16) +
                      "\" text-anchor=\"middle\" font-size=\"11\"" + ajusteDeEtiqueta(b.etiqueta, paso) + ">");
  escaparHtml(salida, b.etiqueta);
  agregar(salida, "</text>\n");
}

// A paragraph of the class given, the words before and the stored text;
// nothing when the text is empty (a setting not given).
void parrafo(Salida& salida, const char* clase, const char* antes, std::string_view latin1) {
  if (latin1.empty()) return;
  agregar(salida, std::string("<p class=\"") + clase + "\">" + antes);
  escaparHtml(salida, latin1);
  agregar(salida, "</p>\n");
}

// Indexed by tm_mon, which counts from 0, so enero must stay first.
constexpr const char* MESES[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                 "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

}  // namespace

void escaparHtml(Salida& salida, std::string_view latin1) {
  std::string texto;
  texto.reserve(latin1.size() * 2);
  escaparHtml(texto, latin1);
  agregar(salida, texto);
}

void escaparHtml(std::string& destino, std::string_view latin1) {
  for (unsigned char c : latin1) escaparByte(destino, c);
}

void empezarPagina(Salida& salida, const char* titulo, Papel papel) {
  agregar(salida, "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
  agregar(salida, titulo);
  agregar(salida, "</title>\n<style>\n@page { size: ");
  agregar(salida, tamanoDe(papel));
  agregar(salida, "; margin: 15mm; }\n");
  agregar(salida, ESTILO);
  agregar(salida, "</style>\n</head>\n<body>\n");
}

void terminarPagina(Salida& salida) { agregar(salida, "</body>\n</html>\n"); }

void empezarHoja(Salida& salida, const char* titulo, const Ajustes& ajustes, NumeroDeHoja numero) {
  agregar(salida, "<section>\n");
  if (numero.de > 0)
    agregar(salida, "<p class=\"hoja\">P&aacute;gina " + std::to_string(numero.esta) + " de " +
                        std::to_string(numero.de) + "</p>\n");
  parrafo(salida, "escuela", "", ajustes.escuela);
  agregar(salida, "<h1>");
  agregar(salida, titulo);
  agregar(salida, "</h1>\n");
  parrafo(salida, "periodo", "Periodo: ", ajustes.periodo);
  agregar(salida, "<p class=\"fecha\">");
  agregar(salida, fechaDeHoy());
  agregar(salida, "</p>\n");
}

// Closes what empezarHoja opened. The page breaks in ESTILO hang on section elements, so an
// unclosed one would upset the sheets.
void terminarHoja(Salida& salida) { agregar(salida, "</section>\n"); }

void celdaTexto(Salida& salida, std::string_view latin1) {
  agregar(salida, "<td>");
  escaparHtml(salida, latin1);
  agregar(salida, "</td>");
}

void celdaNumero(Salida& salida, std::int64_t valor) {
  // Class n is what the style sheet aligns to the right.
  agregar(salida, "<td class=\"n\">");
  numero(salida, valor);
  agregar(salida, "</td>");
}

void celdaCentesimas(Salida& salida, std::int64_t centesimas) {
  agregar(salida, "<td class=\"n\">");
  agregar(salida, centesimasEnTexto(centesimas, salida.decimal));
  agregar(salida, "</td>");
}

// Holds the column's place, so that the cells after it stay under their headings.
void celdaVacia(Salida& salida) { agregar(salida, "<td></td>"); }

void graficoBarras(Salida& salida, const std::vector<Barra>& barras, std::int64_t maximo,
                   const std::vector<std::int64_t>& marcas, std::string (*textoMarca)(std::int64_t),
                   const char* leyenda) {
  agregar(salida,
          "<figure>\n<svg viewBox=\"0 0 " + std::to_string(ANCHO) + " " + std::to_string(ALTO) + "\" role=\"img\">\n");
  // Guides go first because SVG paints in document order: the bars then cover the lines.
  for (std::int64_t marca : marcas) guia(salida, marca, maximo, textoMarca(marca));
  // The width right of the scale, 680 - 40 = 640, shared out in whole units. With no bars the test
  // avoids dividing by zero, and the chart shows only its guides.
  const int paso = barras.empty() ? 0 : (ANCHO - IZQUIERDA) / static_cast<int>(barras.size());
  for (std::size_t i = 0; i < barras.size(); ++i) barra(salida, barras[i], i, paso, maximo);
  agregar(salida, "</svg>\n<figcaption>");
  agregar(salida, leyenda);
  agregar(salida, "</figcaption>\n</figure>\n");
}

std::string fechaDeHoy() {
  const std::time_t ahora = std::time(nullptr);
  // Local time, as the date is for the reader of the sheet; the history's fechaAhora uses UTC.
  std::tm local{};
  localtime_r(&ahora, &local);
  // tm_year counts from 1900 and tm_mon from 0: day 15, month 11 and year 126 give "15 de
  // diciembre de 2026".
  return std::to_string(local.tm_mday) + " de " + MESES[local.tm_mon] + " de " + std::to_string(local.tm_year + 1900);
}
