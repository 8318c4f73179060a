/*
 * Redraws the whole menu before each read, and loops until a line of digits gives a number the
 * menu offers.
 */
#include "menu.h"

#include "reglas.h"
#include "terminal.h"
#include "validado.h"

namespace {

constexpr int OPCION_MAXIMA = 5;

void titulo(const char* texto) {
  colorTexto(15);
  escribirColor(texto);
}

void opcion(int fila, const char* numero, const char* etiqueta) {
  irA(15, fila);
  escribir(numero);
  titulo(etiqueta);
}

void dibujarMenu() {
  limpiarPantalla();
  colorTexto(15);
  irA(10, 3);
  escribirColor("           BASE DE DATOS DE ALUMNOS");
  irA(10, 4);
  escribir("           ________________________");
  opcion(6, " < 1  >", " Ingresar alumnos");
  opcion(8, " < 2  >", " Ingresar cursos");
  opcion(10, " < 3  >", " Ingresar notas de alumnos");
  opcion(12, " < 4  >", " Reporte de alumnos");
  opcion(14, " < 5  >", " Eliminar ");
  opcion(16, " < 0  >", " Finalizar ");
  irA(20, 19);
  escribir(" < Edite Opcion > ==> ");
  limpiarLinea();
}

}  // namespace

int menuPrincipal() {
  for (;;) {
    dibujarMenu();
    const LineaLeida linea = leerValidado('d');
    // The rejection was already counted inside leerValidado, so going round again only redraws.
    if (!linea.valida) continue;
    const auto numero = valorDecimal(linea.texto, linea.largo);
    // Compared before the cast, so a large number cannot shrink into a valid option. Typing 7
    // passes the digit check: the menu returns without counting an error.
    if (numero <= OPCION_MAXIMA) return static_cast<int>(numero);
  }
}
