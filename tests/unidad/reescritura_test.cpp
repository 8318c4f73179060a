// The scratch file of a rewrite: made anew and never through another file,
// written through its buffer, synced, and put in the place of the file it
// replaces. Every test runs in a fresh directory of its own.
#include "reescritura.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "archivo_entero.h"
#include "flujo_prueba.h"

namespace {

namespace fs = std::filesystem;
using namespace flujo_prueba;

class Reescritura : public ConFlujo {};

TEST_F(Reescritura, ElTemporalVaciaUnSobranteYGuardaSoloLoEscrito) {
  arnes::escribirArchivo(TEMPORAL, std::string(1000, 'z'));
  ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));
  for (uint32_t i = 0; i < 2; ++i) ASSERT_TRUE(escribirRegistro(temporal, registro(i).data(), TAM));
  ASSERT_TRUE(sincronizarTemporal(temporal));
  ASSERT_TRUE(cerrar(temporal));
  EXPECT_LT(temporal.descriptor, 0);
  EXPECT_EQ(arnes::leerArchivoOVacio(TEMPORAL), registros(2));
}

TEST_F(Reescritura, ElTemporalCopiaUnArchivoGrandeConPocasLlamadas) {
  const uint32_t cantidad = 100'000;
  arnes::escribirArchivo(ARCHIVO, registros(cantidad));
  ASSERT_TRUE(abrirLectura(flujo, ARCHIVO));
  ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));

  Llamadas antes = llamadasHechas();
  char buffer[TAM];
  for (uint32_t i = 0; i <= cantidad && leerRegistro(flujo, buffer, TAM); ++i)
    ASSERT_TRUE(escribirRegistro(temporal, buffer, TAM));
  ASSERT_TRUE(sincronizarTemporal(temporal));
  Llamadas despues = llamadasHechas();

  EXPECT_EQ(arnes::leerArchivoOVacio(TEMPORAL), arnes::leerArchivoOVacio(ARCHIVO));
  if (antes.escrituras < 0) GTEST_SKIP() << "the kernel does not count write calls";
  EXPECT_LT(despues.escrituras - antes.escrituras, cantidad / 100);
}

TEST_F(Reescritura, ElTemporalInformaUnaEscrituraFallida) {
  // The records fit the buffer, so the failure shows only when it is written out.
  bool terminado = enHijoConLimite(300, [&] {
    if (!crearTemporal(temporal, TEMPORAL)) return true;  // so the test fails: nothing was tried
    for (uint32_t i = 0; i < 10; ++i) escribirRegistro(temporal, registro(i).data(), TAM);
    return sincronizarTemporal(temporal);
  });
  EXPECT_FALSE(terminado);
}

// Whatever else takes the scratch name is neither used, followed nor
// removed: the scratch file gets a name of its own beside it.
TEST_F(Reescritura, ElTemporalNoSeAbreSobreOtraCosa) {
  const std::string ajeno = registros(2);
  struct Caso {
    const char* nombre;
    std::function<void()> preparar;
  };
  const Caso casos[] = {
      {"enlace simbolico a un archivo", [] { fs::create_symlink(ARCHIVO, TEMPORAL); }},
      {"enlace simbolico colgante", [] { fs::create_symlink("NUEVO.txt", TEMPORAL); }},
      {"enlace fisico", [] { fs::create_hard_link(ARCHIVO, TEMPORAL); }},
      {"tuberia", [] { mkfifo(TEMPORAL, 0644); }},
      {"directorio", [] { fs::create_directory(TEMPORAL); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    arnes::escribirArchivo(ARCHIVO, ajeno);
    caso.preparar();
    const auto tipo = fs::symlink_status(TEMPORAL).type();
    ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));
    EXPECT_EQ(temporal.nombre.rfind(std::string(TEMPORAL) + ".", 0), 0u) << temporal.nombre;
    ASSERT_TRUE(escribirRegistro(temporal, registro(5).data(), TAM));
    ASSERT_TRUE(sincronizarTemporal(temporal));
    EXPECT_EQ(arnes::leerArchivoOVacio(temporal.nombre.c_str()), registro(5));
    descartarTemporal(temporal);
    EXPECT_LT(temporal.descriptor, 0);
    EXPECT_EQ(fs::symlink_status(TEMPORAL).type(), tipo) << "left as it was";
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), ajeno);
    EXPECT_FALSE(fs::exists("NUEVO.txt"));
    fs::remove_all(TEMPORAL);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "only the register left";
  }
}

TEST_F(Reescritura, ElTemporalSePoneEnLugarDelDestino) {
  arnes::escribirArchivo(ARCHIVO, registros(3));
  ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));
  ASSERT_TRUE(escribirRegistro(temporal, registro(7).data(), TAM));
  ASSERT_TRUE(sincronizarTemporal(temporal));
  ASSERT_TRUE(ponerEnLugarDe(temporal, ARCHIVO));
  ASSERT_TRUE(cerrar(temporal));
  EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), registro(7));
  EXPECT_FALSE(fs::exists(TEMPORAL));

  // A scratch file no longer under its name replaces nothing.
  ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));
  ASSERT_TRUE(escribirRegistro(temporal, registro(8).data(), TAM));
  ASSERT_TRUE(sincronizarTemporal(temporal));
  fs::remove(TEMPORAL);
  errno = 0;
  EXPECT_FALSE(ponerEnLugarDe(temporal, ARCHIVO));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), registro(7));
}

}  // namespace
