#include "rotulos.h"

#include <cstring>
#include <map>
#include <string_view>

#include "html.h"

namespace {

// The accented letters a label may hold, in Latin-1: each with its bare
// letter and its mark as HTML's named entities spell it (&aacute;).
struct Acento {
  unsigned char latin1;
  char letra;
  const char* marca;
};
constexpr Acento ACENTOS[] = {
    {0xC1, 'A', "acute"}, {0xC9, 'E', "acute"}, {0xCD, 'I', "acute"}, {0xD3, 'O', "acute"}, {0xDA, 'U', "acute"},
    {0xE1, 'a', "acute"}, {0xE9, 'e', "acute"}, {0xED, 'i', "acute"}, {0xF3, 'o', "acute"}, {0xFA, 'u', "acute"},
    {0xD1, 'N', "tilde"}, {0xF1, 'n', "tilde"}, {0xDC, 'U', "uml"},   {0xFC, 'u', "uml"},
};

const Acento* acentoDe(unsigned char c) {
  for (const Acento& a : ACENTOS)
    if (a.latin1 == c) return &a;
  return nullptr;
}

// Where the values of the text form's lines "Codigo:    12345678A" start.
constexpr std::size_t COLUMNA_DE_VALORES = 11;

// A label in each form, made at its first use: a report prints the same few
// headings on every card.
struct Formas {
  std::string texto, linea, celda;
};

Formas formasDe(std::string_view rotulo) {
  Formas f;
  f.celda = "<th>";
  for (const char c : rotulo) {
    const Acento* acento = acentoDe(static_cast<unsigned char>(c));
    if (!acento) {
      f.texto += c;
      escaparHtml(f.celda, std::string_view(&c, 1));
      continue;
    }
    f.texto += acento->letra;
    f.celda += std::string("&") + acento->letra + acento->marca + ";";
  }
  f.celda += "</th>";
  f.linea = f.texto + ":";
  f.linea.resize(f.linea.size() < COLUMNA_DE_VALORES ? COLUMNA_DE_VALORES : f.linea.size() + 1, ' ');
  return f;
}

const Formas& formas(const char* rotulo) {
  static std::map<const char*, Formas> hechas;  // by the label's text in the table
  auto lugar = hechas.find(rotulo);
  if (lugar == hechas.end()) lugar = hechas.emplace(rotulo, formasDe(rotulo)).first;
  return lugar->second;
}

// The average of a record's grades, which no field holds, has its own name
// and label (ASCII, alike in every form).
constexpr Columna PROMEDIO = {"promedio", 8, true};
constexpr Columna PROMEDIO_TEXTO = {"Promedio", 8, true};

}  // namespace

const char* rotuloEnTexto(const Campo& campo, bool corto) {
  return formas(corto && campo.corto ? campo.corto : campo.rotulo).texto.c_str();
}

const std::string& rotuloDeLinea(const Campo& campo) { return formas(campo.rotulo).linea; }

const std::string& rotuloDeLinea(const char* rotulo) { return formas(rotulo).linea; }

void membreteEnTexto(Salida& salida, const char* titulo, const Ajustes& ajustes) {
  const auto linea = [&](std::string_view latin1) {
    FilaImpresa fila{salida, Formato::Texto};
    columnaTexto(fila, {"", 0, false}, latin1);
    terminarFila(fila);
  };
  if (!ajustes.escuela.empty()) linea(ajustes.escuela);
  agregar(salida, titulo);
  agregar(salida, "\n");
  if (!ajustes.periodo.empty()) {
    agregar(salida, rotuloDeLinea("Periodo"));
    linea(ajustes.periodo);
  }
  // The day it was printed, as the page says it.
  agregar(salida, rotuloDeLinea("Fecha") + fechaDeHoy() + "\n");
}

const std::string& celdaRotulo(const Campo& campo) { return formas(campo.rotulo).celda; }

void columnasDeNotas(std::vector<Columna>& columnas, Cabecera cabecera) {
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) {
    const Campo& campo = NOTAS.campos[i];
    if (cabecera == Cabecera::Nombres) {
      columnas.push_back(columnaDe(campo));
      continue;
    }
    const char* rotulo = rotuloEnTexto(campo, cabecera == Cabecera::Cortos);
    columnas.push_back({rotulo, static_cast<int>(std::strlen(rotulo)), true});
  }
  columnas.push_back(cabecera == Cabecera::Nombres ? PROMEDIO : PROMEDIO_TEXTO);
}

std::string celdasDeNotas() {
  std::string celdas;
  for (std::size_t i = NOTA_PRACTICA1; i <= NOTA_FINAL; ++i) celdas += celdaRotulo(NOTAS.campos[i]);
  return celdas + "<th>" + PROMEDIO_TEXTO.nombre + "</th>";
}
