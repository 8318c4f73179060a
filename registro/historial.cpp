// historial: the changes that registro made, from HISTORIAL.txt, oldest
// first; only those marked done (historial_archivo.h), after settling one
// an earlier order left half done when the user may.
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "cambios.h"
#include "historial_archivo.h"
#include "informe_cambios.h"
#include "json.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

Salida salida;

constexpr const char* CAMPOS_DE_CODIGO[] = {"codigo", "codigoAlumno", "codigoCurso"};

bool llevaCodigo(const ValorJson* registro, const std::string& codigo) {
  if (!registro || registro->tipo != TipoJson::Objeto) return false;
  for (const char* nombre : CAMPOS_DE_CODIGO)
    if (const ValorJson* v = (*registro)[nombre]; v && v->texto == codigo) return true;
  return false;
}

bool delCodigo(const ValorJson& cambios, const std::string& codigo) {
  for (const ValorJson& c : cambios.elementos)
    if (llevaCodigo(c["antes"], codigo) || llevaCodigo(c["despues"], codigo)) return true;
  return false;
}

std::string textoDe(const ValorJson* v) { return v ? v->texto : ""; }
std::string crudoDe(const ValorJson* v) { return v ? std::string(v->crudo) : "null"; }

void imprimirCambio(Formato formato, const ValorJson& linea) {
  const ValorJson& cambios = *linea["cambios"];
  const std::string fecha = textoDe(linea["fecha"]), usuario = textoDe(linea["usuario"]);
  std::string orden;
  if (const ValorJson* o = linea["orden"])
    for (const ValorJson& palabra : o->elementos) orden += (orden.empty() ? "" : " ") + palabra.texto;
  if (formato == Formato::Json) {
    agregar(salida, "{\"fecha\":" + crudoDe(linea["fecha"]) + ",\"usuario\":" + crudoDe(linea["usuario"]) +
                        ",\"orden\":" + crudoDe(linea["orden"]) + ",\"cambios\":" + crudoDe(&cambios) + "}\n");
    return;
  }
  // The text form is read on a terminal: what was recorded (a file name
  // typed in the order, a user name) is shown as messages show it, never as
  // a control sequence. CSV and JSON carry the bytes for scripts.
  if (formato == Formato::Texto)
    agregar(salida, visible(fecha) + " " + visible(usuario) + ": " + visible(orden) + "\n");
  for (const ValorJson& c : cambios.elementos) {
    const std::string archivo = textoDe(c["archivo"]), numero = crudoDe(c["registro"]);
    const std::string antes = crudoDe(c["antes"]), despues = crudoDe(c["despues"]);
    if (formato == Formato::Csv) {
      agregar(salida, campoCsv(fecha) + "," + campoCsv(usuario) + "," + campoCsv(orden) + "," + campoCsv(archivo) +
                          "," + numero + "," + campoCsv(antes == "null" ? "" : antes) + "," +
                          campoCsv(despues == "null" ? "" : despues) + "\r\n");
      continue;
    }
    agregar(salida, "  " + visible(archivo) + " registro " + visible(numero) + ": " + visible(antes) + " -> " +
                        visible(despues) + "\n");
  }
}

// The ids of the changes marked done.
std::set<std::string> hechos(const std::string& ruta) {
  std::set<std::string> ids;
  std::ifstream archivo(ruta);
  for (std::string linea; std::getline(archivo, linea);) {
    if (linea.size() > 200 || linea.find("\"estado\":\"hecho\"") == std::string::npos) continue;
    ValorJson v;
    if (leerJson(linea, v) && v["id"]) ids.insert(v["id"]->texto);
  }
  return ids;
}

}  // namespace

int historial(const Opciones& opciones) {
  const std::string codigo = opciones.argumentos.empty() ? "" : opciones.argumentos[0];
  if (!entrarAlRegistro(opciones)) return FALLO;
  if (access(ARCHIVO_HISTORIAL, F_OK) != 0) {
    if (opciones.formato == Formato::Csv) agregar(salida, "fecha,usuario,orden,archivo,registro,antes,despues\r\n");
    return terminarSalida(salida) ? PROBLEMAS : FALLO;
  }
  // A change left half done is settled first by whoever may write the register.
  if (access(ARCHIVO_HISTORIAL, W_OK) == 0) {
    if (!asentarHistorial()) return FALLO;
    soltarRegistro();
  }
  std::ifstream archivo(ARCHIVO_HISTORIAL);
  if (!archivo) {
    avisarIlegible(ARCHIVO_HISTORIAL, std::strerror(errno));
    return FALLO;
  }
  const std::set<std::string> ids = hechos(ARCHIVO_HISTORIAL);
  if (opciones.formato == Formato::Csv) agregar(salida, "fecha,usuario,orden,archivo,registro,antes,despues\r\n");
  std::uint64_t mostrados = 0;
  for (std::string linea; std::getline(archivo, linea);) {
    if (linea.find(",\"estado\":\"pendiente\",") > 32) continue;
    ValorJson v;
    if (!leerJson(linea, v) || !v["id"] || !ids.count(v["id"]->texto)) continue;
    const ValorJson* cambios = v["cambios"];
    if (!cambios || cambios->tipo != TipoJson::Lista) continue;
    if (!codigo.empty() && !delCodigo(*cambios, codigo)) continue;
    imprimirCambio(opciones.formato, v);
    ++mostrados;
  }
  if (!terminarSalida(salida)) return FALLO;
  return mostrados > 0 ? HECHO : PROBLEMAS;
}
