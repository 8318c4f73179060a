// The journal's writer. Under the write locks of the three record files and
// of the history, taken in that fixed order:
//   1. a change an earlier program left half done is settled (pendiente.h);
//   2. the program looks its records up again and plans its edits;
//   3. a file that loses records is copied without them into a scratch file
//      of its own ("TEMPORAL.<file>"), and a file replaced whole gets its new
//      content written there, synced, with the directory synced;
//   4. a pending line of history, with each file's size before and after,
//      every entry, and the bytes before and after of each record changed in
//      place or removed, is appended and synced;
//   5. the other files get their records written where they belong (a
//      changed one in its place, added ones at the end), and are synced;
//   6. each scratch file is renamed over its file, the directory synced;
//   7. a line marking the change done is appended, not synced: a settle
//      that finds every file holding the change whole marks it so;
//   8. and only then may the program say it is done.
// Cut anywhere, the history holds what the next program needs to put every
// file back as it was, or, once a rename of 6 has landed, to finish it: no
// line before 4, so nothing changed; after it, the settle at 1 reads the
// files themselves, never a name or inode from the line (a replacement is
// rolled forward from its copies, whose digests the line holds).
#include "diario.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "cerrojo.h"
#include "copia_editada.h"
#include "entrada_historial.h"
#include "historial_archivo.h"
#include "notificacion.h"
#include "pendiente.h"
#include "reescritura.h"
#include "sistema.h"

namespace {

const auto& CLASES = CLASES_EN_ORDEN;

// A file of the register that is not there holds no records.
bool abierto(const ArchivosTomados& r, Archivo a) { return r.flujos[a].descriptor >= 0; }

// The history shows every record a change touched: a new one (empty, as it
// is made) gets rights no wider than the record files beside it, so it never
// shows a record to someone the register hides it from.
// A new history's name must last as well: every change rests on it.
bool derechosDelHistorial(ArchivosTomados& r) {
  struct stat datos;
  if (fstat(r.historial.descriptor, &datos) != 0 || datos.st_size > 0) return true;
  int modelos[ARCHIVOS];
  for (std::size_t a = 0; a < ARCHIVOS; ++a) modelos[a] = r.flujos[a].descriptor;
  if (!permisosMasEstrictos(r.historial.descriptor, modelos, ARCHIVOS)) {
    notificar(std::string("no se pudieron dar a ") + ARCHIVO_HISTORIAL +
              " los permisos del registro: " + std::strerror(errno));
    return false;
  }
  if (sincronizarDirectorioDe(ARCHIVO_HISTORIAL, r.historial.descriptor)) return true;
  notificar(std::string("no se pudo sincronizar el directorio de ") + ARCHIVO_HISTORIAL + ": " +
            std::strerror(errno) + "; no se cambio nada");
  return false;
}

// Opens and write-locks one file, made when `crear`; true with the stream
// closed when it is not there (and not to be made).
bool tomar(Flujo& flujo, const char* nombre, bool crear, AlNoTomar alNoTomar) {
  const bool abrio = crear ? abrirLecturaAgregado(flujo, nombre) : abrirActualizacion(flujo, nombre);
  if (!abrio && errno == ENOENT) return true;
  // Removed while this program waited: closed, as a missing file is.
  if (abrio && (bloquearVigente(flujo) || errno == ENOENT)) return true;
  const int error = errno;
  if (alNoTomar) alNoTomar(nombre, abrio);
  errno = error;
  return false;
}

bool tomarTodo(ArchivosTomados& r, AlNoTomar alNoTomar, const Clase* crear) {
  r.alNoTomar = alNoTomar;
  r.crear = crear;
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (!tomar(r.flujos[a], CLASES[a]->archivo, CLASES[a] == crear, alNoTomar)) return false;
  if (!tomar(r.historial, ARCHIVO_HISTORIAL, true, alNoTomar)) return false;
  return r.historial.descriptor >= 0 && derechosDelHistorial(r);
}

// Whether a file the streams hold is no longer the one under its name: the
// settle renamed a completed file over it.
bool algunoReemplazado(const ArchivosTomados& r) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (abierto(r, Archivo(a)) && !nombraAlArchivo(CLASES[a]->archivo, r.flujos[a].descriptor)) return true;
  return false;
}

// Settled, no change is pending: a scratch file of a change is now only what
// one killed before its pending line left, whichever file it was for; so is
// a scratch file of a deletion of the screens' kind: none runs under these
// locks.
void quitarCopiasSobrantes() {
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    for (const std::string& base : {temporalDeCambio(CLASES[a]->archivo), std::string(ARCHIVO_TEMPORAL)}) {
      std::string ruta, temporal;
      // A file that is not there had its scratch file beside its name.
      if (!rutasDeReescritura(CLASES[a]->archivo, base.c_str(), ruta, temporal)) temporal = base;
      quitarSobrantes(temporal.c_str());
    }
  }
}

// The scratch files of one change being written.
struct Temporales {
  Temporal de[ARCHIVOS];
};

// How a file's edits are written: in place, unless records go or are put
// in among the others (then the copy carries every edit); a file replaced
// whole, through its new content.
Forma formaDe(const Ediciones& ed) {
  if (ed.reemplazo) return Forma::Reemplazo;
  for (const EdicionRegistro& e : ed.lista)
    if (e.accion == Accion::Quita || e.accion == Accion::Inserta) return Forma::Reescritura;
  return Forma::EnSitio;
}

bool mezcla(const Ediciones& ed) { return ed.reemplazo && !ed.lista.empty(); }

bool cambiaAlgo(const Ediciones& ed) { return !ed.lista.empty() || ed.reemplazo; }

// A change that replaces files whole and edits records of others: a settle
// rolls a replacement forward and takes edits back, never both in one change.
bool reemplazaYEdita(const Cambio& cambio) {
  bool reemplaza = false, edita = false;
  for (const Ediciones& ed : cambio.ediciones) {
    reemplaza = reemplaza || ed.reemplazo;
    edita = edita || !ed.lista.empty();
  }
  return reemplaza && edita;
}

// A file written in place: its size before and after, its edits where the
// file has room for them (a changed record inside it, added ones right after
// it, in order).
std::string medirEnSitio(ArchivosTomados& r, Archivo a, const Ediciones& ed, ArchivoCambiado& c) {
  const Clase& clase = *CLASES[a];
  struct stat datos {};
  if (!abierto(r, a) || fstat(r.flujos[a].descriptor, &datos) != 0)
    return std::string("no se pudo leer ") + clase.archivo;
  c.tamano = static_cast<std::uint64_t>(datos.st_size);
  const std::uint64_t registros = c.tamano / clase.tamano;
  std::uint64_t siguiente = registros;
  for (const EdicionRegistro& e : ed.lista) {
    const bool cabe = e.accion == Accion::Cambia ? e.numero < registros : e.numero == siguiente++;
    if (!cabe) return std::string("un cambio fuera de los registros de ") + clase.archivo;
  }
  c.tamanoDespues = siguiente * clase.tamano;
  return {};
}

// Every edit of the change, file by file, as `comoTexto` writes it,
// separated by commas.
template <typename ComoTexto>
void agregarCadaEdicion(LineaHistorial& linea, const Cambio& cambio, ComoTexto&& comoTexto) {
  bool primera = true;
  for (const Ediciones& ed : cambio.ediciones)
    for (std::size_t e = 0; e < ed.lista.size(); ++e) {
      if (!primera) agregar(linea, ",");
      agregar(linea, comoTexto(ed, e));
      primera = false;
    }
}

// The pending line: the head, every entry (of a file replaced whole, one),
// and the bytes of each record written, added or removed.
bool anotarPendiente(ArchivosTomados& r, const std::vector<std::string>& orden, const Cambio& cambio,
                     const std::vector<ArchivoCambiado>& archivos, std::int64_t& id) {
  std::int64_t anterior = -1;
  LineaHistorial linea;
  if (!ultimaMarcaHecha(r.historial.descriptor, anterior) || !empezarLinea(linea, r.historial.descriptor)) return false;
  id = linea.posicion;
  agregar(linea, cabeceraPendiente(id, fechaAhora(), usuarioReal(), orden, archivos, anterior,
                                     cambio.nota ? cambio.nota() : "") +
                     "\"cambios\":[");
  bool primera = true;
  for (const ArchivoCambiado& a : archivos) {
    if (a.forma != Forma::Reemplazo) continue;
    agregar(linea, (primera ? "" : ",") + entradaReemplazo(a, CLASES[archivoLlamado(a.archivo)]->tamano));
    primera = false;
  }
  agregarCadaEdicion(linea, cambio, [](const Ediciones& ed, std::size_t e) {
    return entradaJson(*ed.clase, ed.lista[e].numero + 1, antesDe(ed, e), despuesDe(ed, e));
  });
  agregar(linea, "]" + std::string(SEPARADOR_DE_CRUDOS));
  agregarCadaEdicion(linea, cambio, [](const Ediciones& ed, std::size_t e) {
    return entradaCruda(ed.clase->archivo, ed.lista[e].numero + 1, antesDe(ed, e), despuesDe(ed, e), ed.clase->tamano);
  });
  agregar(linea, "]}");
  return terminarLinea(linea);
}

// Writes a file's edits where they belong, the records appended gathered in
// big writes, and syncs it.
bool escribirEnSitio(ArchivosTomados& r, Archivo a, const Ediciones& ed) {
  const Clase& clase = *CLASES[a];
  const int descriptor = r.flujos[a].descriptor;
  std::vector<unsigned char> seguidos;
  std::uint64_t desde = 0;
  const auto volcar = [&] {
    const bool bien = seguidos.empty() ||
                      escribirTodo(descriptor, seguidos.data(), seguidos.size(), static_cast<off_t>(desde));
    seguidos.clear();
    return bien;
  };
  for (std::size_t e = 0; e < ed.lista.size(); ++e) {
    const std::uint64_t lugar = ed.lista[e].numero * clase.tamano;
    const unsigned char* registro = despuesDe(ed, e);
    if (ed.lista[e].accion == Accion::Cambia) {
      if (!escribirTodo(descriptor, registro, clase.tamano, static_cast<off_t>(lugar))) return false;
      continue;
    }
    if (seguidos.empty()) desde = lugar;
    seguidos.insert(seguidos.end(), registro, registro + clase.tamano);
    if (seguidos.size() >= TAMANO_BUFER_TEMPORAL && !volcar()) return false;
  }
  return volcar() && fsync(descriptor) == 0;
}

void descartarTodo(Temporales& t) {
  for (Temporal& uno : t.de) descartarTemporal(uno);
}

// After the pending line, a step failed: the change is settled at once as
// the next program would settle it, taken back (or finished, once a rewrite
// landed). `motivo` says what failed.
Escritura asentarTrasFallo(ArchivosTomados& r, Temporales& t, const Cambio& cambio, Escritura fallida,
                           const std::string& motivo) {
  // A rewrite's scratch file not renamed is of no more use: a finish makes
  // its own. A replacement's is what the settle puts in place.
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    cambio.ediciones[a].reemplazo ? (void)cerrar(t.de[a]) : descartarTemporal(t.de[a]);
  // The settle reads the files under their names: after a rename the
  // streams hold the files it replaced, so the register is taken again.
  if (algunoReemplazado(r)) {
    soltarArchivos(r);
    if (!tomarTodo(r, r.alNoTomar, r.crear)) {
      soltarArchivos(r);
      notificar(motivo + "; el cambio quedo a medias y se asentara en la proxima orden que cambie el registro");
      return fallida;
    }
  }
  Asiento asiento = Asiento::Ninguno;
  const bool asentado = asentarPendiente(r.flujos, r.historial.descriptor, &asiento);
  if (asentado && asiento == Asiento::Ninguno) {
    // Taken again, another program had settled it meanwhile.
    notificar(motivo + "; otra orden asento el cambio");
    return fallida;
  }
  // What the settle did to the files; a settle that failed after putting
  // them right failed at the mark only, which the next program writes.
  fallida.enLosArchivos = asiento == Asiento::Completado || asiento == Asiento::Llegado;
  fallida.deshecho = asentado ? !fallida.enLosArchivos : asiento == Asiento::Deshecho;
  const char* cierre = "; el cambio quedo a medias y se asentara en la proxima orden que cambie el registro";
  if (asiento == Asiento::Alterado) {
    // A replacement's copy went meanwhile: the files replaced stay, the others too.
    fallida.deshecho = false;
    cierre = asentado ? "; el cambio no se pudo completar y se anoto como no hecho" : cierre;
  } else if (fallida.enLosArchivos)
    cierre = asentado ? "; el cambio se completo"
                      : "; el cambio esta en los archivos y se marcara como hecho en la proxima orden";
  else if (fallida.deshecho)
    cierre = "; no se cambio nada";
  notificar(motivo + cierre);
  return fallida;
}

Escritura fallo(Etapa etapa, int error, const std::string& temporal = "") {
  Escritura e;
  e.etapa = etapa;
  e.error = error;
  e.temporal = temporal;
  return e;
}

// Steps 3 to 7.
Escritura escribirCon(ArchivosTomados& r, Temporales& t, const Cambio& cambio, const std::vector<std::string>& orden) {
  std::vector<ArchivoCambiado> archivos;
  std::vector<std::size_t> cuales;
  std::vector<std::string> destinos(ARCHIVOS);
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    const Ediciones& ed = cambio.ediciones[a];
    if (!cambiaAlgo(ed)) continue;
    ArchivoCambiado c;
    c.archivo = CLASES[a]->archivo;
    c.forma = formaDe(ed);
    std::string motivo;
    Etapa etapa = Etapa::Leer;
    if (mezcla(ed) || reemplazaYEdita(cambio)) {
      motivo = std::string("un cambio que mezcla formas de cambiar ") + c.archivo;
    } else if (c.forma == Forma::Reemplazo) {
      motivo = copiarReemplazo(r.flujos[a], *CLASES[a], ed, t.de[a], destinos[a], c.tamano, etapa);
      c.tamanoDespues = ed.reemplazo->size();
      c.sha256 = ed.resumen;
    } else if (c.forma == Forma::EnSitio) {
      motivo = medirEnSitio(r, static_cast<Archivo>(a), ed, c);
    } else {
      struct stat antes {}, despues {};
      motivo = copiarConEdiciones(r.flujos[a], *CLASES[a], ed, t.de[a], destinos[a], &etapa);
      if (motivo.empty() && (fstat(r.flujos[a].descriptor, &antes) != 0 || fstat(t.de[a].descriptor, &despues) != 0))
        motivo = std::string("no se pudo leer ") + c.archivo, etapa = Etapa::Leer;
      c.tamano = static_cast<std::uint64_t>(antes.st_size);
      c.tamanoDespues = static_cast<std::uint64_t>(despues.st_size);
    }
    if (!motivo.empty()) {
      const int error = errno;
      const std::string temporal = t.de[a].nombre;
      descartarTodo(t);
      notificar(motivo + "; no se cambio nada");
      Escritura e = fallo(etapa, error, temporal);
      e.deshecho = true;
      return e;
    }
    archivos.push_back(c);
    cuales.push_back(a);
  }
  std::int64_t id = 0;
  if (!anotarPendiente(r, orden, cambio, archivos, id)) {
    const int error = errno;
    // What was written of the line has no end, and the next settle passes over it.
    notificar(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(error) +
              "; no se cambio nada");
    descartarTodo(t);
    Escritura e = fallo(Etapa::Historial, error);
    e.deshecho = true;
    return e;
  }
  Escritura escrita;
  for (std::size_t k = 0; k < cuales.size(); ++k) {
    if (archivos[k].forma != Forma::EnSitio) continue;
    const Archivo a = static_cast<Archivo>(cuales[k]);
    if (!escribirEnSitio(r, a, cambio.ediciones[a])) {
      const int error = errno;
      return asentarTrasFallo(r, t, cambio, fallo(Etapa::Escribir, error),
                              std::string("no se pudo escribir ") + archivos[k].archivo + ": " + std::strerror(error));
    }
    // An empty file may be one this program made: its name must last too.
    if (archivos[k].tamano == 0 && !sincronizarDirectorioDe(CLASES[a]->archivo, r.flujos[a].descriptor))
      escrita.errorSincronia = errno, escrita.sinSincronizar = CLASES[a]->archivo;
  }
  for (std::size_t k = 0; k < cuales.size(); ++k) {
    if (archivos[k].forma == Forma::EnSitio) continue;
    Temporal& temporal = t.de[cuales[k]];
    int errorSincronia = 0;
    if (!ponerEnLugarDe(temporal, destinos[cuales[k]].c_str(), &errorSincronia)) {
      const int error = errno;
      return asentarTrasFallo(r, t, cambio, fallo(Etapa::Renombrar, error, temporal.nombre),
                              "no se pudo poner " + temporal.nombre + " en lugar de " + destinos[cuales[k]] + ": " +
                                  std::strerror(error));
    }
    cerrar(temporal);
    if (errorSincronia != 0)
      escrita.errorSincronia = errorSincronia, escrita.sinSincronizar = CLASES[cuales[k]]->archivo;
  }
  // The mark need not be synced: every file holds the change whole now, and
  // a settle that finds it so without its mark marks it done. Unmarked
  // after a failed write, though, the change is settled now.
  if (!anotarEstado(r.historial.descriptor, id, "hecho", "", false)) {
    const int error = errno;
    return asentarTrasFallo(r, t, cambio, fallo(Etapa::Marcar, error),
                            std::string("no se pudo marcar el cambio como hecho en ") + ARCHIVO_HISTORIAL + ": " +
                                std::strerror(error));
  }
  escrita.hecho = true;
  return escrita;
}

}  // namespace

bool tomarArchivos(ArchivosTomados& r, AlNoTomar alNoTomar, const Clase* crear) {
  for (;;) {
    if (!tomarTodo(r, alNoTomar, crear) || !asentarPendiente(r.flujos, r.historial.descriptor)) {
      soltarArchivos(r);
      return false;
    }
    if (!algunoReemplazado(r)) break;
    soltarArchivos(r);
  }
  quitarCopiasSobrantes();
  return true;
}

void soltarArchivos(ArchivosTomados& r) {
  desbloquear(r.historial);
  cerrar(r.historial, false);
  for (std::size_t a = ARCHIVOS; a-- > 0;) {
    desbloquear(r.flujos[a]);
    cerrar(r.flujos[a], false);
  }
}

Escritura escribirCambio(ArchivosTomados& r, const Cambio& cambio, const std::vector<std::string>& orden) {
  // Each scratch file holds a large buffer: on the heap, one change at a time.
  const auto temporales = std::make_unique<Temporales>();
  return escribirCon(r, *temporales, cambio, orden);
}
