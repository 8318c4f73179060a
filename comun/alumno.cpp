/*
 * Measures, copies and compares fixed-width text fields that may fill their width with no NUL, and
 * defines the global student record and its stream.
 */
#include "alumno.h"

#include <cstring>

Alumno alumno;
Flujo flujoAlumnos;

size_t largoCampo(const char* campo, size_t ancho) {
    const void* nulo = std::memchr(campo, '\0', ancho);
    return nulo ? static_cast<size_t>(static_cast<const char*>(nulo) - campo) : ancho;
}

void copiarCampo(char* destino, size_t anchoDestino, const char* origen, size_t anchoOrigen) {
    // With no room even for the NUL, anchoDestino - 1 below would wrap to a huge size.
    if (anchoDestino == 0) return;
    size_t largo = largoCampo(origen, anchoOrigen);
    // Keeps a byte for the NUL: 9 characters into a width of 9 are cut to 8.
    if (largo > anchoDestino - 1) largo = anchoDestino - 1;
    std::memcpy(destino, origen, largo);
    destino[largo] = '\0';
}

bool mismoCodigo(const char* campo, size_t ancho, const char* codigo) {
    size_t largo = largoCampo(campo, ancho);
    // A code longer than the text differs; it is read no further than that.
    return ::strnlen(codigo, largo + 1) == largo && std::memcmp(campo, codigo, largo) == 0;
}
