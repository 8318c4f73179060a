// exportar: a whole record file in one of the printed forms, streamed from
// the stream's large buffer to the output's, so memory stays flat whatever
// the file's size.
#include "argumentos.h"
#include "lectura.h"
#include "fin_de_salida.h"
#include "ordenes.h"

namespace {

Flujo flujo;
Salida salida;

}  // namespace

int exportar(const Opciones& opciones) {
  const Clase* clase = claseDeArgumento(opciones.argumentos[0]);
  if (!clase || !entrarAlDirectorio(opciones)) return FALLO;
  if (!abrirParaLeer(flujo, *clase, SiNoExiste::Falla)) return FALLO;
  salida.separador = opciones.separador;
  imprimirCabecera(salida, opciones.formato, *clase);
  const bool leido = recorrer(flujo, *clase, [&](const unsigned char* registro, std::uint64_t) {
    imprimirRegistro(salida, opciones.formato, *clase, registro);
  });
  if (!terminarSalida(salida) || !leido) return FALLO;
  const bool sobrante = avisarSobrante(flujo, *clase);
  cerrar(flujo, false);
  return sobrante ? PROBLEMAS : HECHO;
}
