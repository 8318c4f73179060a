// Option 5: a student code looked up, confirmed, and every record that
// carries it removed by rewriting the student file.
//
// The rewrite never leaves a moment without a whole student file: the kept
// records go to "TEMPORAL.txt", which is written, checked, synced and then
// renamed over "ALUMNO.txt" in one step. Until that rename succeeds,
// "ALUMNO.txt" is exactly as it was. The register stays locked from the
// rewrite's first read to the rename, so no student stored meanwhile by
// another terminal is left behind in the old file, and no two rewrites run
// at once. When "ALUMNO.txt" is a symbolic link, the file it points to is
// rewritten, with its scratch file beside it, and the link stays.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "alumno.h"
#include "archivo.h"
#include "avisos.h"
#include "campos.h"
#include "cerrojo.h"
#include "operaciones.h"
#include "reescritura.h"
#include "sistema.h"
#include "terminal.h"

namespace {

constexpr int LARGO_CODIGO_BORRAR = 9;  // a student code's length
constexpr const char* ARCHIVO_TEMPORAL = "TEMPORAL.txt";
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";

// The code typed for the last deletion; kept until the next one.
char codigoBorrar[LARGO_CODIGO_BORRAR + 1];

Alumno alumno;
Flujo flujoAlumnos;
Temporal copia;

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

constexpr const char* NO_LEIDO = " ERROR: no se pudo leer ALUMNO.txt hasta el final.";

// Why a rewrite did not replace the register; no cause when it did.
struct Fallo {
  const char* causa = nullptr;
  const char* consecuencia = NO_ELIMINADO;
};

bool noEliminado(const char* causa, const char* consecuencia = NO_ELIMINADO) {
  avisarFallo(causa, consecuencia);
  leerTeclaEco();
  return false;
}

bool sinArchivo() {
  escribir("\n\n\n\rNo existe el archivo !!!\n");
  leerPulsacion();  // not echoed
  return false;
}

// A name taken by a link, by something that is not a plain file, by another
// user's file or by another rewrite is neither used nor removed.
const char* causaTemporal(int error) {
  switch (error) {
    case ELOOP:
    case EISDIR:
    case EINVAL:
    case EMLINK: return " ERROR: TEMPORAL.txt es un enlace o un archivo especial: no se usa.";
    case EPERM: return " ERROR: TEMPORAL.txt es de otro usuario: no se usa ni se borra.";
    case EBUSY: return " ERROR: otra eliminacion esta usando TEMPORAL.txt: intente luego.";
    default: return " ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno).";
  }
}

// The file that holds the register, behind a symbolic link if the name is
// one, and the scratch file's name in that file's directory.
bool rutasDelRegistro(std::string& registro, std::string& temporal) {
  struct stat datos;
  if (lstat(ARCHIVO_ALUMNOS, &datos) != 0) return false;
  if (!S_ISLNK(datos.st_mode)) {
    registro = ARCHIVO_ALUMNOS;
    temporal = ARCHIVO_TEMPORAL;
    return true;
  }
  char real[PATH_MAX];
  if (!realpath(ARCHIVO_ALUMNOS, real)) return false;
  registro = real;
  temporal = directorioDe(registro) + "/" + ARCHIVO_TEMPORAL;
  return true;
}

// Copies every record without the code into the scratch file and syncs it.
// Returns the cause of a failure, or nullptr when the copy is whole.
const char* copiarSinCodigo() {
  rebobinar(flujoAlumnos);
  bool escrito = true;
  while (escrito && leerRegistro(flujoAlumnos, &alumno, sizeof alumno))
    if (!alumnoConCodigo(&alumno, codigoBorrar))
      escrito = escribirRegistro(copia, &alumno, sizeof alumno);
  if (escrito && huboError(flujoAlumnos)) return NO_LEIDO;
  if (!escrito || !sincronizarTemporal(copia))
    return " ERROR: no se pudo escribir TEMPORAL.txt (disco lleno o sin permiso).";
  return nullptr;
}

// With the register locked: the register as it is now, copied without the
// code, put in the register's place.
Fallo reescribir() {
  std::string registro, temporal;
  if (!rutasDelRegistro(registro, temporal) || !nombraAlArchivo(registro.c_str(), flujoAlumnos.descriptor))
    return {" ERROR: no se pudo seguir ALUMNO.txt hasta el archivo del registro."};
  struct stat datos;
  if (fstat(flujoAlumnos.descriptor, &datos) != 0) return {NO_LEIDO};
  if (!crearTemporal(copia, temporal.c_str(), &datos)) return {causaTemporal(errno)};
  if (const char* causa = copiarSinCodigo()) {
    descartarTemporal(copia);
    return {causa};
  }
  const bool renombrado = ponerEnLugarDe(copia, registro.c_str());
  const int error = errno;
  cerrar(copia);
  if (renombrado) return {};
  if (error == ESTALE) return {" ERROR: TEMPORAL.txt fue cambiado por otro durante la copia."};
  return {" ERROR: no se pudo dar a TEMPORAL.txt el nombre ALUMNO.txt.",
          " El alumno NO fue eliminado; la copia sin el queda en TEMPORAL.txt."};
}

// Rewrites the student file without every record whose code is codigoBorrar,
// through "TEMPORAL.txt" renamed over it in one step. True when the rename
// was made; otherwise the student file is as it was and the user was told.
bool depurarArchivo() {
  // Open for writing: the lock that keeps other terminals out is a write lock.
  if (!abrirActualizacion(flujoAlumnos, ARCHIVO_ALUMNOS)) {
    if (errno == ENOENT) return sinArchivo();
    return noEliminado(" ERROR: no se pudo abrir ALUMNO.txt para reescribirlo.");
  }
  if (!bloquearVigente(flujoAlumnos)) {
    const int error = errno;
    cerrar(flujoAlumnos, false);
    if (error == ENOENT) return sinArchivo();  // removed while this terminal waited
    return noEliminado(" ERROR: no se pudo bloquear ALUMNO.txt para reescribirlo.");
  }
  const Fallo fallo = reescribir();
  desbloquear(flujoAlumnos);
  cerrar(flujoAlumnos, false);
  // Every key from here on is read with no lock held.
  if (fallo.causa) return noEliminado(fallo.causa, fallo.consecuencia);
  leerTeclaEco();
  return true;
}

void borrarConfirmado() {
  if (confirmarBorrado() == 'N') return;
  if (!depurarArchivo()) return;
  irA(10, 13);
  escribir(" Registro eliminado....!!! ");
  leerTeclaEco();
}

}  // namespace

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
  // One record that carries the code is enough here: the rewrite drops
  // every one of them.
  const Busqueda busqueda = buscarCodigo(flujoAlumnos, &alumno, sizeof alumno, alumnoConCodigo, codigoBorrar);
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
