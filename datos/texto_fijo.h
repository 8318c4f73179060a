// Texts kept in fixed-width fields: NUL-terminated when shorter than their
// field, filling it whole otherwise. Every reader of a record goes through
// these, so none reads past a field that holds no NUL.
#pragma once

#include <cstddef>

// Length of the text in a field of `ancho` bytes: up to its first NUL, or the
// whole width when the field holds none. Never reads past the width.
size_t largoCampo(const char* campo, size_t ancho);

// Copies the text of a field of `anchoOrigen` bytes into `destino`, cut to
// `anchoDestino - 1` characters and always NUL-terminated within it.
void copiarCampo(char* destino, size_t anchoDestino, const char* origen, size_t anchoOrigen);

// True when the text of the field equals the NUL-terminated `codigo` exactly,
// byte for byte (case counts, bytes after the field's NUL do not).
bool mismoCodigo(const char* campo, size_t ancho, const char* codigo);
