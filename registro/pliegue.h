// Latin-1 letters as a reader of Spanish compares them: without regard to
// case or accent, the enye a letter of its own. Both lista's order and
// buscar's matching go through this one table.
#pragma once

#include <array>
#include <string>
#include <string_view>

// What the enye, small or capital, folds to: its capital, a byte that no
// other letter folds to.
inline constexpr unsigned char ENYE = 0xD1;

// Each Latin-1 byte folded: A-Z and the accented letters as their small base
// letter (Á and á as a), a letter with no base letter (Ñ, Æ, Ð, Þ) as its
// capital; any other byte as itself.
inline constexpr std::array<unsigned char, 256> PLIEGUE = [] {
  // The base letter of each byte from 0xC0; '.' for none, 'N' for the enye.
  constexpr std::string_view letrasAltas =
      "aaaaaa.ceeeeiiii.Nooooo.ouuuuy.."
      "aaaaaa.ceeeeiiii.Nooooo.ouuuuy.y";
  std::array<unsigned char, 256> tabla{};
  for (int c = 0; c < 256; ++c) {
    const char letra = c >= 0xC0 ? letrasAltas[c - 0xC0] : '.';
    if (letra == 'N')
      tabla[c] = ENYE;
    else if (letra != '.')
      tabla[c] = static_cast<unsigned char>(letra);
    else if (c >= 'A' && c <= 'Z')
      tabla[c] = static_cast<unsigned char>(c + 0x20);
    else if (c >= 0xE0 && c != 0xF7)
      tabla[c] = static_cast<unsigned char>(c - 0x20);
    else
      tabla[c] = static_cast<unsigned char>(c);
  }
  return tabla;
}();

// The Latin-1 text with each byte folded.
inline std::string plegar(std::string_view latin1) {
  std::string resultado(latin1);
  for (char& c : resultado) c = static_cast<char>(PLIEGUE[static_cast<unsigned char>(c)]);
  return resultado;
}
