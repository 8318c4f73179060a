// Option 5: a student code looked up, confirmed, and every record that
// carries it removed by rewriting the student file.
//
// The rewrite never leaves a moment without a whole student file: the kept
// records go to "TEMPORAL.txt", which is written, checked, synced and then
// renamed over "ALUMNO.txt" in one step. Until that rename succeeds,
// "ALUMNO.txt" is exactly as it was.
#include "eliminacion.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "alumno.h"
#include "avisos.h"
#include "busqueda.h"
#include "campos.h"
#include "operaciones.h"
#include "terminal.h"

char codigoBorrar[LARGO_CODIGO_BORRAR + 1];

namespace {

constexpr const char* ARCHIVO_TEMPORAL = "TEMPORAL.txt";
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";

Flujo flujoTemporal;

// Any key other than S or N (either case) is wiped and the question asked again.
char confirmarBorrado() {
  for (;;) {
    irA(10, 10);
    limpiarLinea();
    escribir("..SEGURO que desea BORRARLO ...? [S/N] : ");
    const int tecla = leerTeclaEco();
    if (tecla == 'S' || tecla == 's') return 'S';
    if (tecla == 'N' || tecla == 'n') return 'N';
  }
}

bool noEliminado(const char* causa) {
  avisarFallo(causa, NO_ELIMINADO);
  leerTeclaEco();
  return false;
}

// A name taken by a link or by something that is not a plain file belongs to
// someone else: it is neither used nor removed.
bool temporalAjeno(int error) {
  return error == ELOOP || error == EISDIR || error == EINVAL || error == EMLINK;
}

// Copies every record without the code into the scratch file and closes both.
// Returns the cause of a failure, or nullptr when the copy is whole and synced.
const char* copiarSinCodigo() {
  bool escrito = true;
  while (escrito && leerRegistro(flujoAlumnos, &alumno, sizeof alumno))
    if (!mismoCodigo(alumno.codigo, sizeof alumno.codigo, codigoBorrar))
      escrito = escribirRegistro(flujoTemporal, &alumno, sizeof alumno);
  const bool leido = !huboError(flujoAlumnos);
  cerrar(flujoAlumnos, false);
  escrito = terminarTemporal(flujoTemporal) && escrito;
  if (!leido) return " ERROR: no se pudo leer ALUMNO.txt hasta el final.";
  if (!escrito) return " ERROR: no se pudo escribir TEMPORAL.txt (disco lleno o sin permiso).";
  return nullptr;
}

bool existe(const char* nombre) {
  struct stat datos;
  return lstat(nombre, &datos) == 0;
}

void borrarConfirmado() {
  if (confirmarBorrado() == 'N') return;
  if (!depurarArchivo()) return;
  irA(10, 13);
  escribir(" Registro eliminado....!!! ");
  leerTeclaEco();
}

}  // namespace

bool depurarArchivo() {
  if (!abrirLectura(flujoAlumnos, ARCHIVO_ALUMNOS)) {
    escribir("\n\n\n\rNo existe el archivo !!!\n");
    leerTecla();
    return false;
  }
  if (!crearTemporal(flujoTemporal, ARCHIVO_TEMPORAL)) {
    const bool ajeno = temporalAjeno(errno);
    cerrar(flujoAlumnos, false);
    return noEliminado(ajeno ? " ERROR: TEMPORAL.txt es un enlace o un archivo especial: no se usa."
                             : " ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno).");
  }
  if (const char* causa = copiarSinCodigo()) {
    std::remove(ARCHIVO_TEMPORAL);
    return noEliminado(causa);
  }
  // A failed rename leaves "ALUMNO.txt" as it was; a failed sync of the
  // directory after it does not undo the rename.
  if (!reemplazarArchivo(ARCHIVO_TEMPORAL, ARCHIVO_ALUMNOS) && existe(ARCHIVO_TEMPORAL)) {
    avisarFallo(" ERROR: no se pudo dar a TEMPORAL.txt el nombre ALUMNO.txt.",
                " El alumno NO fue eliminado; la copia sin el queda en TEMPORAL.txt.");
    leerTeclaEco();
    return false;
  }
  leerTeclaEco();
  return true;
}

void eliminarAlumno() {
  limpiarPantalla();
  irA(10, 4);
  colorTexto(15);
  escribirColor(" ELIMINAR REGISTROS DE ALUMNOS :  ");
  irA(8, 5);
  escribir("   ______________________________");
  if (!abrirLecturaAgregado(flujoAlumnos, ARCHIVO_ALUMNOS)) {
    avisarSinArchivo(ARCHIVO_ALUMNOS);
    return;
  }
  irA(10, 8);
  limpiarLinea();
  escribir(" Ingrese codigo= ");
  leerLinea(codigoBorrar, LARGO_CODIGO_BORRAR);
  const Busqueda busqueda = buscarCodigo(codigoBorrar);
  cerrar(flujoAlumnos, false);

  switch (busqueda) {
    case Busqueda::Esta:
      borrarConfirmado();
      break;
    case Busqueda::NoEsta:
      irA(10, 12);
      escribir(" No se encuentra ese alumno...!!! ");
      break;
    case Busqueda::SinLeer:
      avisarFallo(" ERROR: no se pudo leer ALUMNO.txt hasta el final.",
                  " No se sabe si el alumno existe: no se elimino nada.");
      break;
  }
  leerTeclaEco();
}
