#include "editor.h"

#include <algorithm>

namespace {

constexpr int RETROCESO = 8, SALTO = 10, RETORNO = 13;
constexpr int CTRL_A = 1, CTRL_E = 5, CTRL_L = 12, CTRL_U = 21, CTRL_W = 23;

// A key the terminal has set (0 means unset, and a NUL key matches none).
bool es(int codigo, int tecla) { return tecla != 0 && codigo == tecla; }

void insertar(EditorLinea& e, int codigo) {
  if (e.texto.size() >= e.maximo) {
    e.pitido = true;
    return;
  }
  e.texto.insert(e.cursor, 1, static_cast<char>(codigo));
  ++e.cursor;
}

void borrarAtras(EditorLinea& e) {
  if (e.cursor == 0) return;
  --e.cursor;
  e.texto.erase(e.cursor, 1);
}

void borrarDebajo(EditorLinea& e) {
  if (e.cursor < e.texto.size()) e.texto.erase(e.cursor, 1);
}

// Back to the start of the line, as Ctrl+U does in a shell.
void borrarHastaInicio(EditorLinea& e) {
  e.texto.erase(0, e.cursor);
  e.cursor = 0;
}

// The blanks before the cursor, then the word before them.
void borrarPalabra(EditorLinea& e) {
  std::size_t desde = e.cursor;
  while (desde > 0 && e.texto[desde - 1] == ' ') --desde;
  while (desde > 0 && e.texto[desde - 1] != ' ') --desde;
  e.texto.erase(desde, e.cursor - desde);
  e.cursor = desde;
}

Edicion teclaEspecial(EditorLinea& e, int scanCode) {
  switch (scanCode) {
    case scan::IZQUIERDA:
      if (e.cursor > 0) --e.cursor;
      break;
    case scan::DERECHA:
      if (e.cursor < e.texto.size()) ++e.cursor;
      break;
    case scan::INICIO: e.cursor = 0; break;
    case scan::FIN: e.cursor = e.texto.size(); break;
    case scan::SUPRIMIR: borrarDebajo(e); break;
    default: break;  // no meaning in a line
  }
  return Edicion::Sigue;
}

// A key sent as one byte: the terminal's own keys first, then the fixed ones.
Edicion teclaDeUnByte(EditorLinea& e, int codigo, const TeclasTerminal& k) {
  if (es(codigo, k.interrumpir)) return Edicion::Interrumpir;
  if (es(codigo, k.salir)) return Edicion::Salir;
  if (es(codigo, k.suspender)) return Edicion::Suspender;
  if (codigo == RETORNO || codigo == SALTO) {
    e.trasRetorno = codigo == RETORNO;
    return Edicion::Fin;
  }
  if (es(codigo, k.finEntrada)) {
    if (e.texto.empty()) return Edicion::FinEntrada;
    borrarDebajo(e);
  } else if (codigo == RETROCESO || es(codigo, k.borrar)) {
    borrarAtras(e);
  } else if (codigo == CTRL_U || es(codigo, k.borrarLinea)) {
    borrarHastaInicio(e);
  } else if (codigo == CTRL_W) {
    borrarPalabra(e);
  } else if (codigo == CTRL_A) {
    e.cursor = 0;
  } else if (codigo == CTRL_E) {
    e.cursor = e.texto.size();
  } else if (codigo == CTRL_L) {
    return Edicion::Redibujar;
  } else if (codigo >= 0x20) {
    insertar(e, codigo);
  } else {
    e.pitido = true;  // a control key with no meaning here is not stored
  }
  return Edicion::Sigue;
}

}  // namespace

void empezarLinea(EditorLinea& editor, std::size_t maximo) {
  editor.texto.clear();
  editor.cursor = 0;
  editor.maximo = maximo;
  editor.pitido = false;
}

bool esRestoDeRetorno(EditorLinea& editor, const Tecla& tecla) {
  const bool resto =
      editor.trasRetorno && tecla.tipo == TipoTecla::Caracter && tecla.codigo == SALTO && tecla.consumidos == 1;
  editor.trasRetorno = false;
  return resto;
}

Edicion editarLinea(EditorLinea& editor, const Tecla& tecla, const TeclasTerminal& teclas) {
  editor.pitido = false;
  if (esRestoDeRetorno(editor, tecla)) return Edicion::Sigue;
  switch (tecla.tipo) {
    case TipoTecla::Especial: return teclaEspecial(editor, tecla.codigo);
    case TipoTecla::Caracter: break;
    default: return Edicion::Sigue;  // unknown sequences never reach the line
  }
  // A character of several UTF-8 bytes is always text, even the substitute
  // for one the set lacks, whose code is also Ctrl+Z's. (The keypad's keys
  // are several bytes too, but ASCII: they act as their one-byte keys.)
  if (tecla.consumidos > 1 && (tecla.codigo >= 0x80 || tecla.codigo == TECLA_SUSTITUTA)) {
    insertar(editor, tecla.codigo);
    return Edicion::Sigue;
  }
  return teclaDeUnByte(editor, tecla.codigo, teclas);
}

std::string ecoDeEdicion(const EditorLinea& antes, const EditorLinea& despues) {
  const std::string& a = antes.texto;
  const std::string& d = despues.texto;
  std::string eco;
  if (despues.pitido) eco.push_back('\a');
  std::size_t pos = antes.cursor;
  // Cells before `hasta` that show the new line already: step over them.
  auto ir = [&](std::size_t hasta) {
    for (; pos > hasta; --pos) eco.push_back('\b');
    for (; pos < hasta; ++pos) eco.push_back(d[pos]);
  };
  if (a != d) {
    const std::size_t comun = std::min(a.size(), d.size());
    const auto igual = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(comun), d.begin()).first - a.begin());
    ir(igual);
    eco.append(d, igual);
    pos = d.size();
    if (a.size() > d.size()) {
      eco.append(a.size() - d.size(), ' ');
      pos = a.size();
    }
  }
  ir(despues.cursor);
  return eco;
}
