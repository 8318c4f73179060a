#include "teclas.h"

#include <algorithm>

#include "codificacion.h"

namespace {

constexpr unsigned char ESC = 0x1B;

// Final byte of "ESC [ 1 ; m X" / "ESC O X" sequences -> scan code.
struct FinalLetra {
  char letra;
  int scan;
};
constexpr FinalLetra LETRAS[] = {
    {'A', scan::ARRIBA}, {'B', scan::ABAJO}, {'C', scan::DERECHA}, {'D', scan::IZQUIERDA}, {'H', scan::INICIO},
    {'F', scan::FIN},    {'P', scan::F1},    {'Q', scan::F1 + 1},  {'R', scan::F1 + 2},    {'S', scan::F1 + 3},
};

// Number of "ESC [ n ~" sequences (xterm, VT220, rxvt, PuTTY, Linux console) -> scan code.
struct NumeroTilde {
  int numero;
  int scan;
};
constexpr NumeroTilde TILDES[] = {
    {1, scan::INICIO},  {2, scan::INSERTAR}, {3, scan::SUPRIMIR}, {4, scan::FIN},     {5, scan::REPAG},
    {6, scan::AVPAG},   {7, scan::INICIO},   {8, scan::FIN},      {11, scan::F1},     {12, scan::F1 + 1},
    {13, scan::F1 + 2}, {14, scan::F1 + 3},  {15, scan::F1 + 4},  {17, scan::F1 + 5}, {18, scan::F1 + 6},
    {19, scan::F1 + 7}, {20, scan::F1 + 8},  {21, scan::F10},     {23, scan::F11},    {24, scan::F12},
};

// Keypad in application mode, "ESC O final" -> the character of its key
// (as some terminals and multiplexers send the keypad's digits, operators
// and Enter).
struct TeclaNumerica {
  char letra;
  char caracter;
};
constexpr TeclaNumerica TECLADO_NUMERICO[] = {
    {'p', '0'}, {'q', '1'},  {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'},
    {'y', '9'}, {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
};

// Linux console F1-F5: "ESC [ [ A..E".
constexpr char CONSOLA_F[] = "ABCDE";

// A mouse report in the oldest form, "ESC [ M" then three bytes of any
// value (button and position), left switched on by another program.
constexpr std::size_t LARGO_RATON = 6;

int scanDeLetra(char letra) {
  for (const auto& l : LETRAS)
    if (l.letra == letra) return l.scan;
  return -1;
}

int scanDeTilde(int numero) {
  for (const auto& t : TILDES)
    if (t.numero == numero) return t.scan;
  return -1;
}

int caracterNumerico(char letra) {
  for (const auto& t : TECLADO_NUMERICO)
    if (t.letra == letra) return static_cast<unsigned char>(t.caracter);
  return -1;
}

Tecla especialOIgnorada(int scanCode, std::size_t consumidos) {
  if (scanCode < 0) return {TipoTecla::Ignorada, 0, consumidos};
  return {TipoTecla::Especial, scanCode, consumidos};
}

// A character of more than one UTF-8 byte (`secuencia`, from the data
// layer's decoder, is the one at the start of `e`) is one key: its Latin-1
// byte when it has one, else the substitute character. So is a malformed
// one (an overlong form such as E0 80 B1 for the digit 1, a surrogate, a
// point past U+10FFFF): no terminal sends them, and taking them as what they
// spell would let a long form pass the digit and letter checks. A sequence
// cut short by a byte that continues nothing, or by the end of the input
// once it is settled, is its lead alone, and the continuation bytes before
// the cut are dropped with it.
Tecla teclaUtf8(std::string_view e, const SecuenciaUtf8& secuencia, bool agotada) {
  if (secuencia.presentes < secuencia.anunciados) {
    if (secuencia.presentes == e.size() && !agotada) return {TipoTecla::Incompleta, 0, 0};
    return {TipoTecla::Caracter, static_cast<unsigned char>(e[0]), secuencia.presentes};
  }
  const int codigo =
      secuencia.caracter && secuencia.punto <= 0xFF ? static_cast<int>(secuencia.punto) : TECLA_SUSTITUTA;
  return {TipoTecla::Caracter, codigo, secuencia.anunciados};
}

// "ESC [ params final" and "ESC O params final". `inicio` is the index of the
// first byte after the introducer.
Tecla secuenciaControl(std::string_view e, std::size_t inicio, bool agotada, bool esSs3) {
  int primero = -1;  // first numeric parameter, -1 when none was given
  int valor = 0;
  bool enPrimero = true;
  for (std::size_t i = inicio; i < e.size(); ++i) {
    const auto c = static_cast<unsigned char>(e[i]);
    if (c >= '0' && c <= '9') {
      if (enPrimero) {
        valor = std::min(valor * 10 + (c - '0'), 9999);  // no key number is that long
        primero = valor;
      }
    } else if (c >= 0x3A && c <= 0x3F) {
      enPrimero = false;  // ';' separates the modifier parameter, which is ignored
    } else if (c >= 0x20 && c <= 0x2F) {
      enPrimero = false;  // intermediate bytes: no key of ours uses them
    } else if (c >= 0x40 && c <= 0x7E) {
      const std::size_t n = i + 1;
      if (c == '~') return especialOIgnorada(esSs3 ? -1 : scanDeTilde(primero), n);
      // Letters carry no number of their own, or 1 before a modifier.
      if (primero > 1) return {TipoTecla::Ignorada, 0, n};
      return especialOIgnorada(scanDeLetra(static_cast<char>(c)), n);
    } else {
      // A control byte or a byte above 0x7E cuts the sequence: drop what came before it.
      return {TipoTecla::Ignorada, 0, i};
    }
  }
  if (!agotada) return {TipoTecla::Incompleta, 0, 0};
  return {TipoTecla::Ignorada, 0, e.size()};
}

Tecla escape(std::string_view e, bool agotada, bool utf8) {
  if (e.size() < 2) return agotada ? Tecla{TipoTecla::Caracter, ESC, 1} : Tecla{TipoTecla::Incompleta, 0, 0};
  const auto segundo = static_cast<unsigned char>(e[1]);
  if (segundo == '[') {
    if (e.size() >= 3 && e[2] == '[') {
      if (e.size() < 4) return agotada ? Tecla{TipoTecla::Ignorada, 0, 3} : Tecla{TipoTecla::Incompleta, 0, 0};
      for (int i = 0; CONSOLA_F[i]; ++i)
        if (e[3] == CONSOLA_F[i]) return {TipoTecla::Especial, scan::F1 + i, 4};
      return {TipoTecla::Ignorada, 0, 4};
    }
    if (e.size() >= 3 && e[2] == 'M') {  // a mouse report: its three bytes are no keys
      if (e.size() < LARGO_RATON && !agotada) return {TipoTecla::Incompleta, 0, 0};
      return {TipoTecla::Ignorada, 0, std::min(e.size(), LARGO_RATON)};
    }
    return secuenciaControl(e, 2, agotada, false);
  }
  if (segundo == 'O') {
    if (e.size() >= 3 && caracterNumerico(e[2]) >= 0) return {TipoTecla::Caracter, caracterNumerico(e[2]), 3};
    return secuenciaControl(e, 2, agotada, true);
  }
  if (segundo == ESC) return {TipoTecla::Caracter, ESC, 1};  // Esc pressed twice
  // Alt plus a key: not a key of ours; drop it whole, a UTF-8 character included.
  if (const SecuenciaUtf8 secuencia = secuenciaUtf8(e.substr(1)); utf8 && secuencia.anunciados > 1) {
    const Tecla t = teclaUtf8(e.substr(1), secuencia, agotada);
    if (t.tipo == TipoTecla::Incompleta) return t;
    return {TipoTecla::Ignorada, 0, 1 + t.consumidos};
  }
  return {TipoTecla::Ignorada, 0, 2};
}

}  // namespace

Tecla decodificarTecla(std::string_view entrada, bool agotada, bool utf8) {
  if (entrada.empty()) return {TipoTecla::Incompleta, 0, 0};
  const auto b = static_cast<unsigned char>(entrada[0]);
  if (b == ESC) return escape(entrada, agotada, utf8);
  if (b == 0x7F) return {TipoTecla::Caracter, 8, 1};  // Backspace is 8 whatever the terminal sends
  if (const SecuenciaUtf8 secuencia = secuenciaUtf8(entrada); utf8 && secuencia.anunciados > 1)
    return teclaUtf8(entrada, secuencia, agotada);
  return {TipoTecla::Caracter, b, 1};
}
