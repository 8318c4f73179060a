// SHA-256: the standard's examples, a message fed in pieces cut anywhere,
// and sha256sum's digest of files whose lengths sit on each side of the
// padding's edges, each on the portable compression and on the SHA
// extensions'; the two ways against each other on random messages and
// pieces; and which way this processor is given.
#include "sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "directorio.h"
#include "proceso.h"
#include "sha256_caminos.h"

void PrintTo(CaminoSha256 camino, std::ostream* os) { *os << (camino == CaminoSha256::portable ? "portable" : "extensiones"); }

namespace {

// A message of `largo` bytes that takes every byte value.
std::string mensaje(std::size_t largo) {
  std::string bytes(largo, '\0');
  for (std::size_t i = 0; i < largo; ++i) bytes[i] = static_cast<char>(i * 131 + i / 256);
  return bytes;
}

bool tieneExtensiones() { return mejorCaminoSha256() == CaminoSha256::extensiones; }

// Every digest of a case taken by the way its parameter names; a way this
// processor lacks is skipped, the other still runs.
class Sha256EnCadaCamino : public ::testing::TestWithParam<CaminoSha256> {
 protected:
  void SetUp() override {
    if (GetParam() == CaminoSha256::extensiones && !tieneExtensiones())
      GTEST_SKIP() << "this processor has no SHA extensions: only the portable way is checked";
    usarCaminoSha256(GetParam());
#if defined(__x86_64__)
    // Else the cases of one way would be run by the other, and pass.
    ASSERT_EQ(compresorSha256(),
              GetParam() == CaminoSha256::portable ? &comprimirSha256Portable : &comprimirSha256ConExtensiones);
#endif
  }
  void TearDown() override { usarCaminoSha256(mejorCaminoSha256()); }
};

INSTANTIATE_TEST_SUITE_P(Caminos, Sha256EnCadaCamino, ::testing::Values(CaminoSha256::portable, CaminoSha256::extensiones),
                         [](const ::testing::TestParamInfo<CaminoSha256>& info) {
                           return ::testing::PrintToString(info.param);
                         });

TEST_P(Sha256EnCadaCamino, EjemplosDelEstandar) {
  const struct {
    std::string mensaje;
    const char* hex;
  } casos[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: the length no longer fits the first block's padding
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // 896 bits
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.mensaje.size());
    EXPECT_EQ(hexSha256(sha256De(caso.mensaje)), caso.hex);
  }
}

// Three pieces at every pair of cuts, empty pieces included, over a message
// of two blocks and a bit: every way a piece can end inside, at or across
// a block's edge.
TEST_P(Sha256EnCadaCamino, EnPedazosIgualQueDeUnaVez) {
  const std::string texto = mensaje(130);
  const ResumenSha256 entero = sha256De(texto);
  // As sha256sum gives it: a way that is wrong everywhere is wrong here too.
  ASSERT_EQ(hexSha256(entero), "fa8adfd252c31d26f16cefdd9570968c620f74e82382b0a96f5d84a5c6fc193c");
  const std::string_view vista = texto;
  for (std::size_t i = 0; i <= texto.size(); ++i)
    for (std::size_t j = i; j <= texto.size(); ++j) {
      Sha256 sha;
      agregarSha256(sha, vista.substr(0, i));
      agregarSha256(sha, vista.substr(i, j - i));
      agregarSha256(sha, vista.substr(j));
      ASSERT_EQ(terminarSha256(sha), entero) << "cut at " << i << " and " << j;
    }
}

TEST_P(Sha256EnCadaCamino, IgualQueSha256sum) {
  arnes::DirectorioTemporal dir;
  const std::size_t largos[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1'000'003};
  std::vector<std::string> nombres;
  std::string esperado;
  for (const std::size_t largo : largos) {
    const std::string nombre = "m" + std::to_string(largo);
    arnes::escribirArchivo(dir.archivo(nombre), mensaje(largo));
    nombres.push_back(nombre);
    esperado += hexSha256(sha256De(mensaje(largo))) + "  " + nombre + "\n";
  }
  nombres.insert(nombres.begin(), "sha256sum");
  const arnes::Resultado r = arnes::ejecutar({.programa = "/usr/bin/env", .argumentos = nombres, .directorio = dir.ruta()});
  ASSERT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, esperado);
}

// The digest of `bytes` by `camino`, fed in pieces of the sizes `pedazo`
// draws (the last one cut to what is left).
template <typename Pedazo>
ResumenSha256 resumenPor(CaminoSha256 camino, std::string_view bytes, Pedazo pedazo) {
  usarCaminoSha256(camino);
  Sha256 sha;
  while (!bytes.empty()) {
    const std::string_view parte = bytes.substr(0, pedazo());
    agregarSha256(sha, parte);
    bytes.remove_prefix(parte.size());
  }
  const ResumenSha256 resumen = terminarSha256(sha);
  usarCaminoSha256(mejorCaminoSha256());
  return resumen;
}

std::string alAzar(std::mt19937& azar, std::size_t largo) {
  std::string bytes(largo, '\0');
  for (char& b : bytes) b = static_cast<char>(azar());
  return bytes;
}

class Sha256CaminosIguales : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tieneExtensiones()) GTEST_SKIP() << "this processor has no SHA extensions: nothing to compare";
  }
  std::mt19937 azar{20240611};
};

#if defined(__x86_64__)
// The two compressions called straight, from random states over runs of 0
// to 40 random blocks: they agree whatever chooses between them.
TEST_F(Sha256CaminosIguales, LosCompresoresPorSi) {
  for (std::size_t cuantos = 0; cuantos <= 40; ++cuantos) {
    const std::string bloques = alAzar(azar, 64 * cuantos);
    const auto* bytes = reinterpret_cast<const unsigned char*>(bloques.data());
    std::uint32_t portable[8], extensiones[8];
    for (int i = 0; i < 8; ++i) portable[i] = extensiones[i] = static_cast<std::uint32_t>(azar());
    comprimirSha256Portable(portable, bytes, cuantos);
    comprimirSha256ConExtensiones(extensiones, bytes, cuantos);
    ASSERT_TRUE(std::equal(portable, portable + 8, extensiones)) << cuantos << " blocks";
  }
}
#endif

// Every length up to 2000 bytes, of random bytes: every count of whole
// blocks fed at once, and every padding, on both ways.
TEST_F(Sha256CaminosIguales, EnCadaLargo) {
  auto todo = [] { return std::string_view::npos; };
  for (std::size_t largo = 0; largo <= 2000; ++largo) {
    const std::string bytes = alAzar(azar, largo);
    ASSERT_EQ(resumenPor(CaminoSha256::extensiones, bytes, todo), resumenPor(CaminoSha256::portable, bytes, todo))
        << largo << " bytes";
  }
}

// A megabyte fed to the extensions in random pieces, most of them shorter
// than a few blocks (a block finished from the carried bytes, then none or
// a few straight from the piece), some of many blocks.
TEST_F(Sha256CaminosIguales, UnMegaEnPedazosAlAzar) {
  const std::string bytes = alAzar(azar, 1 << 20);
  std::uniform_int_distribution<std::size_t> corto(0, 300), largo(0, 70'000);
  std::bernoulli_distribution esLargo(0.05);
  auto pedazo = [&] { return esLargo(azar) ? largo(azar) : corto(azar); };
  const ResumenSha256 deUnaVez = resumenPor(CaminoSha256::portable, bytes, [] { return std::string_view::npos; });
  for (int vez = 0; vez < 20; ++vez) ASSERT_EQ(resumenPor(CaminoSha256::extensiones, bytes, pedazo), deUnaVez) << "feed " << vez;
}

#if defined(__x86_64__)
// The words of the processor's flags line in /proc/cpuinfo.
std::vector<std::string> banderasDelProcesador() {
  std::istringstream cpuinfo(arnes::leerArchivoOVacio("/proc/cpuinfo"));
  std::vector<std::string> banderas;
  for (std::string linea; std::getline(cpuinfo, linea);)
    if (linea.starts_with("flags")) {
      std::istringstream palabras(linea.substr(linea.find(':') + 1));
      for (std::string palabra; palabras >> palabra;) banderas.push_back(palabra);
      break;
    }
  return banderas;
}
#endif

// The extensions are taken exactly where the kernel says the processor has
// them, and every digest takes them without being told.
TEST(Sha256Camino, ElDeLasExtensionesDondeElProcesadorLasTiene) {
#if defined(__x86_64__)
  const std::vector<std::string> banderas = banderasDelProcesador();
  ASSERT_FALSE(banderas.empty()) << "no flags line in /proc/cpuinfo";
  auto tiene = [&](const char* bandera) { return std::find(banderas.begin(), banderas.end(), bandera) != banderas.end(); };
  const bool extensiones = tiene("sha_ni") && tiene("ssse3");
  EXPECT_EQ(tieneExtensiones(), extensiones);
  EXPECT_EQ(compresorSha256(), extensiones ? &comprimirSha256ConExtensiones : &comprimirSha256Portable);
#else
  EXPECT_EQ(mejorCaminoSha256(), CaminoSha256::portable);
  EXPECT_EQ(compresorSha256(), &comprimirSha256Portable);
#endif
}

}  // namespace
