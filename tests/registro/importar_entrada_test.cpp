// What importar takes in and what registro says back: hostile bytes in
// names, values, arguments and stored codes never reach the terminal as
// control sequences or invalid UTF-8; files as spreadsheets save them are
// read (separator, case, trailing empty lines) or refused with a hint (not
// UTF-8, CR-only line ends); options before or after the order; and inputs
// with any number of bad rows, or none that ends, finish in bounded memory.
#include <algorithm>
#include <cstdint>
#include <fstream>

#include "registro_prueba.h"

using namespace prueba;
using namespace std::string_literals;

namespace {

const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string CAB_NOTAS = "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\r\n";

// Why `texto` could drive a terminal: a control byte but LF, DEL, a C1
// control (U+0080 to U+009F) or bytes that are not UTF-8; empty when none.
std::string peligro(std::string_view texto) {
  for (std::size_t i = 0; i < texto.size();) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return "control byte at " + std::to_string(i);
    const std::size_t largo = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
    if (largo == 0 || i + largo > texto.size()) return "not UTF-8 at " + std::to_string(i);
    std::uint32_t punto = largo == 1 ? c : c & (0x7F >> largo);
    for (std::size_t k = 1; k < largo; ++k) {
      const auto b = static_cast<unsigned char>(texto[i + k]);
      if ((b & 0xC0) != 0x80) return "not UTF-8 at " + std::to_string(i);
      punto = (punto << 6) | (b & 0x3F);
    }
    static constexpr std::uint32_t MINIMO[] = {0, 0, 0x80, 0x800, 0x10000};
    if (punto < MINIMO[largo] || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF))
      return "not UTF-8 at " + std::to_string(i);
    if (punto >= 0x80 && punto < 0xA0) return "C1 control at " + std::to_string(i);
    i += largo;
  }
  return {};
}

TEST(MensajesVisibles, NingunByteDeLaEntradaManejaLaTerminal) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> argumentos;
    std::string entrada;
    std::string notasGuardadas;  // NOTAALUMNO.txt, when the case reads one
    std::string visto;           // how the hostile bytes must show
  };
  const Caso casos[] = {
      {"cabecera que pone el titulo de la terminal",
       {"importar", "alumnos", "-"},
       "codigo,\x1b]0;tomado\x07,nombre,edad\r\n",
       "",
       "columna desconocida: \"\\x1b]0;tomado\\x07\""},
      {"cabecera con un CSI de C1 en UTF-8",
       {"importar", "cursos", "-"},
       "codigo,\xC2\x9B"
       "2J,creditos\r\n",
       "",
       "\\u009b2J"},
      {"cabecera con acentos: se muestra como UTF-8",
       {"importar", "alumnos", "-"},
       "C\xC3\xB3"
       "digo,apellido,nombre,edad\r\n",
       "",
       "columna desconocida: \"C\xC3\xB3"
       "digo\""},
      {"clave JSON escapada con ESC",
       {"importar", "--formato", "json", "cursos", "-"},
       "{\"\\u001b[2J\":1}\n",
       "",
       "nombre desconocido: \"\\x1b[2J\""},
      {"texto buscado", {"buscar", "\x1b[31mrojo"}, "", "", "ningun alumno contiene \"\\x1b[31mrojo\""},
      // DEL and U+0080 at the edges of the controls: the first byte past the
      // printable ASCII, the first C1 control.
      {"texto buscado con DEL",
       {"buscar",
        "a\x7F"
        "b"},
       "",
       "",
       "ningun alumno contiene \"a\\x7fb\""},
      {"cabecera con U+0080 en UTF-8",
       {"importar", "cursos", "-"},
       "codigo,\xC2\x80"
       "x,creditos\r\n",
       "",
       "columna desconocida: \"\\u0080x\""},
      {"codigo de boletin que no es UTF-8",
       {"boletin",
        "\x9B"
        "1m"},
       "",
       "",
       "\\x9b1m"},
      {"orden desconocida", {"\x07orden"}, "", "", "orden desconocida: \\x07orden"},
      {"opcion desconocida", {"exportar", "--\x1b[2J"}, "", "", "--\\x1b[2J"},
      {"tipo desconocido", {"exportar", "\x1b[2J"}, "", "", "tipo de registro desconocido: \\x1b[2J"},
      {"directorio de -C", {"-C", "no\x1b]2;x\x07", "verificar"}, "", "", "directorio no\\x1b]2;x\\x07: no existe"},
      {"archivo de entrada",
       {"importar", "alumnos", "a\x1b[Kb.csv"},
       "",
       "",
       "no se puede leer a\\x1b[Kb.csv: no existe"},
      {"codigos guardados que verificar cita",
       {"verificar"},
       "",
       nota("\x1b]0;t\x07", "\x9B\xE9", {1, 1, 1, 1, 1}),
       "no registrado: \\x1b]0;t\\x07"},
      {"codigo de curso guardado en Latin-1 con un C1",
       {"verificar"},
       "",
       nota("A", "\x9B\xE9", {1, 1, 1, 1, 1}),
       "no registrado: \\u009b\xC3\xA9"},
      {"codigo de alumno guardado con DEL",
       {"verificar"},
       "",
       nota("A\x7F", "B", {1, 1, 1, 1, 1}),
       "notas de un alumno no registrado: A\\x7f"},
      {"codigo de curso guardado con U+0080 en Latin-1",
       {"verificar"},
       "",
       nota("A", "B\x80", {1, 1, 1, 1, 1}),
       "notas de un curso no registrado: B\\u0080"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    d.escribir("ALUMNO.txt", ANA);
    if (!caso.notasGuardadas.empty()) d.escribir("NOTAALUMNO.txt", caso.notasGuardadas);
    const Resultado r = ejecutar(d.ruta(), caso.argumentos, caso.entrada);
    EXPECT_NE(r.estado, 0) << r;
    const std::string todo = r.errores + r.salida;
    EXPECT_EQ(peligro(todo), "") << todo;
    EXPECT_NE(todo.find(caso.visto), std::string::npos) << todo;
  }
}

// Files as spreadsheets and editors save them, given by name.
TEST(Importar, HojasDeCalculo) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> argumentos;  // before the file's name
    std::string hoja;
    int estado;
    std::string guardado;  // the kind's file afterwards; "" when none
    std::string enErrores;
  };
  const Caso casos[] = {
      {"punto y coma, CRLF y lineas vacias al final",
       {"alumnos"},
       "codigo;apellido;nombre;edad\r\n12345678A;Perez;Ana;20\r\n\r\n\r\n",
       0,
       ANA,
       ""},
      {"marca BOM, LF, nombres en mayusculas, linea vacia al final",
       {"alumnos"},
       "\xEF\xBB\xBF"
       "Codigo,APELLIDO,Nombre,EDAD\n12345678A,Perez,Ana,20\n\n",
       0,
       ANA,
       ""},
      // Codes no student or course could hold: the separators are the point.
      {"punto y coma: la coma es texto, el punto y coma entre comillas tambien",
       {"--permitir-desconocidos", "notas"},
       "codigoAlumno;codigoCurso;practica1;practica2;practica3;examenParcial;examenFinal\r\n\"a;b\";c,d;1;2;3;4;5\r\n",
       0,
       nota("a;b", "c,d", {1, 2, 3, 4, 5}),
       ""},
      {"JSON con lineas vacias al final",
       {"--formato", "json", "alumnos"},
       "{\"codigo\":\"12345678A\",\"apellido\":\"Perez\",\"nombre\":\"Ana\",\"edad\":20}\r\n\r\n\n",
       0,
       ANA,
       ""},
      {"Latin-1: no es UTF-8",
       {"alumnos"},
       "codigo;apellido;nombre;edad\r\n12345678A;P\xE9rez;Ana;20\r\n12345678B;Perez;Ana;99\r\n",
       1,
       "",
       "registro: hoja.csv no es UTF-8 (linea 2): conviertalo, por ejemplo con iconv -f latin1 -t utf-8"},
      // Bytes 0x80-0x9F that Windows-1252 prints and Latin-1 does not say
      // which of the two the file is in; the continuation bytes of valid
      // UTF-8 beside them say nothing.
      {"comillas de Windows-1252 en la cabecera",
       {"alumnos"},
       "\x93"
       "codigo\x94,apellido,nombre,edad\r\n",
       1,
       "",
       "registro: hoja.csv no es UTF-8 (linea 1): conviertalo, por ejemplo con iconv -f windows-1252 -t utf-8"},
      {"euro de Windows-1252 en JSON",
       {"--formato", "json", "alumnos"},
       "{\"codigo\":\"12345678A\",\"apellido\":\"Perez\",\"nombre\":\"Ana\",\"edad\":20}\n"
       "{\"codigo\":\"12345678B\",\"apellido\":\"\x80\",\"nombre\":\"Ana\",\"edad\":20}\n",
       1,
       "",
       "hoja.csv no es UTF-8 (linea 2): conviertalo, por ejemplo con iconv -f windows-1252 -t utf-8"},
      {"Latin-1 junto a comillas en UTF-8",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r\n12345678A,P\xE9rez\xE2\x80\x9C,Ana,20\r\n",
       1,
       "",
       "hoja.csv no es UTF-8 (linea 2): conviertalo, por ejemplo con iconv -f latin1 -t utf-8"},
      {"0x81, que Windows-1252 no tiene: Latin-1",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r\n12345678A,P\x81rez,Ana,20\r\n",
       1,
       "",
       "hoja.csv no es UTF-8 (linea 2): conviertalo, por ejemplo con iconv -f latin1 -t utf-8"},
      // The files of a spreadsheet itself, known by their first bytes.
      {"xlsx u ods: un archivo ZIP",
       {"alumnos"},
       "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00[Content_Types].xml"s,
       1,
       "",
       "registro: hoja.csv es una hoja de calculo: guardela como CSV\n"},
      {"ods en JSON",
       {"--formato", "json", "alumnos"},
       "PK\x03\x04\x0a\x00\x00\x00\x00\x00mimetypeapplication/vnd.oasis.opendocument.spreadsheet"s,
       1,
       "",
       "registro: hoja.csv es una hoja de calculo: guardela como CSV\n"},
      {"xls: un archivo OLE2",
       {"alumnos"},
       "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00\n>\x00\x03\x00"s,
       1,
       "",
       "registro: hoja.csv es una hoja de calculo: guardela como CSV\n"},
      {"texto que empieza como ZIP pero no lo es",
       {"alumnos"},
       "PK,apellido,nombre,edad\r\n",
       1,
       "",
       "columna desconocida: \"PK\" (se esperan codigo, apellido, nombre, edad)"},
      // The rows of separators alone a spreadsheet writes for empty lines of
      // its table are empty lines.
      {"filas de campos vacios tras la tabla",
       {"alumnos"},
       "codigo;apellido;nombre;edad\r\n12345678A;Perez;Ana;20\r\n;;;\r\n;;;\r\n\r\n\"\";;;\r\n",
       0,
       ANA,
       ""},
      {"fila de campos vacios entre filas",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r\n,,,\r\n12345678A,Perez,Ana,20\r\n",
       1,
       "",
       "registro: linea 2: linea vacia"},
      {"fila con un blanco no es una fila vacia",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r\n12345678A,Perez,Ana,20\r\n, ,,\r\n",
       1,
       "",
       "registro: linea 3: codigo: no tiene la forma de 8 cifras y 1 letra: \"\""},
      {"linea vacia entre filas",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r\n\r\n12345678A,Perez,Ana,20\r\n",
       1,
       "",
       "registro: linea 2: linea vacia"},
      {"fin de linea CR solo",
       {"alumnos"},
       "codigo,apellido,nombre,edad\r12345678A,Perez,Ana,20\r",
       1,
       "",
       "se dejo de leer en la linea 1: las lineas terminan en un retorno de carro solo"},
      {"JSON con CR solo",
       {"--formato", "json", "alumnos"},
       "{\"codigo\":\"12345678A\",\"apellido\":\"Perez\",\"nombre\":\"Ana\",\"edad\":20}\r{}\r",
       1,
       "",
       "retorno de carro solo"},
      {"JSON: un cero a la izquierda",
       {"--formato", "json", "alumnos"},
       "{\"codigo\":\"12345678A\",\"apellido\":\"Perez\",\"nombre\":\"Ana\",\"edad\":05}\n",
       1,
       "",
       "linea 1: un numero empieza con un cero de mas (05 en lugar de 5)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    d.escribir("hoja.csv", caso.hoja);
    std::vector<std::string> argumentos{"importar"};
    argumentos.insert(argumentos.end(), caso.argumentos.begin(), caso.argumentos.end());
    argumentos.push_back("hoja.csv");
    const Resultado r = ejecutar(d.ruta(), argumentos);
    EXPECT_EQ(r.estado, caso.estado) << r;
    const std::string archivo = caso.argumentos.back() == "alumnos" ? "ALUMNO.txt" : "NOTAALUMNO.txt";
    EXPECT_EQ(d.leer(archivo), caso.guardado);
    if (!caso.enErrores.empty()) {
      EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << r;
    }
  }
}

// An order's options go before its word or after it, and counts of one
// read in the singular.
TEST(Ordenes, OpcionesAntesDeLaOrdenYCuentasDeUno) {
  Directorio d;
  d.escribir("CURSO.txt", curso("AB123C", "Fisica", 4));
  const Resultado antes = ejecutar(d.ruta(), {"--formato", "csv", "exportar", "cursos"});
  const Resultado despues = ejecutar(d.ruta(), {"exportar", "cursos", "--formato=csv"});
  EXPECT_EQ(antes.estado, 0) << antes;
  EXPECT_EQ(antes.salida, "codigo,nombre,creditos\r\nAB123C,Fisica,4\r\n");
  EXPECT_EQ(despues.salida, antes.salida);

  d.escribir("uno.csv", "codigo,apellido,nombre,edad\r\n12345678A,Perez,Ana,20\r\n");
  const Resultado simulado = ejecutar(d.ruta(), {"--simular", "importar", "alumnos", "uno.csv"});
  EXPECT_EQ(simulado.salida, "ALUMNO.txt: 1 registro pasa; simulacion: no se guardo nada\n") << simulado;
  const Resultado importado = ejecutar(d.ruta(), {"importar", "alumnos", "uno.csv"});
  EXPECT_EQ(importado.salida, "ALUMNO.txt: 1 registro importado\n") << importado;
  const Resultado verificado = ejecutar(d.ruta(), {"verificar"});
  EXPECT_EQ(verificado.salida, "sin problemas: 1 alumno, 1 curso, 0 notas\n") << verificado;
}

// registro importar run with its standard input on `entrada` (a file or a
// device): its exit status, its peak resident memory and its messages.
// Killed, and the test failed, past two minutes.
Resultado importarDesde(const Directorio& d, const std::string& entrada, std::vector<std::string> argumentos) {
  argumentos.insert(argumentos.begin(), "importar");
  return arnes::ejecutar(
      {.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = d.ruta(), .entradaDesde = entrada}, {},
      std::chrono::minutes(2));
}

std::size_t lineas(const std::string& texto) {
  return static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n'));
}

// Ten million refused rows cost no more memory than a hundred thousand:
// the first 100 are listed, the rest counted.
TEST(Importar, FilasMalasSinLimiteEnMemoriaAcotada) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine: the peak then follows
  // what was allocated over the run, not what the program holds.
  GTEST_SKIP() << "the peak memory is measured in the build without AddressSanitizer";
#endif
  Directorio d;
  Resultado corridas[2];
  const std::uint64_t filas[2] = {100000, 10000000};
  for (int i = 0; i < 2; ++i) {
    // Written in pieces: the test's own memory, which the child starts
    // with, stays small.
    {
      std::ofstream hoja(d.en("malas.csv"), std::ios::binary);
      hoja << "codigo,nombre,creditos\n";
      std::string filasX;
      for (std::size_t k = 0; k < 50000; ++k) filasX += "x\n";
      for (std::uint64_t f = 0; f < filas[i]; f += 50000) hoja << filasX;
      ASSERT_TRUE(hoja.good());
    }
    corridas[i] = importarDesde(d, d.en("malas.csv"), {"cursos", "-"});
    const Resultado& c = corridas[i];
    EXPECT_EQ(c.estado, 1) << c.errores;
    EXPECT_EQ(lineas(c.errores), 102u) << c.errores.substr(0, 400);
    EXPECT_NE(c.errores.find("registro: linea 2: 1 campo; la cabecera tiene 3\n"), std::string::npos);
    EXPECT_NE(c.errores.find("registro: linea 101: "), std::string::npos);
    EXPECT_EQ(c.errores.find("registro: linea 102: "), std::string::npos);
    EXPECT_NE(c.errores.find("y " + std::to_string(filas[i] - 100) + " filas rechazadas mas"), std::string::npos);
    EXPECT_NE(c.errores.find(std::to_string(filas[i]) + " filas rechazadas; no se guardo nada en CURSO.txt"),
              std::string::npos);
  }
  std::printf("peak RSS: %ld KiB for %llu bad rows, %ld KiB for %llu\n", corridas[0].memoriaKiB,
              static_cast<unsigned long long>(filas[0]), corridas[1].memoriaKiB,
              static_cast<unsigned long long>(filas[1]));
  EXPECT_LT(corridas[1].memoriaKiB, corridas[0].memoriaKiB + 8 * 1024);
  EXPECT_FALSE(d.existe("CURSO.txt"));
}

// An input that never ends and can never become valid (NUL bytes without
// end) stops being read, said so, in either form.
TEST(Importar, EntradaSinFinQueNoPuedeSerValida) {
  for (const std::vector<std::string>& argumentos :
       {std::vector<std::string>{"alumnos", "-"}, std::vector<std::string>{"--formato", "json", "notas", "-"}}) {
    Directorio d;
    const Resultado c = importarDesde(d, "/dev/zero", argumentos);
    EXPECT_EQ(c.estado, 1) << c.errores;
    EXPECT_NE(c.errores.find("registro: linea 1: un byte NUL\n"), std::string::npos) << c.errores;
    EXPECT_NE(c.errores.find("registro: se dejo de leer en la linea 1: no es un archivo de texto"), std::string::npos)
        << c.errores;
    EXPECT_NE(c.errores.find("registro: 1 fila rechazada; no se guardo nada"), std::string::npos) << c.errores;
    EXPECT_FALSE(d.existe("ALUMNO.txt"));
    EXPECT_FALSE(d.existe("NOTAALUMNO.txt"));
  }
}

}  // namespace
