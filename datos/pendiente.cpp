#include "pendiente.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cambio.h"
#include "clases.h"
#include "copia_editada.h"
#include "historial_archivo.h"
#include "json.h"
#include "notificacion.h"
#include "reescritura.h"
#include "sha256.h"
#include "sistema.h"

namespace {

const auto& CLASES = CLASES_EN_ORDEN;

// A settle run for a caller that tells what came of it says nothing itself.
bool callado = false;

void decir(const std::string& texto) {
  if (!callado) notificar(texto);
}

// A pending line's head taken apart, and whether a settle can act on it.
struct Pendiente {
  std::string cabeza;  // what `cabecera` views
  ValorJson cabecera;
  std::int64_t id = -1;
  std::vector<ArchivoCambiado> archivos;
  bool legible = false;      // its head, number and files read
  bool deLosArchivos = false;  // every file one of the register's, once, with sizes that fit its records
  const char* porque() const { return legible ? "que nombra archivos que no son de este registro" : "ilegible"; }
};

// A file replaced whole may have held anything before; what it gets is whole records.
bool cabenRegistros(const ArchivoCambiado& a, const Clase& clase) {
  if (a.forma == Forma::Reemplazo) return a.tamanoDespues % clase.tamano == 0;
  if (a.tamano % clase.tamano != 0 || a.tamanoDespues % clase.tamano != 0) return false;
  // A rewrite may leave records out and put others in: any whole size.
  return a.forma != Forma::EnSitio || a.tamanoDespues >= a.tamano;
}

bool esReemplazo(const std::vector<ArchivoCambiado>& archivos) {
  return !archivos.empty() && archivos.front().forma == Forma::Reemplazo;
}

// Each file one of the register's, once, with sizes that fit; a change
// replaces files whole or edits records, never both (the engine writes no other).
bool todosDeLosArchivos(const std::vector<ArchivoCambiado>& archivos) {
  bool visto[ARCHIVOS] = {};
  for (const ArchivoCambiado& a : archivos) {
    const Archivo i = archivoLlamado(a.archivo);
    if (i == ARCHIVOS || visto[i] || !cabenRegistros(a, *CLASES[i]) ||
        (a.forma == Forma::Reemplazo) != esReemplazo(archivos))
      return false;
    visto[i] = true;
  }
  return !archivos.empty();
}

// A change's number is where its line starts: a line that says otherwise is
// not one this program wrote there.
void leerPendiente(const std::string& linea, std::int64_t inicio, Pendiente& p) {
  const std::size_t cambios = linea.find(SEPARADOR_DE_CAMBIOS);
  if (cambios == std::string::npos) return;
  p.cabeza = linea.substr(0, cambios);
  std::uint64_t id = 0;
  p.legible = leerCabezaDeCambio(p.cabeza, p.cabecera) && numeroJson(p.cabecera["id"], id) &&
              leerArchivosCambiados(p.cabecera, p.archivos);
  p.id = static_cast<std::int64_t>(id);
  p.legible = p.legible && p.id == inicio;
  p.deLosArchivos = p.legible && todosDeLosArchivos(p.archivos);
}

// One file of the change as it stands now.
enum class Estado { Antes, Despues, NoEncaja };
struct Situacion {
  const ArchivoCambiado* cambiado = nullptr;
  int indice = -1;
  std::uint64_t tamano = 0;  // now
  Estado estado = Estado::Antes;
  std::uint64_t coinciden = 0, quitados = 0;  // of a rewritten file: records to leave out still there, and in all
  std::vector<std::uint64_t> quitar;          // their places
  Ediciones puestas{nullptr};                 // of a rewritten file: the records it changes or puts in, and their bytes
  std::uint64_t escritos = 0, llegados = 0;   // of a file changed in place: records it writes, and those that hold it
  std::string destino, temporal;              // of a file replaced: the file its copy goes over, and that copy
};

bool tamanoDe(Flujo* flujos, int indice, std::uint64_t& tamano) {
  tamano = 0;
  if (flujos[indice].descriptor < 0) return true;
  struct stat datos;
  if (fstat(flujos[indice].descriptor, &datos) != 0) return false;
  tamano = static_cast<std::uint64_t>(datos.st_size);
  return true;
}

// The record at `numero` of the file open on `descriptor`, into `ahora`;
// false when the file does not hold it whole.
bool leerEn(int descriptor, std::uint64_t tamanoArchivo, const Clase& clase, std::uint64_t numero,
            unsigned char* ahora) {
  const std::uint64_t desde = numero * clase.tamano;
  return descriptor >= 0 && desde + clase.tamano <= tamanoArchivo &&
         leerTodo(descriptor, ahora, clase.tamano, static_cast<off_t>(desde));
}

// Whether the record at `numero` of the file open on `descriptor` holds `bytes`.
bool guarda(int descriptor, std::uint64_t tamanoArchivo, const Clase& clase, std::uint64_t numero,
            const unsigned char* bytes) {
  unsigned char ahora[MAXIMO_REGISTRO];
  return leerEn(descriptor, tamanoArchivo, clase, numero, ahora) && std::memcmp(ahora, bytes, clase.tamano) == 0;
}

constexpr std::size_t TROZO_RESUMEN = 1 << 20;

// Whether the `tamano` bytes of the file open on `descriptor` (all of it)
// have the SHA-256 `hex`; a file not there (-1) holds no bytes.
bool conResumen(int descriptor, std::uint64_t tamano, const std::string& hex) {
  Sha256 sha;
  std::vector<char> trozo(static_cast<std::size_t>(std::min<std::uint64_t>(tamano, TROZO_RESUMEN)));
  for (std::uint64_t leidos = 0; leidos < tamano;) {
    const std::size_t parte = static_cast<std::size_t>(std::min<std::uint64_t>(tamano - leidos, trozo.size()));
    if (descriptor < 0 || !leerTodo(descriptor, reinterpret_cast<unsigned char*>(trozo.data()), parte,
                                    static_cast<off_t>(leidos)))
      return false;
    agregarSha256(sha, std::string_view(trozo.data(), parte));
    leidos += parte;
  }
  return hexSha256(terminarSha256(sha)) == hex;
}

// Whether `ruta` is a plain file of one name whose `tamano` bytes have the
// SHA-256 `hex`: the whole copy a replacement wrote there. Never followed
// through a link.
bool copiaEntera(const std::string& ruta, std::uint64_t tamano, const std::string& hex) {
  const int descriptor = open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return false;
  struct stat datos;
  const bool entera = fstat(descriptor, &datos) == 0 && S_ISREG(datos.st_mode) && datos.st_nlink == 1 &&
                      static_cast<std::uint64_t>(datos.st_size) == tamano && conResumen(descriptor, tamano, hex);
  close(descriptor);
  return entera;
}

// Where a replacement of the register's file `archivo` put its copy: its
// scratch file by the fixed name beside the file that holds it (beside its
// name when it is not there), never a name from the line.
void rutasDeReemplazo(const char* archivo, std::string& destino, std::string& temporal) {
  if (rutasDeReescritura(archivo, temporalDeCambio(archivo).c_str(), destino, temporal)) return;
  destino = archivo;
  temporal = temporalDeCambio(archivo);
}

// Renames a replacement's whole copy over its file, the directory synced.
// Empty when done; else why not.
std::string ponerCopia(const Situacion& s, Temporal& temporal) {
  temporal.descriptor = open(s.temporal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (temporal.descriptor < 0) return "no se pudo abrir " + s.temporal + ": " + std::strerror(errno);
  temporal.nombre = s.temporal;
  temporal.error = 0;
  temporal.fin = 0;
  std::string motivo;
  if (!ponerEnLugarDe(temporal, s.destino.c_str()))
    motivo = "no se pudo poner " + s.temporal + " en lugar de " + s.destino + ": " + std::strerror(errno);
  cerrar(temporal);
  return motivo;
}

// Whether a record holds what a write of `despues` over `antes` cut short
// could leave (each byte one of the two: the write reached the disk in
// parts), the whole of `despues` included; anything else someone else wrote.
bool escritoPorElCambio(int descriptor, std::uint64_t tamanoArchivo, const Clase& clase, std::uint64_t numero,
                        const unsigned char* antes, const unsigned char* despues) {
  unsigned char ahora[MAXIMO_REGISTRO];
  if (!leerEn(descriptor, tamanoArchivo, clase, numero, ahora)) return false;
  for (std::size_t i = 0; i < clase.tamano; ++i)
    if (ahora[i] != antes[i] && ahora[i] != despues[i]) return false;
  return true;
}

// A rewritten file landed when none of the records it left out is still in
// its place, and did not when all are: the rename swaps the whole file.
void juzgarReescritura(Situacion& s) {
  if (s.quitados == 0) {
    s.estado = s.tamano == s.cambiado->tamano ? Estado::Antes
               : s.tamano == s.cambiado->tamanoDespues ? Estado::Despues : Estado::NoEncaja;
    return;
  }
  if (s.coinciden == s.quitados && s.tamano >= s.cambiado->tamano)
    s.estado = Estado::Antes;
  else if (s.coinciden == 0 && s.tamano >= s.cambiado->tamanoDespues)
    s.estado = Estado::Despues;
  else
    s.estado = Estado::NoEncaja;
}

// A file changed in place fits the change while its records before the
// change are all there and no more than the change appended follows them.
void juzgarEnSitio(Situacion& s) {
  s.estado = s.tamano >= s.cambiado->tamano && s.tamano <= s.cambiado->tamanoDespues ? Estado::Antes : Estado::NoEncaja;
}

// Whether every file holds the change as it wrote it: each rewrite landed,
// each file changed in place at its size after with every record it wrote.
bool entero(std::vector<Situacion>& situaciones) {
  for (Situacion& s : situaciones) {
    if (s.cambiado->forma == Forma::Reescritura) {
      juzgarReescritura(s);
      if (s.estado != Estado::Despues) return false;
    } else if (s.tamano != s.cambiado->tamanoDespues || s.llegados != s.escritos) {
      return false;
    }
  }
  return !situaciones.empty();
}

struct Asentado {
  std::string motivo;          // why it could not finish; empty when it did
  bool enParte = false;        // a file was finished before that
  std::vector<std::string> noEncajan;  // files left as they were
};

// A rewrite's edits again from its line: the records it leaves out and
// changes by their places in the file, then those it puts in by their
// places in the copy.
Ediciones edicionesDe(Situacion& s, const Clase& clase) {
  std::sort(s.quitar.begin(), s.quitar.end());
  s.quitar.erase(std::unique(s.quitar.begin(), s.quitar.end()), s.quitar.end());
  const Ediciones& p = s.puestas;
  std::vector<std::size_t> cambiadas, metidas;
  for (std::size_t e = 0; e < p.lista.size(); ++e) (p.lista[e].accion == Accion::Cambia ? cambiadas : metidas).push_back(e);
  const auto porLugar = [&](std::size_t x, std::size_t y) { return p.lista[x].numero < p.lista[y].numero; };
  std::stable_sort(cambiadas.begin(), cambiadas.end(), porLugar);
  std::stable_sort(metidas.begin(), metidas.end(), porLugar);
  Ediciones ediciones{&clase};
  std::size_t c = 0;
  for (const std::uint64_t n : s.quitar) {
    for (; c < cambiadas.size() && p.lista[cambiadas[c]].numero < n; ++c)
      editar(ediciones, p.lista[cambiadas[c]].numero, Accion::Cambia, nullptr, despuesDe(p, cambiadas[c]));
    editar(ediciones, n, Accion::Quita, nullptr, nullptr);
  }
  for (; c < cambiadas.size(); ++c)
    editar(ediciones, p.lista[cambiadas[c]].numero, Accion::Cambia, nullptr, despuesDe(p, cambiadas[c]));
  for (const std::size_t m : metidas) editar(ediciones, p.lista[m].numero, Accion::Inserta, nullptr, despuesDe(p, m));
  return ediciones;
}

// Carries out each rewritten file that has not landed as its line says,
// through the one rewrite, and renames the copy over it.
void terminar(std::vector<Situacion>& situaciones, Flujo* flujos, Asentado& hecho) {
  // Its buffer is large: on the heap.
  const auto temporal = std::make_unique<Temporal>();
  for (Situacion& s : situaciones) {
    if (s.cambiado->forma == Forma::Reemplazo && s.estado == Estado::Antes) {
      if (std::string motivo = ponerCopia(s, *temporal); !motivo.empty()) {
        hecho.motivo = motivo;
        return;
      }
      hecho.enParte = true;
      continue;
    }
    if (s.cambiado->forma != Forma::Reescritura || s.estado != Estado::Antes) continue;
    const Clase& clase = *CLASES[s.indice];
    const Ediciones ediciones = edicionesDe(s, clase);
    std::string destino;
    std::string motivo = copiarConEdiciones(flujos[s.indice], clase, ediciones, *temporal, destino);
    if (motivo.empty() && !ponerEnLugarDe(*temporal, destino.c_str())) {
      motivo = "no se pudo poner " + temporal->nombre + " en lugar de " + destino + ": " + std::strerror(errno);
      descartarTemporal(*temporal);  // no copy of the register is left behind
    }
    cerrar(*temporal);
    if (!motivo.empty()) {
      hecho.motivo = motivo;
      return;
    }
    hecho.enParte = true;
  }
}

// Whether this user may rename a file over the register's file `archivo`:
// not in a sticky directory over another user's file (unless this user owns
// the directory, or is root).
bool puedeReemplazar(const char* archivo) {
  std::string destino, temporal;
  if (!rutasDeReescritura(archivo, temporalDeCambio(archivo).c_str(), destino, temporal)) return true;
  struct stat dir, datos;
  if (stat(directorioDe(destino).c_str(), &dir) != 0 || lstat(destino.c_str(), &datos) != 0) return true;
  const uid_t yo = geteuid();
  return !(dir.st_mode & S_ISVTX) || yo == 0 || datos.st_uid == yo || dir.st_uid == yo;
}

// Gives each record written in place its bytes before where it still holds
// the change's, cuts off what the change appended, syncs, and removes the
// scratch files of the rewrites that never landed.
void deshacer(std::vector<Situacion>& situaciones, Flujo* flujos, int historial, std::int64_t inicio,
              Asentado& hecho) {
  std::vector<bool> encaja(ARCHIVOS, false);
  for (const Situacion& s : situaciones)
    if (s.cambiado->forma == Forma::EnSitio && s.estado == Estado::Antes) encaja[s.indice] = true;
  std::vector<bool> tocado(ARCHIVOS, false);
  std::uint64_t ajenos[ARCHIVOS] = {};
  const bool leido = recorrerCrudos(historial, inicio, [&](const Crudo& c) {
    if (!encaja[c.archivo] || !c.hayAntes || !c.hayDespues) return true;
    const Clase& clase = *CLASES[c.archivo];
    const int descriptor = flujos[c.archivo].descriptor;
    std::uint64_t tamano = 0;
    for (const Situacion& s : situaciones)
      if (s.indice == c.archivo) tamano = s.tamano;
    if (guarda(descriptor, tamano, clase, c.numero, c.antes)) return true;
    if (!escritoPorElCambio(descriptor, tamano, clase, c.numero, c.antes, c.despues)) {
      ++ajenos[c.archivo];
      return true;
    }
    if (!escribirTodo(descriptor, c.antes, clase.tamano, static_cast<off_t>(c.numero * clase.tamano))) {
      hecho.motivo = std::string("no se pudo escribir ") + clase.archivo + ": " + std::strerror(errno);
      return false;
    }
    tocado[c.archivo] = true;
    return true;
  });
  if (!hecho.motivo.empty()) return;
  if (!leido) {
    hecho.motivo = std::string(ARCHIVO_HISTORIAL) + " no guarda entero lo que el cambio cambio";
    return;
  }
  for (Situacion& s : situaciones) {
    const Clase& clase = *CLASES[s.indice];
    const int descriptor = flujos[s.indice].descriptor;
    if (s.cambiado->forma == Forma::Reescritura) {
      std::string destino, temporal;
      if (rutasDeReescritura(clase.archivo, temporalDeCambio(clase.archivo).c_str(), destino, temporal))
        quitarSobrantes(temporal.c_str());
      continue;
    }
    if (!encaja[s.indice]) continue;
    if (s.tamano > s.cambiado->tamano) {
      if (ftruncate(descriptor, static_cast<off_t>(s.cambiado->tamano)) != 0) {
        hecho.motivo = std::string("no se pudo recortar ") + clase.archivo + ": " + std::strerror(errno);
        return;
      }
      tocado[s.indice] = true;
    }
    if (tocado[s.indice] && fsync(descriptor) != 0) {
      hecho.motivo = std::string("no se pudo escribir ") + clase.archivo + ": " + std::strerror(errno);
      return;
    }
    if (ajenos[s.indice] > 0) hecho.noEncajan.push_back(clase.archivo);
  }
}

// A pending line this order cannot act on: cut or damaged, or naming files
// that are not the register's. A change writes its files only after its line
// is on disk whole, and only the register's own files, so such a line never
// changed a file of this register: the line is marked not done, said in one
// line, and the order goes on.
bool anotarSinAsentar(int historial, std::int64_t inicio, const std::string& como, Asiento* asiento) {
  if (asiento) *asiento = Asiento::SinTocar;
  decir(std::string(ARCHIVO_HISTORIAL) + ": la ultima linea es un cambio pendiente " + como +
         "; se anota como no hecho y no se toca ningun archivo");
  // Marked by where it starts, whatever number it claims: never another change's.
  if (anotarEstado(historial, inicio, "no hecho", "cambio pendiente " + como)) return true;
  decir(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
  return false;
}

std::string unidos(const std::vector<std::string>& nombres) {
  std::string texto;
  for (const std::string& n : nombres) texto += (texto.empty() ? "" : ", ") + n;
  return texto;
}

// A pending change judged against the files as they are: what a settle
// will do with it.
struct Juicio {
  std::string linea;  // its head
  std::int64_t inicio = 0;
  Pendiente p;
  std::vector<Situacion> situaciones;
  Asiento asiento = Asiento::Ninguno;
  const char* porque = "";  // SinTocar: how the line cannot be settled
  const char* ajeno = "";   // Ajeno: the file this user may not replace; Alterado: the file whose copy is off
  bool sinReparar = false;  // a cut line after it could not be ended: nothing may be appended
};

// A replacement judged by what the files and their copies hold: each file
// done when it has the content its line's digest names; else to be renamed
// over when its copy has it (Antes); else off (NoEncaja).
void juzgarReemplazo(Juicio& j, Flujo* flujos) {
  bool hechos = true;
  for (Situacion& s : j.situaciones) {
    const char* archivo = CLASES[s.indice]->archivo;
    if (s.tamano == s.cambiado->tamanoDespues &&
        conResumen(flujos[s.indice].descriptor, s.tamano, s.cambiado->sha256)) {
      s.estado = Estado::Despues;
      continue;
    }
    hechos = false;
    rutasDeReemplazo(archivo, s.destino, s.temporal);
    s.estado = copiaEntera(s.temporal, s.cambiado->tamanoDespues, s.cambiado->sha256) ? Estado::Antes
                                                                                       : Estado::NoEncaja;
    if (s.estado == Estado::NoEncaja && j.asiento != Asiento::Alterado) {
      j.asiento = Asiento::Alterado;
      j.ajeno = archivo;
    }
  }
  if (j.asiento == Asiento::Alterado) return;
  j.asiento = hechos ? Asiento::Llegado : Asiento::Completado;
  for (const Situacion& s : j.situaciones)
    if (s.estado == Estado::Antes && !puedeReemplazar(CLASES[s.indice]->archivo)) {
      j.asiento = Asiento::Ajeno;
      j.ajeno = CLASES[s.indice]->archivo;
      return;
    }
}

// A replacement whose copy is gone or another: nothing is taken on trust.
// A file already replaced cannot be put back (its old content is kept
// nowhere, only the copy's is) and a copy that is not the one recorded is
// not put in place, so every file stays as it is: the change is marked not
// done, with a note naming the copy that is off and the files already
// replaced, and said so.
bool anotarAlterado(const Juicio& j, int historial, Asiento* asiento) {
  if (asiento) *asiento = Asiento::Alterado;
  std::vector<std::string> reemplazados;
  for (const Situacion& s : j.situaciones)
    if (s.estado == Estado::Despues) reemplazados.push_back(CLASES[s.indice]->archivo);
  const std::string nota = "la copia de " + std::string(j.ajeno) + " (" + temporalDeCambio(j.ajeno) +
                           ") falta o no es la anotada; no se toco ningun archivo" +
                           (reemplazados.empty() ? "" : " y " + unidos(reemplazados) + " queda como en la copia");
  decir("un cambio quedo a medias (" + ordenDe(j.p.cabecera) + ") y " + nota + "; se anota como no hecho");
  if (anotarEstado(historial, j.p.id, "no hecho", nota)) return true;
  decir(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
  return false;
}

// Reads the last line and, when it is a pending change, judges it. False,
// told, when the history or a file could not be read. `reparar`: a line cut
// short at the end is ended first (ultimoPendiente).
bool juzgar(Flujo* flujos, int historial, bool reparar, Juicio& j) {
  if (!ultimoPendiente(historial, j.linea, reparar, &j.inicio, reparar ? &j.sinReparar : nullptr)) {
    decir(std::string("no se pudo leer ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
    return false;
  }
  if (j.linea.empty()) return true;
  leerPendiente(j.linea, j.inicio, j.p);
  if (!j.p.deLosArchivos) {
    j.asiento = Asiento::SinTocar;
    j.porque = j.p.porque();
    return true;
  }
  for (const ArchivoCambiado& a : j.p.archivos) {
    Situacion s;
    s.cambiado = &a;
    s.indice = static_cast<int>(archivoLlamado(a.archivo));
    if (!tamanoDe(flujos, s.indice, s.tamano)) {
      decir(std::string("no se pudo leer ") + a.archivo + ": " + std::strerror(errno));
      return false;
    }
    j.situaciones.push_back(std::move(s));
  }
  if (esReemplazo(j.p.archivos)) {
    juzgarReemplazo(j, flujos);
    return true;
  }
  // Which records each rewrite left out, and how many are still in their
  // places; which records each file changed in place holds as the change wrote them.
  const bool leido = recorrerCrudos(historial, j.inicio, [&](const Crudo& c) {
    for (Situacion& s : j.situaciones) {
      if (s.indice != c.archivo) continue;
      const int descriptor = flujos[s.indice].descriptor;
      if (s.cambiado->forma == Forma::Reescritura && c.hayAntes && !c.hayDespues) {
        ++s.quitados;
        s.quitar.push_back(c.numero);
        s.coinciden += guarda(descriptor, s.tamano, *CLASES[s.indice], c.numero, c.antes);
      } else if (s.cambiado->forma == Forma::Reescritura && c.hayDespues) {
        s.puestas.clase = CLASES[s.indice];
        editar(s.puestas, c.numero, c.hayAntes ? Accion::Cambia : Accion::Inserta, nullptr, c.despues);
      } else if (s.cambiado->forma == Forma::EnSitio && c.hayDespues) {
        ++s.escritos;
        s.llegados += guarda(descriptor, s.tamano, *CLASES[s.indice], c.numero, c.despues);
      }
    }
    return true;
  });
  if (!leido) {
    j.asiento = Asiento::SinTocar;
    j.porque = "ilegible";
    return true;
  }
  // Only its mark was lost: every file holds the change whole.
  if (entero(j.situaciones)) {
    j.asiento = Asiento::Llegado;
    return true;
  }
  bool adelante = false;
  for (Situacion& s : j.situaciones) {
    if (s.cambiado->forma == Forma::Reescritura)
      juzgarReescritura(s);
    else
      juzgarEnSitio(s);
    adelante = adelante || (s.cambiado->forma == Forma::Reescritura && s.estado == Estado::Despues);
  }
  j.asiento = adelante ? Asiento::Completado : Asiento::Deshecho;
  // Finishing renames over each file not yet rewritten: where this user may not, nothing is begun.
  if (adelante)
    for (const Situacion& s : j.situaciones)
      if (s.cambiado->forma == Forma::Reescritura && s.estado == Estado::Antes && !puedeReemplazar(CLASES[s.indice]->archivo)) {
        j.asiento = Asiento::Ajeno;
        j.ajeno = CLASES[s.indice]->archivo;
        break;
      }
  return true;
}

}  // namespace

bool asentarPendiente(Flujo* flujos, int historial, Asiento* asiento) {
  if (asiento) *asiento = Asiento::Ninguno;
  callado = asiento != nullptr;
  Juicio j;
  if (!juzgar(flujos, historial, true, j)) return false;
  if (j.asiento == Asiento::Ninguno) return !j.sinReparar;
  if (j.sinReparar) {
    // Nothing is done that could not be marked; a change already whole is told so.
    if (asiento && j.asiento == Asiento::Llegado) *asiento = Asiento::Llegado;
    decir(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
    return false;
  }
  if (j.asiento == Asiento::SinTocar) return anotarSinAsentar(historial, j.inicio, j.porque, asiento);
  if (j.asiento == Asiento::Ajeno) {
    if (asiento) *asiento = Asiento::Ajeno;
    decir("un cambio quedo a medias (" + ordenDe(j.p.cabecera) + ") y solo puede completarlo el dueno de " +
              j.ajeno + " o root (el directorio tiene el bit sticky); no se cambia nada");
    return false;
  }
  if (j.asiento == Asiento::Alterado) return anotarAlterado(j, historial, asiento);
  if (j.asiento == Asiento::Llegado) {
    if (asiento) *asiento = Asiento::Llegado;
    if (anotarEstado(historial, j.p.id, "hecho")) return true;
    decir(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
    return false;
  }
  const bool adelante = j.asiento == Asiento::Completado;
  Asentado hecho;
  if (adelante)
    terminar(j.situaciones, flujos, hecho);
  else
    deshacer(j.situaciones, flujos, historial, j.inicio, hecho);
  const std::string orden = ordenDe(j.p.cabecera);
  if (!hecho.motivo.empty()) {
    decir("un cambio quedo a medias (" + orden + ") y no se pudo asentar" + (hecho.enParte ? " del todo: " : ": ") +
              hecho.motivo + (hecho.enParte ? "; se completara en la proxima orden" : "; no se cambia nada"));
    return false;
  }
  // The files are put right: that is known before the mark, which may fail.
  if (asiento) *asiento = j.asiento;
  for (const Situacion& s : j.situaciones)
    if (s.estado == Estado::NoEncaja) hecho.noEncajan.push_back(s.cambiado->archivo);
  std::sort(hecho.noEncajan.begin(), hecho.noEncajan.end());
  hecho.noEncajan.erase(std::unique(hecho.noEncajan.begin(), hecho.noEncajan.end()), hecho.noEncajan.end());
  const std::string ajenos = unidos(hecho.noEncajan);
  std::string nota = adelante ? "completado al volver a ejecutar" : "";
  if (!ajenos.empty()) nota += std::string(nota.empty() ? "" : "; ") + "no es como el cambio lo dejo: " + ajenos;
  if (!anotarEstado(historial, j.p.id, adelante ? "hecho" : "no hecho", nota)) {
    decir(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno));
    return false;
  }
  if (asiento) {
    *asiento = j.asiento;
    return true;
  }
  if (adelante)
    decir("se completo un cambio que habia quedado a medias: " + orden +
              (ajenos.empty() ? "" : "; no es como el cambio lo dejo y se dejo como estaba: " + ajenos));
  else if (!ajenos.empty())
    decir("se deshizo un cambio que habia quedado a medias (" + orden +
              "); no es como el cambio lo dejo y se dejo como estaba: " + ajenos);
  return true;
}

bool cambioPendiente(Flujo* flujos, int historial, std::string& orden, Asiento& asiento, std::string* ajeno) {
  callado = false;
  Juicio j;
  orden.clear();
  asiento = Asiento::Ninguno;
  if (!juzgar(flujos, historial, false, j)) return false;
  asiento = j.asiento;
  if (ajeno) *ajeno = j.ajeno;
  if (asiento == Asiento::Ninguno) return true;
  orden = j.p.legible ? ordenDe(j.p.cabecera) : "";
  if (orden.empty()) orden = "?";
  return true;
}
