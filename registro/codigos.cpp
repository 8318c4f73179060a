#include "codigos.h"

#include <algorithm>
#include <cstring>

namespace {

Clave claveDe(std::string_view codigo) {
  Clave clave;
  std::memcpy(clave.bytes, codigo.data(), codigo.size());
  clave.bytes[15] = static_cast<unsigned char>(codigo.size() + 1);
  return clave;
}

// Every bit of the key reaches the low bits that pick the slot (codes that
// differ only in their last digits must not share a run of slots).
std::uint64_t mezclar(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

std::uint64_t dispersion(const Clave& clave) {
  std::uint64_t a, b;
  std::memcpy(&a, clave.bytes, 8);
  std::memcpy(&b, clave.bytes + 8, 8);
  return mezclar(a ^ mezclar(b + 0x9E3779B97F4A7C15ull));
}

// The slot of `clave`, or the free slot where it would go. The hash's high
// half scaled to the number of slots picks the first: any number will do.
std::size_t lugar(const TablaCodigos& tabla, const Clave& clave) {
  const std::size_t slots = tabla.entradas.size();
  std::size_t i = static_cast<std::size_t>(((dispersion(clave) >> 32) * slots) >> 32);
  while (ocupada(tabla.entradas[i]) && !(tabla.entradas[i].clave == clave))
    if (++i == slots) i = 0;
  return i;
}

// A code's first four bytes, those from its end on as zeros, as one number.
std::uint32_t cabeza(const unsigned char* bytes, std::size_t largo) {
  std::uint32_t valor = 0;
  for (std::size_t i = 0; i < 4 && i < largo && bytes[i] != 0; ++i) valor |= std::uint32_t{bytes[i]} << (8 * i);
  return valor;
}

std::size_t bitDe(std::uint32_t cabeza) {
  return static_cast<std::size_t>((cabeza * 0x9E3779B1u) >> (32 - 16));
}

void reconstruir(TablaCodigos& tabla, std::size_t slots, std::size_t limite) {
  std::vector<Entrada> viejas = std::move(tabla.entradas);
  tabla.entradas.assign(slots, Entrada{});
  tabla.limite = limite;
  for (const Entrada& e : viejas)
    if (ocupada(e)) tabla.entradas[lugar(tabla, e.clave)] = e;
}

void agrandar(TablaCodigos& tabla) {
  const std::size_t slots = std::max<std::size_t>(64, 2 * tabla.entradas.size());
  reconstruir(tabla, slots, slots / 2);
}

}  // namespace

void reservarCodigos(TablaCodigos& tabla, std::size_t cuantos) {
  if (cuantos <= tabla.limite) return;
  // At 15/16 full a lookup still probes a few neighbouring slots, most in the same cache line.
  reconstruir(tabla, cuantos + cuantos / 15 + 1, cuantos);
}

const std::uint32_t* agregarCodigo(TablaCodigos& tabla, std::string_view codigo, std::uint32_t valor) {
  if (codigo.size() > MAXIMO_CODIGO) return nullptr;
  if (tabla.usadas + 1 > tabla.limite) agrandar(tabla);
  const Clave clave = claveDe(codigo);
  Entrada& e = tabla.entradas[lugar(tabla, clave)];
  if (ocupada(e)) return &e.valor;
  e = {clave, valor};
  ++tabla.usadas;
  const std::size_t bit = bitDe(cabeza(reinterpret_cast<const unsigned char*>(codigo.data()), codigo.size()));
  tabla.filtro[bit / 64] |= std::uint64_t{1} << (bit % 64);
  return nullptr;
}

const std::uint32_t* buscarCodigoEn(const TablaCodigos& tabla, std::string_view codigo) {
  if (codigo.size() > MAXIMO_CODIGO || tabla.entradas.empty()) return nullptr;
  const Entrada& e = tabla.entradas[lugar(tabla, claveDe(codigo))];
  return ocupada(e) ? &e.valor : nullptr;
}

bool quizasEsta(const TablaCodigos& tabla, const unsigned char* campo) {
  const std::size_t bit = bitDe(cabeza(campo, 4));
  return (tabla.filtro[bit / 64] >> (bit % 64)) & 1;
}
