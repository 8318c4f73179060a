// What pregunta1 stores through a pipe survives the move recipe: grade codes
// typed with control bytes, quotes, separators and Latin-1 bytes go out
// through registro exportar and back in through registro importar into an
// empty directory, the same bytes in CSV and JSON, and verificar finds no
// field that the screens could not have written.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archivo_entero.h"
#include "directorio.h"
#include "ida_y_vuelta.h"
#include "proceso.h"

namespace {

arnes::Resultado correr(const std::string& programa, const std::string& directorio,
                        const std::vector<std::string>& argumentos, const std::string& entrada = "") {
  return arnes::ejecutar({.programa = programa, .argumentos = argumentos, .directorio = directorio}, entrada);
}

TEST(Pregunta1IdaYVuelta, NotasTecleadasPorUnaTuberiaVuelvenIguales) {
  std::mt19937 azar(20261215);
  std::string teclas;
  // Each pair once as the fields keep it (an import refuses a pair twice).
  std::set<std::pair<std::string, std::string>> pares;
  while (pares.size() < 60) {
    // Codes of up to 12 bytes: the fields keep what fits.
    const std::string alumno = arnes::codigoTecleado(azar, 12), curso = arnes::codigoTecleado(azar, 12);
    if (!pares.emplace(alumno.substr(0, 9), curso.substr(0, 6)).second) continue;
    teclas += "3\n" + alumno + "\n" + curso + "\n";
    for (int nota = 0; nota < 5; ++nota)
      teclas += std::to_string(std::uniform_int_distribution<int>(0, 20)(azar)) + "\n";
    teclas += "kN";
  }
  teclas += "0\n";
  arnes::DirectorioTemporal origen;
  const arnes::Resultado tecleado = correr(RUTA_PREGUNTA1, origen.ruta(), {}, teclas);
  ASSERT_EQ(tecleado.estado, 0) << tecleado.errores;
  const std::string guardado = arnes::leerArchivoOVacio(origen.archivo("NOTAALUMNO.txt"));
  ASSERT_EQ(guardado.size(), 60u * 35u);
  ASSERT_NE(guardado.find('\x1b'), std::string::npos);  // the control bytes got in

  const arnes::Resultado verificado = correr(RUTA_REGISTRO, origen.ruta(), {"verificar"});
  EXPECT_EQ(verificado.salida.find("codigoAlumno:"), std::string::npos) << verificado.salida;
  EXPECT_EQ(verificado.salida.find("codigoCurso:"), std::string::npos) << verificado.salida;

  for (const char* forma : {"csv", "json"}) {
    SCOPED_TRACE(forma);
    arnes::DirectorioTemporal destino;
    // Into an empty register: grades loaded before their students.
    const auto [exportado, importado] = arnes::exportarEImportar(RUTA_REGISTRO, origen.ruta(), destino.ruta(), forma,
                                                                 "notas", {}, {"--permitir-desconocidos"});
    ASSERT_EQ(exportado.estado, 0) << exportado.errores;
    ASSERT_EQ(importado.estado, 0) << importado.errores;
    EXPECT_EQ(importado.salida, "NOTAALUMNO.txt: 60 registros importados\n");
    EXPECT_EQ(arnes::leerArchivoOVacio(destino.archivo("NOTAALUMNO.txt")), guardado);
  }
}

}  // namespace
