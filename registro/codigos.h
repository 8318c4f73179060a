// A table of codes (texts of at most 15 bytes, as every code field of the
// register is) with a number beside each, by hashing: the duplicate checks
// of importar and verificar look each code up once, so their work grows
// with the records and rows, never with their product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::size_t MAXIMO_CODIGO = 15;

struct Clave {
  unsigned char bytes[16] = {};  // the code, then zeros; its length in the last byte
  bool operator==(const Clave&) const = default;
};

struct Entrada {
  Clave clave;
  std::uint32_t valor = 0;
  bool ocupada = false;
};

struct TablaCodigos {
  std::vector<Entrada> entradas;  // a power of two of them, at most half used
  std::size_t usadas = 0;
};

// Adds `codigo` with `valor` when it is not there yet and returns nullptr;
// otherwise returns the value it already has. A code longer than
// MAXIMO_CODIGO is never added (and nullptr returned).
const std::uint32_t* agregarCodigo(TablaCodigos& tabla, std::string_view codigo, std::uint32_t valor);

// The value of `codigo`, or nullptr when it is not there.
const std::uint32_t* buscarCodigoEn(const TablaCodigos& tabla, std::string_view codigo);
