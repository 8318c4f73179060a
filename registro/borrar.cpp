// borrar: one stored record removed, the others kept in their order. A
// student or course that grade records still name stays unless --con-notas,
// which removes those grade records too.
#include <string>
#include <vector>

#include "argumentos.h"
#include "cambios.h"
#include "llaves.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

// Turns a key from the command line into deletions, each recorded as an edit with a null
// after-image. The entry point checks the arguments before any file is opened, then cambiar calls
// the planner with the files taken. The planner only fills the Cambio; cambiar writes it once
// HECHO comes back, so any other status leaves the files unwritten.
int planificar(ArchivosTomados& tomados, const Llave& llave, const Opciones& opciones, Cambio& cambio) {
  Hallados hallados;
  if (!hallar(tomados, llave, hallados)) return FALLO;
  const Clase& clase = *llave.clase;
  if (llave.cuantos == 2) {
    std::size_t cual = 0;
    if (const int estado = elegir(llave, hallados, opciones.numeroDeRegistro, cual); estado != HECHO) return estado;
    // Records lie end to end in one buffer, so number `cual` starts at cual * tamano.
    editar(cambio.ediciones[DE_NOTAS], hallados.numeros[cual], Accion::Quita, &hallados.registros[cual * clase.tamano],
           nullptr);
    return HECHO;
  }
  if (hallados.numeros.empty()) {
    avisar(noHay(llave, hallados));
    return PROBLEMAS;
  }
  std::vector<std::uint64_t> notas;
  if (!notasDe(tomados, &clase == &ALUMNOS ? NOTA_ALUMNO : NOTA_CURSO, llave.codigos[0], notas)) return FALLO;
  // Refused before any edit is added.
  if (!notas.empty() && !opciones.conNotas) {
    avisar("el " + nombreDe(llave) + " tiene " + cantidad(notas.size(), "registro", "registros") + " de notas en " +
           NOTAS.archivo + "; --con-notas los borra tambien");
    return PROBLEMAS;
  }
  // Every record of the code goes, as a deletion from the screens does.
  for (std::size_t i = 0; i < hallados.numeros.size(); ++i)
    editar(cambio.ediciones[llave.archivo], hallados.numeros[i], Accion::Quita, &hallados.registros[i * clase.tamano],
           nullptr);
  if (notas.empty()) return HECHO;
  // One index walks `notas` alongside the scan, so the numbers must be ascending: with {2, 5},
  // record 2 moves i to 1, which then waits for 5. A number out of order would stall it and leave
  // later grades in place.
  std::size_t i = 0;
  return recorrerBloqueado(tomados, DE_NOTAS,
                           [&](const unsigned char* r, std::uint64_t numero) {
                             if (i < notas.size() && notas[i] == numero) {
                               editar(cambio.ediciones[DE_NOTAS], numero, Accion::Quita, r, nullptr);
                               ++i;
                             }
                           })
             ? HECHO
             : FALLO;
}

}  // namespace

int borrar(const Opciones& opciones) {
  const Clase* clase = claseDeArgumento(opciones.argumentos[0]);
  if (!clase) return FALLO;
  Llave llave;
  std::size_t usados = 0;
  if (!llaveDeArgumentos(*clase, opciones.argumentos, llave, usados)) return FALLO;
  // `usados` is where the key's arguments end; corregir reads its assignments from there, but here
  // nothing may follow.
  if (opciones.argumentos.size() != usados)
    return malUso("borrar " + std::string(clase->palabra) + " lleva " +
                  (llave.cuantos == 2 ? "CODIGOALUMNO CODIGOCURSO" : "CODIGO") + ", nada mas");
  // The two-code branch of planificar never looks at conNotas.
  if (opciones.conNotas && clase == &NOTAS) return malUso("--con-notas es para borrar alumnos o cursos");
  if (!entrarAlDirectorio(opciones)) return FALLO;
  return cambiar(opciones, [&](ArchivosTomados& tomados, Cambio& cambio) { return planificar(tomados, llave, opciones, cambio); });
}
