/*
 * Turns the text of the settings file into an Ajustes, and single values back into text. The text
 * is read whole and cut into lines; each line is split at its '=' and its key looked up in
 * CLAVES_AJUSTES. The place found there picks the row of REGLAS that checks and stores the value,
 * and also the flag that marks the key as given. A refusal travels up as a reason until
 * entenderAjustes adds the file's name and the line's number. A key no line sets keeps its
 * default, and a later line for a key replaces an earlier one.
 */
#include "ajustes.h"

#include <cerrno>
#include <memory>

#include "codificacion.h"
#include "lectura.h"
#include "mensajes.h"

namespace {

// ---- Each key's rule: how its value is read and written.

// A name (the school's, the term's): Latin-1 characters that print, up to
// MAXIMO_NOMBRE_AJUSTE of them.
const char* fijarNombre(std::string& destino, std::string_view valor) {
  // Converted and checked in a local text, so a refused name leaves `destino` as it was.
  std::string latin1;
  if (const char* motivo = utf8ALatin1(valor, latin1)) return motivo;
  // The bytes must be taken as unsigned: as a negative char, an accented letter such as 0xE9 would
  // pass for a control character.
  for (unsigned char c : latin1)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "un caracter de control";
  static_assert(MAXIMO_NOMBRE_AJUSTE == 60, "the reason names it");
  // Measured after the conversion, so an accented letter counts once although UTF-8 spends two
  // bytes on it.
  if (latin1.size() > MAXIMO_NOMBRE_AJUSTE) return "mas de 60 caracteres";
  destino = std::move(latin1);
  return nullptr;
}

// Hundredths of the digits `cifras` (at most two), padded: "5" is 50.
std::int64_t centesimasDe(std::string_view cifras) {
  // Always takes two steps, a missing digit counting as 0: "5" gives 50, "05" gives 5 and no
  // digits give 0.
  std::int64_t valor = 0;
  for (std::size_t i = 0; i < 2; ++i) valor = valor * 10 + (i < cifras.size() ? cifras[i] - '0' : 0);
  return valor;
}

bool soloCifras(std::string_view texto) {
  // An empty text is refused, which is what rejects marks such as ".5" and "10.", with nothing on
  // one side.
  if (texto.empty()) return false;
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

// A mark from 0 to 20 with at most two decimals after a point or a comma.
const char* fijarAprobatoria(Ajustes& a, std::string_view valor) {
  constexpr const char* MOTIVO = "se espera una nota de 0 a 20 con a lo sumo dos decimales (10.5 o 10,5)";
  // Without a mark this is npos, and the whole value becomes the integer part.
  const std::size_t marca = valor.find_first_of(".,");
  const std::string_view entera = valor.substr(0, marca);
  const std::string_view decimales = marca == std::string_view::npos ? "" : valor.substr(marca + 1);
  // The limit of three digits keeps the sum below from overflowing, however long the value is.
  if (!soloCifras(entera) || entera.size() > 3) return MOTIVO;
  if (marca != std::string_view::npos && (!soloCifras(decimales) || decimales.size() > 2)) return MOTIVO;
  std::int64_t unidades = 0;
  for (char c : entera) unidades = unidades * 10 + (c - '0');
  // "10,5" gives 10 * 100 + 50 = 1050, while "20.01" gives 2001 and is refused. Whole hundredths
  // keep comparisons with the pass mark exact.
  const std::int64_t centesimas = unidades * 100 + centesimasDe(decimales);
  if (centesimas > 2000) return MOTIVO;
  a.aprobatoria = centesimas;
  return nullptr;
}

// One of two words, the first the default; `palabras` is "primera|segunda".
template <typename T>
const char* fijarEntreDos(T& destino, std::string_view valor, const char* const palabras[2], const T valores[2],
                          const char* motivo) {
  // The match is exact, capitals included: "a4" is refused and `destino` keeps its value.
  for (int i = 0; i < 2; ++i)
    if (valor == palabras[i]) {
      destino = valores[i];
      return nullptr;
    }
  return motivo;
}

// Words and values pair up by position, and mostrarDecimal and mostrarPapel index the words with a
// comparison (false 0, true 1), so the order of each pair must not change.
constexpr const char* PALABRAS_DECIMAL[2] = {"punto", "coma"};
constexpr char DECIMALES[2] = {'.', ','};
constexpr const char* PALABRAS_PAPEL[2] = {"A4", "carta"};
constexpr Papel PAPELES[2] = {Papel::A4, Papel::Carta};

const char* fijarEscuela(Ajustes& a, std::string_view v) { return fijarNombre(a.escuela, v); }
const char* fijarPeriodo(Ajustes& a, std::string_view v) { return fijarNombre(a.periodo, v); }
const char* fijarDecimal(Ajustes& a, std::string_view v) {
  return fijarEntreDos(a.decimal, v, PALABRAS_DECIMAL, DECIMALES, "se espera punto o coma");
}
const char* fijarPapel(Ajustes& a, std::string_view v) {
  return fijarEntreDos(a.papel, v, PALABRAS_PAPEL, PAPELES, "se espera A4 o carta");
}

std::string mostrarEscuela(const Ajustes& a) { return latin1Citable(a.escuela); }
std::string mostrarPeriodo(const Ajustes& a) { return latin1Citable(a.periodo); }
// Drops decimals that say nothing: 1100 gives "11", 1050 "10.5" and 1105 "11.05". The mark is a
// point whatever `decimal` says; fijarAprobatoria reads it back.
std::string mostrarAprobatoria(const Ajustes& a) {
  std::string texto = std::to_string(a.aprobatoria / 100);
  if (const std::int64_t resto = a.aprobatoria % 100) {
    texto += '.';
    texto += static_cast<char>('0' + resto / 10);
    if (resto % 10) texto += static_cast<char>('0' + resto % 10);
  }
  return texto;
}
std::string mostrarDecimal(const Ajustes& a) { return PALABRAS_DECIMAL[a.decimal == ',']; }
std::string mostrarPapel(const Ajustes& a) { return PALABRAS_PAPEL[a.papel == Papel::Carta]; }

struct Regla {
  // Returns nullptr once the value is stored, or the reason it was refused.
  const char* (*fijar)(Ajustes&, std::string_view valor);
  std::string (*mostrar)(const Ajustes&);
};

// In the order of CLAVES_AJUSTES.
constexpr Regla REGLAS[CUANTAS_CLAVES] = {
    {fijarEscuela, mostrarEscuela},   {fijarPeriodo, mostrarPeriodo}, {fijarAprobatoria, mostrarAprobatoria},
    {fijarDecimal, mostrarDecimal}, {fijarPapel, mostrarPapel},
};

// ---- The file.

std::string_view sinBlancos(std::string_view texto) {
  while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t')) texto.remove_prefix(1);
  while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t')) texto.remove_suffix(1);
  return texto;
}

// A line's key and value, blanks around each dropped; false for a comment
// or a blank line, which set nothing.
bool partesDe(std::string_view linea, std::string_view& clave, std::string_view& valor) {
  const std::string_view texto = sinBlancos(linea);
  if (texto.empty() || texto.front() == '#') return false;
  // Only the first '=' splits, so a value may hold others. Without one the whole text becomes the
  // key and the value is empty; callers look for the '=' themselves to tell "clave" from "clave=".
  const std::size_t igual = texto.find('=');
  clave = sinBlancos(texto.substr(0, igual));
  valor = igual == std::string_view::npos ? std::string_view() : sinBlancos(texto.substr(igual + 1));
  return true;
}

// Why a line is not a setting, or nothing.
std::string leerLinea(ArchivoAjustes& archivo, std::string_view linea) {
  // Comes before the split, so even a comment must be valid UTF-8.
  if (!esUtf8(linea)) return UTF8_INVALIDO;
  std::string_view clave, valor;
  if (!partesDe(linea, clave, valor)) return "";
  if (linea.find('=') == std::string_view::npos) return "se esperaba CLAVE=VALOR";
  const std::size_t cual = claveAjuste(clave);
  if (cual == CUANTAS_CLAVES) return "clave desconocida: \"" + std::string(clave) + "\"";
  if (const char* motivo = fijarAjuste(archivo.ajustes, cual, valor))
    return std::string(CLAVES_AJUSTES[cual]) + ": " + motivo;
  // Reached only when the value was accepted.
  archivo.dada[cual] = true;
  return "";
}

}  // namespace

std::size_t claveAjuste(std::string_view clave) {
  std::size_t i = 0;
  while (i < CUANTAS_CLAVES && clave != CLAVES_AJUSTES[i]) ++i;
  return i;
}

// `clave` indexes the table unchecked, so callers must first rule out CUANTAS_CLAVES.
const char* fijarAjuste(Ajustes& ajustes, std::size_t clave, std::string_view valor) {
  return REGLAS[clave].fijar(ajustes, valor);
}

std::string valorAjuste(const Ajustes& ajustes, std::size_t clave) { return REGLAS[clave].mostrar(ajustes); }

// Splits as leerLinea does, so a rewrite finds the same lines the reader took as settings.
std::size_t claveDeLinea(std::string_view linea) {
  std::string_view clave, valor;
  return partesDe(linea, clave, valor) && linea.find('=') != std::string_view::npos ? claveAjuste(clave)
                                                                                     : CUANTAS_CLAVES;
}

bool leerTextoAjustes(Flujo& flujo, std::string& texto) {
  rebobinar(flujo);
  std::size_t cuantos;
  while (const unsigned char* bytes = leerRegistros(flujo, 1, cuantos))
    texto.append(reinterpret_cast<const char*>(bytes), cuantos);
  // The loop ends alike at the end of the file and at a failed read; the stream's own error tells
  // them apart and is handed on in errno.
  errno = flujo.error;
  return !huboError(flujo);
}

bool entenderAjustes(ArchivoAjustes& archivo, std::string_view texto) {
  // What an editor may add: a byte order mark, and CRLF.
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  for (std::size_t numero = 1; !texto.empty(); ++numero) {
    const std::size_t fin = texto.find('\n');
    std::string_view linea = texto.substr(0, fin);
    // `linea` still views the same characters after this. A last line without '\n' takes all that
    // is left.
    texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    if (const std::string motivo = leerLinea(archivo, linea); !motivo.empty()) {
      avisar(std::string(ARCHIVO_AJUSTES) + ", linea " + std::to_string(numero) + ": " + motivo);
      return false;
    }
    // Comments and blank lines are kept too, so that a rewrite can put them back.
    archivo.lineas.emplace_back(linea);
  }
  return true;
}

bool leerArchivoAjustes(ArchivoAjustes& archivo) {
  auto flujo = std::make_unique<Flujo>();
  std::string texto;
  if (!abrirLectura(*flujo, ARCHIVO_AJUSTES)) {
    // A missing file is no failure: `archivo` stays as it came, with the defaults.
    if (errno == ENOENT) return true;
    avisarIlegible(ARCHIVO_AJUSTES, motivoDeApertura(errno));
    return false;
  }
  const bool leido = leerTextoAjustes(*flujo, texto);
  // Saved before closing, which may change errno.
  const int error = errno;
  cerrar(*flujo, false);
  if (!leido) {
    avisarIlegible(ARCHIVO_AJUSTES, enPalabras(error));
    return false;
  }
  return entenderAjustes(archivo, texto);
}

bool leerAjustes(Ajustes& ajustes) {
  ArchivoAjustes archivo;
  if (!leerArchivoAjustes(archivo)) return false;
  // Copied only after a full read, so a refused file leaves the caller's settings untouched.
  ajustes = archivo.ajustes;
  return true;
}
