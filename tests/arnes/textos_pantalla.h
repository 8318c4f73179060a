// Texts of pregunta1's screens that tests in several folders wait for or
// compare cell by cell, spelled once as the screens show them: every test
// that checks one uses it from here.
#pragma once

namespace textos {

// The S/N questions: after each entry, and before a deletion.
inline constexpr const char* PREGUNTA_ALUMNO = " Desea ingresar datos de otro alumno <S/N> : ";
inline constexpr const char* PREGUNTA_CURSO = " Desea ingresar datos de otro curso <S/N> : ";
inline constexpr const char* PREGUNTA_NOTAS = " Desea ingresar notas de otro alumno <S/N> : ";
inline constexpr const char* PREGUNTA_BORRAR = "..SEGURO que desea BORRARLO ...? [S/N] : ";

}  // namespace textos
