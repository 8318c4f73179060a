// SHA-256 (FIPS 180-4), fed in pieces: the digest of each file the backup
// lists in its manifest, and that a restore checks, with nothing beyond
// the standard library and the compiler's own intrinsics: its blocks go
// through the processor's SHA extensions where it has them
// (sha256_caminos.h), through portable code elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using ResumenSha256 = std::array<unsigned char, 32>;

// A digest being worked out. A fresh one is started (`Sha256 sha;`); it is
// fed bytes in pieces of any size and finished once.
struct Sha256 {
  std::uint32_t estado[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::uint64_t largo = 0;        // bytes fed so far
  unsigned char bloque[64] = {};  // the fed bytes that do not fill a block yet: largo % 64 of them
};

// Feeds the next `bytes` of the message.
void agregarSha256(Sha256& sha, std::string_view bytes);

// The digest of every byte fed. It leaves `sha` spent: start a fresh one
// for another message.
ResumenSha256 terminarSha256(Sha256& sha);

// The digest of `bytes` fed at once.
ResumenSha256 sha256De(std::string_view bytes);

// The digest as sha256sum prints it: 64 lowercase hex digits.
std::string hexSha256(const ResumenSha256& resumen);
