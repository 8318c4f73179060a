// A register of random valid records goes out through exportar and back in
// through importar into an empty directory, in each machine form, and comes
// back the same, byte for byte (the records are built with zeros after each
// text, as an import writes them). Texts no screen can store (CR, LF) still
// go out so that a reader gets them back whole.
#include <random>
#include <set>
#include <utility>

#include "ida_y_vuelta.h"
#include "lectores.h"
#include "registro_prueba.h"

using namespace prueba;

namespace {

std::string letras(std::mt19937& azar, int maximo) {
  static const char LETRAS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string texto(std::uniform_int_distribution<int>(0, maximo)(azar), ' ');
  for (char& c : texto) c = LETRAS[std::uniform_int_distribution<int>(0, 51)(azar)];
  return texto;
}

std::string cifras(std::mt19937& azar, int cuantas) {
  std::string texto(cuantas, '0');
  for (char& c : texto) c = static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(azar));
  return texto;
}

int numero(std::mt19937& azar, int minimo, int maximo) {
  return std::uniform_int_distribution<int>(minimo, maximo)(azar);
}

struct Registro {
  std::string alumnos, cursos, notas;
};

Registro registroAlAzar(unsigned semilla) {
  std::mt19937 azar(semilla);
  Registro r;
  std::set<std::string> codigos;
  while (codigos.size() < 400) {
    const std::string codigo = cifras(azar, 8) + letras(azar, 1) + "A";
    if (!codigos.insert(codigo.substr(0, 9)).second) continue;
    r.alumnos += alumno(codigo.substr(0, 9), letras(azar, 10), letras(azar, 10), numero(azar, 0, 60));
  }
  std::set<std::string> cursos;
  while (cursos.size() < 60) {
    const std::string codigo = letras(azar, 0) + "AB" + cifras(azar, 3) + "Z";
    std::string forma = codigo;
    forma[0] = "ABCXYZab"[numero(azar, 0, 7)];
    forma[1] = "qrsQRS"[numero(azar, 0, 5)];
    if (!cursos.insert(forma).second) continue;
    r.cursos += curso(forma, letras(azar, 10), numero(azar, 1, 5));
  }
  // Grades of codes no student or course holds, each pair once (an import
  // refuses a pair twice).
  std::set<std::pair<std::string, std::string>> pares;
  while (pares.size() < 500) {
    const std::pair<std::string, std::string> par{arnes::codigoTecleado(azar, 9), arnes::codigoTecleado(azar, 6)};
    if (!pares.insert(par).second) continue;
    r.notas +=
        nota(par.first, par.second,
             {numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20)});
  }
  return r;
}

// Each machine form, CSV with either separator.
struct Forma {
  const char* nombre;
  std::vector<std::string> opciones;  // of exportar
  std::string rastro;
};
const Forma FORMAS[] = {{"csv", {}, "csv"}, {"csv", {"--separador", ";"}, "csv ;"}, {"json", {}, "json"}};

// The grades' codes are any bytes, so no student or course holds them.
const std::vector<std::string> DESCONOCIDOS = {"--permitir-desconocidos"};

TEST(IdaYVuelta, CadaFormaDevuelveLosMismosRegistros) {
  const Registro registro = registroAlAzar(20261215);
  Directorio origen;
  origen.escribir("ALUMNO.txt", registro.alumnos);
  origen.escribir("CURSO.txt", registro.cursos);
  origen.escribir("NOTAALUMNO.txt", registro.notas);
  struct Clase {
    const char* palabra;
    const char* archivo;
  };
  for (const Forma& forma : FORMAS) {
    Directorio destino;
    for (const Clase& clase :
         {Clase{"alumnos", "ALUMNO.txt"}, Clase{"cursos", "CURSO.txt"}, Clase{"notas", "NOTAALUMNO.txt"}}) {
      SCOPED_TRACE(forma.rastro + " " + clase.palabra);
      const std::vector<std::string> deImportar =
          std::string(clase.palabra) == "notas" ? DESCONOCIDOS : std::vector<std::string>{};
      const auto [exportado, importado] = arnes::exportarEImportar(
          RUTA_REGISTRO, origen.ruta(), destino.ruta(), forma.nombre, clase.palabra, forma.opciones, deImportar);
      ASSERT_EQ(exportado.estado, 0) << exportado.errores;
      ASSERT_EQ(importado.estado, 0) << importado.errores;
      EXPECT_EQ(destino.leer(clase.archivo), origen.leer(clase.archivo));
    }
    const Resultado verificado = ejecutar(destino.ruta(), {"verificar"});
    // Random grade codes name no stored student or course: those are the only problems.
    EXPECT_EQ(verificado.salida.find("fuera de"), std::string::npos) << verificado.salida;
    EXPECT_EQ(verificado.salida.find("forma"), std::string::npos) << verificado.salida;
  }
}

// CR alone, LF, CR LF, quotes, both separators and control bytes in the
// stored codes: each form writes them so that a reader takes every field
// back as stored (an unquoted CR would end a CSV row), and importar refuses
// the ones that no screen could have stored, by name.
TEST(IdaYVuelta, FinesDeLineaEnUnTextoSalenCitados) {
  const std::string codigos[][2] = {
      {"a\rb", "\r"},  {"a\r", "\n"},      {"a\r\nb", "x\r\n"}, {"\"", "a,b;c"}, {"\x01\x1b\x7f", "\x85\xff"},
      {"\r\"\r", ";"}, {"\t,", "\"\r\n\""}};
  std::string notas;
  for (const auto& par : codigos) notas += nota(par[0], par[1], {1, 2, 3, 4, 5});
  Directorio d;
  d.escribir("NOTAALUMNO.txt", notas);
  for (const Forma& forma : FORMAS) {
    SCOPED_TRACE(forma.rastro);
    const bool json = std::string(forma.nombre) == "json";
    const auto [exportado, importado] = arnes::exportarEImportar(RUTA_REGISTRO, d.ruta(), Directorio().ruta(),
                                                                 forma.nombre, "notas", forma.opciones, DESCONOCIDOS);
    ASSERT_EQ(exportado.estado, 0) << exportado;
    std::vector<Fila> filas;
    Lector lector;
    empezarLector(lector, json);
    const AlLeerFila guardar = [&](const Fila& fila) { filas.push_back(fila); };
    leerBytes(lector, exportado.salida, guardar);
    terminarLector(lector, guardar);
    const std::size_t cabecera = json ? 0 : 1;
    ASSERT_EQ(filas.size(), std::size(codigos) + cabecera);
    for (std::size_t i = 0; i < std::size(codigos); ++i) {
      const Fila& fila = filas[i + cabecera];
      ASSERT_EQ(fila.error, "") << "row " << i;
      ASSERT_GE(fila.valores.size(), 2u);
      EXPECT_EQ(fila.valores[0].texto, codigos[i][0]) << "row " << i;
      EXPECT_EQ(fila.valores[1].texto, codigos[i][1]) << "row " << i;
    }
    EXPECT_EQ(importado.estado, 1) << importado;
    EXPECT_NE(importado.errores.find("codigoAlumno: tiene un salto de linea o un retorno de carro"), std::string::npos)
        << importado;
    // All but the two rows of quotes, separators and control bytes.
    EXPECT_NE(importado.errores.find("registro: 5 filas rechazadas"), std::string::npos) << importado;
  }
}

}  // namespace
