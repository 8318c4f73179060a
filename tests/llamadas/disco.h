// What a power cut could leave on disk, followed through the calls the
// preloaded library notes: a write or a truncation may reach the disk in any
// part until its file is synced; a name created or renamed may still show
// what it showed before until its directory is synced (the directory that
// holds it, when a test says which one that is). On top of it, the history
// judged as the journal of the changes (Diario). The power-cut tests judge
// each state by their own rules on top of both.
#pragma once

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

inline bool esEscritura(const Llamada& l) { return l.nombre == "write" || l.nombre == "pwrite"; }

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
    } else if (esEscritura(l) && l["tipo"] == "reg" && l.bien()) {
      escritos_[ino] += std::stoll(l["r"]);
      ++cambios_[ino];
    } else if (l.nombre == "ftruncate" && l["tipo"] == "reg" && l.bien()) {
      // Its new length is no surer to be on disk than a write is.
      ++cambios_[ino];
    } else if ((l.nombre == "fsync" || l.nombre == "fdatasync") && l.bien()) {
      if (l["tipo"] == "dir") {
        for (auto& [n, inos] : posibles_)
          if (enDirectorio(n, ino)) inos = {enlaces_[n]};
      } else {
        sincronizados_[ino] = escritos_[ino];
        cambiosSincronizados_[ino] = cambios_[ino];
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
  // Whether a power cut now leaves `nombre` as it is now, whatever it shows.
  bool asentado(const std::string& nombre) const { return posibles(nombre).size() == 1; }
  // Bytes written to an inode, and of those the ones synced.
  long long escritos(const std::string& ino) const { return de(escritos_, ino); }
  long long sincronizados(const std::string& ino) const { return de(sincronizados_, ino); }
  // Whether every write and truncation of an inode is on disk.
  bool enDisco(const std::string& ino) const { return de(cambios_, ino) == de(cambiosSincronizados_, ino); }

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

  std::map<std::string, std::string> directorios_;                   // name -> the directory that holds it
  std::map<std::string, std::string> enlaces_;                       // name -> inode it has now ("" none)
  std::map<std::string, std::set<std::string>> posibles_;            // name -> inodes it may have on disk
  std::map<std::string, long long> escritos_, sincronizados_;        // inode -> bytes written, bytes synced
  std::map<std::string, long long> cambios_, cambiosSincronizados_;  // inode -> writes and truncations, synced
};

inline constexpr const char* HISTORIAL = "HISTORIAL.txt";

// The history as the journal that makes a change whole, judged call by
// call. A change's pending line must be wholly on disk (its bytes synced,
// the history's name settled) before any register file is written, cut or
// renamed over, since the next order takes back or finishes only what that
// line names. The line that marks it (done or not) may start only once every
// register file's writes are synced and every register name settled: from
// then on a power cut leaves the change as the files hold it, marked, or
// with its mark lost found whole by the next order and marked so. Nothing is
// printed from the pending line's first byte until then. A new pending line
// waits until the mark before it is on disk: a mark lost behind a newer line
// would leave its change unmarked where no settle looks. A settle of a
// change left half done follows the same rules with the line it found: its
// undo writes, truncations and renames only before its mark, all on disk
// before it. Which line a write to the history begins is told from the
// history's bytes before and after the calls: the writes append to it in
// order.
class Diario {
 public:
  // Where the history stands, as a power cut now would leave it.
  enum class Fase {
    Libre,     // no change under way: its last line on disk is no pending change
    Anotando,  // a pending line written, not all of it on disk yet
    Abierto,   // a pending line on disk, no mark begun: only now may register files change
    Marcando,  // a mark begun before every write was on disk, not all of it on disk yet
    Cerrado,   // a mark begun with every write on disk: the change is as the files hold it, the mark not on disk yet
  };

  // `registros`: the register's files by name, each with its inode before
  // ("" none); `directorios`: as for Disco, the history's among them if it
  // lives apart; `historial`: the history's inode before ("" none), `antes`
  // and `despues` its bytes before and after the calls.
  Diario(const std::map<std::string, std::string>& registros, const std::map<std::string, std::string>& directorios,
         const std::string& historial, const std::string& antes, std::string despues)
      : disco_(conHistorial(registros, historial), directorios), inicio_(antes.size()), despues_(std::move(despues)) {
    for (const auto& [nombre, ino] : registros) {
      registros_.insert(nombre);
      if (!ino.empty()) conArchivo_.insert(nombre);
    }
    if (despues_.compare(0, antes.size(), antes) != 0) faltas_.push_back("the history was not only appended to");
    // A whole pending line last: the calls are those of the order that settles it.
    if (!antes.empty() && antes.back() == '\n') {
      const std::size_t salto = antes.rfind('\n', antes.size() - 2);
      if (esPendiente(antes.substr(salto == std::string::npos ? 0 : salto + 1))) fase_ = Fase::Abierto;
    }
    for (std::size_t i = inicio_; i < despues_.size();) {
      const std::size_t salto = despues_.find('\n', i);
      const std::size_t fin = salto == std::string::npos ? despues_.size() : salto + 1;
      const std::string texto = despues_.substr(i, fin - i);
      lineas_.push_back({i, fin, esPendiente(texto) ? Tipo::Pendiente : esMarca(texto) ? Tipo::Marca : Tipo::Otra});
      i = fin;
    }
  }

  void ver(const Llamada& l) {
    const std::string ino = l["ino"];
    const std::string registro = registroDe(l);
    if (!registro.empty()) {
      tocados_.insert(registro);
      if (fase_ != Fase::Abierto)
        falta(registro + (fase_ == Fase::Marcando || fase_ == Fase::Cerrado
                              ? " changed after the line marking its change was begun"
                              : " changed before the history's pending line was on disk"),
              l);
      if (l.nombre == "rename" && !disco_.enDisco(ino))
        falta("a " + registro + " put in place before all of it was on disk", l);
    } else if (esEscritura(l) && l["tipo"] == "reg" && l.bien() && ino == disco_.enlace(HISTORIAL)) {
      const std::size_t desde = inicio_ + static_cast<std::size_t>(disco_.escritos(ino));
      const std::size_t hasta = desde + static_cast<std::size_t>(std::stoll(l["r"]));
      for (const Linea& linea : lineas_)
        if (linea.inicio >= desde && linea.inicio < hasta) empezar(linea, l);
    } else if (esEscritura(l) && l["tipo"] != "reg" && fase_ != Fase::Libre && fase_ != Fase::Cerrado) {
      falta("output written before the change was settled on disk", l);
    }
    disco_.ver(l);
    for (const std::string& nombre : conArchivo_)
      if (disco_.posibles(nombre).count("") && perdibles_.insert(nombre).second)
        falta("a power cut here could leave no " + nombre, l);
    if (fase_ != Fase::Libre && fase_ != Fase::Abierto && enDisco(linea_))
      fase_ = fase_ == Fase::Anotando ? Fase::Abierto : Fase::Libre;
  }

  // The register file a call changes: a write or truncation of the file
  // under a register name, or a rename over one. "" for any other call.
  std::string registroDe(const Llamada& l) const {
    if (!l.bien()) return "";
    if (l.nombre == "rename") return registros_.count(base(l["destino"])) ? base(l["destino"]) : "";
    if (!(esEscritura(l) || l.nombre == "ftruncate") || l["tipo"] != "reg") return "";
    for (const std::string& nombre : registros_)
      if (disco_.enlace(nombre) == l["ino"]) return nombre;
    return "";
  }

  Fase fase() const { return fase_; }
  const Disco& disco() const { return disco_; }
  // The register files written, cut or renamed over.
  const std::set<std::string>& tocados() const { return tocados_; }
  // Changes (or settles) brought to an end: their mark begun with every write on disk.
  int cerrados() const { return cerrados_; }
  const std::vector<std::string>& faltas() const { return faltas_; }

 private:
  enum class Tipo { Pendiente, Marca, Otra };
  struct Linea {
    std::size_t inicio = 0, fin = 0;  // bytes of the history, its line end included
    Tipo tipo = Tipo::Otra;
  };

  static std::map<std::string, std::string> conHistorial(std::map<std::string, std::string> nombres,
                                                         const std::string& historial) {
    nombres[HISTORIAL] = historial;
    return nombres;
  }
  static bool esPendiente(const std::string& linea) {
    return !linea.empty() && linea.back() == '\n' && linea.find(R"("estado":"pendiente")") != std::string::npos;
  }
  static bool esMarca(const std::string& linea) {
    return linea.find(R"("estado":"hecho")") != std::string::npos ||
           linea.find(R"("estado":"no hecho")") != std::string::npos;
  }

  // The number a mark line gives its change ("" when it gives none).
  std::string numeroDeMarca(const Linea& marca) const {
    const std::string texto = despues_.substr(marca.inicio, marca.fin - marca.inicio);
    const std::string clave = R"({"id":)";
    if (texto.compare(0, clave.size(), clave) != 0) return "";
    const std::size_t coma = texto.find(',');
    return coma == std::string::npos ? "" : texto.substr(clave.size(), coma - clave.size());
  }
  void empezar(const Linea& linea, const Llamada& l) {
    if (linea.tipo == Tipo::Pendiente) {
      // The mark before it may still be lost, unless this line says it again.
      const std::string repetida = R"("anterior":)" + numeroDeMarca(linea_) + ",";
      if (fase_ == Fase::Cerrado) {
        if (despues_.substr(linea.inicio, linea.fin - linea.inicio).find(repetida) == std::string::npos)
          falta(
              "a pending line begun while the mark of the change before it may still be lost: that change would be "
              "left unmarked behind it",
              l);
      } else if (fase_ != Fase::Libre)
        falta("a pending line begun while another change was not settled on disk", l);
      fase_ = Fase::Anotando;
      linea_ = linea;
    } else if (linea.tipo == Tipo::Marca) {
      const std::size_t antes = faltas_.size();
      for (const std::string& nombre : registros_) {
        if (!disco_.asentado(nombre))
          falta("the change marked while a power cut could still undo what " + nombre +
                    " names (its directory not synced)",
                l);
        if (!disco_.enDisco(disco_.enlace(nombre)))
          falta("the change marked before every write of " + nombre + " was on disk", l);
      }
      const bool cerrado = faltas_.size() == antes;
      cerrados_ += cerrado;
      fase_ = cerrado ? Fase::Cerrado : Fase::Marcando;
      linea_ = linea;
    }
  }
  bool enDisco(const Linea& linea) const {
    const std::string ino = disco_.enlace(HISTORIAL);
    return disco_.asentado(HISTORIAL) && inicio_ + static_cast<std::size_t>(disco_.sincronizados(ino)) >= linea.fin;
  }
  void falta(const std::string& que, const Llamada& l) { faltas_.push_back(que + "\n    at: " + l.linea); }

  Disco disco_;
  std::size_t inicio_;
  std::string despues_;
  std::vector<Linea> lineas_;
  std::set<std::string> registros_, conArchivo_, tocados_;
  std::set<std::string> perdibles_;  // names a power cut could already have left with no file
  Fase fase_ = Fase::Libre;
  Linea linea_;  // the pending line or mark being brought to disk
  int cerrados_ = 0;
  std::vector<std::string> faltas_;
};

}  // namespace llamadas
