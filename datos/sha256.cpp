/*
 * Computes SHA-256 incrementally, carrying the state, the byte count and a partial block in Sha256
 * between calls. agregarSha256 completes the partial block first, hands whole blocks to the
 * function compresorSha256 returns, and keeps the tail. terminarSha256 sends the padding down that
 * same path before reading the state out, so it must come last.
 */
#include "sha256.h"

#include <bit>
#include <cstring>

#include "sha256_caminos.h"

namespace {

std::uint32_t leerBigEndian(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// One 64-byte block into the state: the message schedule, then the 64 rounds.
void comprimirBloque(std::uint32_t estado[8], const unsigned char* bloque) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t) w[t] = leerBigEndian(bloque + 4 * t);
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    // Unsigned addition wraps modulo 2^32, as the algorithm requires. w[16], for example, is built
    // from w[0], w[1], w[9] and w[14].
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = estado[0], b = estado[1], c = estado[2], d = estado[3];
  std::uint32_t e = estado[4], f = estado[5], g = estado[6], h = estado[7];
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + RONDAS_SHA256[t] + w[t];
    const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifted from h down to a, so each variable is read before it is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  estado[0] += a;
  estado[1] += b;
  estado[2] += c;
  estado[3] += d;
  estado[4] += e;
  estado[5] += f;
  estado[6] += g;
  estado[7] += h;
}

}  // namespace

void comprimirSha256Portable(std::uint32_t estado[8], const unsigned char* bloques, std::size_t cuantos) {
  for (; cuantos > 0; --cuantos, bloques += 64) comprimirBloque(estado, bloques);
}

void agregarSha256(Sha256& sha, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t resto = bytes.size();
  const std::size_t usado = sha.largo % 64;
  sha.largo += resto;
  ComprimirSha256* const comprimir = compresorSha256();
  if (usado > 0) {
    // With 60 bytes held and 10 arriving, parte is 4; the other 6 go on to the code below.
    const std::size_t parte = resto < 64 - usado ? resto : 64 - usado;
    std::memcpy(sha.bloque + usado, p, parte);
    if (usado + parte < 64) return;
    comprimir(sha.estado, sha.bloque, 1);
    p += parte;
    resto -= parte;
  }
  // Whole blocks straight from the caller's bytes, with no copy.
  comprimir(sha.estado, p, resto / 64);
  p += resto / 64 * 64;
  resto %= 64;
  if (resto > 0) std::memcpy(sha.bloque, p, resto);
}

ResumenSha256 terminarSha256(Sha256& sha) {
  // The padding: a 1 bit, zeros up to 56 bytes into a block, then the
  // message's length in bits, big-endian, in the last 8.
  const std::uint64_t bits = sha.largo * 8;
  unsigned char relleno[72] = {0x80};
  const std::size_t usado = sha.largo % 64;
  // This count includes the 0x80 byte. With 3 bytes held it is 53, so the length ends the same
  // block; with 60 held it is also 60, spilling into a second. Its maximum, 64 when usado is 56,
  // plus 8 gives the size of relleno.
  const std::size_t ceros = usado < 56 ? 56 - usado : 120 - usado;
  for (int i = 0; i < 8; ++i) relleno[ceros + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  // Feeding the padding increases largo, so bits had to be taken earlier. The padding ends on a
  // block boundary, which leaves estado final.
  agregarSha256(sha, std::string_view(reinterpret_cast<const char*>(relleno), ceros + 8));

  ResumenSha256 resumen;
  for (int i = 0; i < 32; ++i) resumen[i] = static_cast<unsigned char>(sha.estado[i / 4] >> (24 - 8 * (i % 4)));
  return resumen;
}

ResumenSha256 sha256De(std::string_view bytes) {
  Sha256 sha;
  agregarSha256(sha, bytes);
  return terminarSha256(sha);
}

std::string hexSha256(const ResumenSha256& resumen) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char b : resumen) {
    // High nibble first: 0x0a becomes "0a".
    hex += DIGITOS[b >> 4];
    hex += DIGITOS[b & 0xf];
  }
  return hex;
}
