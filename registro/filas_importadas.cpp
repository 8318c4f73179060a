/*
 * Turns imported rows into edits around a single pass over the stored file. With reemplazar, the
 * rows are first indexed by key; the stored pass then pairs records with rows and notes each
 * pairing in lugar. The last loop appends the rows left unpaired, or all of them without
 * reemplazar. The rows' bytes move into ediciones.despues at the start, so later steps read them
 * there through fila.
 */
#include "filas_importadas.h"

#include <cstring>

#include "codigos.h"

namespace {

constexpr std::uint64_t SIN_LUGAR = static_cast<std::uint64_t>(-1);

}  // namespace

std::string nombreDeLlave(const Clase& clase, const unsigned char* r) {
  if (clase.campoUnico >= 0) return "codigo " + std::string(codigoUnicoDe(clase, r));
  return "par " + std::string(textoDe(clase.campos[NOTA_ALUMNO], r)) + " " +
         std::string(textoDe(clase.campos[NOTA_CURSO], r));
}

bool planificarFilas(ArchivosTomados& tomados, const Filas& filas, bool reemplazar, const std::function<void(const unsigned char*)>& alGuardado,
                     const RechazarFila& rechazar, Cambio& cambio, Cuentas& cuentas) {
  const Clase& clase = filas.clase;
  // Counted before the move below, after which filas.registros can no longer tell how many rows
  // came.
  const std::size_t tamano = clase.tamano, cuantas = filas.registros.size() / tamano;
  Ediciones& ediciones = cambio.ediciones[archivoDe(clase)];
  // Each row's bytes are the record after of its edit, where they are.
  ediciones.despues = std::move(filas.registros);
  const auto fila = [&](std::size_t i) { return ediciones.despues.data() + i * tamano; };
  // At most one edit a row: the list never grows past its need.
  ediciones.lista.reserve(cuantas);
  TablaCodigos tabla;
  if (reemplazar) {
    for (std::size_t i = 0; i < cuantas; ++i)
      if (const std::uint32_t* otra = agregarCodigo(tabla, llaveDeRegistro(clase, fila(i)), static_cast<std::uint32_t>(i)))
        rechazar(filas.lineas[i], nombreDeLlave(clase, fila(i)) + " repetido: ya esta en la linea " +
                                      std::to_string(filas.lineas[*otra]));
  }
  std::vector<std::uint64_t> lugar(reemplazar ? cuantas : 0, SIN_LUGAR);
  std::uint64_t guardados = 0;
  const bool leido = recorrerBloqueado(tomados, archivoDe(clase), [&](const unsigned char* r, std::uint64_t numero) {
    guardados = numero + 1;
    alGuardado(r);
    const std::uint32_t* i = reemplazar ? buscarCodigoEn(tabla, llaveDeRegistro(clase, r)) : nullptr;
    if (!i) return;
    // lugar keeps the first match: stored at positions 0 and 4, the key is refused as registros 1
    // y 5.
    if (lugar[*i] != SIN_LUGAR) {
      rechazar(filas.lineas[*i], nombreDeLlave(clase, r) + " guardado mas de una vez en " + clase.archivo +
                                     " (registros " + std::to_string(lugar[*i] + 1) + " y " +
                                     std::to_string(numero + 1) + "): no se sabe cual reemplazar");
      return;
    }
    // Set before the comparison, so that a row equal to its record is not appended below.
    lugar[*i] = numero;
    if (std::memcmp(r, fila(*i), tamano) == 0) {
      ++cuentas.iguales;
      return;
    }
    editarCon(ediciones, numero, Accion::Cambia, r, *i);
    ++cuentas.reemplazados;
  });
  if (!leido) return false;
  for (std::size_t i = 0; i < cuantas; ++i) {
    if (reemplazar && lugar[i] != SIN_LUGAR) continue;
    // New records follow the last stored one: with 10 stored and 2 already appended, the next
    // takes position 12. This needs cuentas.agregados to start at zero.
    editarCon(ediciones, guardados + cuentas.agregados, Accion::Agrega, nullptr, static_cast<std::uint32_t>(i));
    ++cuentas.agregados;
  }
  return true;
}
