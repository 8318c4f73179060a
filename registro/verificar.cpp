// verificar: one line per problem in the register's three files, found in
// one pass over each; only reads, takes no lock, changes nothing.
#include <sys/stat.h>
#include <cstdio>
#include <string>

#include "codigos.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"
#include "reescritura.h"

namespace {

Flujo flujo;
Salida salida;

// The files in the order they are read: students and courses first, as the
// grades are checked against them.
enum Archivo : std::size_t { DE_ALUMNOS, DE_CURSOS, DE_NOTAS };
const Clase* const CLASES[] = {&ALUMNOS, &CURSOS, &NOTAS};
constexpr std::size_t ARCHIVOS = sizeof CLASES / sizeof CLASES[0];
const char* const SINGULARES[ARCHIVOS] = {"alumno", "curso", "nota"};  // for counts of one

struct Revision {
  std::uint64_t problemas = 0;
  std::uint64_t registros[ARCHIVOS] = {};
  bool ilegible = false;
  TablaCodigos codigos[ARCHIVOS];  // each file's unique code -> number of its first record
};

void problema(Revision& rev, const std::string& texto) {
  agregar(salida, texto);
  agregar(salida, "\n");
  ++rev.problemas;
}

std::string lugar(const Clase& clase, std::uint64_t numero) {
  return std::string(clase.archivo) + ": registro " + std::to_string(numero + 1) + ", byte " +
         std::to_string(numero * clase.tamano) + ": ";
}

bool deCeros(const unsigned char* registro, std::size_t tamano) {
  for (std::size_t i = 0; i < tamano; ++i)
    if (registro[i] != 0) return false;
  return true;
}

// A code stored more than once: named at each record after the first.
void unico(Revision& rev, TablaCodigos& tabla, const Clase& clase, const unsigned char* r, std::uint64_t numero) {
  const std::string_view codigo = codigoUnicoDe(clase, r);
  if (const std::uint32_t* primero = agregarCodigo(tabla, codigo, static_cast<std::uint32_t>(numero + 1)))
    problema(rev, lugar(clase, numero) + "codigo " + visible(latin1Citable(codigo)) + " repetido (ya en el registro " +
                      std::to_string(*primero) + ")");
}

// Grades name a student and a course that must be stored.
void registrados(Revision& rev, const unsigned char* r, std::uint64_t numero) {
  const std::string_view alumno = textoDe(NOTAS.campos[NOTA_ALUMNO], r);
  const std::string_view curso = textoDe(NOTAS.campos[NOTA_CURSO], r);
  if (!buscarCodigoEn(rev.codigos[DE_ALUMNOS], alumno))
    problema(rev, lugar(NOTAS, numero) + "notas de un alumno no registrado: " + visible(latin1Citable(alumno)));
  if (!buscarCodigoEn(rev.codigos[DE_CURSOS], curso))
    problema(rev, lugar(NOTAS, numero) + "notas de un curso no registrado: " + visible(latin1Citable(curso)));
}

void revisarRegistro(Revision& rev, Archivo archivo, const unsigned char* r, std::uint64_t numero) {
  const Clase& clase = *CLASES[archivo];
  if (deCeros(r, clase.tamano)) return problema(rev, lugar(clase, numero) + "registro de ceros");
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const std::string motivo = motivoGuardado(clase.campos[k], r);
    if (!motivo.empty()) problema(rev, lugar(clase, numero) + clase.campos[k].nombre + ": " + motivo);
  }
  if (clase.campoUnico >= 0) unico(rev, rev.codigos[archivo], clase, r, numero);
  if (archivo == DE_NOTAS) registrados(rev, r, numero);
}

// A file that does not exist holds no records and no problem.
void revisarArchivo(Revision& rev, Archivo archivo) {
  const Clase& clase = *CLASES[archivo];
  std::uint64_t& cuantos = rev.registros[archivo];
  if (!abrirParaLeer(flujo, clase, SiNoExiste::Vacio)) {
    rev.ilegible = true;
    return;
  }
  if (!recorrer(flujo, clase, [&](const unsigned char* r, std::uint64_t numero) {
        revisarRegistro(rev, archivo, r, numero);
        cuantos = numero + 1;
      }))
    rev.ilegible = true;
  if (const std::uint64_t sobran = bytesSobrantes(flujo, clase))
    problema(rev, lugar(clase, cuantos) + "el largo del archivo no es un numero entero de registros (" +
                      (sobran == 1 ? "sobra " : "sobran ") + cantidad(sobran, "byte", "bytes") + ")");
  cerrar(flujo, false);
}

}  // namespace

int verificar(const Opciones& opciones) {
  if (!entrarAlRegistro(opciones)) return FALLO;
  Revision rev;
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo) revisarArchivo(rev, static_cast<Archivo>(archivo));
  struct stat datos;
  if (lstat(ARCHIVO_TEMPORAL, &datos) == 0)
    problema(rev, std::string(ARCHIVO_TEMPORAL) + ": queda de una reescritura que no termino");
  std::string cuenta;  // "2 alumnos, 0 cursos, 5 notas"
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo) {
    if (archivo > 0) cuenta += ", ";
    cuenta += cantidad(rev.registros[archivo], SINGULARES[archivo], CLASES[archivo]->palabra);
  }
  if (rev.problemas == 0)
    agregar(salida, "sin problemas: " + cuenta + "\n");
  else
    agregar(salida, cantidad(rev.problemas, "problema", "problemas") + " en " + cuenta + "\n");
  if (!terminarSalida(salida) || rev.ilegible) return FALLO;
  return rev.problemas == 0 ? HECHO : PROBLEMAS;
}
