/*
 * Sorts characters into digits and letters; cumpleTipo then wants one kind throughout, cumpleForma
 * one per position. valorDecimal turns leading digits into a capped number.
 */
#include "reglas.h"

#include <cstring>
#include <limits>

bool esDigito(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= '0' && b <= '9';
}

bool esLetra(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool esDeTipo(char c, char tipo) {
  switch (tipo) {
    case 'd': return esDigito(c);
    case 'l': return esLetra(c);
    default: return false;
  }
}

bool cumpleTipo(const char* texto, std::size_t largo, char tipo) {
  // Needed for the empty text, which skips the loop.
  if (tipo != 'd' && tipo != 'l') return false;
  for (std::size_t i = 0; i < largo; ++i)
    if (!esDeTipo(texto[i], tipo)) return false;
  return true;
}

std::int64_t valorDecimal(const char* texto, std::size_t largo) {
  constexpr std::int64_t MAXIMO = std::numeric_limits<std::int64_t>::max();
  std::int64_t valor = 0;
  for (std::size_t i = 0; i < largo && esDigito(texto[i]); ++i) {
    const int cifra = texto[i] - '0';
    // Tested before multiplying, so the sum cannot overflow: at 922337203685477580 a further 7
    // gives exactly MAXIMO, while an 8 returns it as the cap.
    if (valor > (MAXIMO - cifra) / 10) return MAXIMO;
    valor = valor * 10 + cifra;
  }
  return valor;
}

bool cumpleForma(const char* codigo, std::size_t largo, const char* forma) {
  if (largo != std::strlen(forma)) return false;
  for (std::size_t i = 0; i < largo; ++i)
    if (!esDeTipo(codigo[i], forma[i])) return false;
  return true;
}
