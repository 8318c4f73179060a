/*
 * Builds history entries by rendering each record through the shared JSON row writer into a
 * string, then joining both sides.
 */
#include "entrada_historial.h"

#include "formas.h"

namespace {

std::string renglonJson(const Clase& clase, const unsigned char* registro) {
  // A record's JSON, as exportar writes it, gathered into a string.
  static Salida intermedia;
  std::string texto;
  intermedia.texto = &texto;
  imprimirRegistro(intermedia, Formato::Json, clase, registro);
  // The row sits in the buffer until this flush, which must come before the trimming below.
  volcar(intermedia);
  // The static outlives this call's string, so its pointer must not stay behind.
  intermedia.texto = nullptr;
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

}  // namespace

std::string jsonDeRegistro(const Clase& clase, const unsigned char* registro) {
  return registro ? renglonJson(clase, registro) : "null";
}

std::string entradaJson(const Clase& clase, std::uint64_t numero, const unsigned char* antes,
                        const unsigned char* despues) {
  // `clase.archivo` goes in as it is, so it must hold nothing JSON escapes.
  return std::string("{\"archivo\":\"") + clase.archivo + "\",\"registro\":" + std::to_string(numero) +
         ",\"antes\":" + jsonDeRegistro(clase, antes) + ",\"despues\":" + jsonDeRegistro(clase, despues) + "}";
}
