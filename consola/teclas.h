// Key decoding: turns the bytes a terminal sends into the key codes the
// programs expect (PC style: special keys are 0 followed by a scan code).
// Pure and byte-fed, so it can be tested without a terminal.
#pragma once
#include <cstddef>
#include <string_view>

// Scan codes delivered after the 0 of a special key.
namespace scan {
inline constexpr int F1 = 59, F10 = 68, F11 = 133, F12 = 134;
inline constexpr int INICIO = 71, ARRIBA = 72, REPAG = 73, IZQUIERDA = 75;
inline constexpr int DERECHA = 77, FIN = 79, ABAJO = 80, AVPAG = 81;
inline constexpr int INSERTAR = 82, SUPRIMIR = 83;
}  // namespace scan

// Code given for a character the programs' one-byte character set
// (Latin-1) cannot hold: the ASCII "substitute" character.
inline constexpr int TECLA_SUSTITUTA = 0x1A;

enum class TipoTecla {
  Caracter,    // codigo holds the key's character (0..255)
  Especial,    // codigo holds the scan code of a special key
  Incompleta,  // the bytes may be the start of a longer sequence: read more
  Ignorada,    // an unknown sequence or a mouse report, to be dropped whole
};

struct Tecla {
  TipoTecla tipo;
  int codigo;
  std::size_t consumidos;  // bytes of the input this result accounts for
};

// Decodes the first key at the start of `entrada`. When `agotada` is true no
// more bytes will come soon (the wait after Esc ran out, or input ended), so a
// partial sequence is settled instead of reported as Incompleta. `utf8` says
// whether the terminal sends multi-byte UTF-8 characters.
Tecla decodificarTecla(std::string_view entrada, bool agotada, bool utf8);
