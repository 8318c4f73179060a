// exportar: a whole record file in one of the printed forms, streamed from
// the stream's large buffer to the output's, so memory stays flat whatever
// the file's size.
#include <cstring>
#include <string>

#include "lectura.h"
#include "ordenes.h"

namespace {

Flujo flujo;
Salida salida;

}  // namespace

int exportar(const Opciones& opciones) {
  const Clase* clase = claseDeArgumento(opciones.argumentos[0]);
  if (!clase || !entrarAlRegistro(opciones)) return FALLO;
  switch (abrirParaLeer(flujo, *clase)) {
    case Abierto::Si: break;
    case Abierto::NoExiste: avisar(std::string(clase->archivo) + " no existe"); return FALLO;
    case Abierto::No: return FALLO;
  }
  imprimirCabecera(salida, opciones.formato, *clase);
  const bool leido = recorrer(flujo, *clase, [&](const unsigned char* registro, std::uint64_t) {
    imprimirRegistro(salida, opciones.formato, *clase, registro);
  });
  if (!volcar(salida)) {
    avisar(std::string("no se pudo escribir la salida: ") + std::strerror(salida.error));
    return FALLO;
  }
  if (!leido) return FALLO;
  const bool sobrante = avisarSobrante(flujo, *clase);
  cerrar(flujo, false);
  return sobrante ? PROBLEMAS : HECHO;
}
