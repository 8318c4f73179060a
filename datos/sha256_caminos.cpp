#include "sha256_caminos.h"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

// Only these functions are built for the SHA extensions (and the SSSE3
// shuffles they need): the rest of the program runs on any x86-64, and they
// are called only once the processor has said it has both.
#define CON_EXTENSIONES_SHA __attribute__((target("sha,ssse3")))

namespace {

// Four rounds, two per sha256rnds2: the state travels as ABEF and CDGH (a in
// the highest lane), W+K of the first round of a pair in the lowest lane of
// the third operand and of the second in the next one. Two rounds later
// the old ABEF is the new CDGH, so each result lands on the other half.
CON_EXTENSIONES_SHA inline void cuatroRondas(__m128i& abef, __m128i& cdgh, __m128i wk) {
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// The next four words of the schedule, W[t] to W[t+3], from the sixteen
// before them (m0 holds W[t-16] to W[t-13], ..., m3 W[t-4] to W[t-1]):
// W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]). sha256msg1 gives the
// first two terms, the byte shift brings W[t-7] to W[t-4] out of m2 and
// m3, and sha256msg2 adds s1, working out W[t+2] and W[t+3] from the two
// words it has just made.
CON_EXTENSIONES_SHA inline __m128i siguientesCuatro(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  const __m128i sinS1 = _mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4));
  return _mm_sha256msg2_epu32(sinS1, m3);
}

CON_EXTENSIONES_SHA __m128i cargar(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Asked of cpuid itself (SSSE3 in leaf 1, SHA in leaf 7): clang's
// __builtin_cpu_supports has no name for the SHA extensions.
bool tieneExtensionesSha() {
  unsigned int a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3)) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

}  // namespace

CON_EXTENSIONES_SHA void comprimirSha256ConExtensiones(std::uint32_t estado[8], const unsigned char* bloques,
                                                       std::size_t cuantos) {
  // The message's words are big-endian: each lane's four bytes reversed.
  const __m128i palabras = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  // a b c d and e f g h, lane 0 first, into f e b a and h g d c.
  const __m128i abcd = cargar(estado), efgh = cargar(estado + 4);
  __m128i abef = _mm_shuffle_epi32(_mm_unpacklo_epi64(abcd, efgh), 0x1B);
  __m128i cdgh = _mm_shuffle_epi32(_mm_unpackhi_epi64(abcd, efgh), 0x1B);
  for (; cuantos > 0; --cuantos, bloques += 64) {
    const __m128i abefAntes = abef, cdghAntes = cdgh;
    __m128i w[4];  // the last sixteen words of the schedule, four to a register
    for (int i = 0; i < 4; ++i) w[i] = _mm_shuffle_epi8(cargar(bloques + 16 * i), palabras);
    // Unrolled, every index is a constant and w stays in registers.
#pragma GCC unroll 16
    for (int grupo = 0; grupo < 16; ++grupo) {
      if (grupo >= 4) w[grupo % 4] = siguientesCuatro(w[grupo % 4], w[(grupo + 1) % 4], w[(grupo + 2) % 4], w[(grupo + 3) % 4]);
      cuatroRondas(abef, cdgh, _mm_add_epi32(w[grupo % 4], cargar(RONDAS_SHA256 + 4 * grupo)));
    }
    abef = _mm_add_epi32(abef, abefAntes);
    cdgh = _mm_add_epi32(cdgh, cdghAntes);
  }
  // a b e f and c d g h back into a b c d and e f g h.
  const __m128i abefEnOrden = _mm_shuffle_epi32(abef, 0x1B), cdghEnOrden = _mm_shuffle_epi32(cdgh, 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(estado), _mm_unpacklo_epi64(abefEnOrden, cdghEnOrden));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(estado + 4), _mm_unpackhi_epi64(abefEnOrden, cdghEnOrden));
}
#endif

namespace {

ComprimirSha256* compresorDe(CaminoSha256 camino) {
#if defined(__x86_64__)
  if (camino == CaminoSha256::extensiones) return comprimirSha256ConExtensiones;
#endif
  (void)camino;
  return comprimirSha256Portable;
}

// Chosen the first time a digest asks for it, then read by every digest,
// from any thread (the backup's run at once): atomic, as a test may set it.
std::atomic<ComprimirSha256*>& enUso() {
  static std::atomic<ComprimirSha256*> compresor{compresorDe(mejorCaminoSha256())};
  return compresor;
}

}  // namespace

CaminoSha256 mejorCaminoSha256() {
#if defined(__x86_64__)
  if (tieneExtensionesSha()) return CaminoSha256::extensiones;
#endif
  return CaminoSha256::portable;
}

ComprimirSha256* compresorSha256() { return enUso().load(std::memory_order_relaxed); }

void usarCaminoSha256(CaminoSha256 camino) { enUso().store(compresorDe(camino), std::memory_order_relaxed); }
