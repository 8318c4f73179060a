// deshacer run as a user would: a change made on a small register, taken
// back (the files byte for byte as before it), and the take-back taken back
// (as after it); the refusals that leave every file as it is.
#include <filesystem>
#include <string>
#include <vector>

#include "registro_prueba.h"

using namespace prueba;

namespace {

const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string LUIS = alumno("87654321B", "Gomez", "Luis", 30);
const std::string EVA = alumno("11111111C", "Diaz", "Eva", 25);
const std::string FISICA = curso("AB123C", "Fisica", 4);
const std::string QUIMICA = curso("CD456E", "Quimica", 3);
const std::string N1 = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const std::string N2 = nota("87654321B", "AB123C", {1, 2, 3, 4, 5});
const std::string N3 = nota("12345678A", "CD456E", {20, 20, 20, 20, 20});
const std::string N4 = nota("87654321B", "CD456E", {7, 7, 7, 7, 7});

const char* const ARCHIVOS[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"};

struct Estado {
  std::string de[3];
  bool operator==(const Estado&) const = default;
};

Estado leer(const Directorio& d) { return {d.leer(ARCHIVOS[0]), d.leer(ARCHIVOS[1]), d.leer(ARCHIVOS[2])}; }

void escribir(const Directorio& d, const Estado& e) {
  for (int a = 0; a < 3; ++a) d.escribir(ARCHIVOS[a], e.de[a]);
}

std::ostream& operator<<(std::ostream& os, const Estado& e) {
  return os << e.de[0].size() << "/" << e.de[1].size() << "/" << e.de[2].size() << " bytes";
}

const Estado INICIAL{{ANA + LUIS + EVA, FISICA + QUIMICA, N1 + N2 + N3 + N4}};

Resultado correr(const Directorio& d, const std::vector<std::string>& argumentos, const std::string& entrada = "") {
  return ejecutar(d.ruta(), argumentos, entrada);
}

// Every kind of change the orders make, each the register's first: taken
// back, the register is as before it and the history holds the take-back;
// taken back again, as after it.
TEST(Deshacer, CadaCambioDeshechoYRehecho) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> orden;
    std::string entrada = "";
  };
  const Caso casos[] = {
      {"a field corrected in place", {"corregir", "alumnos", "87654321B", "edad=31"}},
      {"a student's code, with its grades", {"corregir", "alumnos", "12345678A", "codigo=22222222D"}},
      {"a student removed with the grades amid the others", {"borrar", "alumnos", "12345678A", "--con-notas"}},
      {"one grade record removed", {"borrar", "notas", "87654321B", "AB123C"}},
      {"students appended", {"importar", "alumnos", "-"},
       "codigo,apellido,nombre,edad\n33333333E,Ruiz,Paz,40\n44444444F,Soto,Leo,41\n"},
      {"grades replaced and one added",
       {"importar", "notas", "--reemplazar", "-"},
       "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n"
       "87654321B,AB123C,9,9,9,9,9\n11111111C,AB123C,1,1,1,1,1\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    escribir(d, INICIAL);
    const Resultado hecho = correr(d, caso.orden, caso.entrada);
    ASSERT_EQ(hecho.estado, 0) << hecho;
    const Estado despues = leer(d);
    ASSERT_NE(despues, INICIAL);

    const Resultado simulado = correr(d, {"deshacer", "1", "--simular"});
    EXPECT_EQ(simulado.estado, 0) << simulado;
    EXPECT_EQ(leer(d), despues) << "a simulation writes nothing";

    const Resultado deshecho = correr(d, {"deshacer", "1"});
    ASSERT_EQ(deshecho.estado, 0) << deshecho;
    EXPECT_EQ(leer(d), INICIAL);
    EXPECT_EQ(deshecho.salida, simulado.salida.substr(0, simulado.salida.rfind("; simulacion")) + "\n");
    const Resultado historial = correr(d, {"historial"});
    // Numbered as historial shows it: the take-back is the second change.
    const std::size_t segundo = historial.salida.find("\ncambio 2: ");
    ASSERT_NE(segundo, std::string::npos) << historial.salida;
    EXPECT_EQ(historial.salida.find(": deshacer 1\n", segundo), historial.salida.find('\n', segundo + 1) - 12)
        << historial.salida;

    const Resultado rehecho = correr(d, {"deshacer", "2"});
    ASSERT_EQ(rehecho.estado, 0) << rehecho;
    EXPECT_EQ(leer(d), despues);
    const Resultado verificado = correr(d, {"verificar"});
    EXPECT_EQ(verificado.estado, 0) << verificado;
  }
}

// A change whose records a later one left alone is taken back under it,
// the later one staying; one whose record a later change touched is
// refused naming that change, which taken back first lets it through.
TEST(Deshacer, TrasCambiosPosteriores) {
  Directorio d;
  escribir(d, INICIAL);
  ASSERT_EQ(correr(d, {"borrar", "alumnos", "12345678A", "--con-notas"}).estado, 0);  // 1
  ASSERT_EQ(correr(d, {"corregir", "alumnos", "11111111C", "edad=50"}).estado, 0);      // 2
  ASSERT_EQ(correr(d, {"corregir", "notas", "87654321B", "CD456E", "practica1=1"}).estado, 0);  // 3
  ASSERT_EQ(correr(d, {"corregir", "notas", "87654321B", "CD456E", "practica2=2"}).estado, 0);  // 4
  const Estado antes = leer(d);

  const Resultado rehusado = correr(d, {"deshacer", "3"});
  EXPECT_EQ(rehusado.estado, 1) << rehusado;
  EXPECT_NE(rehusado.errores.find("el cambio 4 cambio despues registros de el cambio 3; deshaga primero el cambio 4"),
            std::string::npos)
      << rehusado;
  EXPECT_EQ(leer(d), antes);

  // The student and its grades back amid the records that moved up since.
  ASSERT_EQ(correr(d, {"deshacer", "1"}).estado, 0);
  const Estado repuesto = leer(d);
  EXPECT_EQ(repuesto.de[0], ANA + LUIS + alumno("11111111C", "Diaz", "Eva", 50));
  EXPECT_EQ(repuesto.de[2], N1 + N2 + N3 + nota("87654321B", "CD456E", {1, 2, 7, 7, 7}));

  ASSERT_EQ(correr(d, {"deshacer", "4"}).estado, 0);
  const Resultado ahora = correr(d, {"deshacer", "3"});
  EXPECT_EQ(ahora.estado, 0) << ahora;
  EXPECT_EQ(leer(d).de[2], N1 + N2 + N3 + N4);
}

TEST(Deshacer, Rechazos) {
  struct Caso {
    const char* nombre;
    std::vector<std::vector<std::string>> antes;  // the changes made first
    std::vector<std::string> orden;
    int estado;
    std::string enErrores;
  };
  const Caso casos[] = {
      {"no such change", {{"corregir", "alumnos", "87654321B", "edad=31"}}, {"deshacer", "2"}, 1,
       "no hay cambio 2 en HISTORIAL.txt (el ultimo es el 1)"},
      {"no history at all", {}, {"deshacer", "1"}, 1, "no hay cambio 1 en HISTORIAL.txt (no hay ninguno)"},
      {"not a number", {}, {"deshacer", "uno"}, 2, "deshacer lleva el numero de un cambio desde 1"},
      {"zero", {}, {"deshacer", "0"}, 2, "deshacer lleva el numero de un cambio desde 1"},
      {"a code stored again since",
       {{"borrar", "alumnos", "11111111C"}, {"importar", "alumnos", "otra.csv"}},
       {"deshacer", "1"},
       1,
       "el codigo 11111111C ya esta guardado en ALUMNO.txt (registro 3): el cambio 1 no se deshace"},
      {"a grade pair stored again since",
       {{"borrar", "notas", "87654321B", "AB123C"}, {"importar", "notas", "par.csv"}},
       {"deshacer", "1"},
       1,
       "el par 87654321B AB123C ya esta guardado en NOTAALUMNO.txt (registro 4): el cambio 1 no se deshace"},
      {"a restore since, which is not taken back",
       {{"corregir", "alumnos", "87654321B", "edad=31"}, {"respaldo", "copia.tar"},
        {"corregir", "alumnos", "87654321B", "edad=32"}, {"restaurar", "copia.tar"}},
       {"deshacer", "1"},
       1,
       "el cambio 3 puso despues archivos enteros (restaurar): el cambio 1 ya no se puede deshacer"},
      // The code goes back to ALUMNO.txt's record 2 while the grades it
      // moved go back to NOTAALUMNO.txt's records 2 and 4: the student stored
      // since as record 4 of ALUMNO.txt is a repeat all the same.
      {"a code with its grades taken back that another took since",
       {{"corregir", "alumnos", "87654321B", "codigo=55555555G"}, {"importar", "alumnos", "luis.csv"}},
       {"deshacer", "1"},
       1,
       "el codigo 87654321B ya esta guardado en ALUMNO.txt (registro 4)"},
      {"a code taken back that another took since",
       {{"corregir", "alumnos", "11111111C", "codigo=55555555G"}, {"importar", "alumnos", "otra.csv"}},
       {"deshacer", "1"},
       1,
       "el codigo 11111111C ya esta guardado en ALUMNO.txt (registro 4)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    escribir(d, INICIAL);
    d.escribir("otra.csv", "codigo,apellido,nombre,edad\n11111111C,Otra,Eva,26\n");
    d.escribir("luis.csv", "codigo,apellido,nombre,edad\n87654321B,Otro,Luis,31\n");
    d.escribir("par.csv",
               "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n"
               "87654321B,AB123C,5,5,5,5,5\n");
    for (const auto& orden : caso.antes) ASSERT_EQ(correr(d, orden).estado, 0) << orden[0];
    const Estado antes = leer(d);
    const Resultado r = correr(d, caso.orden);
    EXPECT_EQ(r.estado, caso.estado) << r;
    EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << r;
    EXPECT_EQ(leer(d), antes);
  }
}

// A record that does not hold what the change left (written by another
// program since) is not taken back over.
TEST(Deshacer, UnRegistroQueNoEsElQueDejoElCambio) {
  Directorio d;
  escribir(d, INICIAL);
  ASSERT_EQ(correr(d, {"corregir", "alumnos", "87654321B", "edad=31"}).estado, 0);
  Estado e = leer(d);
  e.de[0] = ANA + alumno("87654321B", "Gomez", "Luis", 32) + EVA;
  escribir(d, e);
  const Resultado r = correr(d, {"deshacer", "1"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("el registro 2 de ALUMNO.txt no es el que dejo el cambio 1; no se deshace"),
            std::string::npos)
      << r;
  EXPECT_EQ(leer(d), e);
}

}  // namespace
