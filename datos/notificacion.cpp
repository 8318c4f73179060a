/*
 * Forwards each text to one process-wide hook; installing another replaces it, null silences it.
 */
#include "notificacion.h"

namespace {

Notificador instalado = nullptr;

}  // namespace

void alNotificar(Notificador notificador) { instalado = notificador; }

void notificar(const std::string& texto) {
  if (instalado) instalado(texto);
}
