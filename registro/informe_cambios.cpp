#include "informe_cambios.h"

#include <vector>

#include "edicion_texto.h"
#include "mensajes.h"

namespace {

// Where a record's JSON is built: never written out.
Salida intermedia;

std::string renglonDe(Formato formato, const Clase& clase, const unsigned char* registro) {
  intermedia.descriptor = -1;
  intermedia.usado = 0;
  imprimirRegistro(intermedia, formato, clase, registro);
  std::string texto(intermedia.datos, intermedia.usado);
  intermedia.usado = 0;
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

// A field's value as the history's JSON holds it: a number's digits, a
// text's characters in UTF-8.
std::string valorEnTexto(const Campo& campo, const unsigned char* registro) {
  if (campo.regla == Regla::Numero) return std::to_string(numeroDe(campo, registro));
  return latin1Citable(textoDe(campo, registro));
}

}  // namespace

std::string jsonDeRegistro(const Clase& clase, const unsigned char* registro) {
  return registro ? renglonDe(Formato::Json, clase, registro) : "null";
}

std::string entradaJson(const Clase& clase, std::uint64_t numero, const unsigned char* antes,
                        const unsigned char* despues) {
  return std::string("{\"archivo\":\"") + clase.archivo + "\",\"registro\":" + std::to_string(numero) +
         ",\"antes\":" + jsonDeRegistro(clase, antes) + ",\"despues\":" + jsonDeRegistro(clase, despues) + "}";
}

void imprimirCabeceraCambios(Salida& salida, Formato formato) {
  if (formato == Formato::Csv) renglonCsv(salida, {"archivo", "registro", "antes", "despues"});
}

void imprimirEdicion(Salida& salida, Formato formato, const Clase& clase, std::uint64_t numero,
                     const unsigned char* antes, const unsigned char* despues) {
  if (formato == Formato::Json) {
    agregar(salida, entradaJson(clase, numero, antes, despues) + "\n");
    return;
  }
  if (formato == Formato::Csv) {
    renglonCsv(salida, {clase.archivo, std::to_string(numero), antes ? jsonDeRegistro(clase, antes) : "",
                        despues ? jsonDeRegistro(clase, despues) : ""});
    return;
  }
  std::vector<CampoEditado> campos;
  for (std::size_t k = 0; k < clase.cuantos; ++k)
    campos.push_back({clase.campos[k].nombre, antes ? valorEnTexto(clase.campos[k], antes) : "",
                      despues ? valorEnTexto(clase.campos[k], despues) : ""});
  imprimirEdicionTexto(salida, 0, clase.archivo, std::to_string(numero), antes != nullptr, despues != nullptr, campos);
}
