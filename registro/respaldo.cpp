// respaldo: one copy of the register as one moment of it (copia_registro.h),
// into a tar file or standard output. The four files are read under their
// shared locks, taken in the register's one order and held together, so
// readers go on meanwhile and writers wait; a change left half done is
// settled first, so the copy never holds half a change. The file is written
// whole through a scratch file beside it and put in its place by a rename:
// its name never shows half a copy.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "antes_de_cambiar.h"
#include "argumentos.h"
#include "cambios.h"
#include "cerrojo.h"
#include "copia_registro.h"
#include "fin_de_salida.h"
#include "historial_archivo.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"
#include "reescritura.h"
#include "sistema.h"
#include "ustar.h"

namespace {

Salida salida;

// What a copy is written as beside its name until it is whole.
constexpr const char* SUFIJO_INCOMPLETO = ".incompleto";

// A settle leaves no change pending; another program killed meanwhile may
// leave one more. Past this many the order gives up.
constexpr int INTENTOS = 5;

// One file as read at the moment copied.
struct Leido {
  std::string datos;
  mode_t modo = 0600;
  std::int64_t fecha = 0;
  bool faltaba = true;          // not in the register: copied empty
  std::uint64_t sobrantes = 0;  // bytes past its last whole record, left out
};

struct Momento {
  Leido de[COPIADOS];
};

// The four files open and locked for reading: big buffers, on the heap.
struct Abiertos {
  TresArchivos tres;
  Flujo historial;
};

void avisarEsperaDelHistorial() {
  avisar(std::string("otro programa esta cambiando ") + ARCHIVO_HISTORIAL + "; se espera a que termine...");
}

// The history opened for reading and locked as a record file is
// (abrirParaLeer); a history that is not there is an empty one.
bool abrirHistorialParaLeer(Flujo& historial) {
  if (!abrirLectura(historial, ARCHIVO_HISTORIAL)) {
    if (errno == ENOENT) return true;
    avisarIlegible(ARCHIVO_HISTORIAL, motivoDeApertura(errno));
    return false;
  }
  alEsperarCerrojo(avisarEsperaDelHistorial, nullptr);
  if (bloquearParaLeer(historial) || errno == ENOLCK) return true;
  const int error = errno;
  cerrar(historial, false);
  avisar(std::string("no se pudo bloquear ") + ARCHIVO_HISTORIAL + " para leerlo: " + motivoDeApertura(error));
  return false;
}

void cerrarAbiertos(Abiertos& a) {
  cerrar(a.historial, false);
  cerrarLosTres(a.tres);
}

// The whole file open on `flujo` (nothing when it is not there); of a record
// file, its whole records.
bool leerEntero(const Flujo& flujo, const char* nombre, std::size_t tamanoRegistro, Leido& leido) {
  leido = Leido{};
  if (flujo.descriptor < 0) {
    leido.fecha = std::time(nullptr);
    return true;
  }
  struct stat datos;
  if (fstat(flujo.descriptor, &datos) != 0) {
    avisarIlegible(nombre, enPalabras(errno));
    return false;
  }
  leido.faltaba = false;
  leido.modo = datos.st_mode & 07777;
  leido.fecha = datos.st_mtime;
  std::uint64_t tamano = static_cast<std::uint64_t>(datos.st_size);
  if (tamanoRegistro > 0) {
    leido.sobrantes = tamano % tamanoRegistro;
    tamano -= leido.sobrantes;
  }
  leido.datos.resize(tamano);
  if (leerTodo(flujo.descriptor, reinterpret_cast<unsigned char*>(leido.datos.data()), tamano, 0)) return true;
  avisar(std::string("no se pudo leer ") + nombre + " hasta el final: " + enPalabras(errno == 0 ? EIO : errno));
  return false;
}

// Whether the history's last line is a change left half done.
bool hayPendiente(const Flujo& historial, bool& pendiente) {
  std::string linea;
  pendiente = false;
  if (historial.descriptor < 0) return true;
  if (!ultimoPendiente(historial.descriptor, linea, false)) {
    avisarIlegible(ARCHIVO_HISTORIAL, enPalabras(errno));
    return false;
  }
  pendiente = !linea.empty();
  return true;
}

// The four files read as one moment into `momento`. A change left half done
// is settled first, as a changing order settles it (taking the register
// for writing), and the moment read again after it.
int leerMomento(Momento& momento) {
  const auto abiertos = std::make_unique<Abiertos>();
  for (int vez = 0; vez < INTENTOS; ++vez) {
    Abiertos& a = *abiertos;
    if (!abrirLosTres(a.tres)) return FALLO;
    bool pendiente = false;
    if (!abrirHistorialParaLeer(a.historial) || !hayPendiente(a.historial, pendiente)) {
      cerrarAbiertos(a);
      return FALLO;
    }
    if (!pendiente) {
      const Flujo* flujos[COPIADOS] = {&a.tres.alumnos, &a.tres.cursos, &a.tres.notas, &a.historial};
      bool leido = true;
      for (std::size_t i = 0; leido && i < COPIADOS; ++i)
        leido = leerEntero(*flujos[i], NOMBRES_COPIADOS[i], i < ARCHIVOS ? CLASES_EN_ORDEN[i]->tamano : 0,
                           momento.de[i]);
      cerrarAbiertos(a);
      return leido ? HECHO : FALLO;
    }
    cerrarAbiertos(a);
    if (!asentarHistorial()) {
      avisar("no se copio el registro: un cambio quedo a medias y esta orden no pudo asentarlo");
      return FALLO;
    }
  }
  avisar("no se copio el registro: cada vez que se leyo habia un cambio a medias");
  return FALLO;
}

// The copy's entries into the output: the four files, their digests worked
// out meanwhile, then the manifest.
void escribirCopia(const Momento& momento) {
  EscritorUstar escritor{salida};
  std::string_view datos[COPIADOS];
  std::string resumenes[COPIADOS];
  for (std::size_t i = 0; i < COPIADOS; ++i) datos[i] = momento.de[i].datos;
  std::thread resumir([&] { resumenesALaVez(datos, resumenes, COPIADOS); });
  bool escrito = true;
  for (std::size_t i = 0; i < COPIADOS; ++i) {
    const Leido& l = momento.de[i];
    escrito = escribirArchivoUstar(escritor, {NOMBRES_COPIADOS[i], l.faltaba ? mode_t{0600} : l.modo, l.fecha}, l.datos) &&
              escrito;
  }
  resumir.join();
  Manifiesto manifiesto;
  for (std::size_t i = 0; i < COPIADOS; ++i)
    manifiesto[i] = {momento.de[i].datos.size(), resumenes[i], momento.de[i].faltaba};
  escrito = escribirArchivoUstar(escritor, {MANIFIESTO, 0600, std::time(nullptr)}, textoDeManifiesto(manifiesto)) &&
            terminarUstar(escritor) && escrito;
  // Every entry is a flat name within its size's field: only a file past 8 GiB fails here.
  if (!escrito && salida.error == 0) salida.error = EFBIG;
}

std::string absoluta(const std::string& ruta) {
  if (!ruta.empty() && ruta[0] == '/') return ruta;
  char actual[PATH_MAX];
  return getcwd(actual, sizeof actual) ? std::string(actual) + "/" + ruta : ruta;
}

// Whether `ruta` (absolute) is one of the register's own names, its scratch
// files' too, in the register's directory (the current one).
bool esDelRegistro(const std::string& ruta) {
  const std::string base = ruta.substr(ruta.rfind('/') + 1);
  bool suyo = base == ARCHIVO_HISTORIAL || esNombreDeTemporal(base);
  for (const Clase* clase : CLASES_EN_ORDEN)
    suyo = suyo || base == clase->archivo || esNombreDeTemporal(base, temporalDeCambio(clase->archivo));
  struct stat directorio, aqui;
  return suyo && stat(directorioDe(ruta).c_str(), &directorio) == 0 && stat(".", &aqui) == 0 &&
         mismoArchivo(directorio, aqui);
}

bool hayRegistro() {
  struct stat datos;
  for (const Clase* clase : CLASES_EN_ORDEN)
    if (lstat(clase->archivo, &datos) == 0) return true;
  return false;
}

// The scratch file the copy is written into, beside its name: made anew,
// 0600 whatever the umask (it holds every record), leftovers of killed
// copies under that name removed.
bool abrirDestino(const std::string& ruta, Temporal& temporal) {
  const std::string nombre = ruta + SUFIJO_INCOMPLETO;
  if (!crearTemporal(temporal, nombre.c_str())) {
    avisar("no se puede escribir " + nombre + ": " + enPalabras(errno));
    return false;
  }
  salida.descriptor = temporal.descriptor;
  return true;
}

// The copy written out and synced, then renamed over its name.
bool terminarDestino(const std::string& ruta, Temporal& temporal) {
  int errorSincronia = 0;
  std::string falla;
  if (!volcar(salida))
    falla = "no se pudo escribir " + temporal.nombre + ": " + enPalabras(salida.error);
  else if (!sincronizarTemporal(temporal))
    falla = "no se pudo escribir " + temporal.nombre + ": " + enPalabras(errno);
  else if (!ponerEnLugarDe(temporal, ruta.c_str(), &errorSincronia))
    falla = "no se pudo poner " + temporal.nombre + " en lugar de " + ruta + ": " + enPalabras(errno);
  if (!falla.empty()) {
    avisar(falla + "; no se escribio la copia");
    descartarTemporal(temporal);
    return false;
  }
  cerrar(temporal);
  if (errorSincronia == 0) return true;
  avisarSinSincronizar(ruta.c_str(), errorSincronia);
  return false;
}

bool avisarSobrantes(const Momento& momento) {
  bool alguno = false;
  for (std::size_t i = 0; i < ARCHIVOS; ++i) {
    const std::uint64_t sobran = momento.de[i].sobrantes;
    if (sobran == 0) continue;
    avisar(std::string(NOMBRES_COPIADOS[i]) + ": " +
           cantidad(sobran, "byte al final no forma un registro entero; no se copia",
                    "bytes al final no forman un registro entero; no se copian"));
    alguno = true;
  }
  return alguno;
}

}  // namespace

int respaldo(const Opciones& opciones) {
  const std::string& dado = opciones.argumentos[0];
  const bool aLaSalida = dado == "-";
  // Found from the current directory, as importar's file is.
  const std::string ruta = aLaSalida ? "" : absoluta(dado);
  // A copy holds the records' bytes, control bytes among them: never sent to a terminal.
  if (aLaSalida && isatty(STDOUT_FILENO))
    return malUso("la copia no se escribe en una terminal: redirija la salida a un archivo o a otro programa");
  if (!entrarAlDirectorio(opciones)) return FALLO;
  if (!aLaSalida && esDelRegistro(ruta))
    return malUso("la copia no puede escribirse sobre un archivo del registro: " + dado);
  if (!hayRegistro()) {
    avisar(std::string("aqui no hay registro que copiar: no esta ninguno de sus archivos (") + ALUMNOS.archivo + ", " +
           CURSOS.archivo + ", " + NOTAS.archivo + ")");
    return FALLO;
  }
  const auto temporal = aLaSalida ? nullptr : std::make_unique<Temporal>();
  if (temporal && !abrirDestino(ruta, *temporal)) return FALLO;
  const auto momento = std::make_unique<Momento>();
  if (leerMomento(*momento) != HECHO) {
    if (temporal) descartarTemporal(*temporal);
    return FALLO;
  }
  escribirCopia(*momento);
  if (temporal ? !terminarDestino(ruta, *temporal) : !terminarSalida(salida)) return FALLO;
  return avisarSobrantes(*momento) ? PROBLEMAS : HECHO;
}
