// Option 4: every whole record of the student file as one table, in file
// order. Only reads the file; never creates it.
#include <cerrno>

#include "alumno.h"
#include "texto_fijo.h"
#include "archivo.h"
#include "operaciones.h"
#include "terminal.h"

namespace {

Alumno alumno;
Flujo flujoAlumnos;

constexpr int PRIMERA_FILA = 10;  // row of the first record

// A text field up to its NUL, never past its width, even when the file holds
// a field without one; its bytes are shown, never acted on.
template <size_t Ancho>
void escribirCampo(const char (&campo)[Ancho]) {
  char texto[Ancho + 1];
  copiarCampo(texto, sizeof texto, campo, Ancho);
  escribirDato(texto);
}

void mostrarAlumno(int fila) {
  irA(10, fila);
  escribirCampo(alumno.codigo);
  irA(27, fila);
  escribirCampo(alumno.apellido);
  irA(45, fila);
  escribirCampo(alumno.nombre);
  irA(62, fila);
  escribir(alumno.edad);
}

// Where the table would start: why there is none. A name that is there but
// cannot be listed is not called missing.
void avisarSinListado(int error) {
  switch (error) {
    case EISDIR:
    case EINVAL: escribir("\n\n\n\rALUMNO.txt no es un archivo comun !!!\n"); break;
    case ELOOP: escribir("\n\n\n\rALUMNO.txt es un enlace de otro usuario: no se sigue !!!\n"); break;
    default: escribir("\n\n\n\rNo existe el archivo !!!\n"); break;
  }
  escribir("\n\r<<< ... PRESIONE ENTER para continuar >>>");
  leerTeclaEco();
}

}  // namespace

void reporteAlumnos() {
  limpiarPantalla();
  irA(10, 5);
  colorTexto(15);
  escribirColor("LISTADO DE REGISTROS DE ALUMNOS ");
  if (!abrirLectura(flujoAlumnos, ARCHIVO_ALUMNOS)) {
    avisarSinListado(errno);
    return;
  }
  escribir("\n\r         _________________________________________________________");
  escribir("\n\r         CODIGO          APELLIDO         N O M B R E       EDAD");
  escribir("\n\r         _________________________________________________________");

  int mostrados = 0;
  while (leerRegistro(flujoAlumnos, &alumno, sizeof alumno)) mostrarAlumno(PRIMERA_FILA + mostrados++);
  const bool completo = !huboError(flujoAlumnos);
  cerrar(flujoAlumnos, false);

  escribir("\n\r      ________________________________________________________");
  if (!completo) {
    // Between the closing rule and the prompt, so nothing of the table is hidden.
    irA(10, mostrados + 11);
    escribir(" ERROR: no se pudo leer ALUMNO.txt hasta el final: listado incompleto.");
  }
  irA(6, mostrados + 13);
  escribir("         <<< ... PRESIONE ENTER para continuar >>>");
  leerTeclaEco();
}
