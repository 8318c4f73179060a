#include "ajustes.h"

#include <cerrno>
#include <memory>

#include "archivo.h"
#include "codificacion.h"
#include "lectura.h"
#include "mensajes.h"

namespace {

// ---- Each key's rule: how its value is read and written.

// A name (the school's, the term's): Latin-1 characters that print, up to
// MAXIMO_NOMBRE_AJUSTE of them.
const char* fijarNombre(std::string& destino, std::string_view valor) {
  std::string latin1;
  if (const char* motivo = utf8ALatin1(valor, latin1)) return motivo;
  for (unsigned char c : latin1)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "un caracter de control";
  static_assert(MAXIMO_NOMBRE_AJUSTE == 60, "the reason names it");
  if (latin1.size() > MAXIMO_NOMBRE_AJUSTE) return "mas de 60 caracteres";
  destino = std::move(latin1);
  return nullptr;
}

// Hundredths of the digits `cifras` (at most two), padded: "5" is 50.
std::int64_t centesimasDe(std::string_view cifras) {
  std::int64_t valor = 0;
  for (std::size_t i = 0; i < 2; ++i) valor = valor * 10 + (i < cifras.size() ? cifras[i] - '0' : 0);
  return valor;
}

bool soloCifras(std::string_view texto) {
  if (texto.empty()) return false;
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

// A mark from 0 to 20 with at most two decimals after a point or a comma.
const char* fijarAprobatoria(Ajustes& a, std::string_view valor) {
  constexpr const char* MOTIVO = "se espera una nota de 0 a 20 con a lo sumo dos decimales (10.5 o 10,5)";
  const std::size_t marca = valor.find_first_of(".,");
  const std::string_view entera = valor.substr(0, marca);
  const std::string_view decimales = marca == std::string_view::npos ? "" : valor.substr(marca + 1);
  if (!soloCifras(entera) || entera.size() > 3) return MOTIVO;
  if (marca != std::string_view::npos && (!soloCifras(decimales) || decimales.size() > 2)) return MOTIVO;
  std::int64_t unidades = 0;
  for (char c : entera) unidades = unidades * 10 + (c - '0');
  const std::int64_t centesimas = unidades * 100 + centesimasDe(decimales);
  if (centesimas > 2000) return MOTIVO;
  a.aprobatoria = centesimas;
  return nullptr;
}

// One of two words, the first the default; `palabras` is "primera|segunda".
template <typename T>
const char* fijarEntreDos(T& destino, std::string_view valor, const char* const palabras[2], const T valores[2],
                          const char* motivo) {
  for (int i = 0; i < 2; ++i)
    if (valor == palabras[i]) {
      destino = valores[i];
      return nullptr;
    }
  return motivo;
}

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

// The whole file; false (errno set, ENOENT when missing) when it cannot be read.
bool leerTexto(std::string& texto) {
  auto flujo = std::make_unique<Flujo>();
  if (!abrirLectura(*flujo, ARCHIVO_AJUSTES)) return false;
  std::size_t cuantos;
  while (const unsigned char* bytes = leerRegistros(*flujo, 1, cuantos))
    texto.append(reinterpret_cast<const char*>(bytes), cuantos);
  const int error = flujo->error;
  cerrar(*flujo, false);
  errno = error;
  return error == 0;
}

// Why a line is not a setting, or nullptr; a comment or a blank line sets nothing.
std::string leerLinea(ArchivoAjustes& archivo, std::string_view linea) {
  const std::string_view texto = sinBlancos(linea);
  if (texto.empty() || texto.front() == '#') return "";
  const std::size_t igual = texto.find('=');
  if (igual == std::string_view::npos) return "se esperaba CLAVE=VALOR";
  const std::size_t clave = claveAjuste(sinBlancos(texto.substr(0, igual)));
  if (clave == CUANTAS_CLAVES) return "clave desconocida: \"" + std::string(sinBlancos(texto.substr(0, igual))) + "\"";
  if (const char* motivo = fijarAjuste(archivo.ajustes, clave, sinBlancos(texto.substr(igual + 1))))
    return std::string(CLAVES_AJUSTES[clave]) + ": " + motivo;
  archivo.dada[clave] = true;
  return "";
}

}  // namespace

std::size_t claveAjuste(std::string_view clave) {
  std::size_t i = 0;
  while (i < CUANTAS_CLAVES && clave != CLAVES_AJUSTES[i]) ++i;
  return i;
}

const char* fijarAjuste(Ajustes& ajustes, std::size_t clave, std::string_view valor) {
  return REGLAS[clave].fijar(ajustes, valor);
}

std::string valorAjuste(const Ajustes& ajustes, std::size_t clave) { return REGLAS[clave].mostrar(ajustes); }

bool leerArchivoAjustes(ArchivoAjustes& archivo) {
  std::string texto;
  if (!leerTexto(texto)) {
    if (errno == ENOENT) return true;
    avisarIlegible(ARCHIVO_AJUSTES, motivoDeApertura(errno));
    return false;
  }
  // What an editor may add: a byte order mark, and CRLF.
  std::string_view resto = texto;
  if (resto.substr(0, 3) == "\xEF\xBB\xBF") resto.remove_prefix(3);
  for (std::size_t numero = 1; !resto.empty(); ++numero) {
    const std::size_t fin = resto.find('\n');
    std::string_view linea = resto.substr(0, fin);
    resto.remove_prefix(fin == std::string_view::npos ? resto.size() : fin + 1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    std::string motivo = esUtf8(linea) ? leerLinea(archivo, linea) : UTF8_INVALIDO;
    if (!motivo.empty()) {
      avisar(std::string(ARCHIVO_AJUSTES) + ", linea " + std::to_string(numero) + ": " + motivo);
      return false;
    }
    archivo.lineas.emplace_back(linea);
  }
  return true;
}

bool leerAjustes(Ajustes& ajustes) {
  ArchivoAjustes archivo;
  if (!leerArchivoAjustes(archivo)) return false;
  ajustes = archivo.ajustes;
  return true;
}
