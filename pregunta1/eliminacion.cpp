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
// rewritten, with its scratch file beside it, and the link stays. When the
// scratch name is taken by something the deletion may not reuse (another
// user's file, a link), the scratch file gets a name of its own beside it.
// A register with other hard links is not rewritten: the other names would
// keep the old file.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The scratch file's name without its directory, for the messages.
std::string nombreDeCopia() {
  const size_t barra = copia.nombre.find_last_of('/');
  return barra == std::string::npos ? copia.nombre : copia.nombre.substr(barra + 1);
}

// Messages that name the scratch file, built for the one this rewrite made.
char textoCausa[80], textoConsecuencia[80];

// The longer name of a scratch file of its own fits the row only in a
// shorter text.
const char* largoDeRenglon(const std::string& nombre, const char* texto, const char* corto) {
  return nombre.size() <= std::strlen(ARCHIVO_TEMPORAL) ? texto : corto;
}

// Copies every record without the code into the scratch file and syncs it.
// Returns the cause of a failure, or nullptr when the copy is whole.
const char* copiarSinCodigo() {
  rebobinar(flujoAlumnos);
  bool escrito = true;
  while (escrito && leerRegistro(flujoAlumnos, &alumno, sizeof alumno))
    if (!alumnoConCodigo(&alumno, codigoBorrar)) escrito = escribirRegistro(copia, &alumno, sizeof alumno);
  if (escrito && huboError(flujoAlumnos)) return NO_LEIDO;
  if (!escrito || !sincronizarTemporal(copia)) {
    const std::string nombre = nombreDeCopia();
    std::snprintf(textoCausa, sizeof textoCausa,
                  largoDeRenglon(nombre, " ERROR: no se pudo escribir %s (disco lleno o sin permiso).",
                                 " ERROR: no se pudo escribir %s (disco lleno)."),
                  nombre.c_str());
    return textoCausa;
  }
  return nullptr;
}

// With the register locked: the register as it is now, copied without the
// code, put in the register's place.
Fallo reescribir() {
  std::string registro, temporal;
  if (!rutasDeReescritura(ARCHIVO_ALUMNOS, ARCHIVO_TEMPORAL, registro, temporal) || !nombraAlArchivo(registro.c_str(), flujoAlumnos.descriptor))
    return {" ERROR: no se pudo seguir ALUMNO.txt hasta el archivo del registro."};
  struct stat datos;
  if (fstat(flujoAlumnos.descriptor, &datos) != 0) return {NO_LEIDO};
  if (datos.st_nlink > 1) return {" ERROR: ALUMNO.txt tiene otros enlaces duros: no se reescribe."};
  if (!crearTemporal(copia, temporal.c_str(), flujoAlumnos.descriptor))
    return {" ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno)."};
  if (const char* causa = copiarSinCodigo()) {
    descartarTemporal(copia);
    return {causa};
  }
  const bool renombrado = ponerEnLugarDe(copia, registro.c_str());
  const int error = errno;
  cerrar(copia);
  if (renombrado) return {};
  const std::string nombre = nombreDeCopia();
  if (error == ESTALE) {
    std::snprintf(textoCausa, sizeof textoCausa, " ERROR: %s fue cambiado por otro durante la copia.", nombre.c_str());
    return {textoCausa};
  }
  std::snprintf(textoCausa, sizeof textoCausa, " ERROR: no se pudo dar a %s el nombre ALUMNO.txt.", nombre.c_str());
  // The longer name of a scratch file of its own fits the row only without "sin el".
  std::snprintf(textoConsecuencia, sizeof textoConsecuencia,
                largoDeRenglon(nombre, " El alumno NO fue eliminado; la copia sin el queda en %s.",
                               " El alumno NO fue eliminado; la copia queda en %s."),
                nombre.c_str());
  return {textoCausa, textoConsecuencia};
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
    return noEliminado(error == ENOLCK ? SIN_CERROJOS : " ERROR: no se pudo bloquear ALUMNO.txt para reescribirlo.");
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
    case Busqueda::Esta: borrarConfirmado(); break;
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
