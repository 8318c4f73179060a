// The engine of the changing orders. Under the write locks of the three
// record files and of the history, taken in that fixed order:
//   1. a change an earlier order left half done is settled (pendiente.h);
//   2. the order looks its records up again and plans its edits;
//   3. a file that loses records is copied without them into a scratch file
//      of its own ("TEMPORAL.<file>"), synced, with the directory synced;
//   4. a pending line of history, with each file's size before and after,
//      every entry, and the bytes before and after of each record changed in
//      place or removed, is appended and synced;
//   5. the other files get their records written where they belong (a
//      changed one in its place, added ones at the end), and are synced;
//   6. each scratch file is renamed over its file, the directory synced;
//   7. a line marking the change done is appended and synced;
//   8. and only then is anything printed.
// Cut anywhere, the history holds what the next order needs to put every
// file back as it was, or, once a rename of 6 has landed, to finish it: no
// line before 4, so nothing changed; after it, the settle at 1 of the next
// order reads the files themselves, never a name or inode from the line.
#include "cambios.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "antes_de_cambiar.h"
#include "copia_editada.h"
#include "archivo.h"
#include "cerrojo.h"
#include "historial_archivo.h"
#include "informe_cambios.h"
#include "lectura.h"
#include "mensajes.h"
#include "pendiente.h"
#include "reescritura.h"
#include "sistema.h"

namespace {

const Clase* const CLASES[ARCHIVOS] = {&ALUMNOS, &CURSOS, &NOTAS};

Flujo flujos[ARCHIVOS];
Flujo flujoHistorial;
Temporal temporales[ARCHIVOS];
Salida salida;

// A file of the register that is not there holds no records.
bool abierto(Archivo a) { return flujos[a].descriptor >= 0; }

void esperando() { avisar("otro terminal esta usando el registro; esperando..."); }

// Opens and locks one file; a missing one (not to be made) stays closed.
bool tomar(Flujo& flujo, const char* nombre, bool crear) {
  const bool abrio = crear ? abrirLecturaAgregado(flujo, nombre) : abrirActualizacion(flujo, nombre);
  if (!abrio && errno == ENOENT) return true;
  if (!abrio) {
    avisar(std::string("no se puede abrir ") + nombre + ": " + motivoDeApertura(errno));
    return false;
  }
  if (bloquearVigente(flujo)) return true;
  if (errno == ENOENT) return true;  // removed while this order waited: closed
  avisar(std::string("no se pudo bloquear ") + nombre + ": " + std::strerror(errno));
  return false;
}

// A simulation changes nothing and settles nothing: it reads the register as
// every read does, under the shared locks, so it sees the state a writer
// leaves and never one it is halfway through.
bool tomarParaSimular() {
  Lectura lecturas[ARCHIVOS];
  for (std::size_t a = 0; a < ARCHIVOS; ++a) lecturas[a] = {&flujos[a], CLASES[a]};
  return abrirJuntos(lecturas, ARCHIVOS, SiNoExiste::Vacio);
}

// The history shows every record a change touched: a new one (empty, as it
// is made) gets rights no wider than the record files beside it, so it never
// shows a record to someone the register hides it from.
bool derechosDelHistorial() {
  struct stat datos;
  if (fstat(flujoHistorial.descriptor, &datos) != 0 || datos.st_size > 0) return true;
  int modelos[ARCHIVOS];
  for (std::size_t a = 0; a < ARCHIVOS; ++a) modelos[a] = flujos[a].descriptor;
  if (permisosMasEstrictos(flujoHistorial.descriptor, modelos, ARCHIVOS)) return true;
  avisar(std::string("no se pudieron dar a ") + ARCHIVO_HISTORIAL +
         " los permisos del registro: " + std::strerror(errno));
  return false;
}

bool tomarTodo(const Clase* crear, bool simular) {
  if (simular) return tomarParaSimular();
  alEsperarCerrojo(esperando, nullptr);
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (!tomar(flujos[a], CLASES[a]->archivo, CLASES[a] == crear)) return false;
  if (!tomar(flujoHistorial, ARCHIVO_HISTORIAL, true)) return false;
  return flujoHistorial.descriptor >= 0 && derechosDelHistorial();
}

// How a file's edits are written: in place, unless records go.
Forma formaDe(const Ediciones& ed) {
  for (const Edicion& e : ed.lista)
    if (e.accion == Accion::Quita) return Forma::Reescritura;
  return Forma::EnSitio;
}

bool mezcla(const Ediciones& ed) {
  bool quita = false, otra = false;
  for (const Edicion& e : ed.lista) (e.accion == Accion::Quita ? quita : otra) = true;
  return quita && otra;
}

// A file written in place: its size before and after, its edits where the
// file has room for them (a changed record inside it, added ones right after
// it, in order).
std::string medirEnSitio(Archivo a, const Ediciones& ed, ArchivoCambiado& c) {
  const Clase& clase = *CLASES[a];
  struct stat datos {};
  if (!abierto(a) || fstat(flujos[a].descriptor, &datos) != 0)
    return std::string("no se pudo leer ") + clase.archivo;
  c.tamano = static_cast<std::uint64_t>(datos.st_size);
  const std::uint64_t registros = c.tamano / clase.tamano;
  std::uint64_t siguiente = registros;
  for (const Edicion& e : ed.lista) {
    const bool cabe = e.accion == Accion::Cambia ? e.numero < registros : e.numero == siguiente++;
    if (!cabe) return std::string("un cambio fuera de los registros de ") + clase.archivo;
  }
  c.tamanoDespues = siguiente * clase.tamano;
  return {};
}

const unsigned char* registroEn(const std::vector<unsigned char>& datos, std::size_t e, const Clase& clase, bool hay) {
  return hay ? &datos[e * clase.tamano] : nullptr;
}

// The pending line: the head, every entry, and the bytes of each record
// changed in place or removed.
bool anotarPendiente(const Opciones& opciones, const Cambio& cambio, const std::vector<ArchivoCambiado>& archivos,
                     std::int64_t& id) {
  LineaHistorial linea;
  if (!empezarLinea(linea, flujoHistorial.descriptor)) return false;
  id = linea.posicion;
  agregar(linea, cabeceraPendiente(id, fechaAhora(), usuarioReal(), opciones.orden, archivos) + "\"cambios\":[");
  bool primera = true;
  for (const Ediciones& ed : cambio.ediciones) {
    for (std::size_t e = 0; e < ed.lista.size(); ++e) {
      const Edicion& edicion = ed.lista[e];
      if (!primera) agregar(linea, ",");
      agregar(linea, entradaJson(*ed.clase, edicion.numero + 1,
                                 registroEn(ed.antes, e, *ed.clase, edicion.accion != Accion::Agrega),
                                 registroEn(ed.despues, e, *ed.clase, edicion.accion != Accion::Quita)));
      primera = false;
    }
  }
  agregar(linea, "]" + std::string(SEPARADOR_DE_CRUDOS));
  primera = true;
  for (const Ediciones& ed : cambio.ediciones) {
    for (std::size_t e = 0; e < ed.lista.size(); ++e) {
      const Edicion& edicion = ed.lista[e];
      if (edicion.accion == Accion::Agrega) continue;
      if (!primera) agregar(linea, ",");
      agregar(linea, entradaCruda(ed.clase->archivo, edicion.numero + 1, &ed.antes[e * ed.clase->tamano],
                                  registroEn(ed.despues, e, *ed.clase, edicion.accion == Accion::Cambia),
                                  ed.clase->tamano));
      primera = false;
    }
  }
  agregar(linea, "]}");
  return terminarLinea(linea);
}

// Writes a file's edits where they belong, the records appended gathered in
// big writes, and syncs it.
bool escribirEnSitio(Archivo a, const Ediciones& ed) {
  const Clase& clase = *CLASES[a];
  const int descriptor = flujos[a].descriptor;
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
    const unsigned char* registro = &ed.despues[e * clase.tamano];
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

void descartarTodo() {
  for (Temporal& t : temporales) descartarTemporal(t);
}

// After the pending line, a step failed: the change is settled at once as
// the next order would settle it, taken back (or finished, once a rewrite
// landed). `motivo` says what failed.
int asentarTrasFallo(const std::string& motivo) {
  for (Temporal& t : temporales) cerrar(t);
  Asiento asiento = Asiento::Ninguno;
  if (!asentarPendiente(flujos, flujoHistorial.descriptor, &asiento)) {
    avisar(motivo + "; el cambio quedo a medias y se asentara en la proxima orden que cambie el registro");
    return FALLO;
  }
  avisar(motivo + (asiento == Asiento::Completado ? "; el cambio se completo" : "; no se cambio nada"));
  return FALLO;
}

// Steps 3 to 6. HECHO, or the status of a failure, said.
int escribirCambio(const Opciones& opciones, const Cambio& cambio) {
  // A file that a rewrite would lose something of is left as it is.
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (!cambio.ediciones[a].lista.empty() && abierto(static_cast<Archivo>(a)) &&
        !comprobarAntesDeCambiar(flujos[a], *CLASES[a]))
      return PROBLEMAS;
  std::vector<ArchivoCambiado> archivos;
  std::vector<std::size_t> cuales;
  std::vector<std::string> destinos(ARCHIVOS);
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    const Ediciones& ed = cambio.ediciones[a];
    if (ed.lista.empty()) continue;
    ArchivoCambiado c;
    c.archivo = CLASES[a]->archivo;
    c.forma = formaDe(ed);
    std::string motivo;
    if (mezcla(ed)) {
      motivo = std::string("un cambio que quita y cambia registros de ") + c.archivo;
    } else if (c.forma == Forma::EnSitio) {
      motivo = medirEnSitio(static_cast<Archivo>(a), ed, c);
    } else {
      struct stat antes {}, despues {};
      motivo = copiarConEdiciones(flujos[a], *CLASES[a], ed, temporales[a], destinos[a]);
      if (motivo.empty() && (fstat(flujos[a].descriptor, &antes) != 0 || fstat(temporales[a].descriptor, &despues) != 0))
        motivo = std::string("no se pudo leer ") + c.archivo;
      c.tamano = static_cast<std::uint64_t>(antes.st_size);
      c.tamanoDespues = static_cast<std::uint64_t>(despues.st_size);
    }
    if (!motivo.empty()) {
      descartarTodo();
      avisar(motivo + "; no se cambio nada");
      return FALLO;
    }
    archivos.push_back(c);
    cuales.push_back(a);
  }
  std::int64_t id = 0;
  if (!anotarPendiente(opciones, cambio, archivos, id)) {
    avisar(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno) +
           "; no se cambio nada");
    descartarTodo();
    // What was written of the line has no end and is passed over.
    return FALLO;
  }
  int sinSincronizar = 0;
  const char* cual = nullptr;  // the file whose directory could not be synced
  for (std::size_t k = 0; k < cuales.size(); ++k) {
    if (archivos[k].forma != Forma::EnSitio) continue;
    const Archivo a = static_cast<Archivo>(cuales[k]);
    if (!escribirEnSitio(a, cambio.ediciones[a]))
      return asentarTrasFallo(std::string("no se pudo escribir ") + archivos[k].archivo + ": " + std::strerror(errno));
    // An empty file may be one this order made: its name must last too.
    if (archivos[k].tamano == 0 && !sincronizarDirectorioDe(CLASES[a]->archivo, flujos[a].descriptor))
      sinSincronizar = errno, cual = CLASES[a]->archivo;
  }
  for (std::size_t k = 0; k < cuales.size(); ++k) {
    if (archivos[k].forma != Forma::Reescritura) continue;
    Temporal& temporal = temporales[cuales[k]];
    int errorSincronia = 0;
    if (!ponerEnLugarDe(temporal, destinos[cuales[k]].c_str(), &errorSincronia))
      return asentarTrasFallo("no se pudo poner " + temporal.nombre + " en lugar de " + destinos[cuales[k]] + ": " +
                              std::strerror(errno));
    cerrar(temporal);
    if (errorSincronia != 0) sinSincronizar = errorSincronia, cual = CLASES[cuales[k]]->archivo;
  }
  // Unmarked, the change would be taken back by the next order: it is settled now.
  if (!anotarEstado(flujoHistorial.descriptor, id, "hecho"))
    return asentarTrasFallo(std::string("no se pudo marcar el cambio como hecho en ") + ARCHIVO_HISTORIAL + ": " +
                            std::strerror(errno));
  if (sinSincronizar == 0) return HECHO;
  avisarSinSincronizar(cual, sinSincronizar);
  return FALLO;
}

std::uint64_t contar(const Cambio& cambio) {
  std::uint64_t cuantas = 0;
  for (const Ediciones& ed : cambio.ediciones) cuantas += ed.lista.size();
  return cuantas;
}

int informar(const Opciones& opciones, const Cambio& cambio) {
  salida.separador = opciones.separador;
  imprimirCabeceraCambios(salida, opciones.formato);
  for (const Ediciones& ed : cambio.ediciones)
    for (std::size_t e = 0; e < ed.lista.size(); ++e)
      imprimirEdicion(salida, opciones.formato, *ed.clase, ed.lista[e].numero + 1,
                      registroEn(ed.antes, e, *ed.clase, ed.lista[e].accion != Accion::Agrega),
                      registroEn(ed.despues, e, *ed.clase, ed.lista[e].accion != Accion::Quita));
  if (opciones.formato == Formato::Texto)
    agregar(salida, cantidad(contar(cambio), "registro cambiado", "registros cambiados") +
                        (opciones.simular ? "; simulacion: no se guardo nada\n" : "\n"));
  return terminarSalida(salida) ? HECHO : FALLO;
}

}  // namespace

void editar(Ediciones& ed, std::uint64_t numero, Accion accion, const unsigned char* antes,
            const unsigned char* despues) {
  const std::size_t tamano = ed.clase->tamano;
  static const unsigned char CEROS[MAXIMO_REGISTRO] = {};
  ed.lista.push_back({numero, accion});
  ed.antes.insert(ed.antes.end(), antes ? antes : CEROS, (antes ? antes : CEROS) + tamano);
  ed.despues.insert(ed.despues.end(), despues ? despues : CEROS, (despues ? despues : CEROS) + tamano);
}

bool recorrerBloqueado(Archivo archivo, const AlRegistro& alRegistro) {
  Flujo& flujo = flujos[archivo];
  if (!abierto(archivo)) return true;
  rebobinar(flujo);
  return recorrer(flujo, *CLASES[archivo], alRegistro);
}

void soltarRegistro() {
  desbloquear(flujoHistorial);
  cerrar(flujoHistorial, false);
  for (std::size_t a = ARCHIVOS; a-- > 0;) {
    desbloquear(flujos[a]);
    cerrar(flujos[a], false);
  }
}

namespace {

// Whether a file the streams hold is no longer the one under its name: the
// settle renamed a completed file over it.
bool algunoReemplazado() {
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (abierto(Archivo(a)) && !nombraAlArchivo(CLASES[a]->archivo, flujos[a].descriptor)) return true;
  return false;
}

// Takes every lock and settles a change left half done. When the settle put
// a new file under a name, the locks are let go and taken again in their one
// order, so that what follows works on the files the settle left, never on
// the ones it replaced.
bool tomarYAsentar(const Clase* crear) {
  for (;;) {
    if (!tomarTodo(crear, false) || !asentarPendiente(flujos, flujoHistorial.descriptor)) return false;
    if (!algunoReemplazado()) break;
    soltarRegistro();
  }
  // Settled, no change is pending: a scratch file of a change is now only
  // what one killed before its pending line left, whichever file it was for.
  // So is a scratch file of a deletion of the screens' kind: none runs under these locks.
  for (const Clase* clase : CLASES) {
    for (const std::string& base : {temporalDeCambio(clase->archivo), std::string(ARCHIVO_TEMPORAL)}) {
      std::string registro, temporal;
      // A file that is not there had its scratch file beside its name.
      if (!rutasDeReescritura(clase->archivo, base.c_str(), registro, temporal)) temporal = base;
      quitarSobrantes(temporal.c_str());
    }
  }
  return true;
}

}  // namespace

bool asentarHistorial() {
  const bool bien = tomarYAsentar(nullptr);
  if (!bien) soltarRegistro();
  return bien;
}

int cambiar(const Opciones& opciones, const Planificar& planificar, const Clase* crear, bool imprimir) {
  if (opciones.simular ? !tomarTodo(crear, true) : !tomarYAsentar(crear)) {
    soltarRegistro();
    return FALLO;
  }
  Cambio cambio;
  int estado = planificar(cambio);
  if (estado == HECHO && !opciones.simular && contar(cambio) > 0) estado = escribirCambio(opciones, cambio);
  soltarRegistro();
  if (estado != HECHO || !imprimir) return estado;
  return informar(opciones, cambio);
}
