#include "terminal_codificacion.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

const char* localeVigente(const VariablesLocale& v) {
  for (const char* valor : {v.lcAll, v.lcCtype, v.lang})
    if (valor && *valor) return valor;
  return nullptr;
}

// The character set of "idioma_TERRITORIO.juego@modificador", written in
// lower case without '-' or '_' ("ISO-8859-1" and "iso88591" are one set);
// empty when the locale names none.
std::string juegoDeCaracteres(std::string_view locale) {
  const auto punto = locale.find('.');
  if (punto == locale.npos) return "";
  std::string juego;
  for (char c : locale.substr(punto + 1)) {
    if (c == '@') break;
    if (c != '-' && c != '_') juego.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return juego;
}

}  // namespace

bool terminalEnUtf8(const VariablesLocale& locale, bool banderaUtf8) {
  const char* vigente = localeVigente(locale);
  const std::string juego = vigente ? juegoDeCaracteres(vigente) : "";
  if (juego.empty()) return banderaUtf8;
  return juego == "utf8";
}
