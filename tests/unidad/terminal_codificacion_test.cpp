// The terminal's encoding, chosen from the locale and the terminal's flag.
#include <gtest/gtest.h>

#include "terminal_codificacion.h"

namespace {

struct Caso {
  const char* nombre;
  VariablesLocale locale;
  bool banderaUtf8;
  bool utf8;
};

// Each row also checks the order LC_ALL, LC_CTYPE, LANG, with an empty
// variable taken as unset.
const Caso CASOS[] = {
    {"a named single-byte set wins over the flag", {nullptr, nullptr, "es_ES.ISO-8859-1"}, true, false},
    {"LC_ALL naming UTF-8 wins over LANG and the flag", {"es_ES.UTF-8", nullptr, "es_ES.ISO-8859-1"}, false, true},
    {"LC_CTYPE naming no set leaves it to the flag", {nullptr, "es_ES", "es_ES.ISO-8859-1"}, true, true},
    {"empty LC_ALL is unset and the set is spelt freely", {"", "es_ES.iso88591@euro", "es_ES.UTF-8"}, true, false},
};

TEST(CodificacionTerminal, LocaleYBandera) {
  for (const auto& c : CASOS) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(terminalEnUtf8(c.locale, c.banderaUtf8), c.utf8);
  }
}

}  // namespace
