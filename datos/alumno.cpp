/*
 * Tests the code inside a raw student record, passing its 15-byte width.
 */
#include "alumno.h"

#include "texto_fijo.h"

bool alumnoConCodigo(const void* registro, const char* codigo) {
  const Alumno* alumno = static_cast<const Alumno*>(registro);
  return mismoCodigo(alumno->codigo, sizeof alumno->codigo, codigo);
}
