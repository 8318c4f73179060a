/*
 * Puts prompts on the screen and turns what is typed into field values, then hands finished
 * records to the append. The readers loop until the input passes, so their callers get no failure
 * result. Text and number fields go through leerValidado, whose shared error count is restarted
 * before the first prompt of a field and not between retries. The two message paths choose their
 * wording from errno and wait for a key before returning.
 */
#include "campos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "alta.h"
#include "avisos.h"
#include "reglas.h"
#include "terminal.h"
#include "toma.h"
#include "validado.h"

namespace {

void prepararFila(int columna, int fila, const char* prompt) {
  irA(columna, fila);
  limpiarLinea();
  escribir(prompt);
}

char mayuscula(int tecla) {
  return tecla >= 'a' && tecla <= 'z' ? static_cast<char>(tecla - 'a' + 'A') : static_cast<char>(tecla);
}

}  // namespace

void leerCodigoTeclas(int columna, int fila, const char* prompt, const Campo& codigo, char* destino) {
  const char* forma = codigo.forma;
  const std::size_t largo = std::strlen(forma);
  do {
    prepararFila(columna, fila, prompt);
    for (std::size_t i = 0; i < largo; ++i) {
      destino[i] = static_cast<char>(leerTecla());
      escribir(destino[i]);
    }
    // The terminator goes at index largo, so destino needs one byte more than the shape: a shape
    // of 4 letters takes 5 bytes.
    destino[largo] = '\0';
  } while (!cumpleForma(destino, largo, forma));
}

void leerLetras(int columna, int fila, const char* prompt, const Campo& campo, void* registro) {
  char* destino = static_cast<char*>(registro) + campo.desplazamiento;
  const std::size_t ancho = campo.ancho;
  empezarCampo();
  LineaLeida linea;
  do {
    prepararFila(columna, fila, prompt);
    linea = leerValidado('l');
  } while (!linea.valida);
  // One byte of the field is kept for the NUL, so a width of 20 stores at most 19 letters and cuts
  // the rest silently.
  const std::size_t largo = std::min(linea.largo, ancho - 1);
  std::memcpy(destino, linea.texto, largo);
  destino[largo] = '\0';
}

std::int32_t leerNumero(int columna, int fila, const char* prompt, const Campo& campo) {
  empezarCampo();
  for (;;) {
    prepararFila(columna, fila, prompt);
    const LineaLeida linea = leerValidado('d');
    if (!linea.valida) continue;
    const auto valor = valorDecimal(linea.texto, linea.largo);
    // The range is tested before the cast, so a value too big for 32 bits is asked again instead
    // of being narrowed.
    if (valor >= campo.minimo && valor <= campo.maximo) return static_cast<std::int32_t>(valor);
  }
}

char preguntarSiNo(int columna, int fila, const char* pregunta) {
  for (;;) {
    irA(columna, fila);
    escribir(pregunta);
    const char respuesta = mayuscula(leerPulsacion());
    escribir(respuesta);
    if (respuesta == 'S' || respuesta == 'N') return respuesta;
  }
}

Agregado guardarRegistro(Flujo& flujo, const void* registro, std::size_t tamano, ConCodigo conCodigo,
                         const char* codigo) {
  const Clase* clase = claseDeArchivo(flujo.nombre);
  Agregado agregado = Agregado::Fallo;
  // Set beforehand so that a missing class or a size mismatch, which skips the append, does not
  // leave an old ENOLCK to pick the wrong message.
  errno = EINVAL;
  if (clase && clase->tamano == tamano)
    agregado = agregarComoCambio(flujo, *clase, registro, conCodigo, codigo, anotarNoTomado,
                                 {"pregunta1", "ingresar", clase->palabra});
  // Repetido leaves here too, with no message shown.
  if (agregado != Agregado::Fallo) return agregado;
  // The lock is already released: nobody waits on this key.
  avisarFallo(errno == ENOLCK ? SIN_CERROJOS : " ERROR: no se pudo grabar el registro (disco lleno o sin permiso).",
              " El registro NO fue guardado. Presione una tecla para volver al menu...");
  leerTeclaEco();
  return agregado;
}

void avisarSinArchivo(const char* nombre) {
  // Saved first, since later library calls may change errno.
  const int error = errno;
  char causa[80];
  const char* consecuencia = " Revise permisos del archivo y del directorio. Presione una tecla...";
  switch (error) {
    case ELOOP:
      std::snprintf(causa, sizeof causa, " ERROR: %s es un enlace de otro usuario: no se sigue.", nombre);
      consecuencia = " No se cambio ningun archivo. Presione una tecla...";
      break;
    case EISDIR:
    case EINVAL:
      std::snprintf(causa, sizeof causa, " ERROR: %s no es un archivo comun.", nombre);
      consecuencia = " No se cambio ningun archivo. Presione una tecla...";
      break;
    default: std::snprintf(causa, sizeof causa, " ERROR: no se puede abrir ni crear el archivo %s", nombre);
  }
  avisarFallo(causa, consecuencia);
  leerTeclaEco();
}
