// historial: the changes that registro made, from HISTORIAL.txt, oldest
// first, each with its number (cambios_del_historial.h); only those marked
// done (historial_archivo.h), after settling one an earlier order left half
// done when the user may. The history is read as a stream in two passes
// (the marks of the changes done, then the changes), one entry of a change
// at a time: its memory does not grow with the history.
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "argumentos.h"
#include "cambios.h"
#include "cambios_del_historial.h"
#include "fin_de_salida.h"
#include "clases.h"
#include "edicion_texto.h"
#include "historial_archivo.h"
#include "informe_cambios.h"
#include "json.h"
#include "lectura.h"
#include "lineas_historial.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

// Shared by historial and imprimirCambio; whether the output really got out is known only when
// terminarSalida returns.
Salida salida;

// One entry holds two records.
constexpr std::size_t MAXIMO_ENTRADA = 1 << 16;

constexpr const char* CAMPOS_DE_CODIGO[] = {"codigo", "codigoAlumno", "codigoCurso"};

// An absent member and a JSON null both give false, so the side of an addition or a deletion that
// holds no record is simply passed over.
bool llevaCodigo(const ValorJson* registro, const std::string& codigo) {
  if (!registro || registro->tipo != TipoJson::Objeto) return false;
  for (const char* nombre : CAMPOS_DE_CODIGO)
    if (const ValorJson* v = (*registro)[nombre]; v && v->texto == codigo) return true;
  return false;
}

std::string textoDeValor(const ValorJson* v) { return v ? v->texto : ""; }
std::string crudoDe(const ValorJson* v) { return v ? std::string(v->crudo) : "null"; }

// A recorded field's value as the text form shows it, into `valor`: a
// text's characters, any other value as it was written.
void valorDe(const ValorJson* registro, std::string_view nombre, std::string& valor) {
  const ValorJson* v = registro ? (*registro)[nombre] : nullptr;
  if (!v)
    valor.clear();
  else if (v->tipo == TipoJson::Texto)
    valor.assign(v->texto);
  else
    valor.assign(v->crudo);
}

// The fields of an entry's records: those of its file's table, or, for a
// file registro does not keep, whatever names the records carry. Into
// `campos`, whose room is reused from entry to entry.
void camposDe(const ValorJson& entrada, std::vector<CampoEditado>& campos) {
  const ValorJson *antes = entrada["antes"], *despues = entrada["despues"];
  static std::vector<std::string_view> nombres;
  nombres.clear();
  const ValorJson* archivo = entrada["archivo"];
  if (const Clase* clase = archivo ? claseDeArchivo(archivo->texto) : nullptr)
    for (std::size_t k = 0; k < clase->cuantos; ++k) nombres.push_back(clase->campos[k].nombre);
  if (nombres.empty())
    for (const ValorJson* registro : {antes, despues})
      if (registro)
        for (const auto& [nombre, valor] : registro->miembros)
          if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end()) nombres.push_back(nombre);
  campos.resize(nombres.size());
  for (std::size_t k = 0; k < nombres.size(); ++k) {
    campos[k].nombre = nombres[k];
    valorDe(antes, nombres[k], campos[k].antes);
    valorDe(despues, nombres[k], campos[k].despues);
  }
}

// One change being shown: its head is written before its first entry shown.
struct Mostrado {
  Formato formato = Formato::Texto;
  std::string numero, fecha, usuario, orden;  // as texts
  const ValorJson* cabecera = nullptr;
  bool empezado = false;
  std::size_t entradas = 0;
};

// A change's note for people (a restore's "restaurado desde ARCHIVO (sha256
// ...)") in the text form: on its own line, its parenthesis on the next one
// when it does not fit.
void nota(const std::string& texto) {
  const std::string entera = "  " + visible(texto);
  const std::size_t parentesis = texto.rfind(" (");
  if (entera.size() <= COLUMNAS_TERMINAL || parentesis == std::string::npos) {
    agregar(salida, "  " + visibleEn(texto, COLUMNAS_TERMINAL - 2) + "\n");
    return;
  }
  agregar(salida, "  " + visibleEn(texto.substr(0, parentesis), COLUMNAS_TERMINAL - 2) + "\n    " +
                      visibleEn(texto.substr(parentesis + 1), COLUMNAS_TERMINAL - 4) + "\n");
}

void empezar(Mostrado& m) {
  if (m.empezado) return;
  m.empezado = true;
  const ValorJson& cabecera = *m.cabecera;
  const ValorJson* notaJson = cabecera["nota"];
  if (m.formato == Formato::Json)
    agregar(salida, "{\"cambio\":" + m.numero + ",\"fecha\":" + crudoDe(cabecera["fecha"]) +
                        ",\"usuario\":" + crudoDe(cabecera["usuario"]) + ",\"orden\":" + crudoDe(cabecera["orden"]) +
                        (notaJson ? ",\"nota\":" + crudoDe(notaJson) : "") + ",\"cambios\":[");
  // The text form is read on a terminal: what was recorded (a file name
  // typed in the order, a user name) is shown as messages show it, never as
  // a control sequence. CSV and JSON carry the bytes for scripts.
  else if (m.formato == Formato::Texto) {
    agregar(salida, "cambio " + m.numero + ": " + visible(fechaLocal(m.fecha)) + " " + visible(m.usuario) + ": " +
                        visible(m.orden) + "\n");
    if (notaJson) nota(notaJson->texto);
  }
}

// An entry of a file replaced whole: its records before and after, not each record.
void mostrarReemplazo(Mostrado& m, const ValorJson& c, const ValorJson& reemplazo) {
  const ValorJson* archivoJson = c["archivo"];
  const std::string archivo = archivoJson ? archivoJson->texto : "";
  std::uint64_t registrosAntes = 0, registrosDespues = 0;
  numeroJson(reemplazo["registrosAntes"], registrosAntes);
  numeroJson(reemplazo["registrosDespues"], registrosDespues);
  const std::string antes = cantidad(registrosAntes, "registro", "registros");
  const std::string despues = cantidad(registrosDespues, "registro", "registros");
  if (m.formato == Formato::Csv) {
    const ValorJson* notaJson = (*m.cabecera)["nota"];
    renglonCsv(salida, {m.numero, m.fecha, m.usuario, m.orden, archivo, "entero", antes,
                        notaJson ? despues + ": " + notaJson->texto : despues});
  } else {
    agregar(salida, "  " + visibleEn(archivo + " entero: " + antes + " -> " + std::to_string(registrosDespues),
                                     COLUMNAS_TERMINAL - 2) + "\n");
  }
}

void mostrarEntrada(Mostrado& m, const ValorJson& c, std::string_view crudo) {
  empezar(m);
  if (m.formato == Formato::Json) {
    if (m.entradas) agregar(salida, ",");
    agregar(salida, crudo);
  } else if (const ValorJson* reemplazo = c["reemplazo"]) {
    mostrarReemplazo(m, c, *reemplazo);
  } else {
    // Views into the entry: a million of them make no copies.
    const auto crudoEn = [](const ValorJson* v) { return v ? v->crudo : std::string_view("null"); };
    const ValorJson* archivoJson = c["archivo"];
    const std::string_view archivo = archivoJson ? std::string_view(archivoJson->texto) : std::string_view();
    const std::string_view numero = crudoEn(c["registro"]), antes = crudoEn(c["antes"]), despues = crudoEn(c["despues"]);
    if (m.formato == Formato::Csv) {
      renglonCsv(salida, {m.numero, m.fecha, m.usuario, m.orden, archivo, numero, antes == "null" ? "" : antes,
                          despues == "null" ? "" : despues});
    } else {
      static std::vector<CampoEditado> campos;
      camposDe(c, campos);
      imprimirEdicionTexto(salida, 2, archivo, numero, antes != "null", despues != "null", campos);
    }
  }
  ++m.entradas;
}

void terminar(Mostrado& m) {
  if (m.empezado && m.formato == Formato::Json) agregar(salida, "]}\n");
}

// The entries of the change at hand, each shown when it carries `codigo`
// (every one when it is empty); the reader then at the line's end. True
// when the change was shown.
bool mostrarCambio(LectorHistorial& lector, Mostrado& m, const std::string& codigo) {
  if (codigo.empty()) empezar(m);
  std::string entrada;
  ValorJson c;  // one for every entry, so each parse reuses the room of the one before
  // JSON of every entry passes each on as it is: it is only checked.
  const bool tal = codigo.empty() && m.formato == Formato::Json;
  for (;;) {
    const Siguiente siguiente = siguienteEntrada(lector, entrada, MAXIMO_ENTRADA);
    if (siguiente != Siguiente::Entrada) break;
    if (tal) {
      // siguienteEntrada hands out only a brace's object.
      if (esJsonValido(entrada)) mostrarEntrada(m, c, entrada);
      continue;
    }
    if (!leerJson(entrada, c) || c.tipo != TipoJson::Objeto) continue;
    // A file replaced whole may have changed any record of the code.
    if (codigo.empty() || c["reemplazo"] || llevaCodigo(c["antes"], codigo) || llevaCodigo(c["despues"], codigo))
      mostrarEntrada(m, c, entrada);
  }
  terminar(m);
  return m.empezado;
}

void cabeceraCsv(const Opciones& opciones) {
  if (opciones.formato == Formato::Csv)
    renglonCsv(salida, {"cambio", "fecha", "usuario", "orden", "archivo", "registro", "antes", "despues"});
}

}  // namespace

int historial(const Opciones& opciones) {
  const std::string codigo = opciones.argumentos.empty() ? "" : opciones.argumentos[0];
  if (!entrarAlDirectorio(opciones)) return FALLO;
  salida.separador = opciones.separador;
  if (access(ARCHIVO_HISTORIAL, F_OK) != 0) {
    cabeceraCsv(opciones);
    return terminarSalida(salida) ? PROBLEMAS : FALLO;
  }
  // A change left half done is settled first by whoever may write the
  // register. One this user cannot settle (said) is not shown, being
  // pending; the rest of the history is, and the order then ends in failure.
  const bool asentado = access(ARCHIVO_HISTORIAL, W_OK) != 0 || asentarHistorial();
  std::set<std::int64_t> hechos;
  LectorHistorial lector;
  if (!abrirHistorial(lector, ARCHIVO_HISTORIAL) || !cambiosHechos(lector.descriptor, hechos)) {
    // A history the settle could not open was told already.
    if (asentado) avisarIlegible(ARCHIVO_HISTORIAL, motivoDeApertura(errno));
    cerrarHistorial(lector);
    return FALLO;
  }
  cabeceraCsv(opciones);
  std::uint64_t mostrados = 0;
  const bool leido = recorrerCambios(lector.descriptor, hechos, [&](const CambioDelHistorial& c) {
    if (!c.hecho) return true;
    Mostrado m;
    m.formato = opciones.formato;
    m.numero = std::to_string(c.numero);
    m.cabecera = c.cabeza;
    m.fecha = textoDeValor((*c.cabeza)["fecha"]);
    m.usuario = textoDeValor((*c.cabeza)["usuario"]);
    m.orden = ordenDe(*c.cabeza);
    mostrados += mostrarCambio(*c.lector, m, codigo);
    return true;
  });
  const int error = errno;
  cerrarHistorial(lector);
  if (!leido) {
    avisarIlegible(ARCHIVO_HISTORIAL, std::strerror(error));
    return FALLO;
  }
  if (!terminarSalida(salida) || !asentado) return FALLO;
  return mostrados > 0 ? HECHO : PROBLEMAS;
}
