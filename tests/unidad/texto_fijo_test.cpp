// Texts in fixed-width fields: their length, a bounded copy, and the exact
// comparison every scan for a code makes.
#include "texto_fijo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CampoDeTexto, SeMideYSeCopiaAcotadoYTerminado) {
  struct Caso {
    const char* nombre;
    std::string campo;  // its bytes after `ancho` stand for whatever follows in memory
    size_t ancho;
    size_t largo;  // of the field's text
    size_t anchoDestino;
    const char* esperado;
  };
  const Caso casos[] = {
      {"texto con su NUL y basura despues", std::string("Ana\0basura", 10), 10, 3, 20, "Ana"},
      {"campo lleno sin NUL", "AB123CZZZZ", 6, 6, 20, "AB123C"},
      {"destino mas angosto que el texto", "BartolomeoZZ", 10, 10, 5, "Bart"},
      {"campo vacio", std::string("\0xyz", 4), 4, 0, 20, ""},
      {"NUL en el ultimo byte del campo", std::string("Rosa\0Z", 6), 5, 4, 20, "Rosa"},
      {"destino de un byte", "Rosa", 4, 4, 1, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(largoCampo(caso.campo.data(), caso.ancho), caso.largo);
    char destino[32];
    std::memset(destino, '#', sizeof destino);
    copiarCampo(destino, caso.anchoDestino, caso.campo.data(), caso.ancho);
    EXPECT_STREQ(destino, caso.esperado);
    for (size_t i = caso.anchoDestino; i < sizeof destino; ++i)
      ASSERT_EQ(destino[i], '#') << "written past the destination at " << i;
  }
}

TEST(CampoDeTexto, ElCodigoSeComparaComoTextoExacto) {
  struct Caso {
    std::string campo;
    size_t ancho;
    const char* codigo;
    bool igual;
  };
  const std::string estudiante = std::string("12345678A\0XYZWV", 15);
  const Caso casos[] = {
      {estudiante, 15, "12345678A", true},
      {estudiante, 15, "12345678a", false},
      {estudiante, 15, "12345678A ", false},
      {estudiante, 15, "12345678", false},
      {estudiante, 15, "12345678AXYZ", false},
      {"AB123CD", 6, "AB123C", true},  // a full field has no NUL; the D lies past it
      {"AB123CD", 6, "AB123CD", false},
      {std::string("\0abc", 4), 4, "", true},
      {std::string("\0abc", 4), 4, "a", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(testing::Message() << "code \"" << caso.codigo << "\"");
    EXPECT_EQ(mismoCodigo(caso.campo.data(), caso.ancho, caso.codigo), caso.igual);
  }
}

}  // namespace
