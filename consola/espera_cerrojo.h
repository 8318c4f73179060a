// What the programs show while another terminal holds the register: one line
// on row 23, below every screen's data and failure rows, wiped when the lock
// comes. The cursor stays where the screen had it, so the echo of the next
// key lands as it would have without the wait.
#pragma once

#include "cerrojo.h"
#include "terminal.h"

inline constexpr int COLUMNA_AVISO_ESPERA = 10;
inline constexpr int FILA_AVISO_ESPERA = 23;
inline constexpr const char* AVISO_ESPERA = " Otro terminal esta usando el registro, espere... ";

// Installs the notice as the lock layer's hooks; called once at the start.
// The notice comes again after a stop in the wait, over the screen drawn
// again with the program's mode.
inline void avisarEsperasDeCerrojo() {
  alEsperarCerrojo(
      [] {
        atenderContinuacion();
        mostrarAviso(COLUMNA_AVISO_ESPERA, FILA_AVISO_ESPERA, AVISO_ESPERA);
      },
      [] { quitarAviso(COLUMNA_AVISO_ESPERA, FILA_AVISO_ESPERA); });
}
