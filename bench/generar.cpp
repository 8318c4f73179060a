// Writes register files of random valid records, the same bytes for the same
// arguments on every run (fixed seed):
//
//   generar CANTIDAD ARCHIVO [DESDE]
//   generar cursos CANTIDAD ARCHIVO
//   generar notas CANTIDAD ARCHIVO ALUMNOS CURSOS
//
// Students: a code of 8 digits and a letter (A-Z or a-z), unique within the
// file and among the files made with other DESDE, as long as their ranges
// DESDE..DESDE+CANTIDAD do not overlap (DESDE is 0 by default); a surname and a
// first name of 0 to 10 letters; an age of 0 to 60. Bytes after each text's
// NUL are zeros. Prints two codes on standard output, one per line: the code of
// the record in the middle of the file (for a deletion that finds its student)
// and a valid code that no record carries (for an entry that passes the
// duplicate scan).
//
// Courses: a code of letter, letter, 3 digits, letter, unique within the
// file; a name of 0 to 10 letters; credits 1 to 5.
//
// Grades: each of a student code and a course code drawn at random from the
// files ALUMNOS and CURSOS (so a student has about CANTIDAD / students grade
// records), and five grades of 0 to 20.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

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

// The course and grade records as the files hold them (little-endian
// integers, packed), written here byte for byte so the generator does not
// depend on where the programs keep their headers.
#pragma pack(push, 1)
struct CursoCrudo {
  char codigo[6];
  char nombre[40];
  int32_t creditos;
};
struct NotaCruda {
  char codigoAlumno[9];
  char codigoCurso[6];
  int32_t notas[5];
};
#pragma pack(pop)
static_assert(sizeof(CursoCrudo) == 50 && sizeof(NotaCruda) == 35);

// 52 * 52 * 1000 * 52 course codes; PASO is odd and coprime with 5 and 13, so
// i -> (i * PASO + DESPLAZAMIENTO) mod CODIGOS_CURSO is a bijection as well.
constexpr uint64_t CODIGOS_CURSO = 52ull * 52 * 1000 * 52;

void ponerCodigoCurso(char* codigo, uint64_t indice) {
  uint64_t numero = (indice * PASO + DESPLAZAMIENTO) % CODIGOS_CURSO;
  codigo[5] = LETRAS[numero % 52];
  numero /= 52;
  for (int i = 4; i >= 2; --i, numero /= 10) codigo[i] = static_cast<char>('0' + numero % 10);
  codigo[1] = LETRAS[numero % 52];
  codigo[0] = LETRAS[numero / 52];
}

[[noreturn]] void fallar(const char* nombre) {
  std::perror(nombre);
  std::exit(1);
}

bool numero(const char* texto, unsigned long long maximo, unsigned long long& valor) {
  char* fin = nullptr;
  errno = 0;
  valor = std::strtoull(texto, &fin, 10);
  return errno == 0 && *fin == '\0' && valor <= maximo;
}

std::FILE* crear(const char* nombre) {
  std::FILE* archivo = std::fopen(nombre, "wb");
  if (!archivo) fallar(nombre);
  static char bufer[1 << 20];
  std::setvbuf(archivo, bufer, _IOFBF, sizeof bufer);
  return archivo;
}

void escribir(std::FILE* archivo, const void* registro, size_t tamano, const char* nombre) {
  if (std::fwrite(registro, tamano, 1, archivo) != 1) fallar(nombre);
}

void cerrar(std::FILE* archivo, const char* nombre) {
  if (std::fclose(archivo) != 0) fallar(nombre);
}

int alumnos(uint64_t cantidad, uint64_t desde, const char* nombre) {
  std::FILE* archivo = crear(nombre);
  std::mt19937_64 azar(SEMILLA);
  char codigoMedio[10] = {};
  for (uint64_t i = 0; i < cantidad; ++i) {
    Alumno registro;
    std::memset(&registro, 0, sizeof registro);
    ponerCodigo(registro.codigo, desde + i, LETRAS[hasta(azar, 52)]);
    ponerNombre(azar, registro.apellido);
    ponerNombre(azar, registro.nombre);
    registro.edad = static_cast<int32_t>(hasta(azar, 61));
    if (i == cantidad / 2) std::memcpy(codigoMedio, registro.codigo, sizeof codigoMedio);
    escribir(archivo, &registro, sizeof registro, nombre);
  }
  cerrar(archivo, nombre);
  // Index `desde + cantidad` maps to digits that no index below it gives.
  char codigoNuevo[10];
  ponerCodigo(codigoNuevo, desde + cantidad, 'Z');
  std::printf("%s\n%s\n", codigoMedio, codigoNuevo);
  return 0;
}

int cursos(uint64_t cantidad, const char* nombre) {
  std::FILE* archivo = crear(nombre);
  std::mt19937_64 azar(SEMILLA + 1);
  for (uint64_t i = 0; i < cantidad; ++i) {
    CursoCrudo registro;
    std::memset(&registro, 0, sizeof registro);
    ponerCodigoCurso(registro.codigo, i);
    ponerNombre(azar, registro.nombre);
    registro.creditos = static_cast<int32_t>(1 + hasta(azar, 5));
    escribir(archivo, &registro, sizeof registro, nombre);
  }
  cerrar(archivo, nombre);
  return 0;
}

// The whole records of a file, `tamano` bytes each.
std::vector<char> leerTodo(const char* nombre, size_t tamano) {
  std::FILE* archivo = std::fopen(nombre, "rb");
  if (!archivo) fallar(nombre);
  std::vector<char> datos;
  char bloque[1 << 16];
  for (size_t leidos; (leidos = std::fread(bloque, 1, sizeof bloque, archivo)) > 0;)
    datos.insert(datos.end(), bloque, bloque + leidos);
  if (std::ferror(archivo)) fallar(nombre);
  std::fclose(archivo);
  datos.resize(datos.size() / tamano * tamano);
  if (datos.empty()) {
    std::fprintf(stderr, "%s no tiene registros\n", nombre);
    std::exit(1);
  }
  return datos;
}

int notas(uint64_t cantidad, const char* nombre, const char* nombreAlumnos, const char* nombreCursos) {
  const std::vector<char> todosAlumnos = leerTodo(nombreAlumnos, sizeof(Alumno));
  const std::vector<char> todosCursos = leerTodo(nombreCursos, sizeof(CursoCrudo));
  const uint64_t cuantosAlumnos = todosAlumnos.size() / sizeof(Alumno);
  const uint64_t cuantosCursos = todosCursos.size() / sizeof(CursoCrudo);
  std::FILE* archivo = crear(nombre);
  std::mt19937_64 azar(SEMILLA + 2);
  // A pair already drawn is drawn again: a valid register holds each
  // student's grades in a course once, and verificar must find nothing.
  std::unordered_set<uint64_t> pares;
  for (uint64_t i = 0; i < cantidad; ++i) {
    uint64_t alumno, curso;
    do {
      alumno = hasta(azar, cuantosAlumnos);
      curso = hasta(azar, cuantosCursos);
    } while (cantidad < cuantosAlumnos * cuantosCursos && !pares.insert(alumno * cuantosCursos + curso).second);
    NotaCruda registro;
    std::memset(&registro, 0, sizeof registro);
    // A student code is 9 characters: it fills the field, no NUL.
    std::memcpy(registro.codigoAlumno, todosAlumnos.data() + alumno * sizeof(Alumno) + offsetof(Alumno, codigo),
                sizeof registro.codigoAlumno);
    std::memcpy(registro.codigoCurso, todosCursos.data() + curso * sizeof(CursoCrudo), sizeof registro.codigoCurso);
    for (int32_t& nota : registro.notas) nota = static_cast<int32_t>(hasta(azar, 21));
    escribir(archivo, &registro, sizeof registro, nombre);
  }
  cerrar(archivo, nombre);
  return 0;
}

int uso(const char* programa) {
  std::fprintf(stderr,
               "uso: %s CANTIDAD ARCHIVO [DESDE]\n"
               "     %s cursos CANTIDAD ARCHIVO\n"
               "     %s notas CANTIDAD ARCHIVO ALUMNOS CURSOS\n",
               programa, programa, programa);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long cantidad = 0, desde = 0;
  const bool conTipo = argc > 1 && (std::strcmp(argv[1], "cursos") == 0 || std::strcmp(argv[1], "notas") == 0);
  const char* textoCantidad = argc > 2 ? argv[conTipo ? 2 : 1] : "";
  if (!numero(textoCantidad, CODIGOS - 1, cantidad) || cantidad == 0) {
    if (argc > 2)
      std::fprintf(stderr, "CANTIDAD debe estar entre 1 y %llu\n", static_cast<unsigned long long>(CODIGOS - 1));
    return uso(argv[0]);
  }
  if (!conTipo) {
    if (argc != 3 && argc != 4) return uso(argv[0]);
    if (argc == 4 && (!numero(argv[3], CODIGOS, desde) || desde + cantidad >= CODIGOS)) {
      std::fprintf(stderr, "DESDE + CANTIDAD debe ser menor que %llu\n", static_cast<unsigned long long>(CODIGOS));
      return 2;
    }
    return alumnos(cantidad, desde, argv[2]);
  }
  if (std::strcmp(argv[1], "cursos") == 0) return argc == 4 ? cursos(cantidad, argv[3]) : uso(argv[0]);
  return argc == 6 ? notas(cantidad, argv[3], argv[4], argv[5]) : uso(argv[0]);
}
