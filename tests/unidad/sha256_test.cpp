// SHA-256: the standard's examples, a message fed in pieces cut anywhere,
// and sha256sum's digest of files whose lengths sit on each side of the
// padding's edges.
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archivo_entero.h"
#include "directorio.h"
#include "proceso.h"

namespace {

// A message of `largo` bytes that takes every byte value.
std::string mensaje(std::size_t largo) {
  std::string bytes(largo, '\0');
  for (std::size_t i = 0; i < largo; ++i) bytes[i] = static_cast<char>(i * 131 + i / 256);
  return bytes;
}

TEST(Sha256, EjemplosDelEstandar) {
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
TEST(Sha256, EnPedazosIgualQueDeUnaVez) {
  const std::string texto = mensaje(130);
  const ResumenSha256 entero = sha256De(texto);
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

TEST(Sha256, IgualQueSha256sum) {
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

}  // namespace
