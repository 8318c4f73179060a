#include "validado.h"

#include <cstdlib>

#include "terminal.h"

char linea[MAX_LINEA + 1];
int valido;
int errores;

bool esDigito(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= '0' && b <= '9';
}

bool esLetra(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

std::int64_t valorDecimal(const char* digitos) {
  std::int64_t valor = 0;
  for (const char* p = digitos; *p; ++p) valor = valor * 10 + (*p - '0');
  return valor;
}

bool esDeTipo(char c, char tipo) {
  if (tipo == 'd') return esDigito(c);
  if (tipo == 'l') return esLetra(c);
  return true;
}

bool lineaValida(const char* texto, char tipo) {
  for (const char* p = texto; *p; ++p)
    if (!esDeTipo(*p, tipo)) return false;
  return true;
}

namespace {

[[noreturn]] void cerrarPorErrores() {
  limpiarPantalla();
  irA(25, 25);
  colorTexto(14);
  escribirColor("Nota: numero maximo de errores por ingreso de datos = 3");
  irA(20, 12);
  escribir("Paso el numero maximo de errores.....Vuelva otro dia");
  leerTeclaEco();
  std::exit(0);
}

}  // namespace

void leerValidado(char tipo) {
  leerLinea(linea, MAX_LINEA);
  valido = lineaValida(linea, tipo) ? 1 : 0;
  if (!valido) ++errores;
  if (errores == LIMITE_ERRORES) cerrarPorErrores();
}
