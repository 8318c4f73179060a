// Fuzz target for the field rules every typed or imported field goes
// through (reglas.h): a text passes kind 'd' only when every byte is 0-9,
// kind 'l' only when every byte is A-Z or a-z, by unsigned byte value and
// whatever the locale; any other kind passes nothing; the value of a text is
// that of its leading digits, exact up to the largest 64-bit integer and held
// there beyond; a code has a shape only when every byte is of the kind its
// place asks for and the lengths agree.
//
// Input: the first byte picks the kind ('d' or 'l' itself, else even 'd' and
// odd 'l'); the rest is the text, NULs and line ends included.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "reglas.h"

namespace {

[[noreturn]] void falla(const char* que, std::string_view texto, char tipo) {
  std::fprintf(stderr, "validado_fuzz: %s (kind %c, %zu bytes:", que, tipo, texto.size());
  for (unsigned char c : texto) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

// The classes written out byte by byte, independently of the code under test.
bool digitoOraculo(unsigned char c) { return c >= 0x30 && c <= 0x39; }
bool letraOraculo(unsigned char c) { return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A); }

bool cumpleOraculo(std::string_view texto, char tipo) {
  for (unsigned char c : texto)
    if (tipo == 'd' ? !digitoOraculo(c) : !letraOraculo(c)) return false;
  return true;
}

// The leading digits' value by comparing decimal strings, not by arithmetic.
std::int64_t valorOraculo(std::string_view texto) {
  std::size_t fin = 0;
  while (fin < texto.size() && digitoOraculo(static_cast<unsigned char>(texto[fin]))) ++fin;
  std::string_view cifras = texto.substr(0, fin);
  while (!cifras.empty() && cifras.front() == '0') cifras.remove_prefix(1);
  const std::string maximo = std::to_string(std::numeric_limits<std::int64_t>::max());
  if (cifras.size() > maximo.size() || (cifras.size() == maximo.size() && cifras >= maximo))
    return std::numeric_limits<std::int64_t>::max();
  return cifras.empty() ? 0 : std::stoll(std::string(cifras));
}

void comprobarClases(std::string_view texto, char tipo) {
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (esDigito(c) != digitoOraculo(b) || esLetra(c) != letraOraculo(b)) falla("misclassifies a byte", {&c, 1}, tipo);
    if (esDeTipo(c, 'x') || esDeTipo(c, 0) || esDeTipo(c, 'D'))
      falla("a kind it does not know takes a byte", {&c, 1}, tipo);
  }
}

void comprobarTipo(std::string_view texto, char tipo) {
  const bool pasa = cumpleTipo(texto.data(), texto.size(), tipo);
  if (pasa != cumpleOraculo(texto, tipo)) falla(pasa ? "accepts a bad text" : "refuses a good text", texto, tipo);
  if (cumpleTipo(texto.data(), texto.size(), 'x')) falla("a kind it does not know passes a text", texto, tipo);
}

void comprobarValor(std::string_view texto, char tipo) {
  if (valorDecimal(texto.data(), texto.size()) != valorOraculo(texto)) falla("wrong decimal value", texto, tipo);
}

// The text's own shape passes when every byte is a digit or a letter; a shape
// one place longer or shorter never does.
void comprobarForma(std::string_view texto, char tipo) {
  std::string forma;
  bool formable = true;
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    forma.push_back(letraOraculo(b) ? 'l' : 'd');
    formable = formable && (digitoOraculo(b) || letraOraculo(b));
  }
  if (cumpleForma(texto.data(), texto.size(), forma.c_str()) != formable) falla("wrong shape verdict", texto, tipo);
  if (cumpleForma(texto.data(), texto.size(), (forma + "d").c_str()))
    falla("a shorter code has the shape", texto, tipo);
  if (!forma.empty() && cumpleForma(texto.data(), texto.size(), forma.substr(1).c_str()))
    falla("a longer code has the shape", texto, tipo);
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
  comprobarClases(texto, tipo);
  comprobarTipo(texto, tipo);
  comprobarValor(texto, tipo);
  comprobarForma(texto, tipo);
  return 0;
}
