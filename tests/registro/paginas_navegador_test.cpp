// The printable pages of boletin and lista, printed by a real browser:
// headless Chromium prints each page to PDF, on the paper the register's
// settings name (AJUSTES.txt written here: A4, then Letter); poppler's tools
// give the PDF's sheets and size (pdfinfo), its text and where a word stands
// (pdftotext) and a sheet as an image (pdftoppm), whose pixels are read
// here. Skipped, saying so, where Chromium or poppler is not installed (the
// test command installs both).
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "clases.h"
#include "codificacion.h"
#include "registro_prueba.h"

using namespace prueba;

namespace {

// The program of that name on PATH; empty when there is none.
std::string enRuta(const std::string& nombre) {
  const char* ruta = std::getenv("PATH");
  std::istringstream partes(ruta ? ruta : "");
  for (std::string dir; std::getline(partes, dir, ':');) {
    const std::string completo = dir + "/" + nombre;
    if (access(completo.c_str(), X_OK) == 0) return completo;
  }
  return "";
}

Resultado correr(const std::string& programa, const std::vector<std::string>& argumentos) {
  return arnes::ejecutar({.programa = programa, .argumentos = argumentos}, "", std::chrono::minutes(2));
}

// The register: three students and a code with grades and no student;
// stored bytes that must stay text (markup, quotes, an ampersand, one before
// an entity's name, control bytes, Latin-1 letters, a grade record whose
// student code is "<script>").
void registroHostil(const Directorio& d) {
  d.escribir("ALUMNO.txt", alumno("12345678A", "O'Hara&<b>", "\"Ana\"", 20) +
                               alumno("87654321B",
                                      "\xD1"
                                      "and\xFA",
                                      "Jos\xE9", 30) +
                               alumno("11111111C", "Tab\x01X", "Luis&lt;x", 40));
  d.escribir("CURSO.txt", curso("AB123C", "F\xEDsica & <i>", 4) + curso("CD456E", "Qu\xEDmica", 3));
  d.escribir("NOTAALUMNO.txt",
             nota("12345678A", "AB123C", {10, 12, 14, 0, 20}) + nota("12345678A", "ZZ999Z", {1, 2, 3, 4, 5}) +
                 nota("12345678A", "CD456E", {0, 0, 0, 0, 1}) + nota("87654321B", "AB123C", {20, 20, 20, 20, 20}) +
                 nota("11111111C", "CD456E", {8, 9, 10, 11, 12}) + nota("<script>", "AB123C", {20, 20, 20, 20, 19}));
}

// A course of `cuantos` pupils, the first two with the lowest average and
// the rest the highest: a list long enough to fill more than one sheet.
void claseLarga(const Directorio& d, int cuantos) {
  std::string alumnos, notas;
  for (int i = 0; i < cuantos; ++i) {
    const std::string codigo = std::to_string(10000000 + i) + "L";
    alumnos += alumno(codigo, "Apellido" + std::to_string(100 + i), "Nombre", 20);
    notas +=
        nota(codigo, "LL100L", i < 2 ? std::vector<std::int32_t>{5} : std::vector<std::int32_t>{17, 17, 17, 17, 18});
  }
  d.escribir("ALUMNO.txt", alumnos);
  d.escribir("CURSO.txt", curso("LL100L", "Larga", 2));
  d.escribir("NOTAALUMNO.txt", notas);
}

// A table cell wraps its text where the browser likes: the printed text is
// compared with every blank and line break taken out.
std::string sinBlancos(const std::string& texto) {
  std::string sin;
  for (char c : texto)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f') sin += c;
  return sin;
}

struct Impreso {
  int hojas = 0;
  std::string tamano;                 // pdfinfo's "Page size"
  std::string texto;                  // pdftotext's, in UTF-8, without blanks
  std::vector<std::string> porHoja;   // the same of each sheet
  std::vector<std::string> primeras;  // each sheet's first line of text, as printed
  double altoDelTitulo = 0;           // in points, of the first sheet's title's first word
};

// The first line with text on each sheet (pdftotext ends each with a form
// feed), and each sheet's text without blanks.
void leerHojas(const std::string& texto, Impreso& impreso) {
  std::istringstream hojas(texto);
  for (std::string hoja; std::getline(hojas, hoja, '\f');) {
    impreso.porHoja.push_back(sinBlancos(hoja));
    std::istringstream lineas(hoja);
    std::string linea;
    while (std::getline(lineas, linea) && sinBlancos(linea).empty()) {}
    impreso.primeras.push_back(linea);
  }
}

// The height of the box of the first word `palabra` on the first sheet, as
// pdftotext places it: the size its font was printed at, times the font's
// own ratio.
double altoDePalabra(const std::string& pdf, const std::string& palabra) {
  const Resultado r = correr(enRuta("pdftotext"), {"-bbox", "-enc", "UTF-8", "-f", "1", "-l", "1", pdf, "-"});
  std::smatch m;
  const std::regex caja("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">" + palabra + "<");
  if (!std::regex_search(r.salida, m, caja)) return 0;
  return std::stod(m[2]) - std::stod(m[1]);
}

// Prints `pagina` to a PDF beside it and reads it back; `titulo` is the
// first word of its first sheet's title.
Impreso imprimir(const std::string& pagina, const std::string& titulo) {
  const std::string pdf = pagina + ".pdf";
  const std::string perfil = pagina + ".perfil";  // a new, empty browser profile
  // Beside the profile, Chromium keeps its crash reports and caches under the
  // home directory's .config and .cache: those go into the scratch directory
  // too, so a run leaves nothing in the user's home.
  const Resultado c =
      correr("/usr/bin/env",
             {"HOME=" + perfil, "XDG_CONFIG_HOME=" + perfil + "/config", "XDG_CACHE_HOME=" + perfil + "/cache",
              enRuta("chromium"), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + perfil, "--print-to-pdf=" + pdf, "--no-pdf-header-footer", "file://" + pagina});
  EXPECT_EQ(c.estado, 0) << c;
  Impreso impreso;
  const Resultado info = correr(enRuta("pdfinfo"), {pdf});
  EXPECT_EQ(info.estado, 0) << info;
  std::smatch m;
  if (std::regex_search(info.salida, m, std::regex("Pages:\\s+(\\d+)"))) impreso.hojas = std::stoi(m[1]);
  if (std::regex_search(info.salida, m, std::regex("Page size:\\s+([^\\n]+)"))) impreso.tamano = m[1];
  const std::string texto = correr(enRuta("pdftotext"), {"-enc", "UTF-8", pdf, "-"}).salida;
  impreso.texto = sinBlancos(texto);
  leerHojas(texto, impreso);
  impreso.altoDelTitulo = altoDePalabra(pdf, titulo);
  return impreso;
}

// Pixels of a sheet rendered at 40 dots per inch in the chart's blue (the
// only blue on the page: text is black, rules grey).
int pixelesAzules(const std::string& pdf, int hoja) {
  const std::string imagen = pdf + "-hoja";
  const Resultado r = correr(enRuta("pdftoppm"), {"-r", "40", "-f", std::to_string(hoja), "-l", std::to_string(hoja),
                                                  "-singlefile", pdf, imagen});
  EXPECT_EQ(r.estado, 0) << r;
  const std::string ppm = arnes::leerArchivo(imagen + ".ppm").value_or("");
  std::istringstream cabecera(ppm);
  std::string magia;
  int ancho = 0, alto = 0, maximo = 0;
  cabecera >> magia >> ancho >> alto >> maximo;
  EXPECT_EQ(magia, "P6");
  const std::size_t datos = static_cast<std::size_t>(cabecera.tellg()) + 1;  // one blank after the maximum
  int azules = 0;
  for (std::size_t p = datos; p + 2 < ppm.size(); p += 3) {
    const int rojo = static_cast<unsigned char>(ppm[p]), azul = static_cast<unsigned char>(ppm[p + 2]);
    azules += azul > 120 && azul > rojo + 60;
  }
  return azules;
}

// The register's settings for a printout on `papel` ("A4" or "carta"): a
// school and a term, which every sheet names.
const std::string ESCUELA = "Colegio Nacional Jos\xC3\xA9 Olaya";
const std::string PERIODO = "2026, primer bimestre";
void ajustesPara(const Directorio& d, const std::string& papel) {
  d.escribir("AJUSTES.txt", "escuela=" + ESCUELA + "\nperiodo=" + PERIODO + "\npapel=" + papel + "\n");
}

// The page with only its first title left in its body, printed: the height
// its title prints at when nothing on the sheet is wider than the sheet
// (the browser shrinks a sheet whose content is wider, and its title with it).
double altoSinReducir(const std::string& ruta, const std::string& pagina, const std::string& titulo) {
  const std::size_t h1 = pagina.find("<h1>");
  const std::string sola = pagina.substr(0, pagina.find("<body>")) + "<body>\n" +
                           pagina.substr(h1, pagina.find("</h1>", h1) + 5 - h1) + "\n</body>\n</html>\n";
  arnes::escribirArchivo(ruta, sola);
  return imprimir(ruta, titulo).altoDelTitulo;
}

// The papers, each as the settings name it and as pdfinfo does.
struct Papel {
  const char* ajuste;
  const char* nombre;
  const char* tamano;
};
constexpr Papel PAPELES[] = {{"A4", "A4", "(A4)"}, {"carta", "Letter", "(letter)"}};

// A sheet that starts with one of the class's figures: cut off from the table.
const char* const CIFRAS[] = {
    "Alumnos", "Registros", "Aprobados", "Desaprobados", "Promedio de la clase", "Promedio m\xC3\xA1s"};

// The labels of the table that every page heads a column or a row with, in
// UTF-8 as the browser prints what the page spells with entities: the
// grades', the student code's and the credits'.
std::vector<std::string> rotulosImpresos() {
  std::vector<const Campo*> campos = {&ALUMNOS.campos[ALUMNO_CODIGO], &CURSOS.campos[CURSO_CREDITOS]};
  for (std::size_t i = NOTA_PRACTICA1; i < NOTAS.cuantos; ++i) campos.push_back(&NOTAS.campos[i]);
  std::vector<std::string> rotulos;
  for (const Campo* campo : campos) {
    std::string utf8;
    for (const unsigned char c : std::string_view(campo->rotulo)) {
      char bytes[2];
      utf8.append(bytes, static_cast<std::size_t>(latin1AUtf8(c, bytes)));
    }
    rotulos.push_back(utf8);
  }
  return rotulos;
}

struct CasoPagina {
  const char* que;
  std::vector<std::string> argumentos;
  int hojas;                        // one per report card
  std::vector<std::string> textos;  // in the printed text, in UTF-8
};

bool sinNavegador() { return enRuta("chromium").empty() || enRuta("pdfinfo").empty(); }
constexpr const char* SIN_NAVEGADOR =
    "chromium o poppler-utils no estan instalados (apt-get install chromium poppler-utils): las paginas no se "
    "imprimen";

// What every sheet shows of the school; and, on a report card, its number
// in the printout and the lines to sign.
void comprobarHojas(const Impreso& impreso, bool tarjetas) {
  for (std::size_t i = 0; i < impreso.porHoja.size(); ++i) {
    const std::string& hoja = impreso.porHoja[i];
    if (hoja.empty()) continue;  // pdftotext's text ends with a form feed
    SCOPED_TRACE("hoja " + std::to_string(i + 1));
    for (const std::string& texto : {ESCUELA, "Periodo: " + PERIODO}) {
      EXPECT_NE(hoja.find(sinBlancos(texto)), std::string::npos) << texto << "\n" << hoja;
      if (!tarjetas) break;  // a long list names the school on its first sheet only
    }
    if (!tarjetas) return;
    for (const std::string& texto : {"P\xC3\xA1gina " + std::to_string(i + 1) + " de " + std::to_string(impreso.hojas),
                                     std::string("Firma del tutor"), std::string("Firma del padre, madre o apoderado")})
      EXPECT_NE(hoja.find(sinBlancos(texto)), std::string::npos) << texto << "\n" << hoja;
  }
}

TEST(Navegador, PaginasImpresas) {
  if (sinNavegador()) GTEST_SKIP() << SIN_NAVEGADOR;
  const CasoPagina casos[] = {
      {"boletin --todos",
       {"boletin", "--todos", "--formato", "html"},
       4,
       {"O'Hara&<b>", "\"Ana\"",
        "\xC3\x91"
        "and\xC3\xBA",
        "Jos\xC3\xA9", "Luis", "<script>", "F\xC3\xADsica & <i>", "11.20", "4.80", "6.49", "20.00", "10.00", "19.80",
        "Bolet\xC3\xADn de notas",
        "Promedio ponderado por cr\xC3\xA9"
        "ditos",
        "Tab\\x01X", "Luis&lt;x",
        // 11.20 passes the mark of 11, 3.00 and the means of 4.80 and 6.49 do not.
        "11.20Aprobado", "3.00Desaprobado", "4.80Desaprobado", "6.49Desaprobado", "20.00Aprobado"}},
      {"boletin de uno", {"boletin", "--formato", "html", "87654321B"}, 1, {"Jos\xC3\xA9", "20.00Aprobado"}},
      // A course's cards by surname: a sheet each, the one with no student too.
      {"boletin --curso",
       {"boletin", "--curso", "AB123C", "--orden", "apellido", "--formato", "html"},
       3,
       {"Jos\xC3\xA9", "O'Hara&<b>", "<script>", "19.80"}},
      {"lista",
       {"lista", "--formato", "html", "AB123C"},
       1,
       {"Lista de clase", "F\xC3\xADsica & <i>", "O'Hara&<b>",
        "\xC3\x91"
        "and\xC3\xBA",
        "<script>", "17.00", "11.20", "19.80", "18-20", "Promedio m\xC3\xA1s alto",
        "Alumnos3Registros3Aprobados3Desaprobados0"}},
  };
  for (const CasoPagina& caso : casos) {
    SCOPED_TRACE(caso.que);
    const bool tarjetas = caso.argumentos[0] == "boletin";
    const std::string titulo = tarjetas ? "Bolet\xC3\xADn" : "Lista";
    for (const Papel& papel : PAPELES) {
      SCOPED_TRACE(papel.nombre);
      Directorio d;
      registroHostil(d);
      ajustesPara(d, papel.ajuste);
      const Resultado r = ejecutar(d.ruta(), caso.argumentos);
      ASSERT_EQ(r.estado, 0) << r;
      // Self-contained and inert: no script, nothing to fetch, every stored
      // "<" escaped (the only tags are the program's own).
      const std::string& html = r.salida;
      for (const char* etiqueta : {"<script", "<b>", "<i>"})
        EXPECT_EQ(html.find(etiqueta), std::string::npos) << etiqueta;
      for (const char* fuera : {"http:", "https:", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(html.find(fuera), std::string::npos) << fuera;
      const std::string ruta = d.en(caso.argumentos[0] + ".html");
      arnes::escribirArchivo(ruta, html);
      const Impreso impreso = imprimir(ruta, titulo);
      std::cout << caso.que << ", " << papel.nombre << ": " << impreso.hojas << " hojas de " << impreso.tamano << "\n";
      EXPECT_EQ(impreso.hojas, caso.hojas) << impreso.texto;
      EXPECT_NE(impreso.tamano.find(papel.tamano), std::string::npos) << impreso.tamano;
      // Printed at its own size: nothing on it wider than the sheet.
      const double alto = altoSinReducir(d.en("titulo.html"), html, titulo);
      EXPECT_GT(alto, 0);
      EXPECT_GE(impreso.altoDelTitulo, alto * 0.99) << "la hoja se imprimio reducida";
      for (const std::string& texto : caso.textos)
        EXPECT_NE(impreso.texto.find(sinBlancos(texto)), std::string::npos) << texto << "\n" << impreso.texto;
      for (const std::string& rotulo : rotulosImpresos())
        EXPECT_NE(impreso.texto.find(sinBlancos(rotulo)), std::string::npos) << rotulo << "\n" << impreso.texto;
      comprobarHojas(impreso, tarjetas);
      // Each sheet's chart is drawn: blue where the bars stand.
      for (int hoja = 1; hoja <= impreso.hojas; ++hoja) EXPECT_GT(pixelesAzules(ruta + ".pdf", hoja), 20) << hoja;
    }
  }
}

// The long list's rows printed on a sheet (its text without blanks): each
// code, surname and name, which the figures' names set apart with a comma.
int filasEn(const std::string& hoja) {
  static const std::regex CODIGO("1\\d{7}LApellido\\d+Nombre");
  return static_cast<int>(
      std::distance(std::sregex_iterator(hoja.begin(), hoja.end(), CODIGO), std::sregex_iterator()));
}

// A class list that fills its first sheet to the end, or nearly, on either
// paper: the figures go to the next sheet with the table's last rows (never
// a sheet that starts with them alone), all of them on one sheet, the chart
// after them. The rows a first sheet holds are counted on a list too long
// for it; the lists printed then end on that sheet's last row, or two rows
// short of it.
TEST(Navegador, ListaLargaConSusCifrasJuntoAlFinDeLaTabla) {
  if (sinNavegador()) GTEST_SKIP() << SIN_NAVEGADOR;
  for (const Papel& papel : PAPELES) {
    SCOPED_TRACE(papel.nombre);
    const auto imprimirLista = [&](int alumnos) {
      Directorio d;
      claseLarga(d, alumnos);
      ajustesPara(d, papel.ajuste);
      const Resultado r = ejecutar(d.ruta(), {"lista", "--formato", "html", "LL100L"});
      EXPECT_EQ(r.estado, 0) << r;
      const std::string ruta = d.en("lista.html");
      arnes::escribirArchivo(ruta, r.salida);
      Impreso impreso = imprimir(ruta, "Lista");
      impreso.tamano += ", azules en la ultima: " + std::to_string(pixelesAzules(ruta + ".pdf", impreso.hojas));
      return impreso;
    };
    const int caben = filasEn(imprimirLista(60).porHoja.at(0));
    ASSERT_GT(caben, 10);
    for (const int alumnos : {caben, caben - 2}) {
      SCOPED_TRACE(std::to_string(alumnos) + " alumnos, " + std::to_string(caben) + " filas en la primera hoja");
      const Impreso impreso = imprimirLista(alumnos);
      std::cout << "lista de " << alumnos << ", " << papel.nombre << ": " << impreso.hojas << " hojas de "
                << impreso.tamano << "\n";
      EXPECT_NE(impreso.tamano.find(papel.tamano), std::string::npos) << impreso.tamano;
      EXPECT_EQ(impreso.tamano.find("azules en la ultima: 0"), std::string::npos) << "sin grafico en la ultima hoja";
      for (const std::string& primera : impreso.primeras)
        for (const char* cifra : CIFRAS) EXPECT_NE(primera.rfind(cifra, 0), 0u) << primera << "\n" << impreso.texto;
      const std::string ultima = std::to_string(10000000 + alumnos - 1) + "L";
      int conCifras = 0;
      for (const std::string& hoja : impreso.porHoja) {
        if (hoja.find(sinBlancos("Promedio de la clase")) == std::string::npos) continue;
        ++conCifras;
        EXPECT_NE(hoja.find("Alumnos" + std::to_string(alumnos) + "Registros" + std::to_string(alumnos)),
                  std::string::npos)
            << hoja;
        EXPECT_NE(hoja.find(sinBlancos("Promedio m\xC3\xA1s alto")), std::string::npos) << hoja;
        EXPECT_NE(hoja.find(ultima), std::string::npos) << "la ultima fila, " << ultima << ", en otra hoja\n" << hoja;
        EXPECT_GE(filasEn(hoja), 3) << hoja;
      }
      EXPECT_EQ(conCifras, 1) << impreso.texto;
      comprobarHojas(impreso, false);
    }
  }
}

}  // namespace
