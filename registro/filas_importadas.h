// The rows of an import as edits of one change (cambios.h): appended, or
// with --reemplazar put in the place of the stored record of their key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cambios.h"

// Why a row is refused, by its input line.
using RechazarFila = std::function<void(std::uint64_t linea, const std::string& motivo)>;

struct Filas {
  const Clase& clase;
  std::vector<unsigned char>& registros;  // the rows that passed, in input order: the change takes them
  const std::vector<std::uint64_t>& lineas;     // each row's input line
};

struct Cuentas {
  std::uint64_t agregados = 0, reemplazados = 0, iguales = 0;
};

// The key of a record (llaveDeRegistro) as the refusals name it: "codigo X",
// or for a grade record "par ALUMNO CURSO", each code up to its text's end.
std::string nombreDeLlave(const Clase& clase, const unsigned char* registro);

// Under the locks: calls `alGuardado` with every stored record, then plans
// the rows: with `reemplazar` a row whose key (the code; for grades, the
// pair of codes) is stored replaces that record in its place (a row equal
// to it changes nothing), and a key stored more than once, or brought by two
// rows, refuses the row; every other row is appended, in input order. The
// rows' bytes move into the change, so each is held once. False, said, when
// the file could not be read.
bool planificarFilas(ArchivosTomados& tomados, const Filas& filas, bool reemplazar, const std::function<void(const unsigned char*)>& alGuardado,
                     const RechazarFila& rechazar, Cambio& cambio, Cuentas& cuentas);
