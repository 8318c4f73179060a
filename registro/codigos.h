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
  unsigned char bytes[16] = {};  // the code, then zeros; its length plus one in the last byte (0: a free slot)
  bool operator==(const Clave&) const = default;
};

// 20 bytes, no flag of its own: a free slot is one whose key has no length.
struct Entrada {
  Clave clave;
  std::uint32_t valor = 0;
};

inline bool ocupada(const Entrada& e) { return e.clave.bytes[15] != 0; }
// The length of an occupied slot's code.
inline std::size_t largoDe(const Clave& clave) { return clave.bytes[15] - 1u; }

// Bits of the codes' first bytes: a code whose bit is clear is not in the
// table, told without finding its end or hashing it.
inline constexpr std::size_t BITS_FILTRO = 1 << 16;

struct TablaCodigos {
  std::vector<Entrada> entradas;  // any number of slots
  std::size_t usadas = 0;
  std::size_t limite = 0;  // codes it takes before it is rebuilt larger
  std::vector<std::uint64_t> filtro = std::vector<std::uint64_t>(BITS_FILTRO / 64);
};

// Sizes an empty table for `cuantos` codes known beforehand (one per record
// of a file): 16 slots for every 15 codes, never rebuilt while they come, so
// its memory is that of the codes it will hold. A table never reserved grows
// by doubling, at most half full.
void reservarCodigos(TablaCodigos& tabla, std::size_t cuantos);

// Adds `codigo` with `valor` when it is not there yet and returns nullptr;
// otherwise returns the value it already has. A code longer than
// MAXIMO_CODIGO is never added (and nullptr returned).
const std::uint32_t* agregarCodigo(TablaCodigos& tabla, std::string_view codigo, std::uint32_t valor);

// The value of `codigo`, or nullptr when it is not there.
const std::uint32_t* buscarCodigoEn(const TablaCodigos& tabla, std::string_view codigo);

// False when the code a record field holds (at `campo`, its text up to its
// first NUL; the field at least 4 bytes wide) is surely not in the table:
// a scan of a million records for a few codes looks up almost none.
bool quizasEsta(const TablaCodigos& tabla, const unsigned char* campo);
