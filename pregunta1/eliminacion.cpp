// Option 5: a student code looked up, confirmed, and every record that
// carries it removed by rewriting the student file, as a change of the
// register recorded in its history (diario.h).
//
// The rewrite never leaves a moment without a whole student file: the kept
// records go to "TEMPORAL.txt", which is written, checked, synced and then
// renamed over "ALUMNO.txt" in one step, after the history holds the change.
// Until that rename succeeds, "ALUMNO.txt" is exactly as it was. The
// register stays locked from the rewrite's first read to the rename, so no
// student stored meanwhile by another terminal is left behind in the old
// file, and no two rewrites run at once. When "ALUMNO.txt" is a symbolic
// link, the file it points to is rewritten, with its scratch file beside it,
// and the link stays. When the scratch name is taken by something the
// deletion may not reuse (another user's file, a link), the scratch file
// gets a name of its own beside it. A register with other hard links is not
// rewritten: the other names would keep the old file.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "alumno.h"
#include "archivo.h"
#include "avisos.h"
#include "campos.h"
#include "cerrojo.h"
#include "diario.h"
#include "historial_archivo.h"
#include "operaciones.h"
#include "reescritura.h"
#include "sistema.h"
#include "terminal.h"
#include "toma.h"

namespace {

constexpr int LARGO_CODIGO_BORRAR = 9;  // a student code's length
constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";
// A change that could not be put back: the next program that changes the register settles it.
constexpr const char* A_MEDIAS = " El cambio quedo a medias: se asentara al volver a cambiar el registro.";

// The code typed for the last deletion; kept until the next one.
char codigoBorrar[LARGO_CODIGO_BORRAR + 1];

Alumno alumno;
Flujo flujoAlumnos;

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
std::string nombreDeCopia(const std::string& ruta) {
  const size_t barra = ruta.find_last_of('/');
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

// Messages that name the scratch file, built for the one this rewrite made.
char textoCausa[80];

// The longer name of a scratch file of its own fits the row only in a
// shorter text.
const char* largoDeRenglon(const std::string& nombre, const char* texto, const char* corto) {
  return nombre.size() <= std::strlen(ARCHIVO_TEMPORAL) ? texto : corto;
}

// The screen's words for a rewrite that did not replace the register.
Fallo falloDe(const Escritura& escrita) {
  const std::string nombre = nombreDeCopia(escrita.temporal);
  switch (escrita.etapa) {
    case Etapa::Seguir: return {" ERROR: no se pudo seguir ALUMNO.txt hasta el archivo del registro."};
    case Etapa::Crear: return {" ERROR: no se pudo crear TEMPORAL.txt (permisos o disco lleno)."};
    case Etapa::Leer: return {NO_LEIDO};
    case Etapa::Copiar:
      std::snprintf(textoCausa, sizeof textoCausa,
                    largoDeRenglon(nombre, " ERROR: no se pudo escribir %s (disco lleno o sin permiso).",
                                   " ERROR: no se pudo escribir %s (disco lleno)."),
                    nombre.c_str());
      return {textoCausa};
    case Etapa::Renombrar:
      if (escrita.error == ESTALE)
        std::snprintf(textoCausa, sizeof textoCausa, " ERROR: %s fue cambiado por otro durante la copia.",
                      nombre.c_str());
      else
        std::snprintf(textoCausa, sizeof textoCausa, " ERROR: no se pudo dar a %s el nombre ALUMNO.txt.",
                      nombre.c_str());
      return {textoCausa, escrita.deshecho ? NO_ELIMINADO : A_MEDIAS};
    default: return {" ERROR: no se pudo escribir HISTORIAL.txt (disco lleno o sin permiso).",
                     escrita.deshecho ? NO_ELIMINADO : A_MEDIAS};
  }
}

// With the register held: the student file as it is now, every record with
// the code left out, written as a change of the register.
Fallo reescribir(ArchivosTomados& tomados) {
  Flujo& alumnos = tomados.flujos[DE_ALUMNOS];
  struct stat datos;
  if (fstat(alumnos.descriptor, &datos) != 0) return {NO_LEIDO};
  if (datos.st_nlink > 1) return {" ERROR: ALUMNO.txt tiene otros enlaces duros: no se reescribe."};
  Cambio cambio;
  Ediciones& ediciones = cambio.ediciones[DE_ALUMNOS];
  // The screens' deletion keeps its own scratch name.
  ediciones.temporal = ARCHIVO_TEMPORAL;
  rebobinar(alumnos);
  for (std::uint64_t numero = 0; leerRegistro(alumnos, &alumno, sizeof alumno); ++numero)
    if (alumnoConCodigo(&alumno, codigoBorrar))
      editar(ediciones, numero, Accion::Quita, reinterpret_cast<const unsigned char*>(&alumno), nullptr);
  if (huboError(alumnos)) return {NO_LEIDO};
  if (ediciones.lista.empty()) return {};
  const Escritura escrita = escribirCambio(tomados, cambio, {"pregunta1", "eliminar", "alumno", codigoBorrar});
  // In the file, it is made: the next program marks it done if this one could not.
  if (escrita.hecho || escrita.enLosArchivos) return {};
  return falloDe(escrita);
}

// Rewrites the student file without every record whose code is codigoBorrar,
// through "TEMPORAL.txt" renamed over it in one step, as a change recorded
// in the history. True when it was made; otherwise the student file is as it
// was and the user was told.
bool depurarArchivo() {
  // Four streams with their buffers: on the heap, for the one deletion.
  const auto registro = std::make_unique<ArchivosTomados>();
  if (!tomarArchivos(*registro, anotarNoTomado)) {
    if (errno == ENOLCK) return noEliminado(SIN_CERROJOS);
    // The history goes with every change: a register where it cannot be made is not changed.
    if (std::strcmp(archivoNoTomado(), ARCHIVO_HISTORIAL) == 0)
      return noEliminado(" ERROR: no se pudo crear HISTORIAL.txt (permisos o disco lleno).");
    return noEliminado(" ERROR: no se pudo bloquear ALUMNO.txt para reescribirlo.");
  }
  if (registro->flujos[DE_ALUMNOS].descriptor < 0) {
    soltarArchivos(*registro);
    return sinArchivo();  // removed while this terminal waited
  }
  const Fallo fallo = reescribir(*registro);
  soltarArchivos(*registro);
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
