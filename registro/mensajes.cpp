#include "mensajes.h"

#include <cstdio>

void avisar(const std::string& texto) {
  const std::string linea = "registro: " + texto + "\n";
  std::fwrite(linea.data(), 1, linea.size(), stderr);
}

void avisarIlegible(std::string_view nombre, std::string_view motivo) {
  avisar("no se puede leer " + std::string(nombre) + ": " + std::string(motivo));
}

std::string cantidad(std::uint64_t cuantos, const char* singular, const char* plural) {
  return std::to_string(cuantos) + " " + (cuantos == 1 ? singular : plural);
}
