// A register of random valid records goes out through exportar and back in
// through importar into an empty directory, in each machine form, and comes
// back the same, byte for byte (the records are built with zeros after each
// text, as an import writes them).
#include <random>
#include <set>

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

// What a grade code may hold as typed: any printable Latin-1 byte, those
// that CSV and JSON must quote or escape among them.
std::string tecleado(std::mt19937& azar, int maximo) {
  std::string texto(std::uniform_int_distribution<int>(0, maximo)(azar), ' ');
  for (char& c : texto) {
    int b;
    do b = std::uniform_int_distribution<int>(0x20, 0xFF)(azar);
    while (b == 0x7F);
    c = static_cast<char>(b);
  }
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
  for (int i = 0; i < 500; ++i)
    r.notas +=
        nota(tecleado(azar, 9), tecleado(azar, 6),
             {numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20), numero(azar, 0, 20)});
  return r;
}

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
  for (const char* forma : {"csv", "json"}) {
    Directorio destino;
    for (const Clase& clase :
         {Clase{"alumnos", "ALUMNO.txt"}, Clase{"cursos", "CURSO.txt"}, Clase{"notas", "NOTAALUMNO.txt"}}) {
      SCOPED_TRACE(std::string(forma) + " " + clase.palabra);
      const Resultado exportado = ejecutar(origen.ruta(), {"exportar", "--formato", forma, clase.palabra});
      ASSERT_EQ(exportado.estado, 0) << exportado.errores;
      const Resultado importado =
          ejecutar(destino.ruta(), {"importar", "--formato", forma, clase.palabra, "-"}, exportado.salida);
      ASSERT_EQ(importado.estado, 0) << importado.errores;
      EXPECT_EQ(destino.leer(clase.archivo), origen.leer(clase.archivo));
    }
    const Resultado verificado = ejecutar(destino.ruta(), {"verificar"});
    // Random grade codes name no stored student or course: those are the only problems.
    EXPECT_EQ(verificado.salida.find("fuera de"), std::string::npos) << verificado.salida;
    EXPECT_EQ(verificado.salida.find("forma"), std::string::npos) << verificado.salida;
  }
}

}  // namespace
