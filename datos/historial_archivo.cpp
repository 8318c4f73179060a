/*
 * Builds, writes and reads back the lines of the history file. A change's line is assembled from
 * text pieces that pass through a LineaHistorial buffer and go out at explicit offsets, while the
 * state marks that settle it are short lines written the same way. Reading starts from the end of
 * the file: the last line end is found by scanning backwards, and from it come the pending head or
 * the last mark. The raw record bytes are instead streamed forward from a line's start. Writers
 * and readers share the literal words, key order and separators, so a change in one must be
 * matched in the other.
 */
#include "historial_archivo.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iterator>

#include "cambio.h"
#include "json.h"
#include "lineas_historial.h"
#include "sistema.h"

namespace {

// Buffered text goes out once it reaches this size, 1048576 bytes, so a long line needs few writes
// and little memory.
constexpr std::size_t TAMANO_TROZO = 1 << 20;
constexpr std::size_t CABEZA_PENDIENTE = 1 << 16;
// How a change's date is recorded: UTC, ISO 8601 with Z.
constexpr const char* FORMATO_FECHA = "%Y-%m-%dT%H:%M:%SZ";

// Writes the buffer at `posicion` and empties it. The first error sticks: later calls return false
// without writing, so no piece can land after a gap left by a failed one.
bool escribirPendiente(LineaHistorial& linea) {
  if (linea.error != 0) return false;
  if (linea.pendiente.empty()) return true;
  if (!escribirTodo(linea.descriptor, reinterpret_cast<const unsigned char*>(linea.pendiente.data()),
                    linea.pendiente.size(), linea.posicion)) {
    // The code is kept because later calls may change errno before terminarLinea hands it back to
    // the caller.
    linea.error = errno;
    return false;
  }
  linea.posicion += static_cast<std::int64_t>(linea.pendiente.size());
  linea.pendiente.clear();
  return true;
}

// `destino` is resized before the read, so after a false its contents mean nothing.
bool leerEn(int descriptor, std::string& destino, std::int64_t desde, std::size_t largo) {
  destino.resize(largo);
  return leerTodo(descriptor, reinterpret_cast<unsigned char*>(destino.data()), largo, static_cast<off_t>(desde));
}

// The offset of the last '\n' before `fin`, or -1 when there is none.
std::int64_t finDeLineaAntes(int descriptor, std::int64_t fin) {
  // Goes backwards in blocks of up to 64 KiB, so a long file is not read whole. With `fin` 100000
  // the first block covers 34464 to 99999 and the next 0 to 34463. A failed read gives -2, which
  // callers must tell apart from -1, no line end.
  std::string trozo;
  while (fin > 0) {
    const std::int64_t desde = fin > 65536 ? fin - 65536 : 0;
    if (!leerEn(descriptor, trozo, desde, static_cast<std::size_t>(fin - desde))) return -2;
    const std::size_t i = trozo.rfind('\n');
    if (i != std::string::npos) return desde + static_cast<std::int64_t>(i);
    fin = desde;
  }
  return -1;
}

// The last whole line of the first `tamano` bytes: where it starts and its
// length, its line end left out (-1 when there is none, a cut piece after
// it passed over). False when the file cannot be read.
bool ultimaLineaEntera(int descriptor, std::int64_t tamano, std::int64_t& inicio, std::int64_t& largo) {
  // For "ab\ncd\nef", 8 bytes, the last line end is at 5 and the one before it at 2, so `inicio`
  // is 3 and `largo` 2; the cut "ef" is ignored.
  largo = -1;
  const std::int64_t fin = finDeLineaAntes(descriptor, tamano);
  if (fin < -1) return false;
  if (fin < 0) return true;
  // The added 1 serves all three results: an offset becomes the byte after that line end, -1
  // becomes 0 (the first line of the file), and -2 becomes -1, which the next test takes as a
  // failed read.
  inicio = finDeLineaAntes(descriptor, fin) + 1;
  if (inicio < 0) return false;
  largo = fin - inicio;
  return true;
}

}  // namespace

// The end of the file is measured once, here, and `posicion` advances on its own afterwards.
// Nothing else may append between this call and terminarLinea, or the two would overwrite each
// other.
bool empezarLinea(LineaHistorial& linea, int descriptor) {
  struct stat datos;
  if (fstat(descriptor, &datos) != 0) return false;
  linea = LineaHistorial{descriptor, static_cast<std::int64_t>(datos.st_size), {}, 0};
  return true;
}

// A write that fails here is not reported; it stays in `linea.error` until terminarLinea, so
// callers may add pieces without checking each one.
void agregar(LineaHistorial& linea, const std::string& texto) {
  linea.pendiente += texto;
  if (linea.pendiente.size() >= TAMANO_TROZO) escribirPendiente(linea);
}

// The line end goes out last, so a line interrupted earlier has none and readers pass over it. The
// sync is tried only when every write succeeded.
bool terminarLinea(LineaHistorial& linea, bool sincronizar) {
  linea.pendiente += '\n';
  if (!escribirPendiente(linea)) {
    errno = linea.error;
    return false;
  }
  return !sincronizar || fsync(linea.descriptor) == 0;
}

namespace {

// leerArchivosCambiados looks a form up here by its name, so a form left out of this list could be
// written but not read back.
constexpr Forma FORMAS[] = {Forma::EnSitio, Forma::Reescritura, Forma::Reemplazo};

// These words are stored in the file and compared when it is read; changing one makes lines
// already written unreadable.
const char* nombreDeForma(Forma forma) {
  switch (forma) {
    case Forma::EnSitio: return "en sitio";
    case Forma::Reescritura: return "reescritura";
    case Forma::Reemplazo: return "reemplazo";
  }
  return "";
}

}  // namespace

// "id" and "estado" must stay first and in this order, since esLineaPendiente looks for the state
// near the start of the line. Text ends in a comma, ready for the "cambios" key that the caller
// adds.
std::string cabeceraPendiente(std::int64_t id, const std::string& fecha, const std::string& usuario,
                              const std::vector<std::string>& orden, const std::vector<ArchivoCambiado>& archivos,
                              std::int64_t anterior, const std::string& nota) {
  std::string t = "{\"id\":" + std::to_string(id) + ",\"estado\":\"pendiente\",\"fecha\":" + textoJson(fecha) +
                  ",\"usuario\":" + textoJson(usuario) + ",";
  if (anterior >= 0) t += "\"anterior\":" + std::to_string(anterior) + ",";
  t += "\"orden\":[";
  for (std::size_t i = 0; i < orden.size(); ++i) {
    if (i) t += ',';
    t += textoJson(orden[i]);
  }
  t += "],";
  if (!nota.empty()) t += "\"nota\":" + textoJson(nota) + ",";
  t += "\"archivos\":[";
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    const ArchivoCambiado& a = archivos[i];
    if (i) t += ',';
    t += "{\"archivo\":";
    t += textoJson(a.archivo);
    t += ",\"forma\":\"";
    t += nombreDeForma(a.forma);
    t += "\",\"tamano\":" + std::to_string(a.tamano) + ",\"tamanoDespues\":" + std::to_string(a.tamanoDespues);
    // Only a replaced file carries a digest, and leerArchivosCambiados demands one for that form
    // alone.
    if (a.forma == Forma::Reemplazo) t += ",\"sha256\":\"" + a.sha256 + "\"";
    t += "}";
  }
  return t + "],";
}

// Sizes become record counts by whole division: 1200 bytes in records of 100 give 12.
// `tamanoRegistro` must not be zero.
std::string entradaReemplazo(const ArchivoCambiado& a, std::size_t tamanoRegistro) {
  return "{\"archivo\":" + textoJson(a.archivo) + ",\"reemplazo\":{\"registrosAntes\":" +
         std::to_string(a.tamano / tamanoRegistro) + ",\"registrosDespues\":" +
         std::to_string(a.tamanoDespues / tamanoRegistro) + ",\"sha256\":\"" + a.sha256 + "\"}}";
}

// Capital letters are refused, as is any length but 64.
bool esResumenHex(std::string_view texto) {
  return texto.size() == 64 && std::all_of(texto.begin(), texto.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Files are appended to `archivos` as they are read, so after a false it may hold those that came
// before the bad one.
bool leerArchivosCambiados(const ValorJson& cabeza, std::vector<ArchivoCambiado>& archivos) {
  const ValorJson* lista = cabeza["archivos"];
  if (!lista || lista->tipo != TipoJson::Lista) return false;
  for (const ValorJson& a : lista->elementos) {
    ArchivoCambiado c;
    const ValorJson *archivo = a["archivo"], *forma = a["forma"];
    if (!archivo || archivo->tipo != TipoJson::Texto || !forma || forma->tipo != TipoJson::Texto) return false;
    c.archivo = archivo->texto;
    const Forma* cual = std::find_if(std::begin(FORMAS), std::end(FORMAS),
                                     [&](Forma f) { return forma->texto == nombreDeForma(f); });
    if (cual == std::end(FORMAS)) return false;
    c.forma = *cual;
    if (!numeroJson(a["tamano"], c.tamano) || !numeroJson(a["tamanoDespues"], c.tamanoDespues)) return false;
    if (c.forma == Forma::Reemplazo) {
      const ValorJson* resumen = a["sha256"];
      if (!resumen || resumen->tipo != TipoJson::Texto || !esResumenHex(resumen->texto)) return false;
      c.sha256 = resumen->texto;
    }
    archivos.push_back(c);
  }
  return true;
}

// A null pointer is written as null, which is how a record with no before or no after is told.
// Otherwise each byte gives two lower-case digits, high half first: 163 becomes "a3". `archivo`
// goes in unescaped, so it must need no escaping.
std::string entradaCruda(const char* archivo, std::uint64_t numero, const unsigned char* antes,
                         const unsigned char* despues, std::size_t tamano) {
  static const char HEX[] = "0123456789abcdef";
  const auto hex = [&](const unsigned char* bytes) {
    if (!bytes) return std::string("null");
    std::string t = "\"";
    for (std::size_t i = 0; i < tamano; ++i) {
      t += HEX[bytes[i] >> 4];
      t += HEX[bytes[i] & 0xF];
    }
    return t + "\"";
  };
  return std::string("{\"archivo\":\"") + archivo + "\",\"registro\":" + std::to_string(numero) +
         ",\"antes\":" + hex(antes) + ",\"despues\":" + hex(despues) + "}";
}

// The inverse of entradaCruda's digits: "a3" gives 10 << 4 | 3, which is 163. The length must be
// exactly twice `tamano`, so a record of another size is refused before a byte is stored; a bad
// digit further on leaves the earlier bytes written.
bool bytesDeHex(std::string_view hex, unsigned char* bytes, std::size_t tamano) {
  if (hex.size() != 2 * tamano) return false;
  const auto valor = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < tamano; ++i) {
    const int alto = valor(hex[2 * i]), bajo = valor(hex[2 * i + 1]);
    if (alto < 0 || bajo < 0) return false;
    bytes[i] = static_cast<unsigned char>(alto << 4 | bajo);
  }
  return true;
}

// The mark is a line of its own at the end of the file; the change's line is not touched.
bool anotarEstado(int descriptor, std::int64_t id, const char* estado, const std::string& nota, bool sincronizar) {
  LineaHistorial linea;
  if (!empezarLinea(linea, descriptor)) return false;
  agregar(linea, "{\"id\":" + std::to_string(id) + ",\"estado\":" + textoJson(estado) +
                     (nota.empty() ? "" : ",\"nota\":" + textoJson(nota)) + "}");
  return terminarLinea(linea, sincronizar);
}

// True with `linea` empty means that nothing is pending: the file is empty, has no whole line, or
// its last whole line is something else.
bool ultimoPendiente(int descriptor, std::string& linea, bool reparar, std::int64_t* desde, bool* sinReparar) {
  linea.clear();
  if (sinReparar) *sinReparar = false;
  struct stat datos;
  if (fstat(descriptor, &datos) != 0) return false;
  // `fin` keeps the size from before any repair, so the search below does not see the added line
  // end and the cut piece is not taken for the last whole line.
  const std::int64_t fin = datos.st_size;
  if (fin == 0) return true;
  std::string ultimo;
  if (!leerEn(descriptor, ultimo, fin - 1, 1)) return false;
  // A line cut short was never whole: it is ended and passed over.
  if (ultimo != "\n" && reparar &&
      (!escribirTodo(descriptor, reinterpret_cast<const unsigned char*>("\n"), 1, fin) || fsync(descriptor) != 0)) {
    if (!sinReparar) return false;
    *sinReparar = true;
  }
  std::int64_t inicio = 0, entera = 0;
  if (!ultimaLineaEntera(descriptor, fin, inicio, entera)) return false;
  if (entera < 0) return true;
  // Only its head is wanted (the entries may be a hundred megabytes, and a
  // junk line anything): at most CABEZA_PENDIENTE bytes of it are read.
  const std::size_t largo = std::min<std::size_t>(static_cast<std::size_t>(entera), CABEZA_PENDIENTE);
  if (!leerEn(descriptor, linea, inicio, largo)) return false;
  if (!esLineaPendiente(linea)) linea.clear();
  // Set for the last whole line even when it is not a pending one; left untouched when there is no
  // whole line.
  if (desde) *desde = inicio;
  return true;
}

// A true result with `id` at -1 covers an empty file, a long line, text that is not JSON and any
// state other than "hecho"; only failed reads give false.
bool ultimaMarcaHecha(int descriptor, std::int64_t& id) {
  id = -1;
  struct stat datos;
  if (fstat(descriptor, &datos) != 0) return false;
  std::int64_t inicio = 0, largo = 0;
  if (!ultimaLineaEntera(descriptor, datos.st_size, inicio, largo)) return false;
  // A mark is a short line; anything longer is not one.
  if (largo < 0 || largo > 200) return true;
  std::string linea;
  if (!leerEn(descriptor, linea, inicio, static_cast<std::size_t>(largo))) return false;
  ValorJson marca;
  std::uint64_t numero = 0;
  const ValorJson* estado = nullptr;
  if (leerJson(linea, marca) && numeroJson(marca["id"], numero) && (estado = marca["estado"]) &&
      estado->tipo == TipoJson::Texto && estado->texto == "hecho")
    id = static_cast<std::int64_t>(numero);
  return true;
}

// The state follows the id directly: with id 7 it is found at 7, and with a 19-digit id at 25,
// within the limit. When it is absent, find gives npos, a huge value, so the comparison is false.
bool esLineaPendiente(std::string_view linea) { return linea.find(",\"estado\":\"pendiente\",") <= 32; }

// `cabeza` is changed here and must outlive `valor`, which points into it.
bool leerCabezaDeCambio(std::string& cabeza, ValorJson& valor) {
  cabeza += "}";
  return leerJson(cabeza, valor);
}

// A word that itself holds blanks is not quoted, so the result is for display and cannot be split
// back into the same words.
std::string ordenDe(const ValorJson& cabeza) {
  std::string texto;
  if (const ValorJson* orden = cabeza["orden"])
    for (const ValorJson& palabra : orden->elementos) texto += (texto.empty() ? "" : " ") + palabra.texto;
  return texto;
}

std::string fechaAhora() {
  const std::time_t ahora = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&ahora, &utc);
  char texto[32];
  std::strftime(texto, sizeof texto, FORMATO_FECHA, &utc);
  return texto;
}

// Trailing text after the Z also counts as another form, and the string comes back unchanged.
std::string fechaLocal(const std::string& utc) {
  std::tm campos{};
  const char* fin = strptime(utc.c_str(), FORMATO_FECHA, &campos);
  if (!fin || *fin != '\0') return utc;
  using namespace std::chrono;
  // strptime accepts a day such as 30 February, which ok() refuses. The instant is computed
  // through sys_days because mktime would read the fields as local time.
  const year_month_day dia{year{campos.tm_year + 1900}, month{static_cast<unsigned>(campos.tm_mon + 1)},
                           day{static_cast<unsigned>(campos.tm_mday)}};
  if (!dia.ok()) return utc;
  const std::time_t instante =
      system_clock::to_time_t(sys_days{dia} + hours{campos.tm_hour} + minutes{campos.tm_min} + seconds{campos.tm_sec});
  // localtime_r need not read TZ itself; once per run is enough.
  static const bool zonaLeida = (tzset(), true);
  (void)zonaLeida;
  std::tm local{};
  char texto[48];
  if (!localtime_r(&instante, &local) || std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S %z", &local) == 0)
    return utc;
  return texto;
}

// Uses the real user id, not the effective one, so a program run with another user's rights still
// records who started it. The number stands in when the lookup fails or finds no name.
std::string usuarioReal() {
  const uid_t uid = getuid();
  passwd entrada{}, *hallada = nullptr;
  char bufer[4096];
  if (getpwuid_r(uid, &entrada, bufer, sizeof bufer, &hallada) == 0 && hallada && hallada->pw_name)
    return hallada->pw_name;
  return std::to_string(uid);
}

// At most 19 digits are taken, since any such number fits in 64 bits unsigned and the
// multiplication cannot overflow. Signs, points and exponents are refused; `numero` may hold a
// partial value after a false.
bool numeroJson(const ValorJson* v, std::uint64_t& numero) {
  if (!v || v->tipo != TipoJson::Numero || v->texto.empty() || v->texto.size() > 19) return false;
  numero = 0;
  for (const char c : v->texto) {
    if (c < '0' || c > '9') return false;
    numero = numero * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

namespace {

// Enough for any head a change writes (the files, the order's words); a
// longer one is not this program's.
constexpr std::size_t MAXIMO_CABEZA = 1 << 16;
// Enough for one entry of any record, every byte escaped.
constexpr std::size_t MAXIMO_ENTRADA = 1 << 12;

// The file must be resolved first, since its class gives the record size that both hex strings
// must match. Record numbers are stored from 1 and returned from 0, so 0 is refused before the
// subtraction can wrap.
bool leerCrudo(const std::string& texto, Crudo& c) {
  ValorJson v;
  std::uint64_t numero = 0;
  const ValorJson* archivo = nullptr;
  if (!leerJson(texto, v) || !(archivo = v["archivo"]) || archivo->tipo != TipoJson::Texto ||
      (c.archivo = static_cast<int>(archivoLlamado(archivo->texto))) == ARCHIVOS || !numeroJson(v["registro"], numero) || numero == 0)
    return false;
  c.numero = numero - 1;
  const std::size_t tamano = CLASES_EN_ORDEN[c.archivo]->tamano;
  const ValorJson *antes = v["antes"], *despues = v["despues"];
  c.hayAntes = antes && antes->tipo == TipoJson::Texto;
  c.hayDespues = despues && despues->tipo == TipoJson::Texto;
  return (!c.hayAntes || bytesDeHex(antes->texto, c.antes, tamano)) &&
         (!c.hayDespues || bytesDeHex(despues->texto, c.despues, tamano));
}

}  // namespace

// The stream is read strictly in order: head, entries, separator, raw bytes. The entries are read
// only to get past them, yet a damaged one stops the walk. `cada` runs as each item is parsed, so
// a false may come after it has already handled earlier ones.
bool recorrerCrudos(int historial, std::int64_t inicio, const std::function<bool(const Crudo&)>& cada) {
  LectorHistorial lector;
  leerHistorialDesde(lector, historial, inicio);
  std::string texto;
  if (leerHasta(lector, texto, SEPARADOR_DE_CAMBIOS, MAXIMO_CABEZA) != Leido::Marca) return false;
  for (Siguiente s; (s = siguienteEntrada(lector, texto, MAXIMO_ENTRADA)) != Siguiente::Fin;)
    if (s == Siguiente::Danado) return false;
  // The text read must be the separator and nothing more, so anything between the end of the
  // entries and the raw bytes is refused.
  if (leerHasta(lector, texto, SEPARADOR_DE_CRUDOS, SEPARADOR_DE_CRUDOS.size()) != Leido::Marca ||
      texto != SEPARADOR_DE_CRUDOS)
    return false;
  // One object serves every item, and leerCrudo does not clear it: `antes` and `despues` may hold
  // an earlier record's bytes, so `cada` must look at `hayAntes` and `hayDespues` first.
  Crudo crudo;
  for (Siguiente s; (s = siguienteEntrada(lector, texto, MAXIMO_ENTRADA)) != Siguiente::Fin;)
    if (s == Siguiente::Danado || !leerCrudo(texto, crudo) || !cada(crudo)) return false;
  return true;
}
