#include "lectores.h"

#include "codificacion.h"

namespace {

constexpr std::string_view MARCA_BOM = "\xEF\xBB\xBF";

// How a spreadsheet's own files start: a ZIP archive (xlsx, ods), an OLE2
// compound file (xls). No text file starts so: they hold control bytes.
constexpr std::string_view FIRMAS_HOJA[] = {"PK\x03\x04", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"};
constexpr std::size_t LARGO_FIRMA = 8;  // the longest of them

constexpr const char* CON_NUL = "un byte NUL";
constexpr const char* RETORNO_SOLO = "retorno de carro sin salto de linea";

// Why the rest of an input cannot be read as meant (Fila::corte).
constexpr const char* CORTE_NUL = "no es un archivo de texto (tiene un byte NUL; si es UTF-16, guardelo como UTF-8)";
constexpr const char* CORTE_RETORNO =
    "las lineas terminan en un retorno de carro solo (CR sin LF): guarde el archivo con fin de linea LF o CRLF";
const char* corteLarga() {
  static const std::string motivo = "una fila de mas de " + std::to_string(MAXIMO_FILA) +
                                    " bytes, que ninguna fila del registro tiene (quizas una comilla sin cerrar)";
  return motivo.c_str();
}

// The corte of bytes that are not UTF-8, by what they look like.
const char* sinUtf8(std::string_view bytes) { return pareceWindows1252(bytes) ? NO_UTF8_WINDOWS_1252 : UTF8_INVALIDO; }

// The first error of a row is the one reported.
void fallar(Lector& l, const std::string& motivo) {
  if (l.fila.error.empty()) l.fila.error = motivo;
}

void cortar(Lector& l, const char* motivo) {
  if (!l.fila.corte) l.fila.corte = motivo;
}

void empezarFila(Lector& l) {
  if (l.filaEmpezada) return;
  l.filaEmpezada = true;
  l.fila.linea = l.linea;
}

void entregar(Lector& l, const AlLeerFila& alLeer) {
  alLeer(l.fila);
  ++l.filas;
  l.fila.error.clear();
  l.fila.nombres.clear();
  l.fila.valores.clear();
  l.fila.conTexto = false;
  l.fila.corte = nullptr;
  l.campo.clear();
  l.renglon.clear();
  l.bytesFila = 0;
  l.filaEmpezada = false;
}

// Counts a byte of the row; past the limit the row is refused and what it
// had gathered let go.
bool cabe(Lector& l) {
  if (++l.bytesFila <= MAXIMO_FILA) return true;
  if (l.bytesFila == MAXIMO_FILA + 1) {
    fallar(l, "linea de mas de " + std::to_string(MAXIMO_FILA) + " bytes");
    cortar(l, corteLarga());
    l.campo.clear();
    l.campo.shrink_to_fit();
    l.renglon.clear();
    l.renglon.shrink_to_fit();
    l.fila.valores.clear();
  }
  return false;
}

/*** CSV ***/

void terminarCampo(Lector& l) {
  if (l.fila.error.empty()) {
    Valor valor;
    if (const char* motivo = utf8ALatin1(l.campo, valor.texto)) {
      fallar(l, "campo " + std::to_string(l.fila.valores.size() + 1) + ": " + motivo);
      if (motivo == UTF8_INVALIDO) cortar(l, sinUtf8(l.campo));
    } else {
      l.fila.valores.push_back(std::move(valor));
    }
  }
  l.campo.clear();
}

void guardar(Lector& l, char c) {
  if (l.fila.error.empty()) l.campo.push_back(c);
}

void finDeFila(Lector& l, const AlLeerFila& alLeer) {
  terminarCampo(l);
  if (!l.separador && l.fila.conTexto) l.separador = ',';  // a header of one column
  entregar(l, alLeer);
  l.estado = Estado::InicioCampo;
}

// The separator, CR or LF after a field's text ends the field: true when
// `c` was one of them and has been taken. The first ',' or ';' of the
// header row is the separator; the other one is text.
bool cerrarCampo(Lector& l, char c, const AlLeerFila& alLeer) {
  if ((c == ',' || c == ';') && !l.separador) l.separador = c;
  if (c == l.separador) {
    terminarCampo(l);
    l.estado = Estado::InicioCampo;
    return true;
  }
  switch (c) {
    case '\r': l.estado = Estado::TrasRetorno; return true;
    case '\n': finDeFila(l, alLeer); return true;
    default: return false;
  }
}

void byteCsv(Lector& l, char c, const AlLeerFila& alLeer) {
  empezarFila(l);
  cabe(l);
  if (c != '\r' && c != '\n') l.fila.conTexto = true;
  if (c == '\0') fallar(l, CON_NUL), cortar(l, CORTE_NUL);
  switch (l.estado) {
    case Estado::TrasRetorno:
      if (c == '\n') return finDeFila(l, alLeer);
      fallar(l, RETORNO_SOLO);
      cortar(l, CORTE_RETORNO);
      l.estado = Estado::SinComillas;
      return byteCsv(l, c, alLeer);
    case Estado::InicioCampo:
    case Estado::SinComillas:
      if (c == '"' && l.estado == Estado::InicioCampo)
        l.estado = Estado::EnComillas;
      else if (!cerrarCampo(l, c, alLeer)) {
        if (c == '"') fallar(l, "comilla dentro de un campo sin comillas");
        guardar(l, c);
        l.estado = Estado::SinComillas;
      }
      return;
    case Estado::EnComillas:
      if (c == '"')
        l.estado = Estado::TrasComilla;
      else
        guardar(l, c);
      return;
    case Estado::TrasComilla:
      if (c == '"')
        guardar(l, c), l.estado = Estado::EnComillas;
      else if (!cerrarCampo(l, c, alLeer)) {
        fallar(l, "texto tras la comilla que cierra un campo");
        guardar(l, c);
        l.estado = Estado::SinComillas;
      }
      return;
  }
}

void terminarCsv(Lector& l, const AlLeerFila& alLeer) {
  if (!l.filaEmpezada) return;
  if (l.estado == Estado::EnComillas) fallar(l, "comilla sin cerrar");
  if (l.estado == Estado::TrasRetorno) fallar(l, RETORNO_SOLO);
  finDeFila(l, alLeer);
}

/*** JSON Lines ***/

struct Cursor {
  const char* p;
  const char* fin;
};

void blancosJson(Cursor& c) {
  while (c.p < c.fin && (*c.p == ' ' || *c.p == '\t' || *c.p == '\r')) ++c.p;
}

bool esCifra(char c) { return c >= '0' && c <= '9'; }

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits of a \u escape.
bool cuatroHex(Cursor& c, char32_t& punto) {
  if (c.fin - c.p < 4) return false;
  punto = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = valorHex(*c.p++);
    if (v < 0) return false;
    punto = punto * 16 + static_cast<char32_t>(v);
  }
  return true;
}

// A \u escape, a surrogate pair taken whole; nullptr or the reason.
const char* escapeUnicode(Cursor& c, std::string& destino) {
  char32_t punto;
  if (!cuatroHex(c, punto)) return "escape \\u sin cuatro cifras hexadecimales";
  if (punto >= 0xDC00 && punto <= 0xDFFF) return "escape \\u de un sustituto suelto";
  if (punto >= 0xD800 && punto <= 0xDBFF) {
    char32_t bajo;
    if (c.fin - c.p < 2 || c.p[0] != '\\' || c.p[1] != 'u') return "escape \\u de un sustituto suelto";
    c.p += 2;
    if (!cuatroHex(c, bajo) || bajo < 0xDC00 || bajo > 0xDFFF) return "escape \\u de un sustituto suelto";
    punto = 0x10000 + ((punto - 0xD800) << 10) + (bajo - 0xDC00);
  }
  return agregarPunto(punto, destino);
}

// A string from its opening quote; its raw bytes are UTF-8.
const char* cadenaJson(Cursor& c, std::string& destino) {
  ++c.p;
  const char* tramo = c.p;  // raw bytes not yet decoded
  auto decodificarTramo = [&]() {
    return utf8ALatin1(std::string_view(tramo, static_cast<std::size_t>(c.p - tramo)), destino);
  };
  while (c.p < c.fin) {
    const auto b = static_cast<unsigned char>(*c.p);
    if (b == '"' || b == '\\') {
      if (const char* motivo = decodificarTramo()) return motivo;
      if (b == '"') {
        ++c.p;
        return nullptr;
      }
      if (c.fin - c.p < 2) break;
      const char e = c.p[1];
      c.p += 2;
      const char* motivo = nullptr;
      switch (e) {
        case '"': destino.push_back('"'); break;
        case '\\': destino.push_back('\\'); break;
        case '/': destino.push_back('/'); break;
        case 'b': destino.push_back('\b'); break;
        case 'f': destino.push_back('\f'); break;
        case 'n': destino.push_back('\n'); break;
        case 'r': destino.push_back('\r'); break;
        case 't': destino.push_back('\t'); break;
        case 'u': motivo = escapeUnicode(c, destino); break;
        default: motivo = "escape desconocido en un texto";
      }
      if (motivo) return motivo;
      tramo = c.p;
    } else if (b < 0x20) {
      return b == 0 ? CON_NUL : "caracter de control sin escapar en un texto";
    } else {
      ++c.p;
    }
  }
  return "texto sin comilla de cierre";
}

// A number as JSON writes it; its own text is kept.
const char* numeroJson(Cursor& c, std::string& destino) {
  const char* inicio = c.p;
  if (c.p < c.fin && *c.p == '-') ++c.p;
  if (c.p < c.fin && *c.p == '0') {
    ++c.p;
    if (c.p < c.fin && esCifra(*c.p)) return "un numero empieza con un cero de mas (05 en lugar de 5)";
  } else if (c.p < c.fin && esCifra(*c.p)) {
    while (c.p < c.fin && esCifra(*c.p)) ++c.p;
  } else {
    return "numero mal escrito";
  }
  if (c.p < c.fin && *c.p == '.') {
    ++c.p;
    if (c.p == c.fin || !esCifra(*c.p)) return "numero mal escrito";
    while (c.p < c.fin && esCifra(*c.p)) ++c.p;
  }
  if (c.p < c.fin && (*c.p == 'e' || *c.p == 'E')) {
    ++c.p;
    if (c.p < c.fin && (*c.p == '+' || *c.p == '-')) ++c.p;
    if (c.p == c.fin || !esCifra(*c.p)) return "numero mal escrito";
    while (c.p < c.fin && esCifra(*c.p)) ++c.p;
  }
  destino.assign(inicio, c.p);
  return nullptr;
}

const char* valorJson(Cursor& c, Valor& valor) {
  if (c.p == c.fin) return "falta un valor";
  if (*c.p == '"') {
    valor.cadena = true;
    return cadenaJson(c, valor.texto);
  }
  if (*c.p == '-' || esCifra(*c.p)) {
    valor.cadena = false;
    return numeroJson(c, valor.texto);
  }
  return "valor que no es texto ni numero";
}

const char* objetoJson(std::string_view texto, Fila& fila) {
  Cursor c{texto.data(), texto.data() + texto.size()};
  blancosJson(c);
  if (c.p == c.fin) return "linea vacia";
  if (*c.p != '{') return "la linea no es un objeto JSON";
  ++c.p;
  blancosJson(c);
  bool primero = true;
  while (c.p < c.fin && *c.p != '}') {
    if (!primero) {
      if (*c.p != ',') return "falta una coma entre valores";
      ++c.p;
      blancosJson(c);
    }
    primero = false;
    if (c.p == c.fin || *c.p != '"') return "falta el nombre de un valor";
    std::string nombre;
    if (const char* motivo = cadenaJson(c, nombre)) return motivo;
    for (const std::string& visto : fila.nombres)
      if (visto == nombre) return "un nombre repetido en el objeto";
    blancosJson(c);
    if (c.p == c.fin || *c.p != ':') return "falta ':' tras un nombre";
    ++c.p;
    blancosJson(c);
    Valor valor;
    if (const char* motivo = valorJson(c, valor)) return motivo;
    fila.nombres.push_back(std::move(nombre));
    fila.valores.push_back(std::move(valor));
    blancosJson(c);
  }
  if (c.p == c.fin) return "objeto sin '}' de cierre";
  ++c.p;
  blancosJson(c);
  if (c.p != c.fin) return "texto tras el objeto";
  return nullptr;
}

// A line of blanks only is handed out as an empty row, with no error:
// whether it may be there is the caller's to say.
void lineaJson(Lector& l, const AlLeerFila& alLeer) {
  if (l.fila.error.empty() && l.fila.conTexto) {
    if (const char* motivo = objetoJson(l.renglon, l.fila)) {
      fallar(l, motivo);
      if (motivo == UTF8_INVALIDO) cortar(l, sinUtf8(l.renglon));
    }
  }
  entregar(l, alLeer);
}

void byteJson(Lector& l, char c, const AlLeerFila& alLeer) {
  empezarFila(l);
  const bool trasRetorno = l.trasRetorno;
  l.trasRetorno = c == '\r';
  if (c == '\n') return lineaJson(l, alLeer);
  if (trasRetorno && c != '\r') fallar(l, RETORNO_SOLO), cortar(l, CORTE_RETORNO);
  if (c != ' ' && c != '\t' && c != '\r') l.fila.conTexto = true;
  if (c == '\0') fallar(l, CON_NUL), cortar(l, CORTE_NUL);
  if (cabe(l)) l.renglon.push_back(c);
}

/*** Both ***/

// The input's first bytes against the spreadsheets' signatures: the row
// they open is refused, and nothing past it read, once one is whole.
void mirarFirma(Lector& l, char c) {
  l.firma.push_back(c);
  for (std::string_view firma : FIRMAS_HOJA)
    if (l.firma == firma) fallar(l, HOJA_DE_CALCULO), cortar(l, HOJA_DE_CALCULO);
}

void byteDeEntrada(Lector& l, char c, const AlLeerFila& alLeer) {
  if (l.json)
    byteJson(l, c, alLeer);
  else
    byteCsv(l, c, alLeer);
  if (l.firma.size() < LARGO_FIRMA) mirarFirma(l, c);
  if (c == '\n') ++l.linea;
}

// The first bytes wait until they are known to be, or not to be, the mark.
bool resolverPrincipio(Lector& l, std::string_view& datos, const AlLeerFila& alLeer, bool final) {
  while (!datos.empty() && l.principio.size() < MARCA_BOM.size() &&
         MARCA_BOM.substr(0, l.principio.size() + 1) == l.principio + datos.front()) {
    l.principio.push_back(datos.front());
    datos.remove_prefix(1);
  }
  const bool marca = l.principio == MARCA_BOM;
  if (!marca && datos.empty() && !final) return false;  // still undecided
  l.principioVisto = true;
  if (!marca)
    for (char c : l.principio) byteDeEntrada(l, c, alLeer);
  l.principio.clear();
  return true;
}

}  // namespace

void empezarLector(Lector& lector, bool json) {
  lector = Lector{};
  lector.json = json;
}

void leerBytes(Lector& lector, std::string_view datos, const AlLeerFila& alLeer) {
  if (!lector.principioVisto && !resolverPrincipio(lector, datos, alLeer, false)) return;
  for (char c : datos) byteDeEntrada(lector, c, alLeer);
}

void terminarLector(Lector& lector, const AlLeerFila& alLeer) {
  std::string_view nada;
  if (!lector.principioVisto) resolverPrincipio(lector, nada, alLeer, true);
  if (lector.json) {
    if (lector.filaEmpezada) lineaJson(lector, alLeer);
  } else {
    terminarCsv(lector, alLeer);
  }
}
