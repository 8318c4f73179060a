#include "copia_editada.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "cerrojo.h"
#include "sistema.h"

namespace {

// A copy whose bytes are `escrito`, synced with its directory: empty when
// done; else why not, the copy gone and the step in `en`.
std::string terminarCopia(Temporal& temporal, bool escrito, Etapa& en) {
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

// Where the records added or put in start in a file's edits.
std::size_t primeraPuesta(const Ediciones& ed) {
  std::size_t p = 0;
  while (p < ed.lista.size() && ed.lista[p].accion != Accion::Agrega && ed.lista[p].accion != Accion::Inserta) ++p;
  return p;
}

}  // namespace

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
  // The edits of the records there (changed, left out) by their places in
  // the file; then those added or put in, by their places in the copy.
  const std::size_t puestos = primeraPuesta(ed);
  std::size_t e = 0, p = puestos;
  std::uint64_t copiados = 0;
  bool escrito = true;
  const auto escribir = [&](const unsigned char* bytes) {
    escrito = escribirRegistro(temporal, bytes, clase.tamano);
    ++copiados;
  };
  const auto ponerLosDeAqui = [&] {
    for (; escrito && p < ed.lista.size() && ed.lista[p].numero == copiados; ++p) escribir(despuesDe(ed, p));
  };
  unsigned char registro[MAXIMO_REGISTRO];
  for (std::uint64_t n = 0; escrito && leerRegistro(flujo, registro, clase.tamano); ++n) {
    ponerLosDeAqui();
    const unsigned char* poner = registro;
    if (e < puestos && ed.lista[e].numero == n) {
      poner = despuesDe(ed, e);
      ++e;
    }
    if (poner && escrito) escribir(poner);
  }
  if (huboError(flujo)) {
    en = Etapa::Leer;
    descartarTemporal(temporal);
    return std::string("no se pudo leer ") + clase.archivo + ": " + std::strerror(flujo.error);
  }
  for (; escrito && p < ed.lista.size(); ++p) escribir(despuesDe(ed, p));
  return terminarCopia(temporal, escrito, en);
}

namespace {

// What a process's new files lose: its umask, read without changing it for good.
mode_t mascara() {
  const mode_t mascara = umask(0);
  umask(mascara);
  return mascara;
}

}  // namespace

std::string copiarReemplazo(Flujo& flujo, const Clase& clase, const Ediciones& ed, Temporal& temporal,
                            std::string& destino, std::uint64_t& tamano, Etapa& etapa) {
  const std::string base = temporalDeCambio(clase.archivo);
  const std::string noSeguido = std::string("no se pudo seguir ") + clase.archivo + " hasta el archivo del registro";
  std::string ruta;
  struct stat datos {};
  etapa = Etapa::Seguir;
  if (flujo.descriptor >= 0) {
    if (!rutasDeReescritura(clase.archivo, base.c_str(), destino, ruta) ||
        !nombraAlArchivo(destino.c_str(), flujo.descriptor))
      return noSeguido;
    etapa = Etapa::Leer;
    if (fstat(flujo.descriptor, &datos) != 0) return std::string("no se pudo leer ") + clase.archivo;
  } else {
    // Not there: made by the rename. A name that is there and was not
    // taken (a link to nowhere) is not replaced.
    if (lstat(clase.archivo, &datos) == 0 || errno != ENOENT) return noSeguido;
    destino = clase.archivo;
    ruta = base;
  }
  tamano = static_cast<std::uint64_t>(datos.st_size);
  etapa = Etapa::Crear;
  if (!crearTemporal(temporal, ruta.c_str(), flujo.descriptor))
    return "no se pudo crear " + ruta + ": " + std::strerror(errno);
  // A settle looks for the copy by its fixed name only.
  if (temporal.nombre != ruta) {
    descartarTemporal(temporal);
    return ruta + " esta ocupado por un archivo que no se puede quitar (de otro usuario, un enlace o en uso)";
  }
  if (flujo.descriptor < 0 && fchmod(temporal.descriptor, 0660 & ~mascara()) != 0) {
    const std::string motivo = "no se pudo dar permisos a " + ruta + ": " + std::strerror(errno);
    descartarTemporal(temporal);
    return motivo;
  }
  const std::string_view contenido = *ed.reemplazo;
  return terminarCopia(temporal, contenido.empty() || escribirRegistro(temporal, contenido.data(), contenido.size()),
                       etapa);
}
