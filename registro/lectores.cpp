#include "lectores.h"

#include "codificacion.h"
#include "json.h"

namespace {

constexpr std::string_view MARCA_BOM = "\xEF\xBB\xBF";

// How a spreadsheet's own files start: a ZIP archive (xlsx, ods), an OLE2
// compound file (xls). No text file starts so: they hold control bytes.
constexpr std::string_view FIRMAS_HOJA[] = {"PK\x03\x04", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"};
constexpr std::size_t LARGO_FIRMA = 8;  // the longest of them

constexpr const char* RETORNO_SOLO = "retorno de carro sin salto de linea";

// Why the rest of an input cannot be read as meant (Fila::corte).
constexpr const char* CORTE_NUL = "no es un archivo de texto (tiene un byte NUL; si es UTF-16, guardelo como UTF-8)";
constexpr const char* CORTE_RETORNO =
    "las lineas terminan en un retorno de carro solo (CR sin LF): guarde el archivo con fin de linea LF o CRLF";
const char* corteLarga() {
  // `corte` is a bare pointer, so the text built here is static and outlives the rows that point
  // to it.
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
  // The first reason stays until entregar clears it for the next row.
  if (!l.fila.corte) l.fila.corte = motivo;
}

void empezarFila(Lector& l) {
  if (l.filaEmpezada) return;
  l.filaEmpezada = true;
  l.fila.linea = l.linea;
}

void entregar(Lector& l, const AlLeerFila& alLeer) {
  // The row is cleared right after this call, so alLeer must take what it wants during it. The
  // separator, the line count and the CSV state are not reset here, since they belong to the whole
  // input.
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
  // True once in a row, at the first byte too many. Later bytes are still counted and still pass
  // through the caller, which has to find where the row ends.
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
  // A row already refused gathers no more text, however long it is.
  if (l.fila.error.empty()) l.campo.push_back(c);
}

void finDeFila(Lector& l, const AlLeerFila& alLeer) {
  terminarCampo(l);
  // Waits for a row with text, so blank lines before the header leave the separator open.
  if (!l.separador && l.fila.conTexto) l.separador = ',';  // a header of one column
  entregar(l, alLeer);
  l.estado = Estado::InicioCampo;
}

// The separator, CR or LF after a field's text ends the field: true when
// `c` was one of them and has been taken. The first ',' or ';' of the
// header row is the separator; the other one is text.
bool cerrarCampo(Lector& l, char c, const AlLeerFila& alLeer) {
  // Commas inside quotes never get here, so a quoted header name cannot decide the separator.
  if ((c == ',' || c == ';') && !l.separador) l.separador = c;
  if (c == l.separador) {
    terminarCampo(l);
    l.estado = Estado::InicioCampo;
    return true;
  }
  switch (c) {
    // The row does not end yet: byteCsv first waits to see whether LF follows.
    case '\r': l.estado = Estado::TrasRetorno; return true;
    case '\n': finDeFila(l, alLeer); return true;
    default: return false;
  }
}

void byteCsv(Lector& l, char c, const AlLeerFila& alLeer) {
  empezarFila(l);
  cabe(l);
  if (c != '\r' && c != '\n') l.fila.conTexto = true;
  if (c == '\0') fallar(l, BYTE_NUL), cortar(l, CORTE_NUL);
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
  // No row is open when the input ended with a line end, so no empty row is added after it.
  if (!l.filaEmpezada) return;
  // These errors must be set before finDeFila, which would otherwise store the unfinished field as
  // a good value.
  if (l.estado == Estado::EnComillas) fallar(l, "comilla sin cerrar");
  if (l.estado == Estado::TrasRetorno) fallar(l, RETORNO_SOLO);
  finDeFila(l, alLeer);
}

/*** JSON Lines ***/

// A row is one object of texts and numbers, its texts in the register's
// bytes, each name once.
const FormaJson FILA_JSON = {
    .latin1 = true,
    .nombresUnicos = true,
    .raiz = bitJson(TipoJson::Objeto),
    .otraRaiz = "la linea no es un objeto JSON",
    .dentro = bitJson(TipoJson::Texto) | bitJson(TipoJson::Numero),
    .otroDentro = "valor que no es texto ni numero",
};

// A line of blanks only is handed out as an empty row, with no error:
// whether it may be there is the caller's to say.
void lineaJson(Lector& l, const AlLeerFila& alLeer) {
  if (l.fila.error.empty() && l.fila.conTexto) {
    if (const char* motivo = leerJsonSegun(l.renglon, FILA_JSON, l.objeto)) {
      fallar(l, motivo);
      if (motivo == UTF8_INVALIDO) cortar(l, sinUtf8(l.renglon));
    } else {
      for (const auto& [nombre, valor] : l.objeto.miembros) {
        l.fila.nombres.push_back(nombre);
        l.fila.valores.push_back({valor.texto, valor.tipo == TipoJson::Texto});
      }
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
  if (c == '\0') fallar(l, BYTE_NUL), cortar(l, CORTE_NUL);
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

// Inline: it is called once a byte, and the optimiser left it a call when
// the code around it grew.
inline void byteDeEntrada(Lector& l, char c, const AlLeerFila& alLeer) {
  if (l.json)
    byteJson(l, c, alLeer);
  else
    byteCsv(l, c, alLeer);
  if (l.firma.size() < LARGO_FIRMA) mirarFirma(l, c);
  if (c == '\n') ++l.linea;
}

// The first bytes wait until they are known to be, or not to be, the mark.
bool resolverPrincipio(Lector& l, std::string_view& datos, const AlLeerFila& alLeer, bool final) {
  // Holds bytes back only while they match the mark, across calls if need be. With EF BB 41, the
  // first two wait, 41 does not match, and the two are then read as ordinary input before the
  // caller goes on with 41.
  while (!datos.empty() && l.principio.size() < MARCA_BOM.size() &&
         MARCA_BOM.substr(0, l.principio.size() + 1) == l.principio + datos.front()) {
    l.principio.push_back(datos.front());
    datos.remove_prefix(1);
  }
  const bool marca = l.principio == MARCA_BOM;
  // With `final` set nothing more will come, so a partial mark is settled as data.
  if (!marca && datos.empty() && !final) return false;  // still undecided
  l.principioVisto = true;
  if (!marca)
    for (char c : l.principio) byteDeEntrada(l, c, alLeer);
  l.principio.clear();
  return true;
}

}  // namespace

void empezarLector(Lector& lector, bool json) {
  // Replaces the whole state, so a Lector can be used again for another input.
  lector = Lector{};
  lector.json = json;
}

void leerBytes(Lector& lector, std::string_view datos, const AlLeerFila& alLeer) {
  // `datos` is passed by reference and loses the bytes taken for the mark, so the loop below
  // starts after them.
  if (!lector.principioVisto && !resolverPrincipio(lector, datos, alLeer, false)) return;
  for (char c : datos) byteDeEntrada(lector, c, alLeer);
}

void terminarLector(Lector& lector, const AlLeerFila& alLeer) {
  std::string_view nada;
  // Comes before the checks on filaEmpezada, since the bytes held back may be the ones that open a
  // row.
  if (!lector.principioVisto) resolverPrincipio(lector, nada, alLeer, true);
  if (lector.json) {
    if (lector.filaEmpezada) lineaJson(lector, alLeer);
  } else {
    terminarCsv(lector, alLeer);
  }
}
