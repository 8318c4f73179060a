// Registers for tests that fill one before the programs run on it (the
// records themselves come from registros_crudos.h), and the screens' texts
// those tests wait for.
#pragma once

#include <cstdio>
#include <string>

#include "registros_prueba.h"
#include "textos_pantalla.h"

namespace datos {

// Student i of a large register: code 8 digits and A, surname Garcia.
inline registros::Campos alumnoNumero(int i) {
  char codigo[16];
  std::snprintf(codigo, sizeof codigo, "%08dA", i);
  return {codigo, "Garcia", "Nombre", i % 61};
}

inline std::string registroGrande(int cuantos) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(cuantos) * registros::TAM_ALUMNO);
  for (int i = 0; i < cuantos; ++i) bytes += registros::registro(alumnoNumero(i));
  return bytes;
}

// --- Texts of the screens ----------------------------------------------------
using textos::PREGUNTA_ALUMNO;  // the S/N questions, shared with the other folders' tests
using textos::PREGUNTA_BORRAR;
using textos::PREGUNTA_CURSO;
using textos::PREGUNTA_NOTAS;
inline constexpr const char* ALUMNO_EXISTE = " El alumno ya existe  ";
inline constexpr const char* CURSO_REGISTRADO = " CURSO REGISTRADO... !!! ";
inline constexpr const char* CURSO_EXISTE = " Registro DE CURSO YA EXISTE ...!!!";
inline constexpr const char* ELIMINADO = " Registro eliminado....!!! ";
inline constexpr const char* NO_ESTA = " No se encuentra ese alumno...!!! ";
inline constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";
inline constexpr const char* MENU_PROMPT = " < Edite Opcion > ==> ";

}  // namespace datos
