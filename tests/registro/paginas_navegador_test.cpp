// The printable pages of boletin and lista, printed by a real browser:
// headless Chromium prints each page to PDF, on Letter (its default) and on
// A4; poppler's tools give the PDF's sheets and size (pdfinfo), its text
// (pdftotext) and a sheet as an image (pdftoppm), whose pixels are read here.
// Skipped, saying so, where Chromium or poppler is not installed (the test
// command installs both).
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
  std::string texto;                  // pdftotext's, in UTF-8
  std::vector<std::string> primeras;  // each sheet's first line of text, as printed
};

// The first line with text on each sheet (pdftotext ends each with a form feed).
std::vector<std::string> primerasLineas(const std::string& texto) {
  std::vector<std::string> primeras;
  std::istringstream hojas(texto);
  for (std::string hoja; std::getline(hojas, hoja, '\f');) {
    std::istringstream lineas(hoja);
    std::string linea;
    while (std::getline(lineas, linea) && sinBlancos(linea).empty()) {}
    primeras.push_back(linea);
  }
  return primeras;
}

// Prints `pagina` to a PDF beside it and reads it back.
Impreso imprimir(const std::string& pagina) {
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
  impreso.primeras = primerasLineas(texto);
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

// The same page on A4: the page's own style leaves the size to the printer.
std::string enA4(std::string pagina) {
  pagina.insert(pagina.find("</head>"), "<style>@page { size: A4; }</style>\n");
  return pagina;
}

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
  int clase;  // pupils of the long course the register holds instead, or 0 for the hostile one
  std::vector<std::string> argumentos;
  int hojas;                        // one per report card
  std::vector<std::string> textos;  // in the printed text, in UTF-8
};

TEST(Navegador, PaginasImpresas) {
  if (enRuta("chromium").empty() || enRuta("pdfinfo").empty())
    GTEST_SKIP() << "chromium o poppler-utils no estan instalados (apt-get install chromium poppler-utils): "
                    "las paginas no se imprimen";
  const CasoPagina casos[] = {
      {"boletin --todos",
       0,
       {"boletin", "--todos", "--formato", "html"},
       4,
       {"O'Hara&<b>", "\"Ana\"",
        "\xC3\x91"
        "and\xC3\xBA",
        "Jos\xC3\xA9", "Luis", "<script>", "F\xC3\xADsica & <i>", "11.20", "4.80", "6.49", "20.00", "10.00", "19.80",
        "Bolet\xC3\xADn de notas",
        "Promedio ponderado por cr\xC3\xA9"
        "ditos",
        "Tab\\x01X", "Luis&lt;x"}},
      {"boletin de uno", 0, {"boletin", "--formato", "html", "87654321B"}, 1, {"Jos\xC3\xA9", "20.00"}},
      // A course's cards by surname: a sheet each, the one with no student too.
      {"boletin --curso",
       0,
       {"boletin", "--curso", "AB123C", "--orden", "apellido", "--formato", "html"},
       3,
       {"Jos\xC3\xA9", "O'Hara&<b>", "<script>", "19.80"}},
      {"lista",
       0,
       {"lista", "--formato", "html", "AB123C"},
       1,
       {"Lista de clase", "F\xC3\xADsica & <i>", "O'Hara&<b>",
        "\xC3\x91"
        "and\xC3\xBA",
        "<script>", "17.00", "11.20", "19.80", "18-20", "Promedio m\xC3\xA1s alto", "Alumnos3Registros3"}},
      // Without the rules that keep them whole and with the table's end, the
      // figures of a list this long begin the second Letter sheet.
      {"lista larga", 31, {"lista", "--formato", "html", "LL100L"}, 2, {"y", "m\xC3\xA1s"}},
  };
  for (const CasoPagina& caso : casos) {
    SCOPED_TRACE(caso.que);
    Directorio d;
    if (caso.clase > 0)
      claseLarga(d, caso.clase);
    else
      registroHostil(d);
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    ASSERT_EQ(r.estado, 0) << r;
    // Self-contained and inert: no script, nothing to fetch, every stored
    // "<" escaped (the only tags are the program's own).
    const std::string& html = r.salida;
    for (const char* etiqueta : {"<script", "<b>", "<i>"})
      EXPECT_EQ(html.find(etiqueta), std::string::npos) << etiqueta;
    for (const char* fuera : {"http:", "https:", "src=", "href=", "url(", "@import"})
      EXPECT_EQ(html.find(fuera), std::string::npos) << fuera;
    for (const auto& [papel, pagina] : {std::pair{"Letter", html}, std::pair{"A4", enA4(html)}}) {
      SCOPED_TRACE(papel);
      const std::string ruta = d.en(std::string(caso.argumentos[0]) + "-" + papel + ".html");
      arnes::escribirArchivo(ruta, pagina);
      const Impreso impreso = imprimir(ruta);
      std::cout << caso.que << ", " << papel << ": " << impreso.hojas << " hojas de " << impreso.tamano << "\n";
      EXPECT_EQ(impreso.hojas, caso.hojas) << impreso.texto;
      EXPECT_NE(impreso.tamano.find(papel == std::string("A4") ? "(A4)" : "(letter)"), std::string::npos);
      for (const std::string& texto : caso.textos)
        EXPECT_NE(impreso.texto.find(sinBlancos(texto)), std::string::npos) << texto << "\n" << impreso.texto;
      for (const std::string& rotulo : rotulosImpresos())
        EXPECT_NE(impreso.texto.find(sinBlancos(rotulo)), std::string::npos) << rotulo << "\n" << impreso.texto;
      // No sheet begins with the class's figures, cut off from the table.
      for (const std::string& primera : impreso.primeras)
        for (const char* cifra : {"Alumnos", "Registros", "Promedio de la clase", "Promedio m\xC3\xA1s"})
          EXPECT_NE(primera.rfind(cifra, 0), 0u) << primera << "\n" << impreso.texto;
      // Each sheet's chart is drawn: blue where the bars stand (a long list
      // has its one chart on its last sheet).
      for (int hoja = caso.clase > 0 ? impreso.hojas : 1; hoja <= impreso.hojas; ++hoja)
        EXPECT_GT(pixelesAzules(ruta + ".pdf", hoja), 20) << hoja;
    }
  }
}

}  // namespace
