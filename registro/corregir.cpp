// corregir: fields of one stored record given new values, each checked by
// the entry screens' rules (the same code importar goes through) and written
// as a screen writes it; the record keeps its place. A student's or a
// course's new code moves their grade records with it; a grade's new
// student or course must be stored (desconocidos.h).
#include <cstring>
#include <string>
#include <vector>

#include "argumentos.h"
#include "cambios.h"
#include "desconocidos.h"
#include "llaves.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

struct Asignacion {
  const Campo* campo;
  std::string valor;  // Latin-1
};

// "CAMPO=VALOR" arguments: known fields, each once. False, said, when not.
bool leerAsignaciones(const Clase& clase, const std::vector<std::string>& argumentos, std::size_t desde,
                      std::vector<Asignacion>& asignaciones) {
  for (std::size_t i = desde; i < argumentos.size(); ++i) {
    const std::string& arg = argumentos[i];
    const std::size_t igual = arg.find('=');
    // Named as in an import's header: in any case.
    const Campo* campo = igual == std::string::npos ? nullptr : campoSinMayusculas(clase, arg.substr(0, igual));
    if (igual == std::string::npos) return malUso("se esperaba CAMPO=VALOR: " + arg) == HECHO;
    if (!campo)
      return malUso(nombreDesconocido(std::string("campo desconocido en ") + clase.palabra, arg.substr(0, igual),
                                      clase)) == HECHO;
    for (const Asignacion& a : asignaciones)
      if (a.campo == campo) return malUso(std::string("campo repetido: ") + campo->nombre) == HECHO;
    asignaciones.push_back({campo, latin1DeArgumento(arg.substr(igual + 1))});
  }
  if (asignaciones.empty()) return malUso("corregir lleva al menos un CAMPO=VALOR") == HECHO;
  return true;
}

// Every value by the entry screens' rules; each refusal said.
bool valoresValidos(const std::vector<Asignacion>& asignaciones) {
  bool validos = true;
  for (const Asignacion& a : asignaciones) {
    const std::string motivo = motivoTexto(*a.campo, a.valor);
    if (motivo.empty()) continue;
    avisar(valorRechazado(*a.campo, a.valor, motivo));
    validos = false;
  }
  return validos;
}

// A student's or course's new code: not stored already, and their grade
// records follow it.
// `ya`: the records that carry the new code, found in the scan for the old one.
int moverCodigo(ArchivosTomados& tomados, const Llave& llave, const std::string& nuevo, const Hallados& ya,
                Cambio& cambio) {
  if (!ya.numeros.empty()) {
    avisar("el codigo " + nuevo + " ya esta guardado en " + llave.clase->archivo + " (registro " +
           std::to_string(ya.numeros[0] + 1) + ")");
    return PROBLEMAS;
  }
  const std::size_t campoNota = llave.clase == &ALUMNOS ? NOTA_ALUMNO : NOTA_CURSO;
  Ediciones& ed = cambio.ediciones[DE_NOTAS];
  return recorrerBloqueado(tomados, DE_NOTAS,
                           [&](const unsigned char* r, std::uint64_t numero) {
                             if (!textoEs(NOTAS.campos[campoNota], r, llave.codigos[0])) return;
                             unsigned char movida[MAXIMO_REGISTRO];
                             std::memcpy(movida, r, NOTAS.tamano);
                             ponerTexto(NOTAS.campos[campoNota], nuevo, movida);
                             editar(ed, numero, Accion::Cambia, r, movida);
                           })
             ? HECHO
             : FALLO;
}

// A grade record moved onto a pair stored in another record would store the pair twice.
int parLibre(ArchivosTomados& tomados, const Llave& llave, const unsigned char* nuevo, std::uint64_t propio) {
  Llave par = llave;
  par.codigos[0] = std::string(textoDe(NOTAS.campos[NOTA_ALUMNO], nuevo));
  par.codigos[1] = std::string(textoDe(NOTAS.campos[NOTA_CURSO], nuevo));
  Hallados ya;
  if (!hallar(tomados, par, ya)) return FALLO;
  for (std::uint64_t n : ya.numeros) {
    if (n == propio) continue;
    avisar("las " + nombreDe(par) + " ya estan guardadas en " + NOTAS.archivo + " (registro " + std::to_string(n + 1) +
           ")");
    return PROBLEMAS;
  }
  return HECHO;
}

// The code a record of the key's kind gets from the assignments; empty when they give it none.
std::string codigoAsignado(const Llave& llave, const std::vector<Asignacion>& asignaciones) {
  const Clase& clase = *llave.clase;
  if (clase.campoUnico < 0) return {};
  for (const Asignacion& a : asignaciones)
    if (a.campo == &clase.campos[clase.campoUnico]) {
      unsigned char prueba[MAXIMO_REGISTRO] = {};
      ponerTexto(*a.campo, a.valor, prueba);
      return std::string(codigoUnicoDe(clase, prueba));
    }
  return {};
}

int planificar(ArchivosTomados& bloqueado, const Llave& llave, const std::vector<Asignacion>& asignaciones,
               const Opciones& opciones, Cambio& cambio) {
  // A new code is looked for in the same scan as the old one.
  Llave otra = llave;
  otra.codigos[0] = codigoAsignado(llave, asignaciones);
  const bool muda = !otra.codigos[0].empty() && otra.codigos[0] != llave.codigos[0];
  Hallados hallados, ya;
  if (!hallar(bloqueado, llave, hallados, muda ? &otra : nullptr, &ya)) return FALLO;
  std::size_t cual = 0;
  if (const int estado = elegir(llave, hallados, opciones.numeroDeRegistro, cual); estado != HECHO) return estado;
  const Clase& clase = *llave.clase;
  const unsigned char* antes = &hallados.registros[cual * clase.tamano];
  unsigned char despues[MAXIMO_REGISTRO];
  std::memcpy(despues, antes, clase.tamano);
  for (const Asignacion& a : asignaciones) ponerTexto(*a.campo, a.valor, despues);
  if (std::memcmp(antes, despues, clase.tamano) == 0) return HECHO;  // nothing to change
  const std::uint64_t numero = hallados.numeros[cual];
  if (llave.cuantos == 2) {
    if (const int estado =
            opciones.permitirDesconocidos ? HECHO : comprobarRegistrados(bloqueado.flujos, antes, despues);
        estado != HECHO)
      return estado;
    const bool otroPar = !conLlave(llave, despues);
    if (const int estado = otroPar ? parLibre(bloqueado, llave, despues, numero) : HECHO; estado != HECHO) return estado;
    editar(cambio.ediciones[DE_NOTAS], numero, Accion::Cambia, antes, despues);
    return HECHO;
  }
  editar(cambio.ediciones[llave.archivo], numero, Accion::Cambia, antes, despues);
  const std::string nuevo(codigoUnicoDe(clase, despues));
  if (nuevo == llave.codigos[0]) return HECHO;
  // The code the scan looked for is the one the record gets (the assignment alone sets it).
  if (!muda || nuevo != otra.codigos[0]) {
    otra.codigos[0] = nuevo;
    ya = {};
    if (!hallar(bloqueado, otra, ya)) return FALLO;
  }
  return moverCodigo(bloqueado, llave, nuevo, ya, cambio);
}

}  // namespace

int corregir(const Opciones& opciones) {
  const Clase* clase = claseDeArgumento(opciones.argumentos[0]);
  if (!clase) return FALLO;
  Llave llave;
  std::size_t usados = 0;
  std::vector<Asignacion> asignaciones;
  if (const int dicho = permitirDesconocidosEn(*clase, opciones); dicho != HECHO) return dicho;
  if (!llaveDeArgumentos(*clase, opciones.argumentos, llave, usados) ||
      !leerAsignaciones(*clase, opciones.argumentos, usados, asignaciones))
    return FALLO;
  if (!valoresValidos(asignaciones)) return PROBLEMAS;
  if (!entrarAlDirectorio(opciones)) return FALLO;
  return cambiar(opciones, [&](ArchivosTomados& bloqueado, Cambio& cambio) {
    return planificar(bloqueado, llave, asignaciones, opciones, cambio);
  });
}
