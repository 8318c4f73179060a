#include "edicion_texto.h"

#include <algorithm>

#include "codificacion.h"
#include "mensajes.h"

namespace {

// Columns a terminal gives UTF-8 text: one per character (what visible()
// writes is ASCII escapes and the Latin-1 letters the records hold).
std::size_t columnasDe(std::string_view utf8) {
  std::size_t columnas = 0;
  for (unsigned char c : utf8) columnas += (c & 0xC0) != 0x80;
  return columnas;
}

bool imprimible(std::string_view bytes) {
  for (const char c : bytes)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

void lineaSangrada(Salida& salida, std::size_t sangria, std::string_view bytes) {
  const std::size_t resto = sangria < COLUMNAS_TERMINAL ? COLUMNAS_TERMINAL - sangria : 0;
  // Plain ASCII that fits, as nearly every record is: shown as it is, with
  // no copy on the way.
  if (bytes.size() <= resto && imprimible(bytes)) {
    char* p = reservar(salida, sangria + bytes.size() + 1);
    std::memset(p, ' ', sangria);
    std::memcpy(p + sangria, bytes.data(), bytes.size());
    p[sangria + bytes.size()] = '\n';
    salida.usado += sangria + bytes.size() + 1;
    return;
  }
  agregar(salida, std::string(sangria, ' ') + visibleEn(bytes, resto) + "\n");
}

// A field whose value changed: on one line when it fits, else its new value
// on a line of its own below, further in, so neither is cut sooner than it must.
void cambiado(Salida& salida, std::size_t sangria, const CampoEditado& campo) {
  const std::string nombre = std::string(campo.nombre) + ": ";
  const std::string entero = nombre + campo.antes + " -> " + campo.despues;
  if (sangria + columnasDe(visible(entero)) <= COLUMNAS_TERMINAL) {
    lineaSangrada(salida, sangria, entero);
    return;
  }
  lineaSangrada(salida, sangria, nombre + campo.antes);
  lineaSangrada(salida, sangria + 2, "-> " + campo.despues);
}

}  // namespace

std::string visibleEn(std::string_view bytes, std::size_t columnas) {
  std::string todo = visible(bytes);
  if (columnasDe(todo) <= columnas) return todo;
  const std::size_t caben = columnas > MARCA_CORTADO.size() ? columnas - MARCA_CORTADO.size() : 0;
  // Character by character, as visible() steps, so no escape is split.
  std::string cortado;
  for (std::size_t usadas = 0; !bytes.empty();) {
    char32_t punto = 0;
    const std::size_t largo = std::max<std::size_t>(caracterUtf8(bytes, punto), 1);
    const std::string pieza = visible(bytes.substr(0, largo));
    usadas += columnasDe(pieza);
    if (usadas > caben) break;
    cortado += pieza;
    bytes.remove_prefix(largo);
  }
  return cortado + std::string(MARCA_CORTADO);
}

void imprimirEdicionTexto(Salida& salida, std::size_t sangria, std::string_view archivo, std::string_view numero,
                          bool hayAntes, bool hayDespues, const std::vector<CampoEditado>& campos) {
  const char* que = hayAntes == hayDespues ? "" : hayAntes ? " borrado" : " nuevo";
  // One line's text built in the same room for every line: a history of a
  // million records makes no allocation per line.
  static std::string linea;
  linea.assign(archivo).append(" registro ").append(numero).append(que);
  lineaSangrada(salida, sangria, linea);
  if (!hayAntes && !hayDespues) return;
  bool alguno = false;
  for (const CampoEditado& campo : campos) {
    if (hayAntes && hayDespues) {
      if (campo.antes == campo.despues) continue;
      cambiado(salida, sangria + 2, campo);
    } else {
      linea.assign(campo.nombre).append(": ").append(hayAntes ? campo.antes : campo.despues);
      lineaSangrada(salida, sangria + 2, linea);
    }
    alguno = true;
  }
  // Bytes that no field shows (past a text's end) changed: said, not left blank.
  if (!alguno) lineaSangrada(salida, sangria + 2, "(los mismos valores)");
}
