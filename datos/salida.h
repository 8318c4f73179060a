// Output gathered in one large buffer and written in big writes, so an order
// that prints millions of records makes a few hundred system calls; or,
// given a string, gathered there, for a text built by the same writers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr std::size_t TAMANO_SALIDA = 1 << 20;

struct Salida {
  int descriptor = 1;
  int error = 0;  // errno of the first failed write; 0 if none
  std::size_t usado = 0;
  char separador = ',';  // CSV's field separator, ',' or ';' (formas.h)
  char decimal = '.';    // before the hundredths in text and CSV, '.' or ',' (formas.h)
  std::string* texto = nullptr;  // when given, what is written out goes here, not to `descriptor`
  char datos[TAMANO_SALIDA];
};

// Noted at the start when standard output was closed: the descriptor was
// given /dev/null to keep the register's files off it, and every output
// then fails at its first write, as a write to a closed descriptor would.
void anotarSalidaCerrada();
bool salidaEstabaCerrada();

// Writes out what is gathered. False once any write has failed.
bool volcar(Salida& salida);

// Room for `largo` more bytes at the end of the buffer (writing out first
// when needed); the caller fills it and adds what it used to `usado`.
// `largo` is at most TAMANO_SALIDA.
inline char* reservar(Salida& salida, std::size_t largo) {
  if (TAMANO_SALIDA - salida.usado < largo) volcar(salida);
  return salida.datos + salida.usado;
}

inline void agregar(Salida& salida, std::string_view texto) {
  while (!texto.empty()) {
    const std::size_t parte = texto.size() < TAMANO_SALIDA ? texto.size() : TAMANO_SALIDA;
    std::memcpy(reservar(salida, parte), texto.data(), parte);
    salida.usado += parte;
    texto.remove_prefix(parte);
  }
}
