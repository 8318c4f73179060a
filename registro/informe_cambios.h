// How a change's edits are told: the entries of its history line, and what
// a changing order prints in each form.
#pragma once

#include <cstdint>
#include <string>

#include "clases.h"
#include "formas.h"
#include "salida.h"

// The header of the printed edits (CSV's names; nothing in the other forms).
void imprimirCabeceraCambios(Salida& salida, Formato formato);

// One edit as printed: its file, record number from 1, and the record before
// and after (nullptr where there is none). Text: as edicion_texto.h lays
// it out, the fields that changed.
void imprimirEdicion(Salida& salida, Formato formato, const Clase& clase, std::uint64_t numero,
                     const unsigned char* antes, const unsigned char* despues);
