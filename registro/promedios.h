// The means that report cards and class lists print: of a grade record's
// five grades, of a student's records, weighted by the courses' credits, of
// a class. Computed on the exact fractions in integers and rounded half up to
// hundredths only when printed, so a mean never drifts by a binary fraction.
#pragma once

#include <cstdint>

// Wide enough for a sum of grade sums times credits over any file (each
// stored number is 32 bits, the sums of up to 2^32 records).
__extension__ typedef __int128 Entero128;

// The sum of a grade record's five grades; their mean is suma / 5.
std::int64_t sumaNotas(const unsigned char* nota);

// The mean of a record in hundredths: exact, as a sum of five is.
inline std::int64_t centesimasDeSuma(std::int64_t suma) { return suma * 20; }

// numerador / (5 * denominador) in hundredths, rounded half up (toward +inf
// at exactly half); denominador > 0. With numerador a sum of grade sums and
// denominador their count (or total weight), the mean of the averages.
std::int64_t mediaEnCentesimas(Entero128 numerador, Entero128 denominador);

// Sums toward a mean of record averages, simple or weighted.
struct Media {
  Entero128 suma = 0;  // of grade sums, each times its weight
  Entero128 peso = 0;  // of the weights (1 each for a simple mean)
};

inline void sumar(Media& media, std::int64_t sumaNotas, std::int64_t peso) {
  media.suma += static_cast<Entero128>(sumaNotas) * peso;
  media.peso += peso;
}

// Whether the mean exists: something with a positive total weight.
inline bool hayMedia(const Media& media) { return media.peso > 0; }

inline std::int64_t centesimasDe(const Media& media) { return mediaEnCentesimas(media.suma, media.peso); }
