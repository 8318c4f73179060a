// A change's entries as the history records them: each record before and
// after as exportar --formato json writes it.
#pragma once

#include <cstdint>
#include <string>

#include "clases.h"

// A stored record as exportar --formato json writes it, without the line
// end; "null" when `registro` is nullptr.
std::string jsonDeRegistro(const Clase& clase, const unsigned char* registro);

// One history entry: {"archivo":...,"registro":N,"antes":...,"despues":...},
// `numero` from 1.
std::string entradaJson(const Clase& clase, std::uint64_t numero, const unsigned char* antes,
                        const unsigned char* despues);
