// Fuzz target for the key decoder and the line editor fed by it: whatever
// bytes a terminal (or a line noise, or a paste) sends, decoding must go on
// to the end of them, never read past them, never stall, and never decide
// early on a sequence that more bytes could still change; the line never
// grows past its field, its cursor stays in it, and the echo of every edit
// leaves a screen row showing exactly the line with the cursor in its place.
//
// Input: the first byte picks the terminal kind (bit 0: UTF-8) and the read
// boundary (the rest of the byte, as a length; modulo 11, the field's
// width); the other bytes are the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "editor.h"
#include "teclas.h"

namespace {

bool operator==(const Tecla& a, const Tecla& b) {
  return a.tipo == b.tipo && a.codigo == b.codigo && a.consumidos == b.consumidos;
}

[[noreturn]] void falla(const char* que, std::string_view entrada, bool utf8) {
  std::fprintf(stderr, "teclas_fuzz: %s (utf8=%d, %zu bytes:", que, utf8 ? 1 : 0, entrada.size());
  for (unsigned char c : entrada.substr(0, 32)) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

bool esScan(int codigo) {
  if (codigo >= scan::F1 && codigo <= scan::F10) return true;
  switch (codigo) {
    case scan::F11:
    case scan::F12:
    case scan::INICIO:
    case scan::ARRIBA:
    case scan::REPAG:
    case scan::IZQUIERDA:
    case scan::DERECHA:
    case scan::FIN:
    case scan::ABAJO:
    case scan::AVPAG:
    case scan::INSERTAR:
    case scan::SUPRIMIR: return true;
    default: return false;
  }
}

// The one other way to type an ASCII key with several bytes: the keypad in
// application mode, "ESC O" and one letter, giving a digit, Enter or an
// operator.
bool deTecladoNumerico(const Tecla& t, std::string_view e) {
  constexpr std::string_view TECLAS = "0123456789\r*+,-./=";
  return t.consumidos == 3 && e.substr(0, 2) == "\x1bO" && TECLAS.find(static_cast<char>(t.codigo)) != TECLAS.npos;
}

// What every single answer must respect on its own.
void comprobarForma(const Tecla& t, std::string_view e, bool agotada, bool utf8) {
  if (t.consumidos > e.size()) falla("consumes past the input", e, utf8);
  switch (t.tipo) {
    case TipoTecla::Incompleta:
      if (agotada) falla("incomplete although no more bytes will come", e, utf8);
      if (t.consumidos != 0) falla("incomplete but consumes bytes", e, utf8);
      break;
    case TipoTecla::Ignorada:
      if (t.consumidos == 0) falla("ignores nothing: the read loop would spin", e, utf8);
      break;
    case TipoTecla::Especial:
      if (!esScan(t.codigo)) falla("special key with an unknown scan code", e, utf8);
      if (t.consumidos < 2 || e[0] != '\x1b') falla("special key not from an escape sequence", e, utf8);
      break;
    case TipoTecla::Caracter:
      if (t.consumidos == 0) falla("character from no byte", e, utf8);
      if (t.codigo < 0 || t.codigo > 0xFF) falla("character outside the one-byte set", e, utf8);
      if (deTecladoNumerico(t, e)) break;
      // A plain ASCII key is one byte: a longer form of it (an overlong
      // UTF-8 sequence) must not pass for a digit, a letter or a control.
      if (t.codigo < 0x80 && t.codigo != TECLA_SUSTITUTA && t.consumidos != 1)
        falla("ASCII key from several bytes", e, utf8);
      if (!utf8 && t.consumidos != 1) falla("several bytes as one character without UTF-8", e, utf8);
      if (!utf8 && e[0] != '\x1b' && e[0] != '\x7f' && t.codigo != static_cast<unsigned char>(e[0]))
        falla("a byte read as another character", e, utf8);
      break;
  }
}

// A sequence split across reads decodes as if it had come whole: an answer on
// fewer bytes is either "read more" or the same answer, and with no more
// bytes to come a settled answer does not change.
void comprobarPrefijos(std::string_view e, const Tecla& completa, bool utf8) {
  const std::size_t hasta = e.size() < 24 ? e.size() : 24;
  for (std::size_t n = 1; n < hasta; ++n) {
    const Tecla parcial = decodificarTecla(e.substr(0, n), false, utf8);
    comprobarForma(parcial, e.substr(0, n), false, utf8);
    if (parcial.tipo != TipoTecla::Incompleta && !(parcial == completa))
      falla("a prefix settles on another key", e, utf8);
  }
  if (completa.tipo != TipoTecla::Incompleta && !(decodificarTecla(e, true, utf8) == completa))
    falla("the end of input changes a settled key", e, utf8);
}

// The line being typed, as the terminal layer keeps it, and the screen row
// its echo is written on (one cell per byte, 8 a step back, 7 a beep).
struct Campo {
  EditorLinea editor;
  std::string celdas;
  std::size_t columna = 0;

  explicit Campo(std::size_t maximo) { empezarLinea(editor, maximo); }

  void escribirEco(const std::string& eco, std::string_view e, bool utf8) {
    for (char c : eco) {
      if (c == '\a') continue;
      if (c == '\b') {
        if (columna == 0) falla("the echo steps back before the field", e, utf8);
        --columna;
        continue;
      }
      if (c == '\t' || c == '\r' || c == '\n') falla("the echo moves the cursor with a control byte", e, utf8);
      if (columna == celdas.size()) celdas.push_back(' ');
      celdas[columna++] = c;
    }
  }

  void teclear(const Tecla& t, std::string_view e, bool utf8) {
    const EditorLinea antes = editor;
    const Edicion accion = editarLinea(editor, t, TeclasTerminal{});
    const std::string& linea = editor.texto;
    if (linea.size() > editor.maximo) falla("the line grows past its field", e, utf8);
    if (editor.cursor > linea.size()) falla("the cursor leaves the line", e, utf8);
    for (char c : linea) {
      const auto b = static_cast<unsigned char>(c);
      // The substitute for a UTF-8 character the set lacks is the one control byte a line holds.
      if ((b < 0x20 && b != TECLA_SUSTITUTA) || b == 0x7F) falla("a control key is stored in the line", e, utf8);
    }
    escribirEco(ecoDeEdicion(antes, editor), e, utf8);
    const std::size_t hasta = celdas.find_last_not_of(' ') + 1;
    if (celdas.substr(0, hasta) != linea.substr(0, linea.find_last_not_of(' ') + 1) ||
        celdas.find_first_not_of(' ', linea.size()) != std::string::npos)
      falla("the screen shows another line than the one stored", e, utf8);
    if (columna != editor.cursor) falla("the screen's cursor is not the line's", e, utf8);
    if (accion == Edicion::Fin) {  // the next line, as the next read begins it
      empezarLinea(editor, editor.maximo);
      celdas.clear();
      columna = 0;
    }
  }
};

// The terminal layer's read loop, with the input ending after `corte` bytes
// arrive and again at the end: it must use up every byte in bounded steps.
// Every key settled is typed into a field `maximo` characters wide.
void decodificarTodo(std::string_view entrada, std::size_t corte, bool utf8, std::size_t maximo) {
  Campo campo(maximo);
  std::size_t usados = 0;
  std::size_t llegados = corte < entrada.size() ? corte : entrada.size();
  bool agotada = false;
  for (std::size_t pasos = 0; usados < entrada.size(); ++pasos) {
    if (pasos > 4 * entrada.size() + 8) falla("the read loop does not advance", entrada, utf8);
    const std::string_view pendiente = entrada.substr(usados, llegados - usados);
    const Tecla t = decodificarTecla(pendiente, agotada, utf8);
    comprobarForma(t, pendiente, agotada, utf8);
    if (!agotada && !pendiente.empty()) comprobarPrefijos(pendiente, t, utf8);
    usados += t.consumidos;
    if (t.tipo == TipoTecla::Caracter || t.tipo == TipoTecla::Especial) campo.teclear(t, entrada, utf8);
    if (t.tipo != TipoTecla::Incompleta) {
      agotada = false;
    } else if (llegados < entrada.size()) {
      llegados = entrada.size();  // the rest of the bytes arrive
    } else {
      agotada = true;  // the wait after Esc runs out
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
  if (tamano == 0) return 0;
  const bool utf8 = datos[0] & 1;
  const std::size_t corte = datos[0] >> 1;
  const std::string_view entrada(reinterpret_cast<const char*>(datos + 1), tamano - 1);
  decodificarTodo(entrada, corte, utf8, corte % 11);
  return 0;
}
