#include "copia_editada.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "cerrojo.h"
#include "sistema.h"

std::string copiarConEdiciones(Flujo& flujo, const Clase& clase, const Ediciones& ed, Temporal& temporal,
                               std::string& destino, Etapa* etapa) {
  Etapa ignorada;
  Etapa& en = etapa ? *etapa : ignorada;
  const std::string base = ed.temporal ? ed.temporal : temporalDeCambio(clase.archivo);
  std::string ruta;
  en = Etapa::Seguir;
  if (flujo.descriptor < 0 || !rutasDeReescritura(clase.archivo, base.c_str(), destino, ruta) ||
      !nombraAlArchivo(destino.c_str(), flujo.descriptor))
    return std::string("no se pudo seguir ") + clase.archivo + " hasta el archivo del registro";
  // What a killed deletion or import of the screens' kind left beside the file goes too.
  std::string suyo, sobrante;
  if (rutasDeReescritura(clase.archivo, ARCHIVO_TEMPORAL, suyo, sobrante)) quitarSobrantes(sobrante.c_str());
  en = Etapa::Crear;
  if (!crearTemporal(temporal, ruta.c_str(), flujo.descriptor))
    return "no se pudo crear " + ruta + ": " + std::strerror(errno);
  rebobinar(flujo);
  unsigned char registro[MAXIMO_REGISTRO];
  std::size_t e = 0;
  bool escrito = true;
  for (std::uint64_t n = 0; escrito && leerRegistro(flujo, registro, clase.tamano); ++n) {
    const unsigned char* poner = registro;
    if (e < ed.lista.size() && ed.lista[e].numero == n) {
      poner = despuesDe(ed, e);
      ++e;
    }
    if (poner) escrito = escribirRegistro(temporal, poner, clase.tamano);
  }
  if (huboError(flujo)) {
    en = Etapa::Leer;
    descartarTemporal(temporal);
    return std::string("no se pudo leer ") + clase.archivo + ": " + std::strerror(flujo.error);
  }
  for (; escrito && e < ed.lista.size(); ++e)
    escrito = escribirRegistro(temporal, despuesDe(ed, e), clase.tamano);
  if (!escrito || !sincronizarTemporal(temporal)) {
    en = Etapa::Copiar;
    const std::string motivo = "no se pudo escribir " + temporal.nombre + ": " + std::strerror(errno);
    descartarTemporal(temporal);
    return motivo;
  }
  sincronizarDirectorio(directorioDe(temporal.nombre), temporal.descriptor);
  en = Etapa::Ninguna;
  return {};
}
