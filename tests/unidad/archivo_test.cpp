// Record streams: the read loop, appends that keep the record grid, and the
// scratch file of a rewrite. Every test runs in a fresh directory of its own.
#include "archivo.h"
#include "archivo_entero.h"
#include "directorio.h"
#include "reescritura.h"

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

constexpr size_t TAM = 59;
const char* const ARCHIVO = "REGISTROS.txt";
const char* const TEMPORAL = "TEMPORAL.txt";

// A record whose bytes differ from those of every other index, so a record
// read out of place or off the grid never compares equal.
std::string registro(uint32_t indice) {
  std::string bytes(TAM, '\0');
  for (size_t i = 0; i < TAM; ++i) bytes[i] = static_cast<char>((indice * 31 + i * 7 + 1) & 0xFF);
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((indice >> (8 * i)) & 0xFF);
  return bytes;
}

std::string registros(uint32_t cantidad) {
  std::string bytes;
  for (uint32_t i = 0; i < cantidad; ++i) bytes += registro(i);
  return bytes;
}

// Read and write system calls made so far by this process, or -1 when the
// kernel does not count them.
struct Llamadas {
  long lecturas = -1;
  long escrituras = -1;
};

Llamadas llamadasHechas() {
  Llamadas llamadas;
  std::ifstream io("/proc/self/io");
  std::string clave;
  long valor;
  while (io >> clave >> valor) {
    if (clave == "syscr:") llamadas.lecturas = valor;
    if (clave == "syscw:") llamadas.escrituras = valor;
  }
  return llamadas;
}

// Runs `accion` in a child whose files may not grow past `limite` bytes, with
// SIGXFSZ ignored so an oversized write fails with EFBIG. Returns what the
// action returned.
bool enHijoConLimite(rlim_t limite, const std::function<bool()>& accion) {
  pid_t hijo = fork();
  if (hijo == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit tope{limite, limite};
    if (setrlimit(RLIMIT_FSIZE, &tope) != 0) _exit(2);
    _exit(accion() ? 1 : 0);
  }
  int estado = 0;
  EXPECT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado));
  EXPECT_NE(WEXITSTATUS(estado), 2) << "setrlimit failed";
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 1;
}

bool agregar(Flujo& flujo, const void* registro, size_t tamano) {
  return agregarSinRepetir(flujo, registro, tamano) == Agregado::Hecho;
}

class Archivo : public arnes::EnDirectorioActual {
 protected:
  void TearDown() override {
    cerrar(flujo, false);
    cerrar(temporal);
    EnDirectorioActual::TearDown();
  }

  // Every whole record that the read loop yields, in order; stops past a
  // small bound so a loop that never ends fails instead of hanging.
  std::string leerTodo() {
    std::string leidos;
    char buffer[TAM];
    for (int i = 0; i < 100 && leerRegistro(flujo, buffer, TAM); ++i) leidos.append(buffer, TAM);
    return leidos;
  }

  Flujo flujo;
  Temporal temporal;
};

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

TEST_F(Archivo, LosAgregadosVanUnoTrasOtro) {
  ASSERT_TRUE(abrirLecturaAgregado(flujo, ARCHIVO));
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(agregar(flujo, registro(i).data(), TAM));
  ASSERT_TRUE(cerrar(flujo, true));
  // 177 bytes: records 0, 1 and 2 at offsets 0, 59 and 118.
  EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), registros(3));
}

TEST_F(Archivo, UnAgregadoTrasUnaColaParcialCaeEnLaRejilla) {
  struct Caso {
    uint32_t enteros;
    size_t sobrantes;
  };
  const Caso casos[] = {{0, 10}, {2, 10}, {2, TAM - 1}, {3, 1}};
  const std::string nuevo = registro(99);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(testing::Message() << caso.enteros << " records and " << caso.sobrantes << " bytes");
    arnes::escribirArchivo(ARCHIVO, registros(caso.enteros) + std::string(caso.sobrantes, 'x'));
    ASSERT_TRUE(abrirLecturaAgregado(flujo, ARCHIVO));
    ASSERT_TRUE(agregar(flujo, nuevo.data(), TAM));
    ASSERT_TRUE(cerrar(flujo, false));
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), registros(caso.enteros) + nuevo);
  }
}

TEST_F(Archivo, LaLecturaTrasAgregarVeElRegistroNuevo) {
  // The tail sits in the read buffer after the scan; it must not be served
  // again once the append has cut it off.
  arnes::escribirArchivo(ARCHIVO, registros(2) + std::string(10, 'x'));
  ASSERT_TRUE(abrirLecturaAgregado(flujo, ARCHIVO));
  ASSERT_EQ(leerTodo(), registros(2));

  ASSERT_TRUE(agregar(flujo, registro(2).data(), TAM));
  EXPECT_EQ(leerTodo(), registro(2)) << "the scan going on from where it stopped";

  rebobinar(flujo);
  EXPECT_EQ(leerTodo(), registros(3));

  ASSERT_TRUE(agregar(flujo, registro(3).data(), TAM));
  rebobinar(flujo);
  EXPECT_EQ(leerTodo(), registros(4));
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

TEST_F(Archivo, UnAgregadoFallidoDejaElArchivoComoEstaba) {
  struct Caso {
    rlim_t limite;
    bool exito;
  };
  // Two records fill 118 bytes; the third ends at 177.
  const Caso casos[] = {{2 * TAM, false}, {2 * TAM + 30, false}, {3 * TAM - 1, false}, {3 * TAM, true}};
  const std::string antes = registros(2);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(testing::Message() << "limit " << caso.limite);
    arnes::escribirArchivo(ARCHIVO, antes);
    bool agregado = enHijoConLimite(
        caso.limite, [&] { return abrirLecturaAgregado(flujo, ARCHIVO) && agregar(flujo, registro(2).data(), TAM); });
    EXPECT_EQ(agregado, caso.exito);
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO), caso.exito ? registros(3) : antes);
  }
}

TEST_F(Archivo, ElTemporalVaciaUnSobranteYGuardaSoloLoEscrito) {
  arnes::escribirArchivo(TEMPORAL, std::string(1000, 'z'));
  ASSERT_TRUE(crearTemporal(temporal, TEMPORAL));
  for (uint32_t i = 0; i < 2; ++i) ASSERT_TRUE(escribirRegistro(temporal, registro(i).data(), TAM));
  ASSERT_TRUE(sincronizarTemporal(temporal));
  ASSERT_TRUE(cerrar(temporal));
  EXPECT_LT(temporal.descriptor, 0);
  EXPECT_EQ(arnes::leerArchivoOVacio(TEMPORAL), registros(2));
}

TEST_F(Archivo, ElTemporalCopiaUnArchivoGrandeConPocasLlamadas) {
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

TEST_F(Archivo, ElTemporalInformaUnaEscrituraFallida) {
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
TEST_F(Archivo, ElTemporalNoSeAbreSobreOtraCosa) {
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

TEST_F(Archivo, ElTemporalSePoneEnLugarDelDestino) {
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
