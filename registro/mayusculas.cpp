/*
 * Turns codes to capitals by plain byte arithmetic, independent of the locale, and words the hint
 * from capitals its caller supplies.
 */
#include "mayusculas.h"

std::string enMayusculas(std::string_view codigo) {
  std::string capitales(codigo);
  for (char& c : capitales)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return capitales;
}

std::string pistaMayusculas(std::string_view enCapitales, bool guardado) {
  if (!guardado) return {};
  return "; los codigos se guardan en mayusculas: " + std::string(enCapitales);
}
