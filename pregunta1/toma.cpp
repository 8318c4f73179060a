/*
 * Keeps the last reported name by pointer, so its text must outlive the call.
 */
#include "toma.h"

namespace {

const char* noTomado = "";

}  // namespace

void anotarNoTomado(const char* nombre, bool) { noTomado = nombre; }

const char* archivoNoTomado() { return noTomado; }
