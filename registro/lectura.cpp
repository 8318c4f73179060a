#include "lectura.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "mensajes.h"

bool abrirParaLeer(Flujo& flujo, const Clase& clase, SiNoExiste siNoExiste) {
  if (abrirLectura(flujo, clase.archivo)) return true;
  if (errno != ENOENT)
    avisarIlegible(clase.archivo, std::strerror(errno));
  else if (siNoExiste == SiNoExiste::Falla)
    avisar(std::string(clase.archivo) + " no existe");
  else
    return true;
  return false;
}

bool avisarSiNoLeido(const Flujo& flujo, const Clase& clase) {
  if (!huboError(flujo)) return false;
  avisar(std::string("no se pudo leer ") + clase.archivo + " hasta el final: " + std::strerror(flujo.error));
  return true;
}

std::uint64_t bytesSobrantes(const Flujo& flujo, const Clase& clase) {
  struct stat datos;
  if (fstat(flujo.descriptor, &datos) != 0) return 0;
  return static_cast<std::uint64_t>(datos.st_size) % clase.tamano;
}

bool avisarSobrante(const Flujo& flujo, const Clase& clase) {
  const std::uint64_t sobran = bytesSobrantes(flujo, clase);
  if (sobran == 0) return false;
  avisar(std::string(clase.archivo) + ": " + std::to_string(sobran) +
         " bytes al final no forman un registro entero; se omiten");
  return true;
}
