#include "codigos.h"

#include <cstring>

namespace {

Clave claveDe(std::string_view codigo) {
  Clave clave;
  std::memcpy(clave.bytes, codigo.data(), codigo.size());
  clave.bytes[15] = static_cast<unsigned char>(codigo.size());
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

// The slot of `clave`, or the free slot where it would go.
std::size_t lugar(const TablaCodigos& tabla, const Clave& clave) {
  const std::size_t mascara = tabla.entradas.size() - 1;
  std::size_t i = dispersion(clave) & mascara;
  while (tabla.entradas[i].ocupada && !(tabla.entradas[i].clave == clave)) i = (i + 1) & mascara;
  return i;
}

void agrandar(TablaCodigos& tabla) {
  std::vector<Entrada> viejas = std::move(tabla.entradas);
  tabla.entradas.assign(viejas.empty() ? 64 : viejas.size() * 2, Entrada{});
  for (const Entrada& e : viejas)
    if (e.ocupada) tabla.entradas[lugar(tabla, e.clave)] = e;
}

}  // namespace

const std::uint32_t* agregarCodigo(TablaCodigos& tabla, std::string_view codigo, std::uint32_t valor) {
  if (codigo.size() > MAXIMO_CODIGO) return nullptr;
  if (2 * (tabla.usadas + 1) > tabla.entradas.size()) agrandar(tabla);
  const Clave clave = claveDe(codigo);
  Entrada& e = tabla.entradas[lugar(tabla, clave)];
  if (e.ocupada) return &e.valor;
  e = {clave, valor, true};
  ++tabla.usadas;
  return nullptr;
}

const std::uint32_t* buscarCodigoEn(const TablaCodigos& tabla, std::string_view codigo) {
  if (codigo.size() > MAXIMO_CODIGO || tabla.entradas.empty()) return nullptr;
  const Entrada& e = tabla.entradas[lugar(tabla, claveDe(codigo))];
  return e.ocupada ? &e.valor : nullptr;
}
