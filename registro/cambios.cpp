// The engine of the changing orders. Under the write locks of the three
// record files and of the history, taken in that fixed order:
//   1. a change an earlier order left half done is settled (pendiente.h);
//   2. the order looks its records up again and plans its edits;
//   3. each changed file is copied with its edits into a scratch file of
//      its own ("TEMPORAL.<file>"), synced, with the directory synced;
//   4. a pending line of history, with every entry and each scratch file's
//      name and inode, is appended and synced;
//   5. each scratch file is renamed over its file, the directory synced;
//   6. a line marking the change done is appended and synced;
//   7. and only then is anything printed.
// Cut anywhere, every file is whole, before or after (a rename is atomic),
// and the history tells which: no line before 4, so nothing changed; a
// pending line is settled at 1 of the next order by whether each scratch
// file is still under its name.
#include "cambios.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "antes_de_cambiar.h"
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

// The file as it is, its edits applied, into its scratch file, synced.
std::string copiarConEdiciones(Archivo a, const Ediciones& ed, Reemplazo& r) {
  const Clase& clase = *CLASES[a];
  Flujo& flujo = flujos[a];
  Temporal& temporal = temporales[a];
  struct stat datos {};
  if (abierto(a) && fstat(flujo.descriptor, &datos) != 0) return std::string("no se pudo leer ") + clase.archivo;
  const std::string base = temporalDeCambio(clase.archivo);
  if (!abierto(a) || !rutasDeReescritura(clase.archivo, base.c_str(), r.destino, r.temporal) ||
      !nombraAlArchivo(r.destino.c_str(), flujo.descriptor))
    return std::string("no se pudo seguir ") + clase.archivo + " hasta el archivo del registro";
  // What a killed deletion or import of the screens' kind left beside the file goes too.
  std::string suyo, sobrante;
  if (rutasDeReescritura(clase.archivo, ARCHIVO_TEMPORAL, suyo, sobrante)) quitarSobrantes(sobrante.c_str());
  if (!crearTemporal(temporal, r.temporal.c_str(), flujo.descriptor))
    return "no se pudo crear " + r.temporal + ": " + std::strerror(errno);
  r.archivo = clase.archivo;
  r.temporal = temporal.nombre;
  r.original = inodoDe(datos);
  r.tamano = static_cast<std::uint64_t>(datos.st_size);
  rebobinar(flujo);
  unsigned char registro[MAXIMO_REGISTRO];
  std::size_t e = 0;
  bool escrito = true;
  for (std::uint64_t n = 0; escrito && leerRegistro(flujo, registro, clase.tamano); ++n) {
    const unsigned char* poner = registro;
    if (e < ed.lista.size() && ed.lista[e].numero == n) {
      poner = ed.lista[e].accion == Accion::Quita ? nullptr : &ed.despues[e * clase.tamano];
      ++e;
    }
    if (poner) escrito = escribirRegistro(temporal, poner, clase.tamano);
  }
  if (huboError(flujo)) return std::string("no se pudo leer ") + clase.archivo + ": " + std::strerror(flujo.error);
  for (; escrito && e < ed.lista.size(); ++e)
    escrito = escribirRegistro(temporal, &ed.despues[e * clase.tamano], clase.tamano);
  struct stat nuevo;
  if (!escrito || !sincronizarTemporal(temporal) || fstat(temporal.descriptor, &nuevo) != 0)
    return "no se pudo escribir " + temporal.nombre + ": " + std::strerror(errno);
  r.inodo = inodoDe(nuevo);
  r.tamanoTemporal = static_cast<std::int64_t>(nuevo.st_size);
  // The scratch file's name must last too: it tells a landed rename from one that did not.
  sincronizarDirectorio(directorioDe(r.temporal), temporal.descriptor);
  return {};
}

void descartarTodo() {
  for (Temporal& t : temporales) descartarTemporal(t);
}

const unsigned char* registroEn(const std::vector<unsigned char>& datos, std::size_t e, const Clase& clase, bool hay) {
  return hay ? &datos[e * clase.tamano] : nullptr;
}

// The pending line: the head, then every entry.
bool anotarPendiente(const Opciones& opciones, const Cambio& cambio, const std::vector<Reemplazo>& reemplazos,
                     std::int64_t& id) {
  LineaHistorial linea;
  if (!empezarLinea(linea, flujoHistorial.descriptor)) return false;
  id = linea.posicion;
  agregar(linea, cabeceraPendiente(id, fechaAhora(), usuarioReal(), opciones.orden, reemplazos) + "\"cambios\":[");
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
  agregar(linea, "]}");
  return terminarLinea(linea);
}

// Steps 3 to 6. HECHO, or the status of a failure, said.
int escribirCambio(const Opciones& opciones, const Cambio& cambio) {
  // A file that a rewrite would lose something of is left as it is.
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (!cambio.ediciones[a].lista.empty() && abierto(static_cast<Archivo>(a)) &&
        !comprobarAntesDeCambiar(flujos[a], *CLASES[a]))
      return PROBLEMAS;
  std::vector<Reemplazo> reemplazos;
  std::vector<std::size_t> cuales;
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    if (cambio.ediciones[a].lista.empty()) continue;
    Reemplazo r;
    const std::string motivo = copiarConEdiciones(static_cast<Archivo>(a), cambio.ediciones[a], r);
    if (!motivo.empty()) {
      descartarTodo();
      avisar(motivo + "; no se cambio nada");
      return FALLO;
    }
    reemplazos.push_back(r);
    cuales.push_back(a);
  }
  std::int64_t id = 0;
  if (!anotarPendiente(opciones, cambio, reemplazos, id)) {
    avisar(std::string("no se pudo escribir ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno) +
           "; no se cambio nada");
    descartarTodo();
    return FALLO;
  }
  int sinSincronizar = 0;
  const char* cual = nullptr;  // the file whose directory could not be synced
  for (std::size_t k = 0; k < cuales.size(); ++k) {
    Temporal& temporal = temporales[cuales[k]];
    int errorSincronia = 0;
    if (ponerEnLugarDe(temporal, reemplazos[k].destino.c_str(), &errorSincronia)) {
      cerrar(temporal);
      if (errorSincronia != 0) sinSincronizar = errorSincronia, cual = CLASES[cuales[k]]->archivo;
      continue;
    }
    const std::string motivo =
        "no se pudo poner " + temporal.nombre + " en lugar de " + reemplazos[k].destino + ": " + std::strerror(errno);
    if (k == 0) {
      descartarTodo();
      anotarEstado(flujoHistorial.descriptor, id, "no hecho");
      avisar(motivo + "; no se cambio nada");
    } else {
      // The rest stays in its scratch files, which the next order puts in place.
      for (Temporal& t : temporales) cerrar(t);
      avisar(motivo + "; el cambio quedo a medias y se completara en la proxima orden que cambie el registro");
    }
    return FALLO;
  }
  if (!anotarEstado(flujoHistorial.descriptor, id, "hecho"))
    avisar(std::string("no se pudo marcar el cambio como hecho en ") + ARCHIVO_HISTORIAL + ": " + std::strerror(errno) +
           "; se marcara en la proxima orden que cambie el registro");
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
    if (!tomarTodo(crear, false) || !asentarPendiente(flujoHistorial.descriptor)) return false;
    if (!algunoReemplazado()) break;
    soltarRegistro();
  }
  // Settled, no change is pending: a scratch file of a change is now only
  // what one killed before its pending line left, whichever file it was for.
  for (const Clase* clase : CLASES) {
    std::string registro, temporal;
    const std::string base = temporalDeCambio(clase->archivo);
    // A file that is not there had its scratch file beside its name.
    if (!rutasDeReescritura(clase->archivo, base.c_str(), registro, temporal)) temporal = base;
    quitarSobrantes(temporal.c_str());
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
