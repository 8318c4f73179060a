/*
 * Rewinds the shared student stream and reads it through, remembering any match, so a match
 * outranks a later read error.
 */
#include "busqueda.h"

#include "alumno.h"

Busqueda buscarCodigo(const char* codigo) {
  rebobinar(flujoAlumnos);
  bool encontrado = false;
  while (leerRegistro(flujoAlumnos, &alumno, sizeof alumno))
    if (mismoCodigo(alumno.codigo, sizeof alumno.codigo, codigo)) encontrado = true;
  if (encontrado) return Busqueda::Esta;
  return huboError(flujoAlumnos) ? Busqueda::SinLeer : Busqueda::NoEsta;
}
