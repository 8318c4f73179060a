// Fuzz target for the check every typed field goes through: a line passes
// kind 'd' only when every byte is 0-9, kind 'l' only when every byte is
// A-Z or a-z, by unsigned byte value and whatever the locale; a passing digit
// line has its exact decimal value; and leerValidado, fed the same bytes as
// lines on its standard input, keeps at most MAX_LINEA characters of each,
// checks what it kept and counts each rejected line once.
//
// Input: the first byte picks the kind ('d' or 'l' itself, else even 'd' and
// odd 'l'); the rest is typed text, several lines when it holds line ends.
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "validado.h"

namespace {

[[noreturn]] void falla(const char* que, std::string_view texto, char tipo) {
  std::fprintf(stderr, "validado_fuzz: %s (kind %c, %zu bytes:", que, tipo, texto.size());
  for (unsigned char c : texto) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

// The classes written out byte by byte, independently of the code under test.
bool cumpleOraculo(std::string_view texto, char tipo) {
  for (unsigned char c : texto) {
    const bool digito = c >= 0x30 && c <= 0x39;
    const bool letra = (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A);
    if (tipo == 'd' ? !digito : !letra) return false;
  }
  return true;
}

std::string_view hastaNulo(std::string_view texto) { return texto.substr(0, texto.find('\0')); }

void comprobarValor(std::string_view texto) {
  std::int64_t esperado = 0;
  for (char c : texto) esperado = esperado * 10 + (c - '0');
  if (valorDecimal(std::string(texto).c_str()) != esperado) falla("wrong decimal value", texto, 'd');
}

void comprobarLinea(std::string_view texto, char tipo) {
  const std::string linea(hastaNulo(texto));
  const bool pasa = lineaValida(linea.c_str(), tipo);
  if (pasa != cumpleOraculo(linea, tipo)) falla(pasa ? "accepts a bad line" : "refuses a good line", linea, tipo);
  for (char c : linea) {
    const bool clase = tipo == 'd' ? esDigito(c) : esLetra(c);
    if (clase != cumpleOraculo(std::string_view(&c, 1), tipo)) falla("misclassifies a byte", std::string_view(&c, 1), tipo);
  }
  if (pasa && tipo == 'd' && linea.size() <= MAX_LINEA) comprobarValor(linea);
}

// Standard input from a pipe holding `bytes`: read as a non-terminal input,
// where a line ends at '\n' and carriage returns are dropped.
void entradaDesde(const std::string& bytes) {
  int tubo[2];
  if (pipe(tubo) != 0) std::abort();
  if (write(tubo[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  close(tubo[1]);
  dup2(tubo[0], STDIN_FILENO);
  close(tubo[0]);
}

// What the line buffer must hold for one typed line.
std::string guardada(std::string_view tecleada) {
  std::string sinRetornos;
  for (char c : tecleada)
    if (c != '\r') sinRetornos.push_back(c);
  return std::string(hastaNulo(std::string_view(sinRetornos).substr(0, MAX_LINEA)));
}

void comprobarLeerValidado(std::string_view texto, char tipo) {
  const std::string bytes = std::string(texto) + "\n";
  entradaDesde(bytes);
  std::size_t desde = 0;
  while (desde < bytes.size()) {
    const std::size_t fin = bytes.find('\n', desde);
    const std::string esperada = guardada(std::string_view(bytes).substr(desde, fin - desde));
    desde = fin + 1;
    errores = 0;  // the fourth rejected line would end the process
    std::memset(linea, 'X', sizeof linea);
    leerValidado(tipo);
    if (!std::memchr(linea, '\0', sizeof linea)) falla("line buffer not terminated", texto, tipo);
    if (esperada != linea) falla("line buffer holds another text", texto, tipo);
    const bool pasa = cumpleOraculo(esperada, tipo);
    if (valido != (pasa ? 1 : 0)) falla("valido disagrees with the kept line", texto, tipo);
    if (errores != (pasa ? 0 : 1)) falla("a rejected line is not counted once", texto, tipo);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The classes must not follow the locale: under a Latin-1 one isalpha
  // would take the byte of an accented letter for a letter.
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
  if (tamano == 0) return 0;
  const char tipo = datos[0] == 'l' || (datos[0] != 'd' && (datos[0] & 1)) ? 'l' : 'd';
  const std::string_view texto(reinterpret_cast<const char*>(datos + 1), tamano - 1);
  comprobarLinea(texto, tipo);
  comprobarLeerValidado(texto, tipo);
  return 0;
}
