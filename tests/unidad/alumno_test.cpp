// The student record as stored in the student file, and the fixed-width text
// field helpers that readers use on it.
#include "alumno.h"
#include "texto_fijo.h"
#include "archivo.h"
#include "archivo_entero.h"
#include "directorio.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ArchivoAlumnos : public arnes::EnDirectorioActual {
 protected:
  void TearDown() override {
    cerrar(flujoAlumnos, false);
    EnDirectorioActual::TearDown();
  }

  Alumno alumno;
  Flujo flujoAlumnos;
};

TEST_F(ArchivoAlumnos, UnAlumnoSeGuardaByteAByteYSeLeeIgual) {
  for (int32_t edad : {10, 26}) {
    SCOPED_TRACE(testing::Message() << "age " << edad);
    fs::remove(ARCHIVO_ALUMNOS);
    std::memset(&alumno, 0, sizeof alumno);
    std::strcpy(alumno.codigo, "12345678A");
    std::strcpy(alumno.apellido, "Ana");
    std::strcpy(alumno.nombre, "Rosa");
    alumno.edad = edad;
    ASSERT_TRUE(abrirLecturaAgregado(flujoAlumnos, ARCHIVO_ALUMNOS));
    ASSERT_EQ(agregarSinRepetir(flujoAlumnos, &alumno, sizeof alumno), Agregado::Hecho);
    ASSERT_TRUE(cerrar(flujoAlumnos, true));

    const std::string esperado = std::string("12345678A") + std::string(6, '\0') + "Ana" + std::string(17, '\0') +
                                 "Rosa" + std::string(16, '\0') + static_cast<char>(edad) + std::string(3, '\0');
    ASSERT_EQ(esperado.size(), 59u);
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO_ALUMNOS), esperado);

    std::memset(&alumno, 0x55, sizeof alumno);
    ASSERT_TRUE(abrirLectura(flujoAlumnos, ARCHIVO_ALUMNOS));
    ASSERT_TRUE(leerRegistro(flujoAlumnos, &alumno, sizeof alumno));
    EXPECT_STREQ(alumno.codigo, "12345678A");
    EXPECT_STREQ(alumno.apellido, "Ana");
    EXPECT_STREQ(alumno.nombre, "Rosa");
    EXPECT_EQ(int32_t{alumno.edad}, edad);  // a copy: the packed field is unaligned
    EXPECT_FALSE(leerRegistro(flujoAlumnos, &alumno, sizeof alumno));
    ASSERT_TRUE(cerrar(flujoAlumnos, false));
  }
}

TEST(CampoDeTexto, SeCopiaAcotadoYTerminado) {
  struct Caso {
    const char* nombre;
    std::string campo;  // its bytes after `ancho` stand for whatever follows in memory
    size_t ancho;
    size_t anchoDestino;
    const char* esperado;
  };
  const Caso casos[] = {
      {"texto con su NUL y basura despues", std::string("Ana\0basura", 10), 10, 20, "Ana"},
      {"campo lleno sin NUL", "AB123CZZZZ", 6, 20, "AB123C"},
      {"destino mas angosto que el texto", "BartolomeoZZ", 10, 5, "Bart"},
      {"campo vacio", std::string("\0xyz", 4), 4, 20, ""},
      {"destino de un byte", "Rosa", 4, 1, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(largoCampo(caso.campo.data(), caso.ancho), std::min(caso.ancho, std::strlen(caso.campo.c_str())));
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
