// verificar: one line per problem in the register's three files, found in
// one pass over each; only reads, takes no lock, changes nothing.
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "codigos.h"
#include "lectura.h"
#include "ordenes.h"

namespace {

constexpr const char* ARCHIVO_TEMPORAL = "TEMPORAL.txt";

Flujo flujo;
Salida salida;

struct Revision {
  std::uint64_t problemas = 0;
  std::uint64_t registros[3] = {};
  bool ilegible = false;
  TablaCodigos alumnos;  // stored code -> number of its first record
  TablaCodigos cursos;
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

std::string visible(std::string_view texto) {
  std::string resultado;
  for (unsigned char c : texto) {
    if (c >= 0x20 && c < 0x7F)
      resultado += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      resultado += hex;
    }
  }
  return resultado;
}

// A code stored more than once: named at each record after the first.
void unico(Revision& rev, TablaCodigos& tabla, const Clase& clase, const unsigned char* r, std::uint64_t numero) {
  const std::string_view codigo = textoDe(clase.campos[clase.campoUnico], r);
  if (const std::uint32_t* primero = agregarCodigo(tabla, codigo, static_cast<std::uint32_t>(numero + 1)))
    problema(rev, lugar(clase, numero) + "codigo " + visible(codigo) + " repetido (ya en el registro " +
                      std::to_string(*primero) + ")");
}

// Grades name a student and a course that must be stored.
void registrados(Revision& rev, const unsigned char* r, std::uint64_t numero) {
  const std::string_view alumno = textoDe(NOTAS.campos[0], r);
  const std::string_view curso = textoDe(NOTAS.campos[1], r);
  if (!buscarCodigoEn(rev.alumnos, alumno))
    problema(rev, lugar(NOTAS, numero) + "notas de un alumno no registrado: " + visible(alumno));
  if (!buscarCodigoEn(rev.cursos, curso))
    problema(rev, lugar(NOTAS, numero) + "notas de un curso no registrado: " + visible(curso));
}

void revisarRegistro(Revision& rev, const Clase& clase, const unsigned char* r, std::uint64_t numero) {
  if (deCeros(r, clase.tamano)) return problema(rev, lugar(clase, numero) + "registro de ceros");
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const std::string motivo = motivoGuardado(clase.campos[k], r);
    if (!motivo.empty()) problema(rev, lugar(clase, numero) + clase.campos[k].nombre + ": " + motivo);
  }
  if (&clase == &ALUMNOS) unico(rev, rev.alumnos, clase, r, numero);
  if (&clase == &CURSOS) unico(rev, rev.cursos, clase, r, numero);
  if (&clase == &NOTAS) registrados(rev, r, numero);
}

void revisarArchivo(Revision& rev, const Clase& clase, std::uint64_t& cuantos) {
  switch (abrirParaLeer(flujo, clase)) {
    case Abierto::Si: break;
    case Abierto::NoExiste: return;
    case Abierto::No: rev.ilegible = true; return;
  }
  if (!recorrer(flujo, clase, [&](const unsigned char* r, std::uint64_t numero) {
        revisarRegistro(rev, clase, r, numero);
        cuantos = numero + 1;
      }))
    rev.ilegible = true;
  if (const std::uint64_t sobran = bytesSobrantes(flujo, clase))
    problema(rev, lugar(clase, cuantos) + "el largo del archivo no es un numero entero de registros (sobran " +
                      std::to_string(sobran) + " bytes)");
  cerrar(flujo, false);
}

}  // namespace

int verificar(const Opciones& opciones) {
  if (!entrarAlRegistro(opciones)) return FALLO;
  Revision rev;
  // Students and courses first: the grades are checked against them.
  const Clase* clases[] = {&ALUMNOS, &CURSOS, &NOTAS};
  for (int i = 0; i < 3; ++i) revisarArchivo(rev, *clases[i], rev.registros[i]);
  struct stat datos;
  if (lstat(ARCHIVO_TEMPORAL, &datos) == 0)
    problema(rev, std::string(ARCHIVO_TEMPORAL) + ": queda de una reescritura que no termino");
  const std::string cuenta = std::to_string(rev.registros[0]) + " alumnos, " + std::to_string(rev.registros[1]) +
                             " cursos, " + std::to_string(rev.registros[2]) + " notas";
  if (rev.problemas == 0)
    agregar(salida, "sin problemas: " + cuenta + "\n");
  else
    agregar(salida,
            std::to_string(rev.problemas) + (rev.problemas == 1 ? " problema" : " problemas") + " en " + cuenta + "\n");
  if (!volcar(salida)) {
    avisar(std::string("no se pudo escribir la salida: ") + std::strerror(salida.error));
    return FALLO;
  }
  if (rev.ilegible) return FALLO;
  return rev.problemas == 0 ? HECHO : PROBLEMAS;
}
