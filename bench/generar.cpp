// Writes a register of random valid students, the same bytes for the same
// count on every run (fixed seed):
//
//   generar CANTIDAD ARCHIVO
//
// Each record: a code of 8 digits and a letter (A-Z or a-z), unique within the
// file; a surname and a first name of 0 to 10 letters; an age of 0 to 60.
// Bytes after each text's NUL are zeros.
//
// Prints two codes on standard output, one per line: the code of the record in
// the middle of the file (for a deletion that finds its student) and a valid
// code that no record carries (for an entry that passes the duplicate scan).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "alumno.h"

namespace {

constexpr uint64_t SEMILLA = 20240601;
constexpr uint64_t CODIGOS = 100000000;  // 8 decimal digits
// Odd and not a multiple of 5, so coprime with 10^8: i -> (i * PASO + DESPLAZAMIENTO)
// mod 10^8 is a bijection, and distinct indices give distinct digit strings.
constexpr uint64_t PASO = 61803397;
constexpr uint64_t DESPLAZAMIENTO = 27182818;

const char LETRAS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Uniform enough for data: the bias of a 64-bit value reduced to < 61 is nil.
uint64_t hasta(std::mt19937_64& azar, uint64_t n) { return azar() % n; }

void ponerCodigo(char* codigo, uint64_t indice, char letra) {
    const uint64_t numero = (indice * PASO + DESPLAZAMIENTO) % CODIGOS;
    std::snprintf(codigo, 10, "%08llu", static_cast<unsigned long long>(numero));
    codigo[8] = letra;
    codigo[9] = '\0';
}

void ponerNombre(std::mt19937_64& azar, char* campo) {
    const uint64_t largo = hasta(azar, 11);  // 0 to 10 letters
    for (uint64_t i = 0; i < largo; ++i) campo[i] = LETRAS[hasta(azar, 52)];
    campo[largo] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s CANTIDAD ARCHIVO\n", argv[0]);
        return 2;
    }
    char* fin = nullptr;
    errno = 0;
    const unsigned long long cantidad = std::strtoull(argv[1], &fin, 10);
    if (errno != 0 || *fin != '\0' || cantidad == 0 || cantidad >= CODIGOS) {
        std::fprintf(stderr, "CANTIDAD debe estar entre 1 y %llu\n",
                     static_cast<unsigned long long>(CODIGOS - 1));
        return 2;
    }
    std::FILE* archivo = std::fopen(argv[2], "wb");
    if (!archivo) {
        std::perror(argv[2]);
        return 1;
    }
    static char bufer[1 << 20];
    std::setvbuf(archivo, bufer, _IOFBF, sizeof bufer);

    std::mt19937_64 azar(SEMILLA);
    char codigoMedio[10] = {};
    for (uint64_t i = 0; i < cantidad; ++i) {
        Alumno registro;
        std::memset(&registro, 0, sizeof registro);
        ponerCodigo(registro.codigo, i, LETRAS[hasta(azar, 52)]);
        ponerNombre(azar, registro.apellido);
        ponerNombre(azar, registro.nombre);
        registro.edad = static_cast<int32_t>(hasta(azar, 61));
        if (i == cantidad / 2) std::memcpy(codigoMedio, registro.codigo, sizeof codigoMedio);
        if (std::fwrite(&registro, sizeof registro, 1, archivo) != 1) {
            std::perror(argv[2]);
            return 1;
        }
    }
    if (std::fclose(archivo) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    // Index `cantidad` maps to digits that no index below it gives.
    char codigoNuevo[10];
    ponerCodigo(codigoNuevo, cantidad, 'Z');
    std::printf("%s\n%s\n", codigoMedio, codigoNuevo);
    return 0;
}
