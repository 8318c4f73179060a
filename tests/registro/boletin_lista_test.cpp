// boletin (one code and --todos) and lista run as a user would, in the text,
// CSV and JSON forms: whole outputs for a small register, the means and
// their rounding at the half-hundredth, courses not stored, codes with
// grades and no student, a course nobody takes, the class list's order, a
// code stored twice; on the printable page, the class chart's bands and
// stored text kept as text; and in every form, the grades' headings that
// come from the field table.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <ctime>
#include <regex>
#include <sstream>

#include "clases.h"
#include "registro_prueba.h"
#include "rotulos.h"

using namespace prueba;

namespace {

// Ages 20, 0 and 60 take in both ends of the 0..60 range that verificar_archivos.h accepts. Luis's
// code ends in a small b on purpose: the Boletin cases ask for 87654321B and expect it not to be
// found.
const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string LUIS = alumno("87654321b", "Gomez", "Luis", 0);
const std::string JUAN = alumno("11111111C", "Perezoso", "Juan", 60);
const std::string FISICA = curso("AB123C", "Fisica", 4);
const std::string QUIMICA = curso("CD456E", "Quimica", 3);
const std::string NADIE = curso("EF789G", "Latin", 2);  // no grade names it

// Ana has three grade records, one of them for a course that is not stored. Luis and Juan have
// none, and 99999999Z has a grade but no student record. The expected outputs below are worked out
// by hand from these bytes, so a change here means recomputing them.
void registroEjemplo(const Directorio& d) {
  d.escribir("ALUMNO.txt", ANA + LUIS + JUAN);
  d.escribir("CURSO.txt", FISICA + QUIMICA + NADIE);
  d.escribir("NOTAALUMNO.txt",
             nota("12345678A", "AB123C", {10, 12, 14, 0, 20}) + nota("12345678A", "ZZ999Z", {1, 2, 3, 4, 5}) +
                 nota("99999999Z", "AB123C", {20, 20, 20, 20, 19}) + nota("12345678A", "CD456E", {0, 0, 0, 0, 1}));
}

// One run and what it must give. The whole of standard output is compared, while enErrores need
// only appear somewhere in standard error.
struct Caso {
  std::vector<std::string> argumentos;
  int estado;
  std::string salida;
  // An empty string is found in any text, so a case that leaves this out checks nothing about
  // standard error.
  std::string enErrores = "";
};

// The command as typed, put in failure messages to tell which row of a table failed.
std::string textoDe(const std::vector<std::string>& argumentos) {
  std::string orden;
  for (const auto& a : argumentos) orden += a + " ";
  return orden;
}

// The day a text form says it was printed, as a fixed word: the tables
// compare whole outputs (Texto.LaFechaEsLaDeHoy checks the day itself).
std::string conFechaFija(const std::string& salida) {
  static const std::regex fecha("(^|\n)Fecha:( +)[0-9]{1,2} de [a-z]+ de [0-9]{4}\n");
  return std::regex_replace(salida, fecha, "$1Fecha:$2HOY\n");
}

void comprobar(const Directorio& d, const Caso& caso) {
  Resultado r = ejecutar(d.ruta(), caso.argumentos);
  r.salida = conFechaFija(r.salida);
  EXPECT_EQ(r.estado, caso.estado) << textoDe(caso.argumentos) << "\n" << r;
  EXPECT_EQ(r.salida, caso.salida) << textoDe(caso.argumentos) << "\n" << r;
  EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << textoDe(caso.argumentos) << "\n" << r;
}

// Constants of one file are initialised in the order written, and BOLETIN_ANA and
// BOLETIN_SIN_ALUMNO copy this text while being built, so it has to stay above them.
const std::string CABECERA_NOTAS = "Curso  Practica 1 Practica 2 Practica 3 Examen parcial Examen final Promedio\n";

// Every card ends with the lines to sign.
const std::string FIRMAS =
    "\n\n\n"
    "__________________________________      __________________________________\n"
    "Firma del tutor                         Firma del padre, madre o apoderado\n";

// No age on a card for people; each average with its mark against 11.
const std::string BOLETIN_ANA =
    "Boletin de notas\nFecha:     HOY\n"
    "Codigo:    12345678A\n"
    "Apellido:  Perez\n"
    "Nombre:    Ana\n"
    "\n" +
    CABECERA_NOTAS +
    "AB123C         10         12         14              0           20    11.20\n"
    "       Fisica, 4 creditos                                           Aprobado\n"
    "ZZ999Z          1          2          3              4            5     3.00\n"
    "       (curso no registrado)                                     Desaprobado\n"
    "CD456E          0          0          0              0            1     0.20\n"
    "       Quimica, 3 creditos                                       Desaprobado\n"
    "\n"
    // (56 + 15 + 1) / 15 = 4.8; (56 * 4 + 1 * 3) / (5 * 7) = 6.4857...
    "Promedio simple de los cursos:   4.80  Desaprobado\n"
    "Promedio ponderado por creditos: 6.49  Desaprobado\n"
    "                                 (sin contar 1 curso no registrado)\n" +
    FIRMAS;

const std::string BOLETIN_LUIS =
    "Boletin de notas\nFecha:     HOY\nCodigo:    87654321b\nApellido:  Gomez\nNombre:    Luis\n\nSin notas.\n" + FIRMAS;
const std::string BOLETIN_JUAN =
    "Boletin de notas\nFecha:     HOY\nCodigo:    11111111C\nApellido:  Perezoso\nNombre:    Juan\n\nSin notas.\n" + FIRMAS;
const std::string BOLETIN_SIN_ALUMNO =
    "Boletin de notas\nFecha:     HOY\n"
    "Codigo:    99999999Z  (alumno no registrado)\n"
    "\n" +
    CABECERA_NOTAS +
    "AB123C         20         20         20             20           19    19.80\n"
    "       Fisica, 4 creditos                                           Aprobado\n"
    "\n"
    "Promedio simple de los cursos:   19.80  Aprobado\n"
    "Promedio ponderado por creditos: 19.80  Aprobado\n" +
    FIRMAS;

const std::string CSV_BOLETIN =
    "codigo,apellido,nombre,edad,codigoCurso,nombreCurso,creditos,practica1,practica2,practica3,examenParcial,"
    "examenFinal,promedio,promedioSimple,promedioPonderado\r\n";
const std::string CSV_LISTA =
    "codigoCurso,nombreCurso,creditos,codigo,apellido,nombre,practica1,practica2,practica3,examenParcial,"
    "examenFinal,promedio,alumnos,masBajo,masAlto\r\n";
const std::string CABECERA_LISTA = "Codigo    Apellido    Nombre     Pract.1 Pract.2 Pract.3 Parcial Final Promedio\n";

TEST(Boletin, Tabla) {
  Directorio d;
  registroEjemplo(d);
  const Caso casos[] = {
      {{"boletin", "12345678A"}, 0, BOLETIN_ANA},
      {{"boletin", "99999999Z"}, 0, BOLETIN_SIN_ALUMNO},
      {{"boletin", "87654321b"}, 0, BOLETIN_LUIS},
      {{"boletin", "87654321B"}, 1, "", "registro: no hay alumno ni notas con el codigo 87654321B\n"},
      // Small letters for a code stored in capitals are hinted; not when the
      // capitals are not stored either.
      {{"boletin", "12345678a"},
       1,
       "",
       "registro: no hay alumno ni notas con el codigo 12345678a; los codigos se guardan en mayusculas: 12345678A\n"},
      {{"boletin", "11111112c"}, 1, "", "registro: no hay alumno ni notas con el codigo 11111112c\n"},
      // Every student in the order stored, then the codes with grades and no
      // student, a form feed between two.
      {{"boletin", "--todos"},
       0,
       BOLETIN_ANA + "\f\n" + BOLETIN_LUIS + "\f\n" + BOLETIN_JUAN + "\f\n" + BOLETIN_SIN_ALUMNO},
      {{"boletin", "--formato", "csv", "--todos"},
       0,
       CSV_BOLETIN + "12345678A,Perez,Ana,20,AB123C,Fisica,4,10,12,14,0,20,11.20,4.80,6.49\r\n"
                     "12345678A,Perez,Ana,20,ZZ999Z,(curso no registrado),,1,2,3,4,5,3.00,4.80,6.49\r\n"
                     "12345678A,Perez,Ana,20,CD456E,Quimica,3,0,0,0,0,1,0.20,4.80,6.49\r\n"
                     "87654321b,Gomez,Luis,0,,,,,,,,,,,\r\n"
                     "11111111C,Perezoso,Juan,60,,,,,,,,,,,\r\n"
                     "99999999Z,,,,AB123C,Fisica,4,20,20,20,20,19,19.80,19.80,19.80\r\n"},
      {{"boletin", "--formato", "json", "99999999Z"},
       0,
       "{\"codigo\":\"99999999Z\",\"apellido\":null,\"nombre\":null,\"edad\":null,\"codigoCurso\":\"AB123C\","
       "\"nombreCurso\":\"Fisica\",\"creditos\":4,\"practica1\":20,\"practica2\":20,\"practica3\":20,"
       "\"examenParcial\":20,\"examenFinal\":19,\"promedio\":19.80,\"promedioSimple\":19.80,"
       "\"promedioPonderado\":19.80}\n"},
      {{"boletin", "--formato", "json", "87654321b"},
       0,
       "{\"codigo\":\"87654321b\",\"apellido\":\"Gomez\",\"nombre\":\"Luis\",\"edad\":0,\"codigoCurso\":null,"
       "\"nombreCurso\":null,\"creditos\":null,\"practica1\":null,\"practica2\":null,\"practica3\":null,"
       "\"examenParcial\":null,\"examenFinal\":null,\"promedio\":null,\"promedioSimple\":null,"
       "\"promedioPonderado\":null}\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

TEST(Boletin, RegistroVacioOSinArchivos) {
  Directorio d;
  comprobar(d, {{"boletin", "--todos"}, 1, "", "registro: no hay alumnos ni notas"});
  comprobar(d, {{"boletin", "--formato", "html", "--todos"}, 1, "", "registro: no hay alumnos ni notas"});
  d.escribir("ALUMNO.txt", LUIS);
  comprobar(d, {{"boletin", "--todos"}, 0, BOLETIN_LUIS});
}

TEST(Lista, Tabla) {
  Directorio d;
  registroEjemplo(d);
  const Caso casos[] = {
      {{"lista", "AB123C"},
       0,
       "Lista de clase\nFecha:     HOY\nCurso:     AB123C\nNombre:    Fisica\nCreditos:  4\n\n" + CABECERA_LISTA +
           "12345678A Perez       Ana             10      12      14       0    20    11.20\n"
           "99999999Z (alumno no registrado)      20      20      20      20    19    19.80\n"
           "\n"
           "Alumnos:               2\n"
           "Registros:             2\n"
           "Aprobados:             2\n"
           "Desaprobados:          0\n"
           "Promedio de la clase:  15.50\n"
           "Promedio mas bajo:     11.20\n"
           "                       12345678A Perez Ana\n"
           "Promedio mas alto:     19.80\n"
           "                       99999999Z (alumno no registrado)\n"},
      // A course nobody takes, and grades of a course not stored.
      {{"lista", "EF789G"},
       0,
       "Lista de clase\nFecha:     HOY\nCurso:     EF789G\nNombre:    Latin\nCreditos:  2\n\nSin notas.\n\nAlumnos:               "
       "0\nRegistros:             0\nAprobados:             0\nDesaprobados:          0\n"},
      {{"lista", "ZZ999Z"},
       0,
       "Lista de clase\nFecha:     HOY\nCurso:     ZZ999Z\nNombre:    (curso no registrado)\n\n" + CABECERA_LISTA +
           "12345678A Perez       Ana              1       2       3       4     5     3.00\n"
           "\n"
           "Alumnos:               1\n"
           "Registros:             1\n"
           "Aprobados:             0\n"
           "Desaprobados:          1\n"
           "Promedio de la clase:  3.00\n"
           "Promedio mas bajo:     3.00\n"
           "                       12345678A Perez Ana\n"
           "Promedio mas alto:     3.00\n"
           "                       12345678A Perez Ana\n"},
      {{"lista", "XX000X"}, 1, "", "registro: no hay curso ni notas con el codigo XX000X"},
      {{"lista", "--formato", "csv", "AB123C"},
       0,
       CSV_LISTA + "AB123C,Fisica,4,12345678A,Perez,Ana,10,12,14,0,20,11.20,2,1,0\r\n"
                   "AB123C,Fisica,4,99999999Z,,,20,20,20,20,19,19.80,2,0,1\r\n"},
      {{"lista", "--formato", "csv", "EF789G"}, 0, CSV_LISTA},
      {{"lista", "--formato", "json", "ZZ999Z"},
       0,
       "{\"codigoCurso\":\"ZZ999Z\",\"nombreCurso\":\"(curso no registrado)\",\"creditos\":null,"
       "\"codigo\":\"12345678A\",\"apellido\":\"Perez\",\"nombre\":\"Ana\",\"practica1\":1,\"practica2\":2,"
       "\"practica3\":3,\"examenParcial\":4,\"examenFinal\":5,\"promedio\":3.00,\"alumnos\":1,"
       "\"masBajo\":1,\"masAlto\":1}\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// Usage errors give exit 2, apart from the 1 of a code that is not found. The register is filled
// so that the refusal can only come from the arguments, not from lack of data. Both spellings,
// "--formato html" and "--formato=html", are tried.
TEST(Uso, BoletinListaYHtml) {
  Directorio d;
  registroEjemplo(d);
  const Caso casos[] = {
      {{"boletin", "--todos", "12345678A"}, 2, "", "registro: boletin --todos lleva 0 argumentos, no 1"},
      {{"boletin"}, 2, "", "registro: boletin lleva 1 argumento, no 0"},
      {{"lista"}, 2, "", "registro: lista lleva 1 argumento, no 0"},
      {{"lista", "--todos"}, 2, "", "opcion desconocida para lista: --todos"},
      {{"buscar", "--formato", "html", "a"}, 2, "", "el formato html es solo para boletin y lista"},
      {{"exportar", "--formato=html", "alumnos"}, 2, "", "el formato html es solo para boletin y lista"},
      {{"importar", "--formato", "html", "alumnos", "-"}, 2, "", "el formato html es solo para boletin y lista"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// The text forms fit the 80 columns the programs ask for, whatever a
// student's or course's stored length (UTF-8 characters counted).
// The text forms say the day they were printed, in the local time zone, as
// the page does: today's (or, run across midnight, the day before's).
TEST(Texto, LaFechaEsLaDeHoy) {
  static const char* const MESES[] = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                                      "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  const auto hoy = [] {
    const std::time_t ahora = std::time(nullptr);
    std::tm local{};
    localtime_r(&ahora, &local);
    return "Fecha:     " + std::to_string(local.tm_mday) + " de " + MESES[local.tm_mon] + " de " +
           std::to_string(local.tm_year + 1900) + "\n";
  };
  Directorio d;
  registroEjemplo(d);
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"boletin", "12345678A"}, std::vector<std::string>{"lista", "AB123C"}}) {
    const std::string antes = hoy();
    const Resultado r = ejecutar(d.ruta(), orden);
    const std::string despues = hoy();
    ASSERT_EQ(r.estado, 0) << r;
    EXPECT_TRUE(r.salida.find("\n" + antes) != std::string::npos || r.salida.find("\n" + despues) != std::string::npos)
        << r.salida;
  }
}

// The text forms fit the 80 columns the programs ask for, whatever a
// student's or course's stored length (UTF-8 characters counted).
TEST(Texto, CabeEnOchentaColumnas) {
  Directorio d;
  d.escribir("ALUMNO.txt", alumno("12345678A", "Abcdefghij", "Klmnopqrst", 60));
  d.escribir("CURSO.txt", curso("AB123C", "Abcdefghij", 5));
  // One grade with a student and one without, so that both kinds of card and of list row are
  // measured.
  d.escribir("NOTAALUMNO.txt",
             nota("12345678A", "AB123C", {20, 20, 20, 20, 20}) + nota("99999999Z", "AB123C", {20, 20, 20, 20, 20}));
  for (const auto& argumentos : std::vector<std::vector<std::string>>{{"boletin", "--todos"}, {"lista", "AB123C"}}) {
    const Resultado r = ejecutar(d.ruta(), argumentos);
    // Must stop here on failure: a run that printed nothing would have no lines to measure and
    // would pass the width check.
    ASSERT_EQ(r.estado, 0) << r;
    std::istringstream lineas(r.salida);
    for (std::string linea; std::getline(lineas, linea);) {
      std::size_t caracteres = 0;
      // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such
      // as C3 B1 counts once. The unsigned char keeps bytes from 0x80 up from turning negative.
      for (unsigned char c : linea) caracteres += (c & 0xC0) != 0x80;
      EXPECT_LE(caracteres, 80u) << textoDe(argumentos) << ": " << linea;
    }
  }
}

// ---- Headings: each form of boletin and lista heads the grade fields of
// the table, every one, in the table's order and side by side, each over its
// own column; and the labels they come from print in ASCII.

// The grade fields of the table, in its order: every field after the two codes.
std::vector<const Campo*> camposDeNotas() {
  std::vector<const Campo*> campos;
  for (std::size_t i = NOTA_PRACTICA1; i < NOTAS.cuantos; ++i) campos.push_back(&NOTAS.campos[i]);
  return campos;
}

// The cells of a row, `separador` apart (the fixture's texts hold none).
std::vector<std::string> partes(const std::string& fila, char separador) {
  std::vector<std::string> celdas;
  std::istringstream texto(fila);
  for (std::string celda; std::getline(texto, celda, separador);) celdas.push_back(celda);
  return celdas;
}

std::vector<std::string> coincidencias(const std::string& texto, const std::regex& patron) {
  std::vector<std::string> halladas;
  for (std::sregex_iterator i(texto.begin(), texto.end(), patron), fin; i != fin; ++i) halladas.push_back((*i)[1]);
  return halladas;
}

// Where the grades' headings stand side by side in `celdas`, in order; fails
// the test when they do not.
void notasSeguidas(const std::vector<std::string>& celdas, const std::vector<std::string>& esperadas) {
  const auto primera = std::find(celdas.begin(), celdas.end(), esperadas.front());
  ASSERT_NE(primera, celdas.end()) << esperadas.front();
  ASSERT_LE(esperadas.size(), static_cast<std::size_t>(celdas.end() - primera));
  EXPECT_EQ(std::vector<std::string>(primera, primera + static_cast<std::ptrdiff_t>(esperadas.size())), esperadas);
}

TEST(Cabeceras, CadaFormaNombraCadaNotaDeLaTablaEnSuOrden) {
  Directorio d;
  registroEjemplo(d);
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"boletin", "12345678A"}, {"lista", "AB123C"}}) {
    const bool lista = orden[0] == "lista";
    const auto correr = [&](const char* forma) {
      std::vector<std::string> argumentos = {orden[0], "--formato", forma, orden[1]};
      const Resultado r = ejecutar(d.ruta(), argumentos);
      EXPECT_EQ(r.estado, 0) << r;
      return r.salida;
    };
    std::vector<std::string> nombres, enTexto, enPagina;
    for (const Campo* campo : camposDeNotas()) {
      nombres.push_back(campo->nombre);
      enTexto.push_back(rotuloEnTexto(*campo, lista));
      enPagina.push_back(celdaRotulo(*campo));
    }
    {
      SCOPED_TRACE(orden[0] + " csv");
      const std::vector<std::string> filas = partes(correr("csv"), '\n');
      ASSERT_GE(filas.size(), 2u);
      const std::vector<std::string> cabecera = partes(filas[0].substr(0, filas[0].size() - 1), ',');
      notasSeguidas(cabecera, nombres);
      EXPECT_EQ(cabecera.size(), partes(filas[1], ',').size()) << filas[0] << "\n" << filas[1];
    }
    {
      SCOPED_TRACE(orden[0] + " json");
      const std::string primera = partes(correr("json"), '\n').at(0);
      notasSeguidas(coincidencias(primera, std::regex("\"(\\w+)\":")), nombres);
    }
    {
      // Each grade right-aligned under its heading: the first row's figure
      // ends where the heading ends.
      SCOPED_TRACE(orden[0] + " texto");
      const std::string texto = correr("texto");
      const std::size_t inicio = texto.rfind('\n', texto.find(enTexto.front())) + 1;
      const std::size_t finDeCabecera = texto.find('\n', inicio);
      const std::string cabecera = texto.substr(inicio, finDeCabecera - inicio);
      const std::string fila = partes(texto.substr(finDeCabecera + 1), '\n').at(0);
      std::size_t desde = 0;
      for (const std::string& rotulo : enTexto) {
        const std::size_t lugar = cabecera.find(rotulo, desde);
        ASSERT_NE(lugar, std::string::npos) << rotulo << " en " << cabecera;
        EXPECT_EQ(lugar, desde == 0 ? lugar : desde + 1) << rotulo << " en " << cabecera;  // one blank apart
        desde = lugar + rotulo.size();
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(fila.at(desde - 1))) && fila.at(desde) == ' ')
            << rotulo << "\n" << cabecera << "\n" << fila;
      }
    }
    {
      SCOPED_TRACE(orden[0] + " html");
      const std::string pagina = correr("html");
      const std::size_t cabeza = pagina.find("<thead>");
      ASSERT_NE(cabeza, std::string::npos);
      const std::string cabecera = pagina.substr(cabeza, pagina.find("</thead>", cabeza) - cabeza);
      const std::size_t cuerpo = pagina.find("<tr>", cabeza + cabecera.size());
      const std::string fila = pagina.substr(cuerpo, pagina.find("</tr>", cuerpo) - cuerpo);
      const std::vector<std::string> celdas = coincidencias(cabecera, std::regex("(<th>[^<]*</th>)"));
      notasSeguidas(celdas, enPagina);
      EXPECT_EQ(celdas.size(), coincidencias(fila, std::regex("(<td)")).size()) << cabecera << "\n" << fila;
    }
  }
}

// Every label of the three kinds, and every short one, comes out in ASCII
// with a character per letter of the label: the text form's columns are as
// wide as their headings' bytes, and the page's markup is ASCII.
TEST(Cabeceras, CadaRotuloSaleEnAscii) {
  const auto ascii = [](const std::string& texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= ' ' && c <= '~'; });
  };
  for (const Clase* clase : CLASES_EN_ORDEN)
    for (std::size_t i = 0; i < clase->cuantos; ++i) {
      const Campo& campo = clase->campos[i];
      SCOPED_TRACE(std::string(clase->palabra) + " " + campo.nombre);
      ASSERT_NE(campo.rotulo, nullptr);
      for (const bool corto : {false, true}) {
        const std::string texto = rotuloEnTexto(campo, corto);
        EXPECT_TRUE(ascii(texto)) << texto;
        EXPECT_EQ(texto.size(), std::strlen(corto && campo.corto ? campo.corto : campo.rotulo)) << texto;
      }
      EXPECT_TRUE(ascii(celdaRotulo(campo))) << celdaRotulo(campo);
    }
}

// ---- Means: exact fractions rounded half up, never through a binary
// fraction (1.005 and 2.675 are just below their halves as doubles; 0.125
// rounds up, not to even).

struct Registro {
  // A list shorter than five grades leaves the rest at 0, as the "1,0,0,0,0" rows expected further
  // down show.
  const char* curso;
  std::vector<std::int32_t> notas;
  // How many times the same record is stored; repeats are separate records and each one counts in
  // the means.
  int veces = 1;
};

struct CasoMedia {
  const char* que;
  std::vector<Registro> registros;
  std::string simple, ponderado;  // as CSV prints them; empty when there is none
  std::string clase;              // lista AB123C's class mean, when it takes part
};

// The last two fields of the first CSV row after the header.
std::pair<std::string, std::string> mediasDe(const std::string& csv) {
  // Needs a header and a row. On empty output find gives npos, adding 2 wraps it to 1, and substr
  // then throws, which is why the caller asserts the exit status first.
  const std::size_t inicio = csv.find("\r\n") + 2;
  const std::string fila = csv.substr(inicio, csv.find("\r\n", inicio) - inicio);
  // Searching from the end avoids counting columns. A row ending in "4.80,6.49" gives {"4.80",
  // "6.49"}, and one ending in "10.00," gives {"10.00", ""}, the form of a card with no weighted
  // mean.
  const std::size_t ultima = fila.rfind(',');
  const std::size_t penultima = fila.rfind(',', ultima - 1);
  return {fila.substr(penultima + 1, ultima - penultima - 1), fila.substr(ultima + 1)};
}

// The sums are chosen to land exactly on a half: 7 x 13 + 16 = 107 over 8 x 5 = 40 grades is
// 2.675, and 39 x 5 + 6 = 201 over 200 is 1.005. For the weighted mean, a sum of 1 with 5 credits
// and a sum of 0 with 3 give 5 / (5 x 8) = 0.125, so 0.13, while the simple mean is 1 / 10 = 0.10.
TEST(Medias, RedondeoYPonderacion) {
  const CasoMedia casos[] = {
      {"0.125 sube", {{"AB123C", {1}, 5}, {"AB123C", {0}, 3}}, "0.13", "0.13", "0.13"},
      {"2.675 exacto", {{"AB123C", {13}, 7}, {"AB123C", {16}}}, "2.68", "2.68", "2.68"},
      {"1.005 exacto", {{"AB123C", {1, 1, 1, 1, 1}, 39}, {"AB123C", {6}}}, "1.01", "1.01", "1.01"},
      {"por debajo de la mitad", {{"AB123C", {1}}, {"AB123C", {0}, 2}}, "0.07", "0.07", "0.07"},
      {"ponderado en la mitad", {{"CC555C", {1}}, {"DD333D", {0}}}, "0.10", "0.13", ""},
      {"ponderado por creditos", {{"CC555C", {20, 20, 20, 20, 20}}, {"DD333D", {0}}}, "10.00", "12.50", ""},
      {"solo cursos no registrados", {{"ZZ999Z", {10, 10, 10, 10, 10}}}, "10.00", "", ""},
      {"curso sin creditos fuera del ponderado",
       {{"NN000N", {20, 20, 20, 20, 20}}, {"DD333D", {5, 5, 5, 5, 5}}},
       "12.50",
       "5.00",
       ""},
      {"todas veinte", {{"AB123C", {20, 20, 20, 20, 20}, 3}}, "20.00", "20.00", "20.00"},
  };
  for (const auto& caso : casos) {
    Directorio d;
    d.escribir("ALUMNO.txt", ANA);
    // NN000N has 0 credits, below the 1 that verificar_archivos.h asks for, and is written
    // straight to the file. In its case the simple mean is (100 + 25) / 10 = 12.50, but the
    // weighted one is DD333D's 5.00 alone.
    d.escribir("CURSO.txt",
               FISICA + curso("CC555C", "Cinco", 5) + curso("DD333D", "Tres", 3) + curso("NN000N", "Cero", 0));
    std::string notas;
    for (const Registro& r : caso.registros)
      for (int i = 0; i < r.veces; ++i) notas += nota("12345678A", r.curso, r.notas);
    d.escribir("NOTAALUMNO.txt", notas);
    const Resultado r = ejecutar(d.ruta(), {"boletin", "--formato", "csv", "12345678A"});
    ASSERT_EQ(r.estado, 0) << caso.que << "\n" << r;
    EXPECT_EQ(mediasDe(r.salida), std::make_pair(caso.simple, caso.ponderado)) << caso.que << "\n" << r.salida;
    // Cases without a class mean have no grade in AB123C. In the others every grade is in AB123C
    // and belongs to Ana, so the class mean must equal her simple mean.
    if (caso.clase.empty()) continue;
    const Resultado l = ejecutar(d.ruta(), {"lista", "AB123C"});
    EXPECT_NE(l.salida.find("Promedio de la clase:  " + caso.clase + "\n"), std::string::npos) << caso.que << "\n" << l;
  }
}

// What the card says the weighted mean left out.
TEST(Medias, ElBoletinDiceQueQuedaFuera) {
  Directorio d;
  d.escribir("ALUMNO.txt", ANA);
  d.escribir("CURSO.txt", curso("NN000N", "Cero", 0) + FISICA);
  d.escribir("NOTAALUMNO.txt",
             nota("12345678A", "ZZ999Z", {1}) + nota("12345678A", "YY999Y", {1}) + nota("12345678A", "NN000N", {1}));
  const Resultado r = ejecutar(d.ruta(), {"boletin", "12345678A"});
  EXPECT_NE(r.salida.find("Promedio ponderado por creditos: - (sin contar 2 cursos no registrados ni 1 curso sin "
                          "creditos)\n"),
            std::string::npos)
      << r;
}

// ---- Which records belong to the list: a student code that shares its
// first bytes with another's, a code shorter than 8 bytes whose stored field
// holds bytes after its end, a course code that is the start of another.
// The class's figures: pupils counted once however many records they have,
// a code with no student counted as a pupil (Lista.Tabla), the records that
// pass and fail counted each (a pupil's two records in each of its counts),
// and those at each end named in the list's order, the first three and then
// how many more.
TEST(Lista, AlumnosYExtremos) {
  struct CasoCifras {
    const char* que;
    std::string notas;
    std::string cifras;  // the text from "Alumnos:" on
  };
  const std::string cinco[] = {"10000001A", "10000002A", "10000003A", "10000004A", "10000005A"};
  std::string empate;
  for (const std::string& c : cinco) empate += nota(c, "AB123C", {10});
  const std::string nombres =
      "                       10000001A Apellido1 Uno\n"
      "                       10000002A Apellido2 Dos\n"
      "                       10000003A Apellido3 Tres\n"
      "                       y 2 mas\n";
  const CasoCifras casos[] = {
      {"dos registros de un alumno, los dos el mas bajo",
       nota("10000002A", "AB123C", {5}) + nota("10000001A", "AB123C", {20}) + nota("10000002A", "AB123C", {5}),
       "Alumnos:               2\nRegistros:             3\nAprobados:             0\nDesaprobados:          3\n"
       "Promedio de la clase:  2.00\n"
       "Promedio mas bajo:     1.00\n                       10000002A Apellido2 Dos\n"
       "Promedio mas alto:     4.00\n                       10000001A Apellido1 Uno\n"},
      {"cinco empatados en los dos extremos", empate,
       "Alumnos:               5\nRegistros:             5\nAprobados:             0\nDesaprobados:          5\n"
       "Promedio de la clase:  2.00\nPromedio mas bajo:     2.00\n" +
           nombres + "Promedio mas alto:     2.00\n" + nombres},
      {"empate de dos, uno con dos registros",
       nota("10000003A", "AB123C", {10}) + nota("10000001A", "AB123C", {10}) + nota("10000003A", "AB123C", {10}) +
           nota("10000002A", "AB123C", {0}),
       "Alumnos:               3\nRegistros:             4\nAprobados:             0\nDesaprobados:          4\n"
       "Promedio de la clase:  1.50\n"
       "Promedio mas bajo:     0.00\n                       10000002A Apellido2 Dos\n"
       "Promedio mas alto:     2.00\n                       10000001A Apellido1 Uno\n"
       "                       10000003A Apellido3 Tres\n"},
      {"un alumno dos veces, una aprobada y otra no",
       // 11.00 passes, 10.80 does not; 11.20.
       nota("10000002A", "AB123C", {20, 20, 15}) + nota("10000001A", "AB123C", {20, 20, 15, 1}) +
           nota("10000002A", "AB123C", {20, 20, 14}),
       "Alumnos:               2\nRegistros:             3\nAprobados:             2\nDesaprobados:          1\n"
       "Promedio de la clase:  11.00\n"
       "Promedio mas bajo:     10.80\n                       10000002A Apellido2 Dos\n"
       "Promedio mas alto:     11.20\n                       10000001A Apellido1 Uno\n"},
  };
  const char* nombre[] = {"Uno", "Dos", "Tres", "Cuatro", "Cinco"};
  for (const CasoCifras& caso : casos) {
    Directorio d;
    std::string alumnos;
    for (int i = 0; i < 5; ++i) alumnos += alumno(cinco[i], "Apellido" + std::to_string(i + 1), nombre[i], 20);
    d.escribir("ALUMNO.txt", alumnos);
    d.escribir("CURSO.txt", FISICA);
    d.escribir("NOTAALUMNO.txt", caso.notas);
    const Resultado r = ejecutar(d.ruta(), {"lista", "AB123C"});
    ASSERT_EQ(r.estado, 0) << caso.que << "\n" << r;
    const std::size_t desde = r.salida.find("Alumnos:");
    ASSERT_NE(desde, std::string::npos) << caso.que << "\n" << r;
    EXPECT_EQ(r.salida.substr(desde), caso.cifras) << caso.que;
  }
}

TEST(Lista, SoloLosCodigosExactos) {
  Directorio d;
  std::string corto = alumno("ABC", "Corto", "Cod", 1);
  corto.replace(4, 11, "XXXXXXXXXXX");  // after the code's NUL: what an old entry left there
  d.escribir("ALUMNO.txt", alumno("12345678B", "Vecino", "Bea", 1) + corto + alumno("12345678A", "Perez", "Ana", 1));
  d.escribir("CURSO.txt", FISICA + curso("AB123", "Otra", 1));
  d.escribir("NOTAALUMNO.txt", nota("12345678A", "AB123C", {1}) + nota("ABC", "AB123C", {2}) +
                                   nota("12345678B", "AB123", {3}) + nota("12345678C", "AB123C", {4}));
  const Caso casos[] = {
      {{"lista", "--formato", "csv", "AB123C"},
       0,
       CSV_LISTA + "AB123C,Fisica,4,ABC,Corto,Cod,2,0,0,0,0,0.40,3,0,0\r\n"
                   "AB123C,Fisica,4,12345678A,Perez,Ana,1,0,0,0,0,0.20,3,1,0\r\n"
                   "AB123C,Fisica,4,12345678C,,,4,0,0,0,0,0.80,3,0,1\r\n"},
      {{"lista", "--formato", "csv", "AB123"},
       0,
       CSV_LISTA + "AB123,Otra,1,12345678B,Vecino,Bea,3,0,0,0,0,0.60,1,1,1\r\n"},
      {{"lista", "AB12"}, 1, "", "registro: no hay curso ni notas con el codigo AB12"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// ---- The class list's order: surname, name and code, letters without
// regard to case or accent (the enye after n); codes with no student after
// them; full ties in the order stored.
TEST(Lista, Orden) {
  Directorio d;
  // The accented letters are single Latin-1 bytes: C1 and E1 are the capital and small a with
  // acute, F1 the enye. "Nu\xF1" is split from "ez" because a hex escape takes in every hex digit
  // after it, and the e would become part of it.
  d.escribir("ALUMNO.txt", alumno("00000001A", "perez", "Zoe", 1) + alumno("00000002A", "PEREZ", "ana", 1) +
                               alumno("00000003A", "Perez", "Ana", 1) + alumno("00000004A", "\xC1lvarez", "Eva", 1) +
                               alumno("00000005A", "\xE1lvarez", "Bea", 1) + alumno("00000006A", "Zu", "Al", 1) +
                               alumno("00000007A", "ALBA", "Rosa", 1) + alumno("00000008A", "Sin", "Notas", 1) +
                               alumno("00000009A",
                                      "Nu\xF1"
                                      "ez",
                                      "Ana", 1) +
                               alumno("00000010A", "Nunoz", "Ana", 1) + alumno("00000011A", "Nuo", "Ana", 1));
  d.escribir("CURSO.txt", FISICA);
  std::string notas;
  // Stored out of order, so that a list left unsorted fails. 00000003A appears twice and must be
  // listed twice; 00000008A has a grade only in CD456E and must not be listed.
  for (const char* codigo : {"00000001A", "99999999B", "00000003A", "00000006A", "00000002A", "00000004A", "00000005A",
                             "00000007A", "99999999a", "00000003A", "00000008A", "00000009A", "00000010A", "00000011A"})
    notas += nota(codigo, std::string(codigo) == "00000008A" ? "CD456E" : "AB123C", {1});
  d.escribir("NOTAALUMNO.txt", notas);
  const Resultado r = ejecutar(d.ruta(), {"lista", "--formato", "csv", "AB123C"});
  ASSERT_EQ(r.estado, 0) << r;
  std::vector<std::string> codigos;
  std::istringstream filas(r.salida);
  std::string fila;
  std::getline(filas, fila);  // the header
  while (std::getline(filas, fila)) codigos.push_back(fila.substr(16, 9));
  // Plain byte order would fail here in several places: the accented Alvarez would come after Zu,
  // and 99999999B before 99999999a. Nunoz before the enye name shows that the enye is not treated
  // as an n, since "Nunez" would come first.
  const std::vector<std::string> esperados = {
      "00000007A",                            // ALBA
      "00000005A", "00000004A",               // alvarez Bea, Alvarez Eva: accents and case aside
      "00000010A", "00000009A", "00000011A",  // Nunoz < Nu(enye)ez < Nuo
      "00000002A", "00000003A", "00000003A",  // PEREZ ana ties with Perez Ana but for the code; stored twice
      "00000001A",                            // perez Zoe
      "00000006A",                            // Zu
      "99999999a", "99999999B",               // no student: last, by code
  };
  EXPECT_EQ(codigos, esperados) << r.salida;
}

// ---- A code stored twice (files written some other way than through
// pregunta1): the report card and the class list both take the first
// student record and the first course record of the code, so the two agree
// on whose grades they are and in which course.
TEST(BoletinYLista, CodigoGuardadoDosVecesTomaElPrimerRegistro) {
  Directorio d;
  d.escribir("ALUMNO.txt", ANA + LUIS + alumno("12345678A", "Ruiz", "Eva", 33));
  d.escribir("CURSO.txt", FISICA + QUIMICA + curso("AB123C", "Fisicas", 5));
  d.escribir("NOTAALUMNO.txt", nota("12345678A", "AB123C", {10, 12, 14, 0, 20}));
  const Caso casos[] = {
      {{"boletin", "--formato", "csv", "12345678A"},
       0,
       CSV_BOLETIN + "12345678A,Perez,Ana,20,AB123C,Fisica,4,10,12,14,0,20,11.20,11.20,11.20\r\n"},
      {{"lista", "--formato", "csv", "AB123C"},
       0,
       CSV_LISTA + "AB123C,Fisica,4,12345678A,Perez,Ana,10,12,14,0,20,11.20,1,1,1\r\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// ---- The class list's chart on the printable page: how many averages fall
// in each two-point band, 0 to under 2 ... 18 to 20 inclusive, each bar as
// tall as its count against the fullest band's.

struct Tramo {
  std::string etiqueta;
  int cuantos;
  int alto;
  bool operator==(const Tramo&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tramo& t) {
  return os << "{" << t.etiqueta << ", " << t.cuantos << ", alto " << t.alto << "}";
}

// The chart's bars in order: each one's height, the figure above it, its label.
std::vector<Tramo> tramosDe(const std::string& html) {
  static const std::regex BARRA(
      "<rect [^>]*height=\"(\\d+)\"[^>]*/><text [^>]*>(\\d+)</text><text [^>]*>([^<]*)</text>");
  std::vector<Tramo> tramos;
  for (std::sregex_iterator i(html.begin(), html.end(), BARRA), fin; i != fin; ++i)
    tramos.push_back({(*i)[3], std::stoi((*i)[2]), std::stoi((*i)[1])});
  return tramos;
}

TEST(Lista, GraficoDeTramosDeLaPagina) {
  struct CasoGrafico {
    const char* que;
    std::vector<std::vector<std::int32_t>> notas;  // one grade record of AB123C each
    std::map<std::string, int> cuantos;            // the bands that hold averages
  };
  const CasoGrafico casos[] = {
      {"20.00 en el ultimo tramo",
       {{20, 20, 20, 20, 20}, {20, 20, 20, 20, 20}, {10, 10, 10, 10, 10}},
       {{"10-12", 1}, {"18-20", 2}}},
      {"cada tramo empieza en su cifra par",
       {{18, 18, 18, 18, 18}, {18, 18, 18, 18, 17}, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 1}},
       {{"0-2", 1}, {"2-4", 1}, {"16-18", 1}, {"18-20", 1}}},
      // Never stored by the entry screens, but a file may hold them.
      {"promedios fuera de 0 a 20 en ningun tramo", {{21, 21, 21, 21, 21}, {-1}, {0}}, {{"0-2", 1}}},
  };
  for (const CasoGrafico& caso : casos) {
    SCOPED_TRACE(caso.que);
    Directorio d;
    d.escribir("CURSO.txt", FISICA);
    std::string notas;
    for (const auto& cinco : caso.notas) notas += nota("12345678A", "AB123C", cinco);
    d.escribir("NOTAALUMNO.txt", notas);
    const Resultado r = ejecutar(d.ruta(), {"lista", "--formato", "html", "AB123C"});
    ASSERT_EQ(r.estado, 0) << r;
    const std::vector<Tramo> dibujados = tramosDe(r.salida);
    int mayor = 0, pleno = 0;
    for (const auto& [etiqueta, cuantos] : caso.cuantos) mayor = std::max(mayor, cuantos);
    for (const Tramo& t : dibujados) pleno = std::max(pleno, t.alto);
    EXPECT_GT(pleno, 0) << r.salida;
    std::vector<Tramo> esperados;
    for (int desde = 0; desde < 20; desde += 2) {
      const std::string etiqueta = std::to_string(desde) + "-" + std::to_string(desde + 2);
      const auto hay = caso.cuantos.find(etiqueta);
      const int cuantos = hay == caso.cuantos.end() ? 0 : hay->second;
      esperados.push_back({etiqueta, cuantos, cuantos * pleno / mayor});
    }
    EXPECT_EQ(dibujados, esperados);
  }
}

// ---- Stored text on the printable page stays text: its "&" is written
// "&amp;", so a name holding an entity's characters ("&lt;x") shows those
// characters, not the one the entity names.
TEST(Html, AmpersandGuardadoSaleComoTexto) {
  Directorio d;
  d.escribir("ALUMNO.txt", alumno("12345678A", "Perez", "&lt;x", 20));
  d.escribir("CURSO.txt", curso("AB123C", "F&amp;Q", 4));
  d.escribir("NOTAALUMNO.txt", nota("12345678A", "AB123C", {1}) + nota("&#60;", "AB123C", {2}));
  const struct {
    std::vector<std::string> argumentos;
    std::vector<std::string> enPagina;
  } casos[] = {
      {{"boletin", "--formato", "html", "12345678A"}, {"<td>&amp;lt;x</td>", "<td>F&amp;amp;Q</td>"}},
      {{"lista", "--formato", "html", "AB123C"}, {"<td>&amp;lt;x</td>", "<td>F&amp;amp;Q</td>", "<td>&amp;#60;</td>"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(textoDe(caso.argumentos));
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    ASSERT_EQ(r.estado, 0) << r;
    for (const std::string& pieza : caso.enPagina) EXPECT_NE(r.salida.find(pieza), std::string::npos) << pieza;
  }
}

// ---- The school's settings (AJUSTES.txt) on what a school hands out.

// A card's and a list's heading: the school above the title and the term
// below it, each only when the settings name it; the page's alike, before
// its date (a card's after its number).
TEST(AjustesImpresos, EscuelaYPeriodoEnLaCabeza) {
  struct CasoCabeza {
    const char* que;
    std::string ajustes;           // AJUSTES.txt; empty: no file
    std::string escuela, periodo;  // as printed (UTF-8); empty: not named
  };
  const CasoCabeza casos[] = {
      {"sin ajustes", "", "", ""},
      {"solo la escuela", "escuela=Colegio San Mart\xC3\xADn & Hijos\n", "Colegio San Mart\xC3\xADn & Hijos", ""},
      {"solo el periodo", "periodo=2026, primer bimestre\n", "", "2026, primer bimestre"},
      {"las dos, entre otras lineas", "# de la escuela\nperiodo = II\naprobatoria=10\nescuela=IE <123>\n", "IE <123>",
       "II"},
  };
  const auto enPagina = [](const std::string& utf8) {  // as the page escapes it
    std::string escapado;
    for (char c : utf8) escapado += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return escapado;
  };
  for (const CasoCabeza& caso : casos) {
    SCOPED_TRACE(caso.que);
    Directorio d;
    registroEjemplo(d);
    if (!caso.ajustes.empty()) d.escribir("AJUSTES.txt", caso.ajustes);
    const std::string escuela = caso.escuela.empty() ? "" : caso.escuela + "\n";
    const std::string periodo = caso.periodo.empty() ? "" : "Periodo:   " + caso.periodo + "\n";
    const std::string escuelaHtml =
        caso.escuela.empty() ? "" : "<p class=\"escuela\">" + enPagina(caso.escuela) + "</p>\n";
    const std::string periodoHtml =
        caso.periodo.empty() ? "" : "<p class=\"periodo\">Periodo: " + enPagina(caso.periodo) + "</p>\n";
    const struct {
      std::vector<std::string> argumentos;
      std::string inicio;
    } formas[] = {
        {{"boletin", "12345678A"}, escuela + "Boletin de notas\n" + periodo + "Fecha:     HOY\nCodigo:    12345678A\n"},
        {{"lista", "AB123C"}, escuela + "Lista de clase\n" + periodo + "Fecha:     HOY\nCurso:     AB123C\n"},
        {{"boletin", "--formato", "html", "12345678A"},
         "<section>\n<p class=\"hoja\">P&aacute;gina 1 de 1</p>\n" + escuelaHtml +
             "<h1>Bolet&iacute;n de notas</h1>\n" + periodoHtml + "<p class=\"fecha\">"},
        {{"lista", "--formato", "html", "AB123C"},
         "<section>\n" + escuelaHtml + "<h1>Lista de clase</h1>\n" + periodoHtml + "<p class=\"fecha\">"},
    };
    for (const auto& forma : formas) {
      const Resultado r = ejecutar(d.ruta(), forma.argumentos);
      ASSERT_EQ(r.estado, 0) << textoDe(forma.argumentos) << "\n" << r;
      const std::string salida = conFechaFija(r.salida);
      const std::size_t desde = forma.argumentos.size() > 2 ? salida.find("<section>") : 0;
      EXPECT_EQ(salida.compare(desde, forma.inicio.size(), forma.inicio), 0) << textoDe(forma.argumentos) << "\n"
                                                                             << salida;
    }
  }
}

// A settings file that is not one stops the order before it prints anything.
TEST(AjustesImpresos, ArchivoMaloNoImprimeNada) {
  Directorio d;
  registroEjemplo(d);
  d.escribir("AJUSTES.txt", "escuela=IE 1\nesto no es un ajuste\n");
  for (const std::vector<std::string>& argumentos :
       std::vector<std::vector<std::string>>{{"boletin", "12345678A"}, {"lista", "AB123C"}}) {
    const Resultado r = ejecutar(d.ruta(), argumentos);
    EXPECT_EQ(r.estado, 2) << r;
    EXPECT_EQ(r.salida, "") << r;
    EXPECT_NE(r.errores.find("AJUSTES.txt"), std::string::npos) << r;
  }
}

// Each average against the pass mark: at the mark it passes, a hundredth
// below it fails (10.99: the mean of nineteen records of 11.00 and one of
// 10.80); and the mark the settings set, with a point or a comma.
TEST(AjustesImpresos, AprobadoEnElLimite) {
  struct CasoLimite {
    const char* que;
    std::string ajustes;
    std::int64_t aprobatoria;  // what it sets, in hundredths
    int de11, de1080;          // records of 11.00 and of 10.80, in that order
    std::string simple;        // the card's line of the simple mean, from its figure on
    int aprobados;             // of the records, in the class list
  };
  const CasoLimite casos[] = {
      {"11.00 exacto", "", 1100, 1, 0, "11.00  Aprobado", 1},
      {"10.80", "", 1100, 0, 1, "10.80  Desaprobado", 0},
      {"10.99", "", 1100, 19, 1, "10.99  Desaprobado", 19},
      {"10.99 con la aprobatoria en 10.99", "aprobatoria=10.99\n", 1099, 19, 1, "10.99  Aprobado", 19},
      {"10.80 con la aprobatoria en 10,8", "aprobatoria=10,8\n", 1080, 1, 1, "10.90  Aprobado", 2},
      {"11.00 con la aprobatoria en 11.01", "aprobatoria=11.01\n", 1101, 1, 0, "11.00  Desaprobado", 0},
  };
  for (const CasoLimite& caso : casos) {
    SCOPED_TRACE(caso.que);
    Directorio d;
    d.escribir("ALUMNO.txt", ANA);
    d.escribir("CURSO.txt", FISICA);
    if (!caso.ajustes.empty()) d.escribir("AJUSTES.txt", caso.ajustes);
    std::string notas;
    std::vector<std::string> marcas;  // each record's, then the two means'
    for (int i = 0; i < caso.de11 + caso.de1080; ++i) {
      const bool once = i < caso.de11;
      notas += nota("12345678A", "AB123C", {20, 20, once ? 15 : 14});
      marcas.push_back((once ? 1100 : 1080) >= caso.aprobatoria ? "Aprobado" : "Desaprobado");
    }
    const std::string media = caso.simple.substr(caso.simple.rfind(' ') + 1);
    marcas.insert(marcas.end(), {media, media});
    d.escribir("NOTAALUMNO.txt", notas);
    const std::regex MARCA_TEXTO("(Desaprobado|Aprobado)\n"), MARCA_PAGINA("<td>(Desaprobado|Aprobado)</td>");
    const Resultado texto = ejecutar(d.ruta(), {"boletin", "12345678A"});
    EXPECT_NE(texto.salida.find("Promedio simple de los cursos:   " + caso.simple + "\n"), std::string::npos) << texto;
    EXPECT_EQ(coincidencias(texto.salida, MARCA_TEXTO), marcas) << texto.salida;
    const Resultado pagina = ejecutar(d.ruta(), {"boletin", "--formato", "html", "12345678A"});
    EXPECT_EQ(coincidencias(pagina.salida, MARCA_PAGINA), marcas) << pagina.salida;
    const int registros = caso.de11 + caso.de1080;
    const Resultado lista = ejecutar(d.ruta(), {"lista", "AB123C"});
    EXPECT_NE(lista.salida.find("Aprobados:             " + std::to_string(caso.aprobados) +
                                "\nDesaprobados:          " + std::to_string(registros - caso.aprobados) + "\n"),
              std::string::npos)
        << lista;
    const Resultado listaPagina = ejecutar(d.ruta(), {"lista", "--formato", "html", "AB123C"});
    EXPECT_NE(listaPagina.salida.find("<tr><th>Aprobados</th><td class=\"n\">" + std::to_string(caso.aprobados) +
                                      "</td></tr>\n<tr><th>Desaprobados</th><td class=\"n\">" +
                                      std::to_string(registros - caso.aprobados) + "</td></tr>\n"),
              std::string::npos)
        << listaPagina.salida;
  }
}

// The school's decimal mark in the forms for people and in CSV (there
// quoted between commas; a comma anyway under ';'); JSON's numbers keep
// their point.
TEST(AjustesImpresos, MarcaDecimal) {
  struct CasoDecimal {
    std::string ajustes;
    std::vector<std::string> argumentos;
    std::vector<std::string> esta, noEsta;
  };
  const std::string COMA = "decimal=coma\n";
  const CasoDecimal casos[] = {
      {"", {"boletin", "12345678A"}, {"    11.20\n", "cursos:   4.80  ", "creditos: 6.49  "}, {"11,20", "4,80"}},
      {COMA, {"boletin", "12345678A"}, {"    11,20\n", "cursos:   4,80  ", "creditos: 6,49  "}, {"11.20", "6.49"}},
      {COMA,
       {"boletin", "--formato", "html", "12345678A"},
       {"<td class=\"n\">11,20</td>", "<td class=\"n\">4,80</td>", "<td class=\"n\">6,49</td>", ">11,20</text>"},
       {"11.20", "4.80", "6.49"}},
      {"decimal=punto\n", {"boletin", "--formato", "html", "12345678A"}, {">11.20</td>", ">11.20</text>"}, {"11,20"}},
      {"", {"boletin", "--formato", "csv", "12345678A"}, {",20,11.20,4.80,6.49\r\n"}, {"\""}},
      {COMA, {"boletin", "--formato", "csv", "12345678A"}, {",20,\"11,20\",\"4,80\",\"6,49\"\r\n"}, {"11.20"}},
      {"", {"boletin", "--formato", "csv", "--separador", ";", "12345678A"}, {";20;11,20;4,80;6,49\r\n"}, {"\""}},
      {COMA, {"boletin", "--formato", "csv", "--separador", ";", "12345678A"}, {";20;11,20;4,80;6,49\r\n"}, {"\""}},
      {COMA, {"boletin", "--formato", "json", "12345678A"}, {"\"promedio\":11.20,\"promedioSimple\":4.80,"}, {"11,20"}},
      {COMA,
       {"lista", "AB123C"},
       {"    11,20\n", "clase:  15,50\n", "bajo:     11,20\n", "alto:     19,80\n"},
       {"11.20", "15.50"}},
      {COMA, {"lista", "--formato", "html", "AB123C"}, {">15,50</td>", ">11,20</td>", ">19,80</td>"}, {"15.50"}},
      {COMA, {"lista", "--formato", "csv", "AB123C"}, {",\"11,20\",2,1,0\r\n"}, {"11.20"}},
      {COMA, {"lista", "--formato", "json", "AB123C"}, {"\"promedio\":11.20,"}, {"11,20"}},
  };
  for (const CasoDecimal& caso : casos) {
    SCOPED_TRACE(caso.ajustes + textoDe(caso.argumentos));
    Directorio d;
    registroEjemplo(d);
    if (!caso.ajustes.empty()) d.escribir("AJUSTES.txt", caso.ajustes);
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    ASSERT_EQ(r.estado, 0) << r;
    // The figures, not the page's style.
    const std::size_t cuerpo = r.salida.find("<body>");
    const std::string cifras = r.salida.substr(cuerpo == std::string::npos ? 0 : cuerpo);
    for (const std::string& pieza : caso.esta)
      EXPECT_NE(cifras.find(pieza), std::string::npos) << pieza << "\n" << cifras;
    for (const std::string& pieza : caso.noEsta)
      EXPECT_EQ(cifras.find(pieza), std::string::npos) << pieza << "\n" << cifras;
  }
}

// The age is no part of a card for people; the machine forms, exports of
// the data, keep every field of the student.
TEST(Boletin, SinEdadParaPersonas) {
  Directorio d;
  registroEjemplo(d);
  const struct {
    const char* forma;
    bool edad;
    const char* pieza;
  } casos[] = {
      {"texto", false, "Edad"},
      {"html", false, "Edad"},
      {"csv", true, "codigo,apellido,nombre,edad,"},
      {"csv", true, "12345678A,Perez,Ana,20,AB123C"},
      {"json", true, "\"nombre\":\"Ana\",\"edad\":20,"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.forma) + " " + caso.pieza);
    const Resultado r = ejecutar(d.ruta(), {"boletin", "--formato", caso.forma, "12345678A"});
    ASSERT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.salida.find(caso.pieza) != std::string::npos, caso.edad) << r.salida;
  }
}

// A card's chart names each bar by its course's name; a course not stored,
// or stored with no name, by its code; a name too wide for its bar drawn
// narrower, to the bar's room.
TEST(Html, GraficoConElNombreDelCurso) {
  Directorio d;
  registroEjemplo(d);
  const std::string largo(39, 'M');
  d.escribir("CURSO.txt", d.leer("CURSO.txt") + curso("GH000I", "", 1) + curso("JK000L", largo, 1));
  d.escribir("NOTAALUMNO.txt",
             d.leer("NOTAALUMNO.txt") + nota("12345678A", "GH000I", {1}) + nota("12345678A", "JK000L", {1}));
  const Resultado r = ejecutar(d.ruta(), {"boletin", "--formato", "html", "12345678A"});
  ASSERT_EQ(r.estado, 0) << r;
  static const std::regex ETIQUETA("<rect [^>]*/><text [^>]*>[^<]*</text><text ([^>]*)>([^<]*)</text>");
  std::vector<std::string> etiquetas, ajustadas;
  for (std::sregex_iterator i(r.salida.begin(), r.salida.end(), ETIQUETA), fin; i != fin; ++i) {
    etiquetas.push_back((*i)[2]);
    if ((*i)[1].str().find("textLength=\"124\"") != std::string::npos) ajustadas.push_back((*i)[2]);
  }
  EXPECT_EQ(etiquetas, (std::vector<std::string>{"Fisica", "ZZ999Z", "Quimica", "GH000I", largo})) << r.salida;
  EXPECT_EQ(ajustadas, std::vector<std::string>{largo}) << "each bar has (680 - 40) / 5 = 128 units, less 4";
}

// The sheet the page asks the browser for: A4 unless the settings say carta.
TEST(Html, PapelDeLosAjustes) {
  const struct {
    std::string ajustes;
    std::string regla;
  } casos[] = {
      {"", "@page { size: A4; margin: 15mm; }\n"},
      {"papel=A4\n", "@page { size: A4; margin: 15mm; }\n"},
      {"papel=carta\n", "@page { size: letter; margin: 15mm; }\n"},
  };
  for (const auto& caso : casos) {
    Directorio d;
    registroEjemplo(d);
    if (!caso.ajustes.empty()) d.escribir("AJUSTES.txt", caso.ajustes);
    for (const std::vector<std::string>& argumentos : std::vector<std::vector<std::string>>{
             {"boletin", "--formato", "html", "--todos"}, {"lista", "--formato", "html", "AB123C"}}) {
      SCOPED_TRACE(caso.ajustes + textoDe(argumentos));
      const Resultado r = ejecutar(d.ruta(), argumentos);
      ASSERT_EQ(r.estado, 0) << r;
      const std::size_t estilo = r.salida.find("<style>\n") + 8;
      EXPECT_EQ(r.salida.substr(estilo, caso.regla.size()), caso.regla);
      EXPECT_EQ(r.salida.find("@page", estilo + 1), std::string::npos) << "una sola regla @page";
    }
  }
}

}  // namespace
