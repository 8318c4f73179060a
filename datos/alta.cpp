#include "alta.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

#include "cambio.h"
#include "sistema.h"

namespace {

bool abiertosSobreElMismo(int uno, int otro) {
  struct stat a, b;
  return fstat(uno, &a) == 0 && fstat(otro, &b) == 0 && mismoArchivo(a, b);
}

// With the register held: whether `codigo` is in a record `flujo` has not
// read yet, the stream first put on the file the register holds.
Agregado buscarNuevo(Flujo& flujo, int bloqueado, const Clase& clase, ConCodigo conCodigo, const char* codigo) {
  int64_t desde = siguienteSinLeer(flujo);
  if (flujo.descriptor < 0 || !abiertosSobreElMismo(flujo.descriptor, bloqueado)) {
    // A deletion put a new file under the name: all of it is new to this stream.
    const std::string nombre = flujo.nombre.empty() ? clase.archivo : flujo.nombre;
    if (flujo.descriptor >= 0) cerrar(flujo, false);
    if (!abrirLecturaAgregado(flujo, nombre.c_str())) return Agregado::Fallo;
    desde = 0;
  }
  if (!conCodigo) return Agregado::Hecho;
  unsigned char guardado[MAXIMO_REGISTRO];
  leerDesde(flujo, desde);
  switch (buscarCodigo(flujo, guardado, clase.tamano, conCodigo, codigo)) {
    case Busqueda::Esta: return Agregado::Repetido;
    case Busqueda::NoEsta: return Agregado::Hecho;
    case Busqueda::SinLeer: break;
  }
  errno = flujo.error;
  return Agregado::Fallo;
}

// Bytes past the last whole record are unreadable; a record written after
// them would put it and every later one off the record grid.
bool cortarParcial(int descriptor, const Clase& clase, std::uint64_t& registros) {
  struct stat datos;
  if (fstat(descriptor, &datos) != 0) return false;
  registros = static_cast<std::uint64_t>(datos.st_size) / clase.tamano;
  const off_t corte = static_cast<off_t>(registros * clase.tamano);
  return corte == datos.st_size || ftruncate(descriptor, corte) == 0;
}

Agregado agregarBloqueado(ArchivosTomados& r, Flujo& flujo, const Clase& clase, const void* registro,
                          ConCodigo conCodigo, const char* codigo, const std::vector<std::string>& orden) {
  const Archivo a = archivoDe(clase);
  if (a == ARCHIVOS || r.flujos[a].descriptor < 0) {
    errno = EINVAL;
    return Agregado::Fallo;
  }
  const Agregado buscado = buscarNuevo(flujo, r.flujos[a].descriptor, clase, conCodigo, codigo);
  if (buscado != Agregado::Hecho) return buscado;
  std::uint64_t registros = 0;
  if (!cortarParcial(r.flujos[a].descriptor, clase, registros)) return Agregado::Fallo;
  Cambio cambio;
  editar(cambio.ediciones[a], registros, Accion::Agrega, nullptr, static_cast<const unsigned char*>(registro));
  const Escritura escrita = escribirCambio(r, cambio, orden);
  // In the file, it is stored: the next program marks it done if this one could not.
  if (escrita.hecho || escrita.enLosArchivos) return Agregado::Hecho;
  errno = escrita.error;
  return Agregado::Fallo;
}

}  // namespace

Agregado agregarComoCambio(Flujo& flujo, const Clase& clase, const void* registro, ConCodigo conCodigo,
                           const char* codigo, AlNoTomar alNoTomar, const std::vector<std::string>& orden) {
  // Four streams with their buffers: on the heap, for the one entry.
  const auto r = std::make_unique<ArchivosTomados>();
  if (!tomarArchivos(*r, alNoTomar, &clase)) return Agregado::Fallo;
  const Agregado agregado = agregarBloqueado(*r, flujo, clase, registro, conCodigo, codigo, orden);
  const int error = errno;
  soltarArchivos(*r);
  errno = error;
  return agregado;
}
