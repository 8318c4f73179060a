// The cost floor of `registro historial`: reads HISTORIAL.txt of the current
// directory as a stream and writes the bytes registro historial writes for
// it, in the plainest loops (the script compares both with cmp first).
//
//   piso_historial json|texto > salida
//
// Two passes, as a stream must take them, since a change is shown only once
// a later line marks it done: the first finds where each line starts and
// ends and reads its head (its id and whether it is pending or done); the
// second reads each done change's line again, in BLOQUE blocks, and writes it
// out as it is read, one record at a time. JSON: the line's head without its
// id, state and files, then its records as they are (the raw bytes that
// follow them are left out, unread). Text: a line with the date in the local
// zone, the user and the order's words, then each record with its file and
// number and its fields (those that changed; all of one added or removed).
//
// It keeps only what makes the bytes of a history of the register's own
// records whose texts need no escape (the generator's letters and digits):
// a text with a backslash is refused, no value is long enough for the text
// form's 80 columns to cut it, and a record rewritten with the same values
// is not looked for.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tipos.h"

namespace {

constexpr const char* ARCHIVO_HISTORIAL = "HISTORIAL.txt";
// Enough of a line to hold its head, or one record's change, whole.
constexpr size_t VENTANA = 64 * 1024;

[[noreturn]] void rechazar(const char* motivo) {
  std::fprintf(stderr, "piso_historial: %s\n", motivo);
  std::exit(1);
}

// ------------------------------------------------------------ the output

char SALIDA[BLOQUE + VENTANA];
size_t enSalida = 0;

void escribirTodo(const char* datos, size_t largo) {
  for (size_t hechos = 0; hechos < largo;) {
    const ssize_t n = write(STDOUT_FILENO, datos + hechos, largo - hechos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fallar("write");
    hechos += static_cast<size_t>(n);
  }
}

void volcar() {
  escribirTodo(SALIDA, enSalida);
  enSalida = 0;
}

void poner(std::string_view texto) {
  if (enSalida + texto.size() > sizeof SALIDA) volcar();
  if (texto.size() > sizeof SALIDA) return escribirTodo(texto.data(), texto.size());
  std::memcpy(SALIDA + enSalida, texto.data(), texto.size());
  enSalida += texto.size();
  if (enSalida >= BLOQUE) volcar();
}

// ------------------------------------------------------------ pass 1: the heads

struct Linea {
  uint64_t id;
  uint64_t inicio, fin;  // its bytes, without the LF
  bool hecho;
};

struct Cabezas {
  std::vector<Linea> pendientes;  // in the order of the file
  std::unordered_map<uint64_t, size_t> ultimaDe;  // id -> its last pending line
};

// `{"id":N,"estado":"E"`: a pending line is kept, a done one marks its change.
void leerCabeza(Cabezas& cabezas, std::string_view cabeza, uint64_t inicio, uint64_t fin) {
  constexpr std::string_view ID = "{\"id\":", ESTADO = ",\"estado\":\"";
  if (cabeza.substr(0, ID.size()) != ID) return;
  cabeza.remove_prefix(ID.size());
  uint64_t id = 0;
  const auto [resto, error] = std::from_chars(cabeza.data(), cabeza.data() + cabeza.size(), id);
  if (error != std::errc()) return;
  cabeza.remove_prefix(static_cast<size_t>(resto - cabeza.data()));
  if (cabeza.substr(0, ESTADO.size()) != ESTADO) return;
  cabeza.remove_prefix(ESTADO.size());
  const std::string_view estado = cabeza.substr(0, cabeza.find('"'));
  if (estado == "pendiente") {
    cabezas.ultimaDe[id] = cabezas.pendientes.size();
    cabezas.pendientes.push_back({id, inicio, fin, false});
  } else if (estado == "hecho") {
    const auto cual = cabezas.ultimaDe.find(id);
    if (cual != cabezas.ultimaDe.end()) cabezas.pendientes[cual->second].hecho = true;
  }
}

Cabezas leerCabezas(int descriptor) {
  static char bloque[BLOQUE];
  Cabezas cabezas;
  char cabeza[64];
  size_t enCabeza = 0;
  uint64_t donde = 0, inicio = 0;
  for (;;) {
    const ssize_t leidos = read(descriptor, bloque, sizeof bloque);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) fallar(ARCHIVO_HISTORIAL);
    if (leidos == 0) break;  // a last line without its LF is cut: never done
    const size_t n = static_cast<size_t>(leidos);
    for (size_t p = 0; p < n;) {
      const char* nl = static_cast<const char*>(std::memchr(bloque + p, '\n', n - p));
      const size_t hasta = nl ? static_cast<size_t>(nl - bloque) : n;
      const size_t copiar = std::min(sizeof cabeza - enCabeza, hasta - p);
      std::memcpy(cabeza + enCabeza, bloque + p, copiar);
      enCabeza += copiar;
      if (!nl) break;
      leerCabeza(cabezas, {cabeza, enCabeza}, inicio, donde + hasta);
      p = hasta + 1;
      inicio = donde + p;
      enCabeza = 0;
    }
    donde += n;
  }
  return cabezas;
}

// ------------------------------------------------------------ pass 2: a line read again

// The bytes [inicio, fin) of the history, a window of them at a time.
struct Lector {
  int descriptor;
  uint64_t siguiente, fin;
  size_t desde = 0, hasta = 0;
  char datos[BLOQUE];
};

std::string_view ventana(const Lector& l) { return {l.datos + l.desde, l.hasta - l.desde}; }

// At least `cuantos` bytes in the window, or all that is left of the line.
std::string_view asegurar(Lector& l, size_t cuantos) {
  if (l.hasta - l.desde >= cuantos || l.siguiente == l.fin) return ventana(l);
  std::memmove(l.datos, l.datos + l.desde, l.hasta - l.desde);
  l.hasta -= l.desde;
  l.desde = 0;
  while (l.hasta < sizeof l.datos && l.siguiente < l.fin) {
    const size_t pedir = static_cast<size_t>(std::min<uint64_t>(sizeof l.datos - l.hasta, l.fin - l.siguiente));
    const ssize_t n = pread(l.descriptor, l.datos + l.hasta, pedir, static_cast<off_t>(l.siguiente));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fallar(ARCHIVO_HISTORIAL);
    l.hasta += static_cast<size_t>(n);
    l.siguiente += static_cast<uint64_t>(n);
  }
  return ventana(l);
}

void avanzar(Lector& l, size_t cuantos) { l.desde += cuantos; }

// The text after `clave` in `texto`, or refused.
size_t despuesDe(std::string_view texto, std::string_view clave) {
  const size_t donde = texto.find(clave);
  if (donde == texto.npos) rechazar("una linea sin la forma de un cambio");
  return donde + clave.size();
}

// A JSON string with no escape, without its quotes.
std::string_view cadena(std::string_view& v) {
  if (v.empty() || v[0] != '"') rechazar("se esperaba un texto");
  const size_t cierre = v.find('"', 1);
  const std::string_view texto = v.substr(1, cierre - 1);
  if (cierre == v.npos || texto.find('\\') != texto.npos) rechazar("un texto con escapes o sin cerrar");
  v.remove_prefix(cierre + 1);
  return texto;
}

// A string's text or a number's digits, as the text form shows either.
std::string_view valor(std::string_view& v) {
  if (!v.empty() && v[0] == '"') return cadena(v);
  const size_t fin = v.find_first_of(",}]");
  const std::string_view token = v.substr(0, fin);
  v.remove_prefix(token.size());
  return token;
}

void esperar(std::string_view& v, std::string_view literal) {
  if (v.substr(0, literal.size()) != literal) rechazar("una linea sin la forma de un cambio");
  v.remove_prefix(literal.size());
}

struct Objeto {
  std::string_view claves[8], valores[8];
  int cuantos = 0;
  bool nulo = false;
};

Objeto objeto(std::string_view& v) {
  Objeto o;
  if (v.substr(0, 4) == "null") {
    v.remove_prefix(4);
    o.nulo = true;
    return o;
  }
  esperar(v, "{");
  while (!v.empty() && v[0] != '}' && o.cuantos < 8) {
    if (o.cuantos) esperar(v, ",");
    o.claves[o.cuantos] = cadena(v);
    esperar(v, ":");
    o.valores[o.cuantos++] = valor(v);
  }
  esperar(v, "}");
  return o;
}

void ponerCampos(const Objeto& o) {
  for (int i = 0; i < o.cuantos; ++i) {
    poner("    ");
    poner(o.claves[i]);
    poner(": ");
    poner(o.valores[i]);
    poner("\n");
  }
}

void ponerDiferencias(const Objeto& antes, const Objeto& despues) {
  for (int i = 0; i < despues.cuantos && i < antes.cuantos; ++i) {
    if (antes.valores[i] == despues.valores[i]) continue;
    poner("    ");
    poner(despues.claves[i]);
    poner(": ");
    poner(antes.valores[i]);
    poner(" -> ");
    poner(despues.valores[i]);
    poner("\n");
  }
}

struct CambioLeido {
  std::string_view archivo, numero;
  Objeto antes, despues;
};

// One record of the change: `{"archivo":..,"registro":N,"antes":..,"despues":..}`.
CambioLeido leerCambio(std::string_view& v) {
  CambioLeido c;
  esperar(v, "{\"archivo\":");
  c.archivo = cadena(v);
  esperar(v, ",\"registro\":");
  c.numero = valor(v);
  esperar(v, ",\"antes\":");
  c.antes = objeto(v);
  esperar(v, ",\"despues\":");
  c.despues = objeto(v);
  esperar(v, "}");
  return c;
}

// Each record of the line's `"cambios":[...]`, read as the stream goes,
// handed over with its bytes as the line holds them; what follows the list
// (the raw bytes of the records) is never read.
template <typename F>
void recorrerCambios(Lector& l, F&& cada) {
  avanzar(l, despuesDe(ventana(l), "\"cambios\":["));
  for (std::string_view v; !(v = asegurar(l, VENTANA)).empty() && v[0] != ']';) {
    if (v[0] == ',') {
      avanzar(l, 1);
      v.remove_prefix(1);
    }
    const char* comienzo = v.data();
    const CambioLeido cambio = leerCambio(v);
    const size_t largo = static_cast<size_t>(v.data() - comienzo);
    cada(std::string_view(comienzo, largo), cambio);
    avanzar(l, largo);
  }
}

// JSON: the line's head from its date to its order (its id, state and files
// left out), then its records as they are.
void lineaJson(Lector& l, std::string_view numero) {
  const std::string_view cabeza = asegurar(l, VENTANA);
  const size_t fecha = despuesDe(cabeza, "\"pendiente\",");
  const size_t cambios = despuesDe(cabeza, ",\"cambios\":[") - std::string_view(",\"cambios\":[").size();
  const size_t archivos = cabeza.find(",\"archivos\":[");
  poner("{\"cambio\":");
  poner(numero);
  poner(",");
  poner(cabeza.substr(fecha, std::min(archivos, cambios) - fecha));
  poner(",\"cambios\":[");
  bool primero = true;
  recorrerCambios(l, [&](std::string_view bytes, const CambioLeido&) {
    if (!primero) poner(",");
    primero = false;
    poner(bytes);
  });
  poner("]}\n");
}

void ponerCambioTexto(const CambioLeido& c) {
  poner("  ");
  poner(c.archivo);
  poner(" registro ");
  poner(c.numero);
  poner(c.antes.nulo ? " nuevo\n" : c.despues.nulo ? " borrado\n" : "\n");
  if (c.antes.nulo)
    ponerCampos(c.despues);
  else if (c.despues.nulo)
    ponerCampos(c.antes);
  else
    ponerDiferencias(c.antes, c.despues);
}

// "2027-01-03T17:52:52Z" in the local zone, with its offset from UTC.
void ponerFecha(std::string_view utc) {
  char copia[32] = {};
  std::memcpy(copia, utc.data(), std::min(utc.size(), sizeof copia - 1));
  std::tm partes{};
  if (std::sscanf(copia, "%d-%d-%dT%d:%d:%d", &partes.tm_year, &partes.tm_mon, &partes.tm_mday,
                  &partes.tm_hour, &partes.tm_min, &partes.tm_sec) != 6)
    rechazar("una fecha ilegible");
  partes.tm_year -= 1900;
  partes.tm_mon -= 1;
  const std::time_t segundos = timegm(&partes);
  std::tm local;
  localtime_r(&segundos, &local);
  char texto[48];
  poner({texto, std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S %z", &local)});
}

// Text: the head's line, then each record of `"cambios":[...]` as it is read.
void lineaTexto(Lector& l, std::string_view numero) {
  std::string_view cabeza = asegurar(l, VENTANA);
  cabeza.remove_prefix(despuesDe(cabeza, ",\"fecha\":"));
  poner("cambio ");
  poner(numero);
  poner(": ");
  ponerFecha(cadena(cabeza));
  esperar(cabeza, ",\"usuario\":");
  poner(" ");
  poner(cadena(cabeza));
  poner(":");
  esperar(cabeza, ",\"orden\":[");
  while (!cabeza.empty() && cabeza[0] != ']') {
    if (cabeza[0] == ',') cabeza.remove_prefix(1);
    poner(" ");
    poner(cadena(cabeza));
  }
  poner("\n");
  recorrerCambios(l, [](std::string_view, const CambioLeido& cambio) { ponerCambioTexto(cambio); });
}

struct Forma {
  const char* palabra;
  void (*linea)(Lector&, std::string_view numero);
};

const Forma FORMAS[] = {{"json", lineaJson}, {"texto", lineaTexto}};

}  // namespace

int main(int argc, char** argv) {
  const Forma* forma = nullptr;
  for (const Forma& f : FORMAS)
    if (argc == 2 && std::strcmp(argv[1], f.palabra) == 0) forma = &f;
  if (!forma) {
    std::fprintf(stderr, "uso: %s json|texto\n", argv[0]);
    return 2;
  }
  const int descriptor = open(ARCHIVO_HISTORIAL, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fallar(ARCHIVO_HISTORIAL);
  const Cabezas cabezas = leerCabezas(descriptor);
  static Lector lector;
  bool alguno = false;
  // Every change line counts in the numbering, done or not.
  std::uint64_t numero = 0;
  for (const Linea& linea : cabezas.pendientes) {
    ++numero;
    if (!linea.hecho) continue;
    lector.descriptor = descriptor;
    lector.siguiente = linea.inicio;
    lector.fin = linea.fin;
    lector.desde = lector.hasta = 0;
    forma->linea(lector, std::to_string(numero));
    alguno = true;
  }
  volcar();
  return alguno ? 0 : 1;  // as historial: nothing done is status 1
}
