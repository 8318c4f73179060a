// What a power cut could leave on disk, followed through the calls the
// preloaded library notes: a write may reach the disk in any part until its
// file is synced; a name created or renamed may still show what it showed
// before until its directory is synced (the directory that holds it, when a
// test says which one that is). The power-cut tests judge each state by
// their own rules on top of it.
#pragma once

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "llamadas.h"

namespace llamadas {

// The last part of a path: the name a rename or a create notes.
inline std::string base(const std::string& ruta) {
  const auto barra = ruta.rfind('/');
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

// The device and inode of a path as the library notes them ("dev:ino"), ""
// when it does not exist.
inline std::string inodo(const std::string& ruta) {
  struct stat datos;
  if (stat(ruta.c_str(), &datos) != 0) return "";
  return std::to_string(static_cast<long long>(datos.st_dev)) + ":" +
         std::to_string(static_cast<long long>(datos.st_ino));
}

class Disco {
 public:
  // The names watched, each with the inode it has before ("" none), all on
  // disk; `directorios`: the directory ("dev:ino") that holds a name, whose
  // sync alone settles it. A name not given there is settled by the sync of
  // any directory, as when every file lives in one.
  explicit Disco(const std::map<std::string, std::string>& nombres, std::map<std::string, std::string> directorios = {})
      : directorios_(std::move(directorios)) {
    for (const auto& [nombre, ino] : nombres) enlazar(nombre, ino);
  }

  void ver(const Llamada& l) {
    const std::string ino = l["ino"];
    if (l.nombre == "open" && l.bien() && l["creado"] == "1") {
      enlazar(base(l["ruta"]), ino);
    } else if ((l.nombre == "write" || l.nombre == "pwrite") && l["tipo"] == "reg" && l.bien()) {
      escritos_[ino] += std::stoll(l["r"]);
    } else if ((l.nombre == "fsync" || l.nombre == "fdatasync") && l.bien()) {
      if (l["tipo"] == "dir") {
        for (auto& [n, inos] : posibles_)
          if (enDirectorio(n, ino)) inos = {enlaces_[n]};
      } else {
        sincronizados_[ino] = escritos_[ino];
      }
    } else if (l.nombre == "rename" && l.bien()) {
      enlazar(base(l["origen"]), "");
      enlazar(base(l["destino"]), ino);
    }
  }

  // The inode `nombre` has now ("" none).
  std::string enlace(const std::string& nombre) const {
    const auto i = enlaces_.find(nombre);
    return i == enlaces_.end() ? "" : i->second;
  }
  // The inodes `nombre` could have after a power cut now ("" none).
  const std::set<std::string>& posibles(const std::string& nombre) const { return posibles_.at(nombre); }
  // Bytes written to an inode, and of those the ones synced.
  long long escritos(const std::string& ino) const { return de(escritos_, ino); }
  long long sincronizados(const std::string& ino) const { return de(sincronizados_, ino); }

 private:
  static long long de(const std::map<std::string, long long>& bytes, const std::string& ino) {
    const auto i = bytes.find(ino);
    return i == bytes.end() ? 0 : i->second;
  }
  bool enDirectorio(const std::string& nombre, const std::string& directorio) const {
    const auto i = directorios_.find(nombre);
    return i == directorios_.end() || i->second == directorio;
  }
  void enlazar(const std::string& nombre, const std::string& ino) {
    enlaces_[nombre] = ino;
    posibles_[nombre].insert(ino);
  }

  std::map<std::string, std::string> directorios_;             // name -> the directory that holds it
  std::map<std::string, std::string> enlaces_;                 // name -> inode it has now ("" none)
  std::map<std::string, std::set<std::string>> posibles_;      // name -> inodes it may have on disk
  std::map<std::string, long long> escritos_, sincronizados_;  // inode -> bytes written, bytes synced
};

}  // namespace llamadas
