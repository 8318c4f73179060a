// Record streams: the read loop and appends that keep the record grid.
// Every test runs in a fresh directory of its own.
#include "archivo.h"
#include "archivo_entero.h"
#include "directorio.h"
#include "flujo_prueba.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace flujo_prueba;

class Archivo : public ConFlujo {};


TEST_F(Archivo, LaLecturaDevuelveSoloRegistrosEnteros) {
  struct Caso {
    const char* nombre;
    uint32_t enteros;
    size_t sobrantes;
  };
  const Caso casos[] = {
      {"vacio", 0, 0},
      {"solo un registro parcial", 0, TAM - 1},
      {"dos registros y diez bytes", 2, 10},
      {"tres registros", 3, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    arnes::escribirArchivo(ARCHIVO, registros(caso.enteros) + std::string(caso.sobrantes, 'x'));
    ASSERT_TRUE(abrirLectura(flujo, ARCHIVO));
    EXPECT_EQ(leerTodo(), registros(caso.enteros));
    EXPECT_FALSE(huboError(flujo));
    ASSERT_TRUE(cerrar(flujo, false));
  }
}

TEST_F(Archivo, UnArchivoGrandeSeLeeEnteroConPocasLlamadas) {
  // Records straddle the buffer's edges many times over.
  const uint32_t cantidad = 100'000;
  arnes::escribirArchivo(ARCHIVO, registros(cantidad));
  ASSERT_TRUE(abrirLectura(flujo, ARCHIVO));

  Llamadas antes = llamadasHechas();
  char buffer[TAM];
  uint32_t leidos = 0;
  while (leidos <= cantidad && leerRegistro(flujo, buffer, TAM)) {
    ASSERT_EQ(std::string(buffer, TAM), registro(leidos)) << "record " << leidos;
    ++leidos;
  }
  Llamadas despues = llamadasHechas();

  EXPECT_EQ(leidos, cantidad);
  if (antes.lecturas < 0) GTEST_SKIP() << "the kernel does not count read calls";
  EXPECT_LT(despues.lecturas - antes.lecturas, cantidad / 100);
}

TEST_F(Archivo, LaLecturaEnSitioDaLosMismosRegistrosQueLaCopia) {
  // Records straddle the buffer's edges; a partial record ends the file.
  const uint32_t cantidad = 10'000;
  arnes::escribirArchivo(ARCHIVO, registros(cantidad) + std::string(10, 'x'));
  ASSERT_TRUE(abrirLectura(flujo, ARCHIVO));
  std::string leidos;
  char buffer[TAM];
  size_t cuantos = 0;
  for (int vuelta = 0; leidos.size() <= cantidad * TAM; ++vuelta) {
    if (vuelta % 2) {  // the two reads mixed, as a reader may
      if (!leerRegistro(flujo, buffer, TAM)) break;
      leidos.append(buffer, TAM);
    } else {
      const unsigned char* en = leerRegistros(flujo, TAM, cuantos);
      if (!en) break;
      ASSERT_GT(cuantos, 0u);
      leidos.append(reinterpret_cast<const char*>(en), cuantos * TAM);
    }
  }
  EXPECT_EQ(leidos, registros(cantidad));
  EXPECT_EQ(leerRegistros(flujo, TAM, cuantos), nullptr);
  EXPECT_EQ(cuantos, 0u);
  EXPECT_FALSE(huboError(flujo));
}

TEST_F(Archivo, LasAperturasCreanSoloParaAgregar) {
  struct Caso {
    const char* nombre;
    bool (*abrir)(Flujo&, const char*);
    bool crea;
  };
  const Caso casos[] = {
      {"lectura", abrirLectura, false},
      {"actualizacion", abrirActualizacion, false},
      {"lectura y agregado", abrirLecturaAgregado, true},
  };
  ASSERT_EQ(mkfifo("TUBERIA", 0644), 0);
  fs::create_directory("CARPETA");
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    fs::remove(ARCHIVO);
    EXPECT_EQ(caso.abrir(flujo, ARCHIVO), caso.crea);
    EXPECT_EQ(fs::exists(ARCHIVO), caso.crea);
    if (caso.crea) {
      EXPECT_EQ(fs::file_size(ARCHIVO), 0u);
      EXPECT_EQ(leerTodo(), "");
    }
    cerrar(flujo, false);
    // Neither blocks on a FIFO nor reads a directory as a record file.
    EXPECT_FALSE(caso.abrir(flujo, "TUBERIA"));
    EXPECT_FALSE(caso.abrir(flujo, "CARPETA"));
    EXPECT_LT(flujo.descriptor, 0);
  }
}

// A record carries the code of its first byte.
bool conPrimero(const void* registro, const char* codigo) { return *static_cast<const char*>(registro) == *codigo; }

// The scan stops at the first record that carries the code, with that record
// in the buffer and the stream right after it; without one it reads to the end.
TEST_F(Archivo, LaBusquedaSeDetieneEnLaPrimeraCoincidencia) {
  std::string bytes = registros(4);
  bytes[3 * TAM] = bytes[TAM];  // records 1 and 3 carry the same code
  arnes::escribirArchivo(ARCHIVO, bytes + std::string(10, 'x'));
  ASSERT_TRUE(abrirLectura(flujo, ARCHIVO));
  char buffer[TAM];
  const char codigo[] = {bytes[TAM], '\0'};
  ASSERT_EQ(buscarCodigo(flujo, buffer, TAM, conPrimero, codigo), Busqueda::Esta);
  EXPECT_EQ(std::string(buffer, TAM), registro(1));
  EXPECT_EQ(leerTodo(), bytes.substr(2 * TAM));

  rebobinar(flujo);
  const char ausente[] = {static_cast<char>(0xEE), '\0'};  // records 0 to 3 start with their index
  EXPECT_EQ(buscarCodigo(flujo, buffer, TAM, conPrimero, ausente), Busqueda::NoEsta);
  EXPECT_EQ(leerTodo(), "") << "read to the end";
}

}  // namespace
