/*
 * Decides from an open file's size and link count whether it may be changed, telling the user of
 * the first obstacle found, and words the warning for a change whose directory was not synced.
 */
#include "antes_de_cambiar.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdint>
#include <string>

#include "mensajes.h"

namespace {

constexpr const char* NADA_CAMBIADO = "; no se cambio nada (vea 'registro verificar')";

}  // namespace

bool comprobarAntesDeCambiar(const Flujo& flujo, const Clase& clase) {
  struct stat datos;
  if (fstat(flujo.descriptor, &datos) != 0) {
    avisar(std::string("no se puede examinar ") + clase.archivo + ": " + enPalabras(errno) + NADA_CAMBIADO);
    return false;
  }
  // What is left after the whole records: 205 bytes in records of 100 would leave 5. An empty file
  // leaves 0 and passes.
  const auto sobran = static_cast<std::uint64_t>(datos.st_size) % clase.tamano;
  if (sobran != 0) {
    avisar(std::string(clase.archivo) + ": " + cantidad(sobran, "byte al final no forma", "bytes al final no forman") +
           " un registro entero" + NADA_CAMBIADO);
    return false;
  }
  // The count includes this name, hence the 1 taken off in the message.
  if (datos.st_nlink > 1) {
    avisar(std::string(clase.archivo) + " tiene " +
           cantidad(datos.st_nlink - 1, "enlace duro mas", "enlaces duros mas") +
           " (otro nombre del mismo archivo), que reescribirlo separaria" + NADA_CAMBIADO);
    return false;
  }
  return true;
}

void avisarSinSincronizar(const char* archivo, int error) {
  avisar(std::string(archivo) + ": los datos estan en su lugar, pero no se pudo sincronizar el directorio (" +
         enPalabras(error) + "): podrian perderse si se corta la luz");
}
