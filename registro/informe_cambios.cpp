/*
 * Prints the edits of a changing order as JSON lines, CSV rows or, for any other Formato, text;
 * CSV needs imprimirCabeceraCambios called first, as the edits carry no column names.
 */
#include "informe_cambios.h"

#include <vector>

#include "edicion_texto.h"
#include "entrada_historial.h"
#include "mensajes.h"

namespace {

// A field's value as the history's JSON holds it: a number's digits, a
// text's characters in UTF-8.
std::string valorEnTexto(const Campo& campo, const unsigned char* registro) {
  if (campo.regla == Regla::Numero) return std::to_string(numeroDe(campo, registro));
  return latin1Citable(textoDe(campo, registro));
}

}  // namespace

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
    // Same order as the header's four names. A missing side leaves its cell empty: with `antes`
    // null, the third is "" and the fourth holds the new record.
    renglonCsv(salida, {clase.archivo, std::to_string(numero), antes ? jsonDeRegistro(clase, antes) : "",
                        despues ? jsonDeRegistro(clase, despues) : ""});
    return;
  }
  std::vector<CampoEditado> campos;
  // Every field goes in, changed or not: nothing is compared here.
  for (std::size_t k = 0; k < clase.cuantos; ++k)
    campos.push_back({clase.campos[k].nombre, antes ? valorEnTexto(clase.campos[k], antes) : "",
                      despues ? valorEnTexto(clase.campos[k], despues) : ""});
  // The two flags tell a missing record from one whose text is empty, since both give "" in
  // `campos`.
  imprimirEdicionTexto(salida, 0, clase.archivo, std::to_string(numero), antes != nullptr, despues != nullptr, campos);
}
