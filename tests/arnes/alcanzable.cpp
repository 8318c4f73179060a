/*
 * Copies each requested program once into a shared temporary directory, made at the first request,
 * and answers later requests for the same path from a map.
 */
#include "alcanzable.h"

#include "directorio.h"

#include <filesystem>
#include <map>
#include <optional>

namespace arnes {
namespace {

namespace fs = std::filesystem;

// One directory of copies for the whole test process, removed at its end.
struct Copias {
  std::optional<DirectorioTemporal> directorio;
  std::map<std::string, std::string> porPrograma;

  const std::string& directorioComun() {
    if (!directorio) directorio.emplace(0755);
    return directorio->ruta();
  }
};

Copias& copias() {
  static Copias unica;
  return unica;
}

}  // namespace

const std::string& copiaAlcanzable(const std::string& programa) {
  Copias& c = copias();
  auto hallada = c.porPrograma.find(programa);
  if (hallada != c.porPrograma.end()) return hallada->second;

  const std::string destino = c.directorioComun() + "/" + fs::path(programa).filename().string();
  fs::copy_file(programa, destino, fs::copy_options::overwrite_existing);
  // The copy takes the source's mode, which may shut other users out, so 0755 is set outright.
  fs::permissions(destino, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // A std::map never moves its elements, so the returned reference stays good as later programs
  // are added.
  return c.porPrograma.emplace(programa, destino).first->second;
}

}  // namespace arnes
