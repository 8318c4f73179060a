// Registers for tests that fill one before the programs run on it (the
// records themselves come from registros_crudos.h), and the screens' texts
// those tests wait for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "registros_prueba.h"

namespace datos {

inline constexpr size_t TAM_CURSO = registros::TAM_CURSO;
inline constexpr size_t TAM_NOTA = registros::TAM_NOTA;

// A course: code (6 characters, no terminator), name NUL-terminated, credits.
inline std::string curso(const std::string& codigo, const std::string& nombre, int32_t creditos) {
  return registros::registro(registros::Curso{codigo, nombre, creditos});
}

// A grade record: the codes cut to 9 and 6 bytes, then the five grades.
inline std::string nota(const std::string& alumno, const std::string& curso, const std::vector<int32_t>& notas) {
  registros::Nota n{alumno, curso, {}};
  for (size_t i = 0; i < n.notas.size() && i < notas.size(); ++i) n.notas[i] = notas[i];
  return registros::registro(n);
}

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

// The records of `bytes` (59 each) without those whose code is `codigo`.
inline std::string sinCodigo(const std::string& bytes, const std::string& codigo) {
  std::string quedan;
  for (size_t r = 0; r + registros::TAM_ALUMNO <= bytes.size(); r += registros::TAM_ALUMNO)
    if (registros::textoCampo(bytes.substr(r, 15), 0, 15) != codigo) quedan += bytes.substr(r, registros::TAM_ALUMNO);
  return quedan;
}

// --- Texts of the screens ----------------------------------------------------
inline constexpr const char* PREGUNTA_ALUMNO = " Desea ingresar datos de otro alumno <S/N> : ";
inline constexpr const char* ALUMNO_EXISTE = " El alumno ya existe  ";
inline constexpr const char* CURSO_REGISTRADO = " CURSO REGISTRADO... !!! ";
inline constexpr const char* CURSO_EXISTE = " Registro DE CURSO YA EXISTE ...!!!";
inline constexpr const char* PREGUNTA_CURSO = " Desea ingresar datos de otro curso <S/N> : ";
inline constexpr const char* PREGUNTA_NOTAS = " Desea ingresar notas de otro alumno <S/N> : ";
inline constexpr const char* PREGUNTA_BORRAR = "..SEGURO que desea BORRARLO ...? [S/N] : ";
inline constexpr const char* ELIMINADO = " Registro eliminado....!!! ";
inline constexpr const char* NO_ESTA = " No se encuentra ese alumno...!!! ";
inline constexpr const char* NO_ELIMINADO = " El alumno NO fue eliminado: ALUMNO.txt no cambio.";
inline constexpr const char* MENU_PROMPT = " < Edite Opcion > ==> ";

}  // namespace datos
