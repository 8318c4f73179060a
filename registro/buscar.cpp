// buscar: the students whose code, surname and name between them hold every
// word of a text, letters compared without regard to case or accent, in one
// pass over the student file.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "argumentos.h"
#include "lectura.h"
#include "fin_de_salida.h"
#include "mensajes.h"
#include "ordenes.h"
#include "pliegue.h"

namespace {

Flujo flujo;
Salida salida;

// What parts the words of the typed text.
constexpr std::string_view BLANCOS = " \t\n\v\f\r";

// The typed text's words, folded; none when it holds only blanks, so that
// it finds every student, as the empty text always has.
std::vector<std::string> palabrasDe(const std::string& argumento) {
  const std::string texto = plegar(latin1DeArgumento(argumento));
  std::vector<std::string> palabras;
  for (std::size_t fin = 0;;) {
    const std::size_t inicio = texto.find_first_not_of(BLANCOS, fin);
    if (inicio == std::string::npos) return palabras;
    fin = texto.find_first_of(BLANCOS, inicio);
    palabras.push_back(texto.substr(inicio, fin - inicio));
  }
}

// Room for every text field of a student and a separator after each.
using CamposPlegados = char[MAXIMO_REGISTRO + MAXIMO_CAMPOS];

// The record's searched fields folded into `destino`, each followed by a
// NUL, which no typed word holds, so that no word is found across two.
std::string_view camposPlegados(const unsigned char* registro, CamposPlegados& destino) {
  std::size_t largo = 0;
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (campo.regla == Regla::Numero) continue;
    for (unsigned char c : textoDe(campo, registro)) destino[largo++] = static_cast<char>(PLIEGUE[c]);
    destino[largo++] = '\0';
  }
  return {destino, largo};
}

bool coincide(const unsigned char* registro, const std::vector<std::string>& palabras) {
  CamposPlegados destino;
  const std::string_view campos = camposPlegados(registro, destino);
  return std::all_of(palabras.begin(), palabras.end(),
                     [&](const std::string& palabra) { return campos.find(palabra) != std::string_view::npos; });
}

}  // namespace

int buscar(const Opciones& opciones) {
  const std::vector<std::string> palabras = palabrasDe(opciones.argumentos[0]);
  if (!entrarAlDirectorio(opciones)) return FALLO;
  if (!abrirParaLeer(flujo, ALUMNOS, SiNoExiste::Falla)) return FALLO;
  salida.separador = opciones.separador;
  // A CSV reader wants the header even over no rows; a person does not.
  if (opciones.formato == Formato::Csv) imprimirCabecera(salida, opciones.formato, ALUMNOS);
  std::uint64_t encontrados = 0;
  const bool leido = recorrer(flujo, ALUMNOS, [&](const unsigned char* registro, std::uint64_t) {
    if (!coincide(registro, palabras)) return;
    if (encontrados == 0 && opciones.formato == Formato::Texto) imprimirCabecera(salida, opciones.formato, ALUMNOS);
    imprimirRegistro(salida, opciones.formato, ALUMNOS, registro);
    ++encontrados;
  });
  cerrar(flujo, false);
  if (!terminarSalida(salida) || !leido) return FALLO;
  if (encontrados == 0) {
    avisar("ningun alumno contiene \"" + opciones.argumentos[0] + "\"");
    return PROBLEMAS;
  }
  return HECHO;
}
