#include "texto_fijo.h"

#include <cstring>

size_t largoCampo(const char* campo, size_t ancho) {
  const void* nulo = std::memchr(campo, '\0', ancho);
  return nulo ? static_cast<size_t>(static_cast<const char*>(nulo) - campo) : ancho;
}

void copiarCampo(char* destino, size_t anchoDestino, const char* origen, size_t anchoOrigen) {
  if (anchoDestino == 0) return;
  size_t largo = largoCampo(origen, anchoOrigen);
  if (largo > anchoDestino - 1) largo = anchoDestino - 1;
  std::memcpy(destino, origen, largo);
  destino[largo] = '\0';
}

// Byte by byte up to the first NUL: the duplicate scans call this once per
// stored record, so it stays free of library calls.
bool mismoCodigo(const char* campo, size_t ancho, const char* codigo) {
  for (size_t i = 0; i < ancho; ++i) {
    if (campo[i] != codigo[i]) return false;
    if (campo[i] == '\0') return true;
  }
  // The field holds no NUL: the code must end right where the field does.
  return codigo[ancho] == '\0';
}
