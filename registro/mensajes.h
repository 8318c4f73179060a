// What registro says on standard error: every message of every order, and
// of the files below them, goes out here, one line each after "registro: ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One line on standard error, after "registro: ".
void avisar(const std::string& texto);

// "no se puede leer NOMBRE: MOTIVO": a file that could not be opened or
// taken for reading.
void avisarIlegible(std::string_view nombre, std::string_view motivo);

// A count and its noun, the plural when it is not 1: "1 problema",
// "3 filas rechazadas".
std::string cantidad(std::uint64_t cuantos, const char* singular, const char* plural);
