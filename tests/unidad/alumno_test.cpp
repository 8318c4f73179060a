// The student record as stored in the student file.
#include "alumno.h"
#include "archivo.h"
#include "archivo_entero.h"
#include "directorio.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ArchivoAlumnos : public arnes::EnDirectorioActual {
 protected:
  // Runs after a failed ASSERT too, when the stream may still be open; it is closed before the
  // base class does its own teardown.
  void TearDown() override {
    cerrar(flujoAlumnos, false);
    EnDirectorioActual::TearDown();
  }

  Alumno alumno;
  Flujo flujoAlumnos;
};

TEST_F(ArchivoAlumnos, UnAlumnoSeGuardaByteAByteYSeLeeIgual) {
  // 10 is the line feed and 26 is Ctrl-Z, bytes that a text-mode stream may translate or take as
  // the end of the file; a binary record must keep both.
  for (int32_t edad : {10, 26}) {
    SCOPED_TRACE(testing::Message() << "age " << edad);
    fs::remove(ARCHIVO_ALUMNOS);
    // strcpy writes just the text and one NUL, so the rest of each field is zero only because of
    // this.
    std::memset(&alumno, 0, sizeof alumno);
    std::strcpy(alumno.codigo, "12345678A");
    std::strcpy(alumno.apellido, "Ana");
    std::strcpy(alumno.nombre, "Rosa");
    alumno.edad = edad;
    arnes::escribirArchivo(ARCHIVO_ALUMNOS, std::string(reinterpret_cast<const char*>(&alumno), sizeof alumno));

    // Field widths 15 + 20 + 20 + 4 = 59, with no padding between them; the age is stored lowest
    // byte first.
    const std::string esperado = std::string("12345678A") + std::string(6, '\0') + "Ana" + std::string(17, '\0') +
                                 "Rosa" + std::string(16, '\0') + static_cast<char>(edad) + std::string(3, '\0');
    ASSERT_EQ(esperado.size(), 59u);
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO_ALUMNOS), esperado);

    // Filled with a non-zero pattern so that the values checked below can come only from the file.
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

}  // namespace
