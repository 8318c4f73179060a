// How the text form shows one edit, the same in what corregir and borrar
// print and in historial: a line naming the file and the record, then one
// indented line per field that changed, "campo: antes -> despues", or, for
// a record added or removed, per field, "campo: valor". Every line fits an
// 80-column terminal, and every byte shown passes through visible().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "salida.h"

inline constexpr std::size_t COLUMNAS_TERMINAL = 80;

// What ends a value cut to fit its line.
inline constexpr std::string_view MARCA_CORTADO = "...[cortado]";

// One field of an edited record: its name and its value before and after,
// as UTF-8 bytes not yet escaped (empty where the record is none).
struct CampoEditado {
  std::string_view nombre;
  std::string antes, despues;
};

// `bytes` as visible() shows them in at most `columnas` columns: whole when
// they fit, else the characters that fit followed by MARCA_CORTADO.
std::string visibleEn(std::string_view bytes, std::size_t columnas);

// One edit, `sangria` spaces in: "ARCHIVO registro N", " nuevo" or
// " borrado" after it for a record added or removed, then its fields two
// spaces further in (only those whose value changed when both records are).
void imprimirEdicionTexto(Salida& salida, std::size_t sangria, std::string_view archivo, std::string_view numero,
                          bool hayAntes, bool hayDespues, const std::vector<CampoEditado>& campos);
