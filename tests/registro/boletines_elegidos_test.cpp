// boletin printing several cards, as a user would run it: several codes (a
// missing one among them, one given twice), --curso (a student with two
// records of the course, a course nobody takes, a code stored twice),
// --todos, and --orden apellido over each of them, with surnames that differ
// in accents and case. Every form is checked against the cards of one code each, joined as
// the form joins cards, so an order, a missing or a doubled card shows
// whatever the form; the page's cards numbered 1 to their count, whichever
// way they were chosen; and the usage refused.
#include <regex>

#include "registro_prueba.h"

using namespace prueba;

namespace {

// The student records in the order stored; 00000007A has no grades.
void registroConAcentos(const Directorio& d) {
  d.escribir("ALUMNO.txt", alumno("00000001A", "perez", "Zoe", 11) + alumno("00000002A", "\xC1lvarez", "Eva", 12) +
                               alumno("00000003A", "ALBA", "Rosa", 13) +
                               alumno("00000004A",
                                      "Nu\xF1"
                                      "ez",
                                      "Ana", 14) +
                               alumno("00000005A", "Nunoz", "Ana", 15) + alumno("00000006A", "\xE1lvarez", "bea", 16) +
                               alumno("00000007A", "Sin", "Notas", 17));
  d.escribir("CURSO.txt", curso("AB123C", "Fisica", 4) + curso("CD456E", "Quimica", 3) + curso("EF789G", "Latin", 2));
  d.escribir("NOTAALUMNO.txt", nota("00000001A", "AB123C", {1}) + nota("99999999Z", "AB123C", {2}) +
                                   nota("00000004A", "AB123C", {3}) + nota("00000004A", "CD456E", {4}) +
                                   nota("00000004A", "AB123C", {5}) + nota("00000002A", "CD456E", {6}) +
                                   nota("00000006A", "AB123C", {7}) + nota("00000005A", "CD456E", {8}) +
                                   nota("99999999a", "CD456E", {9}) + nota("88888888Y", "AB123C", {10}) +
                                   nota("00000003A", "CD456E", {11}));
}

const std::vector<std::string> FORMAS = {"texto", "csv", "json", "html"};

// The output of one card's boletin, in the form.
std::string unaTarjeta(const Directorio& d, const std::string& forma, const std::string& codigo) {
  const Resultado r = ejecutar(d.ruta(), {"boletin", "--formato", forma, codigo});
  EXPECT_EQ(r.estado, 0) << codigo << "\n" << r;
  return r.salida;
}

std::string sinPrimeraLinea(const std::string& texto) { return texto.substr(texto.find('\n') + 1); }

// The cards of `codigos` as one boletin of several prints them: in text a
// form feed on its own line between two; in CSV one header; in JSON one
// after another.
std::string tarjetasJuntas(const Directorio& d, const std::string& forma, const std::vector<std::string>& codigos) {
  std::string juntas;
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    const std::string una = unaTarjeta(d, forma, codigos[i]);
    if (forma == "texto")
      juntas += (i > 0 ? "\f\n" : "") + una;
    else if (forma == "csv")
      juntas += i > 0 ? sinPrimeraLinea(una) : una;
    else
      juntas += una;
  }
  return juntas;
}

// The page's cards: the code each one shows, in order.
std::vector<std::string> codigosDeLaPagina(const std::string& html) {
  static const std::regex CODIGO("<th>C&oacute;digo</th><td>([^<]*)</td>");
  std::vector<std::string> codigos;
  for (std::sregex_iterator i(html.begin(), html.end(), CODIGO), fin; i != fin; ++i) codigos.push_back((*i)[1]);
  return codigos;
}

// The page's cards: the number each one shows, "1 de 3".
std::vector<std::string> numerosDeLaPagina(const std::string& html) {
  static const std::regex NUMERO("<p class=\"hoja\">P&aacute;gina (\\d+ de \\d+)</p>");
  std::vector<std::string> numeros;
  for (std::sregex_iterator i(html.begin(), html.end(), NUMERO), fin; i != fin; ++i) numeros.push_back((*i)[1]);
  return numeros;
}

// The page's cards, each without its number.
std::vector<std::string> seccionesDeLaPagina(const std::string& html) {
  static const std::regex NUMERO("<p class=\"hoja\">[^<]*</p>\n");
  std::vector<std::string> secciones;
  for (std::size_t desde = html.find("<section>"); desde != std::string::npos;
       desde = html.find("<section>", desde + 1))
    secciones.push_back(std::regex_replace(html.substr(desde, html.find("</section>", desde) - desde), NUMERO, ""));
  return secciones;
}

// "1 de N" ... "N de N".
std::vector<std::string> numerosDe(std::size_t tarjetas) {
  std::vector<std::string> numeros;
  for (std::size_t i = 1; i <= tarjetas; ++i) numeros.push_back(std::to_string(i) + " de " + std::to_string(tarjetas));
  return numeros;
}

std::string textoDe(const std::vector<std::string>& argumentos) {
  std::string orden;
  for (const auto& a : argumentos) orden += a + " ";
  return orden;
}

struct Caso {
  std::vector<std::string> argumentos;  // after boletin's word and its --formato
  std::vector<std::string> tarjetas;    // the codes of the cards, in the order printed
  int estado = 0;
  std::string enErrores = "";
};

TEST(BoletinDeVarios, CadaFormaEnSuOrden) {
  Directorio d;
  registroConAcentos(d);
  const Caso casos[] = {
      {{"00000004A", "00000001A", "99999999Z"}, {"00000004A", "00000001A", "99999999Z"}},
      {{"00000001A", "00000001A"}, {"00000001A", "00000001A"}},
      // The missing ones said, the others printed; the capitals' hint for each.
      {{"00000004A", "XX000", "00000001a", "00000003A"},
       {"00000004A", "00000003A"},
       1,
       "registro: no hay alumno ni notas con el codigo XX000\n"
       "registro: no hay alumno ni notas con el codigo 00000001a; los codigos se guardan en mayusculas: 00000001A\n"},
      // The course's students in the order stored, 00000004A once for its two
      // records of the course, then the codes with no student in the order of
      // their grades.
      {{"--curso", "AB123C"}, {"00000001A", "00000004A", "00000006A", "99999999Z", "88888888Y"}},
      {{"--curso", "EF789G"}, {}, 1, "registro: no hay notas del curso EF789G\n"},
      {{"--curso=XX000X"}, {}, 1, "registro: no hay notas del curso XX000X\n"},
      {{"--todos"},
       {"00000001A", "00000002A", "00000003A", "00000004A", "00000005A", "00000006A", "00000007A", "99999999Z",
        "99999999a", "88888888Y"}},
      // The class list's order: alba < alvarez bea < alvarez Eva < Nunoz <
      // Nu(enye)ez < perez < Sin; then the codes with no student by code,
      // case aside.
      {{"--todos", "--orden", "apellido"},
       {"00000003A", "00000006A", "00000002A", "00000005A", "00000004A", "00000001A", "00000007A", "88888888Y",
        "99999999a", "99999999Z"}},
      {{"--orden=apellido", "--curso", "AB123C"}, {"00000006A", "00000004A", "00000001A", "88888888Y", "99999999Z"}},
      {{"99999999Z", "00000001A", "--orden", "apellido", "00000004A", "XX000", "00000005A"},
       {"00000005A", "00000004A", "00000001A", "99999999Z"},
       1,
       "registro: no hay alumno ni notas con el codigo XX000\n"},
      {{"--orden", "apellido", "00000002A"}, {"00000002A"}},
  };
  for (const Caso& caso : casos) {
    for (const std::string& forma : FORMAS) {
      std::vector<std::string> argumentos = {"boletin", "--formato", forma};
      argumentos.insert(argumentos.end(), caso.argumentos.begin(), caso.argumentos.end());
      SCOPED_TRACE(textoDe(argumentos));
      const Resultado r = ejecutar(d.ruta(), argumentos);
      EXPECT_EQ(r.estado, caso.estado) << r;
      EXPECT_EQ(r.errores, caso.enErrores) << r;
      if (forma == "html") {
        EXPECT_EQ(codigosDeLaPagina(r.salida), caso.tarjetas) << r.salida;
        EXPECT_EQ(numerosDeLaPagina(r.salida), numerosDe(caso.tarjetas.size())) << r.salida;
        std::vector<std::string> solas;  // each card as the page of its code alone prints it
        for (const std::string& codigo : caso.tarjetas)
          solas.push_back(seccionesDeLaPagina(unaTarjeta(d, forma, codigo)).at(0));
        EXPECT_EQ(seccionesDeLaPagina(r.salida), solas);
      } else
        EXPECT_EQ(r.salida, tarjetasJuntas(d, forma, caso.tarjetas));
    }
  }
}

// A code stored twice in ALUMNO.txt (files written some other way than
// through pregunta1): --curso prints its card once, of the first record, as
// boletin of that one code does.
TEST(BoletinDeVarios, CursoConUnCodigoGuardadoDosVeces) {
  Directorio d;
  registroConAcentos(d);
  d.escribir("ALUMNO.txt", d.leer("ALUMNO.txt") + alumno("00000006A", "Otra", "Vez", 18));
  for (const std::string& forma : FORMAS) {
    SCOPED_TRACE(forma);
    const Resultado r = ejecutar(d.ruta(), {"boletin", "--curso", "AB123C", "--formato", forma});
    EXPECT_EQ(r.estado, 0) << r;
    const std::vector<std::string> tarjetas = {"00000001A", "00000004A", "00000006A", "99999999Z", "88888888Y"};
    if (forma == "html") {
      EXPECT_EQ(codigosDeLaPagina(r.salida), tarjetas);
      EXPECT_EQ(numerosDeLaPagina(r.salida), numerosDe(tarjetas.size()));
    } else
      EXPECT_EQ(r.salida, tarjetasJuntas(d, forma, tarjetas));
  }
  // --todos prints a card of each record, the one stored twice too: the
  // page counts each before it prints the first.
  const Resultado todos = ejecutar(d.ruta(), {"boletin", "--todos", "--formato", "html"});
  EXPECT_EQ(todos.estado, 0) << todos;
  EXPECT_EQ(codigosDeLaPagina(todos.salida),
            (std::vector<std::string>{"00000001A", "00000002A", "00000003A", "00000004A", "00000005A", "00000006A",
                                      "00000007A", "00000006A", "99999999Z", "99999999a", "88888888Y"}));
  EXPECT_EQ(numerosDeLaPagina(todos.salida), numerosDe(11));
}

// The options of a boletin of several may come before the order's word.
TEST(BoletinDeVarios, OpcionesAntesDeLaOrden) {
  Directorio d;
  registroConAcentos(d);
  const Resultado antes = ejecutar(d.ruta(), {"--orden", "apellido", "--curso", "AB123C", "boletin"});
  const Resultado despues = ejecutar(d.ruta(), {"boletin", "--curso", "AB123C", "--orden", "apellido"});
  EXPECT_EQ(antes.estado, 0) << antes;
  EXPECT_EQ(antes.salida, despues.salida);
  EXPECT_EQ(antes.salida,
            tarjetasJuntas(d, "texto", {"00000006A", "00000004A", "00000001A", "88888888Y", "99999999Z"}));
}

TEST(BoletinDeVarios, UsoRechazado) {
  Directorio d;
  registroConAcentos(d);
  const struct {
    std::vector<std::string> argumentos;
    std::string enErrores;
  } casos[] = {
      {{"boletin", "--todos", "00000001A"}, "registro: boletin --todos lleva 0 argumentos, no 1\n"},
      {{"boletin", "--curso", "AB123C", "00000001A", "00000002A"},
       "registro: boletin --curso lleva 0 argumentos, no 2\n"},
      {{"boletin", "--todos", "--curso", "AB123C"}, "registro: boletin lleva --todos o --curso, no los dos\n"},
      {{"boletin", "--orden", "nombre", "--todos"},
       "registro: orden de los boletines desconocido: nombre (solo apellido)\n"},
      {{"boletin", "--orden", "--todos"}, "registro: orden de los boletines desconocido: --todos (solo apellido)\n"},
      {{"boletin", "--todos", "--orden"}, "registro: falta el valor de la opcion --orden\n"},
      {{"boletin", "--curso"}, "registro: falta el valor de la opcion --curso\n"},
      {{"boletin", "--orden", "apellido"}, "registro: boletin lleva 1 argumento, no 0\n"},
      {{"lista", "--curso", "AB123C"}, "registro: opcion desconocida para lista: --curso\n"},
      {{"lista", "AB123C", "--orden", "apellido"}, "registro: opcion desconocida para lista: --orden\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(textoDe(caso.argumentos));
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    EXPECT_EQ(r.estado, 2) << r;
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, caso.enErrores + "registro: pruebe 'registro --help'\n") << r;
  }
}

}  // namespace
