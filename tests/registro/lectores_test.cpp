// The CSV and JSON Lines readers fed directly: rows and errors for a table of
// inputs, each fed whole and also one byte at a time (every split point of
// a UTF-8 character, a CRLF, an escape or the byte-order mark), and a line
// of any length held in bounded memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codificacion.h"
#include "lectores.h"

namespace {

// A row as text: "linea: campos|..." or "linea: !error"; JSON as nombre=valor
// with # before a number's text.
std::string describir(const Fila& fila) {
  std::string texto = std::to_string(fila.linea) + ":";
  if (!fila.error.empty()) return texto + " !" + fila.error;
  for (std::size_t i = 0; i < fila.valores.size(); ++i) {
    texto += i == 0 ? " " : "|";
    if (!fila.nombres.empty()) texto += fila.nombres[i] + "=";
    if (!fila.valores[i].cadena) texto += "#";
    texto += fila.valores[i].texto;
  }
  return texto;
}

std::vector<std::string> leer(const std::string& entrada, bool json, std::size_t pieza) {
  std::vector<std::string> filas;
  Lector lector;
  empezarLector(lector, json);
  const AlLeerFila alLeer = [&](const Fila& fila) { filas.push_back(describir(fila)); };
  for (std::size_t i = 0; i < entrada.size(); i += pieza) leerBytes(lector, entrada.substr(i, pieza), alLeer);
  terminarLector(lector, alLeer);
  return filas;
}

struct Caso {
  bool json;
  std::string entrada;
  std::vector<std::string> filas;
};

TEST(Lectores, TablaEnteraYByteAByte) {
  const Caso casos[] = {
      {false, "", {}},
      {false, "a,b\r\nc,d\r\n", {"1: a|b", "2: c|d"}},
      {false, "a,b\nc,d", {"1: a|b", "2: c|d"}},
      {false,
       "\xEF\xBB\xBF"
       "a\r\n",
       {"1: a"}},
      {false,
       "\xEF\xBB"
       "a\r\n",
       {"1: !campo 1: UTF-8 invalido"}},  // not the mark: a piece of UTF-8 gone wrong
      {false, "\xEF\xBB\xBF", {}},
      {false, ",\r\n\r\n", {"1: |", "2: "}},
      {false, "\"a,b\",\"c\"\"d\",\"e\r\nf\"\r\ng\r\n", {"1: a,b|c\"d|e\r\nf", "3: g"}},
      {false, "\"\"\r\n", {"1: "}},
      {false, "a\xC3\xB1\r\n", {"1: a\xF1"}},
      {false, "a\xC3\r\nb\r\n", {"1: !campo 1: UTF-8 invalido", "2: b"}},
      {false, "a,\xE2\x82\xAC\r\n", {"1: !campo 2: un caracter sin byte Latin-1 (solo U+0000 a U+00FF)"}},
      {false, "\xED\xA0\x80\r\n", {"1: !campo 1: UTF-8 invalido"}},      // a surrogate
      {false, "\xF4\x90\x80\x80\r\n", {"1: !campo 1: UTF-8 invalido"}},  // past U+10FFFF
      {false, std::string("a\0b\r\nc\r\n", 8), {"1: !un byte NUL", "2: c"}},
      {false, "a\"b\r\nc\r\n", {"1: !comilla dentro de un campo sin comillas", "2: c"}},
      {false, "\"a\"b,c\r\nd\r\n", {"1: !texto tras la comilla que cierra un campo", "2: d"}},
      {false, "a\rb\r\nc\r\n", {"1: !retorno de carro sin salto de linea", "2: c"}},
      {false, "a\r", {"1: !retorno de carro sin salto de linea"}},
      {false, "x\r\n\"a\r\nb,c\r\n", {"1: x", "2: !comilla sin cerrar"}},
      // The header row's first ',' or ';' is the separator; the other is text.
      {false, "a;b\r\nc;d,e\r\n\"f;g\";h\r\n", {"1: a|b", "2: c|d,e", "3: f;g|h"}},
      {false, "a,b\nc;d,e\n", {"1: a|b", "2: c;d|e"}},
      {false, "\"a;b\",c\nd;e,f\n", {"1: a;b|c", "2: d;e|f"}},
      {false, "a\nb;c\n", {"1: a", "2: b;c"}},  // a header of one column keeps the comma
      // A spreadsheet's signature refuses its row however it is cut.
      {false, std::string("PK\x03\x04\x14\x00\n", 7), {"1: !es una hoja de calculo: guardela como CSV"}},
      {true, "{\"a\":\"x\",\"b\":12}\n{}\n", {"1: a=x|b=#12", "2:"}},
      {true, "\xEF\xBB\xBF{\"a\":\"\\u00f1\\n\\\"\\\\\\/\"}\r\n", {"1: a=\xF1\n\"\\/"}},
      {true, "{\"a\":\"\\ud83d\\ude00\"}\n", {"1: !un caracter sin byte Latin-1 (solo U+0000 a U+00FF)"}},
      {true, "{\"a\":\"\\u0000\"}\n", {"1: !un byte NUL"}},
      {true, "{\"a\":\"\\ud83d\"}\n", {"1: !escape \\u de un sustituto suelto"}},
      {true, "{\"a\":\"\t\"}\n", {"1: !caracter de control sin escapar en un texto"}},
      {true,
       "{\"a\":-0.5e+3}\n{\"a\":01}\n{\"a\":1.}\n",
       {"1: a=#-0.5e+3", "2: !un numero empieza con un cero de mas (05 en lugar de 5)", "3: !numero mal escrito"}},
      {true,
       "{\"a\":null}\n{\"a\":[1]}\n{\"a\":{}}\n",
       {"1: !valor que no es texto ni numero", "2: !valor que no es texto ni numero",
        "3: !valor que no es texto ni numero"}},
      {true,
       "{\"a\":1,\"a\":2}\n{\"a\" 1}\n{\"a\":1,}\n",
       {"1: !un nombre repetido en el objeto", "2: !falta ':' tras un nombre", "3: !falta el nombre de un valor"}},
      {true,
       "\n  \n{\"a\":\"x\"} y\n{\"a\":\"x\"",
       {"1:", "2:", "3: !texto tras el objeto", "4: !objeto sin '}' de cierre"}},
      {true,
       "{\"a\":\"x\xC3\"}\n{\"a\":\"x\\q\"}\n{\"a\":\"x",
       {"1: !UTF-8 invalido", "2: !escape desconocido en un texto", "3: !texto sin comilla de cierre"}},
      {true, std::string("{\"a\":1}\0\n", 9), {"1: !un byte NUL"}},
      {true, "{\"a\":1}\r{\"a\":2}\r", {"1: !retorno de carro sin salto de linea"}},
      {true, "{\"a\":1}\r\r\n{\"a\":2}\r\n", {"1: a=#1", "2: a=#2"}},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(leer(caso.entrada, caso.json, caso.entrada.size() + 1), caso.filas) << caso.entrada;
    EXPECT_EQ(leer(caso.entrada, caso.json, 1), caso.filas) << caso.entrada << " (byte a byte)";
  }
}

// A line of eight megabytes, quoted line ends inside it or not, is
// refused by its number; memory held by the reader never grows past a row.
TEST(Lectores, LineaSinFinEnMemoriaAcotada) {
  for (bool json : {false, true}) {
    for (const std::string& principio : {std::string("\""), std::string("x")}) {
      Lector lector;
      empezarLector(lector, json);
      std::vector<std::string> filas;
      const AlLeerFila alLeer = [&](const Fila& fila) { filas.push_back(describir(fila)); };
      leerBytes(lector, "a\n" + principio, alLeer);
      const std::string trozo(1 << 20, json ? 'y' : 'y');
      for (int i = 0; i < 8; ++i) {
        leerBytes(lector, trozo, alLeer);
        ASSERT_LE(lector.campo.capacity() + lector.renglon.capacity(), 2 * MAXIMO_FILA);
      }
      leerBytes(lector, principio + "\nb\n", alLeer);
      terminarLector(lector, alLeer);
      ASSERT_EQ(filas.size(), 3u) << json;
      EXPECT_EQ(filas[1], "2: !linea de mas de 4096 bytes");
      EXPECT_EQ(filas[2].substr(0, 2), "3:");
    }
  }
}

// What importar needs beside the rows: whether a row held anything but its
// line end, and whether the input can be read past it, known as soon as
// the byte that decides it is read, before the row ends (it may never).
TEST(Lectores, LineasVaciasYCortes) {
  struct CasoCorte {
    bool json;
    std::string entrada;         // fed without an end: the last row is still open
    std::vector<bool> conTexto;  // each row handed out
    const char* corte;           // the open row's, or the last handed out's when none is open
  };
  const std::string nul("x\0y", 3);
  const CasoCorte casos[] = {
      {false, "a\r\n\r\n\n\"\"\r\n", {true, false, false, true}, nullptr},
      {true, "{}\n \t\r\n\n", {true, false, false}, nullptr},
      {false, "a\r\n" + nul, {true}, "byte NUL"},
      {true, "{}\n" + nul, {true}, "byte NUL"},
      {false, "a\r\nb\xE9,c", {true}, UTF8_INVALIDO},
      {true, "{\"a\":\"\xE9\"}\n", {true}, UTF8_INVALIDO},
      {false, "a\rb", {}, "retorno de carro"},
      {true, "{}\r{}", {}, "retorno de carro"},
      {false, "a\n\"" + std::string(MAXIMO_FILA + 1, 'x'), {true}, "mas de"},
      {false, "\x93x\x94,b", {}, NO_UTF8_WINDOWS_1252},
      {false, "a\r\nb\xE9\xE2\x80\x9C,c", {true}, UTF8_INVALIDO},  // the quote is UTF-8: the rest is Latin-1
      {true, "{\"a\":\"\x80\"}\n", {true}, NO_UTF8_WINDOWS_1252},
      // A spreadsheet's own file, known by its first bytes, before its first NUL.
      {false, "PK\x03\x04", {}, "hoja de calculo"},
      {true, std::string("PK\x03\x04\x14\x00", 6), {}, "hoja de calculo"},
      {false, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", {}, "hoja de calculo"},
      {false, "a\nPK\x03\x04", {true}, nullptr},  // only at the start
  };
  for (const CasoCorte& caso : casos) {
    SCOPED_TRACE(caso.entrada);
    Lector lector;
    empezarLector(lector, caso.json);
    std::vector<bool> conTexto;
    const char* ultimo = nullptr;
    leerBytes(lector, caso.entrada, [&](const Fila& fila) {
      conTexto.push_back(fila.conTexto);
      ultimo = fila.corte;
    });
    EXPECT_EQ(conTexto, caso.conTexto);
    const char* corte = lector.filaEmpezada ? lector.fila.corte : ultimo;
    if (!caso.corte) {
      EXPECT_EQ(corte, nullptr);
    } else if (caso.corte == UTF8_INVALIDO || caso.corte == NO_UTF8_WINDOWS_1252) {
      EXPECT_EQ(corte, caso.corte);
    } else {
      ASSERT_NE(corte, nullptr);
      EXPECT_NE(std::string(corte).find(caso.corte), std::string::npos) << corte;
    }
  }
}

}  // namespace
