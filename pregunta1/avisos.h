// A failure told to the user in two lines below every operation's screen
// (rows 20 and 21, from column 10), where no screen of the menu program
// writes. The caller decides whether a key wait follows.
#pragma once

#include "terminal.h"

inline void avisarFallo(const char* causa, const char* consecuencia) {
  irA(10, 20);
  escribir(causa);
  irA(10, 21);
  escribir(consecuencia);
}

// A file system whose locks exclude nothing (the storage tells it by ENOLCK):
// two terminals could change one file at once, so nothing is changed.
inline constexpr const char* SIN_CERROJOS = " ERROR: el sistema de archivos no respeta los cerrojos.";
