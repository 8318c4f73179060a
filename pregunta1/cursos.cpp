// Option 2 of the menu: courses entered one after the other into the course
// file; a code the file already holds ends the visit.
#include <cstring>

#include "avisos.h"
#include "campos.h"
#include "curso.h"
#include "operaciones.h"
#include "terminal.h"
#include "visita.h"

namespace {

Curso curso;
Flujo flujoCursos;

constexpr std::size_t LARGO_CODIGO = sizeof curso.codigo;
constexpr char PROMPT_CODIGO[] = " * Codigo del Curso : ";
constexpr int COLUMNA_TRAS_CODIGO = 10 + static_cast<int>(sizeof PROMPT_CODIGO - 1 + LARGO_CODIGO);

void dibujarTitulo(int numero) {
  limpiarPantalla();
  irA(12, 4);
  colorTexto(15);
  escribirColor(" INGRESAR DATOS DEL CURSO ");
  escribir(numero);
}

// Written right after the echoed code (the cursor is put back there when the
// clash shows only at the append), so it lands at column 1 of row 9. The
// file is closed before the key.
void avisarRepetido(Flujo& flujo) {
  irA(COLUMNA_TRAS_CODIGO, 6);
  escribir("\n\n\n\r Registro DE CURSO YA EXISTE ...!!!");
  cerrar(flujo, false);  // it only read: each stored record was synced as it was stored
  leerTeclaEco();
}

// Without a whole scan the code may be a duplicate: the course is not stored.
void avisarIlegible(Flujo& flujo) {
  avisarFallo(" ERROR: no se pudo leer CURSO.txt hasta el final.",
              " El curso NO fue registrado. Presione una tecla para volver al menu...");
  cerrar(flujo, false);  // it only read: each stored record was synced as it was stored
  leerTeclaEco();
}

// One course screen. False when the visit ends with it.
bool ingresarCurso(Flujo& flujo, int numero) {
  dibujarTitulo(numero);
  char codigo[LARGO_CODIGO + 1];
  leerCodigoTeclas(10, 6, PROMPT_CODIGO, CURSOS.campos[CURSO_CODIGO], codigo);
  // Every whole stored course is looked at, those of this visit too; a scan
  // cut short by a read error cannot vouch that the code is new.
  rebobinar(flujo);
  switch (buscarCodigo(flujo, &curso, sizeof curso, cursoConCodigo, codigo)) {
    case Busqueda::Esta: avisarRepetido(flujo); return false;
    case Busqueda::SinLeer: avisarIlegible(flujo); return false;
    case Busqueda::NoEsta: break;
  }
  std::memset(&curso, 0, sizeof curso);  // nothing of the scanned courses goes into the new one
  std::memcpy(curso.codigo, codigo, LARGO_CODIGO);
  leerLetras(10, 7, " * Nombre del Curso : ", CURSOS.campos[CURSO_NOMBRE], &curso);
  curso.creditos = leerNumero(10, 8, " * Creditos         : ", CURSOS.campos[CURSO_CREDITOS]);
  // Another terminal may have stored the same code since the scan.
  switch (guardarRegistro(flujo, &curso, sizeof curso, cursoConCodigo, curso.codigo)) {
    case Agregado::Repetido: avisarRepetido(flujo); return false;
    case Agregado::Fallo: return false;
    case Agregado::Hecho: break;
  }
  return true;
}

}  // namespace

void ingresarCursos() {
  // Every course is appended after the last whole record, wherever the
  // duplicate scan stopped.
  visitar({
      .archivo = ARCHIVO_CURSOS,
      .flujo = flujoCursos,
      .limpiarAntes = true,
      .intentos = 1,
      .ingresar = ingresarCurso,
      .registrado = " CURSO REGISTRADO... !!! ",
      .teclaTrasRegistro = true,
      .columnaPregunta = 10,
      .filaPregunta = 8,
      .pregunta = " Desea ingresar datos de otro curso <S/N> : ",
      .teclaTrasNo = false,
  });
}
