// The grades importar and corregir refuse for what the register holds: a
// pair of codes already stored or repeated in the input, and a student or a
// course that is not stored, named with the stored code one character away
// when there is one (unless --permitir-desconocidos). One small register,
// one table of cases per order: the status, what is said, and the files
// afterwards, byte for byte (untouched on every refusal).
#include "registro_prueba.h"

using namespace prueba;

namespace {

// Three codes one character away from 50000007Q, the first stored between the
// other two in the order their variants are tried.
const std::string ALUMNOS = alumno("12345678A", "Perez", "Ana", 20) + alumno("50000007S", "Ruiz", "Eva", 25) +
                            alumno("50000007R", "Gomez", "Luis", 30) + alumno("50000007T", "Mar", "Rosa", 40) +
                            // A code of eight characters, as a file written some other way may hold.
                            alumno("7000007K", "Sol", "Luz", 9);
// MA101A also serves the course hint: the input "MA1O1A" has a letter O where this code has a
// zero, one substitution away. AB124C, in the corrections, is likewise one character from AB123C.
const std::string CURSOS = curso("AB123C", "Fisica", 4) + curso("MA101A", "Algebra", 3);
// Five different grades, so a correction that changes only the student code shows whether each
// grade kept its value and its place.
const std::string N1 = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const std::string HUERFANA = nota("77777777X", "AB123C", {1, 2, 3, 4, 5});  // of a student not stored
// The order matters: the files are compared as bytes, so the expected contents change one of these
// two records where it stands, or append the imported ones after both.
const std::string NOTAS = N1 + HUERFANA;

const std::string CABECERA = "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n";
// Expected when a code is not registered, and listed under nodice where a stored pair is the sole
// reason: the option does not let such a row in.
const std::string PERMITIR =
    "registro: con --permitir-desconocidos se guardan igual las notas de alumnos o cursos no "
    "registrados\n";

// Filled by position, so a case that gives notas must first write out nodice, even as {}, and one
// that gives guardadas must also give notas. Left out, both contents are NOTAS, which is what a
// refusal expects.
struct Caso {
  const char* que;
  std::vector<std::string> argumentos;
  std::string entrada;  // standard input
  int estado;
  std::vector<std::string> dice;         // each in the messages
  std::vector<std::string> nodice = {};  // none of them in the messages
  std::string notas = NOTAS;             // NOTAALUMNO.txt afterwards
  std::string guardadas = NOTAS;         // NOTAALUMNO.txt before
};

// Each case on a fresh register: the files it leaves, and a history that
// holds a change exactly when the grades changed.
void comprobar(const Caso& c) {
  // Names the case in the failures below. The checks here are all EXPECT, so a failed one neither
  // hides the later ones nor stops the table.
  SCOPED_TRACE(c.que);
  Directorio d;
  d.escribir("ALUMNO.txt", ALUMNOS);
  d.escribir("CURSO.txt", CURSOS);
  // The grades come from the case, since one case needs a record that the shared register does not
  // have.
  d.escribir("NOTAALUMNO.txt", c.guardadas);
  // The imports read entrada through their "-" argument; the corrections leave it empty.
  const Resultado r = ejecutar(d.ruta(), c.argumentos, c.entrada);
  EXPECT_EQ(r.estado, c.estado) << r;
  // Pieces are searched one by one, so their order and the text between them are free. Lines that
  // must follow each other directly have to be in one piece.
  for (const std::string& pieza : c.dice) EXPECT_NE(r.errores.find(pieza), std::string::npos) << pieza << "\n" << r;
  for (const std::string& pieza : c.nodice) EXPECT_EQ(r.errores.find(pieza), std::string::npos) << pieza << "\n" << r;
  // Students and courses stay as they were even when the order succeeds: letting an unknown code
  // through does not create its student or course.
  EXPECT_EQ(d.leer("ALUMNO.txt"), ALUMNOS);
  EXPECT_EQ(d.leer("CURSO.txt"), CURSOS);
  EXPECT_EQ(d.leer("NOTAALUMNO.txt"), c.notas);
  // Whether a change is due follows from the two contents of the case, not from its status, so a
  // refusal must leave no "hecho" in the history.
  const bool cambio = c.notas != c.guardadas;
  EXPECT_EQ(d.leer("HISTORIAL.txt").find("\"hecho\"") != std::string::npos, cambio) << d.leer("HISTORIAL.txt");
  // A refused order speaks on standard error alone. What a successful one prints is not checked
  // here.
  if (c.estado != 0) {
    EXPECT_EQ(r.salida, "") << r;
  }
}

// Wraps the options in the rest of the order: {"--simular"} becomes importar --simular notas -,
// where "-" makes it read the rows from standard input.
std::vector<std::string> importarNotas(std::vector<std::string> opciones) {
  opciones.insert(opciones.begin(), "importar");
  opciones.insert(opciones.end(), {"notas", "-"});
  return opciones;
}

TEST(Rechazos, ImportarNotas) {
  // The replacement is as long as what it replaces, so the record keeps its size and its other
  // fields their offsets. The case that uses it passes --permitir-desconocidos because student "A"
  // is not in ALUMNOS, and that reason would otherwise be reported before the pair's.
  std::string conResto = nota("A", "AB123C", {1, 2, 3, 4, 5});
  conResto.replace(2, 3, "XYZ");  // the student field: 'A', NUL, then bytes past its end
  const Caso casos[] = {
      {"a pair stored refuses its row, naming --reemplazar",
       importarNotas({}),
       CABECERA + "50000007R,MA101A,1,1,1,1,1\n12345678A,AB123C,9,9,9,9,9\n",
       1,
       {"registro: linea 3: par 12345678A AB123C ya guardado en NOTAALUMNO.txt; --reemplazar lo reemplaza\n",
        "registro: 1 fila rechazada; no se guardo nada en NOTAALUMNO.txt\n"},
       {PERMITIR, "linea 2"}},
      {"--simular refuses it too",
       importarNotas({"--simular"}),
       CABECERA + "12345678A,AB123C,9,9,9,9,9\n",
       1,
       {"registro: linea 2: par 12345678A AB123C ya guardado en NOTAALUMNO.txt"}},
      {"a pair is its codes up to their ends: bytes past a NUL make no other pair",
       importarNotas({"--permitir-desconocidos"}),
       CABECERA + "A,AB123C,9,9,9,9,9\n",
       1,
       {"registro: linea 2: par A AB123C ya guardado en NOTAALUMNO.txt"},
       {},
       conResto,
       conResto},
      {"a pair repeated in the input",
       importarNotas({}),
       CABECERA + "50000007R,MA101A,1,1,1,1,1\n50000007R,MA101A,2,2,2,2,2\n",
       1,
       {"registro: linea 3: par 50000007R MA101A repetido: ya esta en la linea 2\n"}},
      {"--reemplazar: a pair stored takes the row's values in its place",
       importarNotas({"--reemplazar"}),
       CABECERA + "12345678A,AB123C,9,9,9,9,9\n",
       0,
       {},
       {},
       nota("12345678A", "AB123C", {9, 9, 9, 9, 9}) + HUERFANA},
      {"a student one character substituted",
       importarNotas({}),
       CABECERA + "50000008R,MA101A,1,1,1,1,1\n",
       1,
       {"registro: linea 2: codigoAlumno: alumno no registrado en ALUMNO.txt: \"50000008R\" (quiso decir 50000007R?)\n",
        PERMITIR, "registro: 1 fila rechazada; no se guardo nada en NOTAALUMNO.txt\n"}},
      {"a student one character short",
       importarNotas({}),
       CABECERA + "5000007R,MA101A,1,1,1,1,1\n",
       1,
       {"codigoAlumno: alumno no registrado en ALUMNO.txt: \"5000007R\" (quiso decir 50000007R?)\n"}},
      {"a student one character too many",
       importarNotas({}),
       CABECERA + "70000007K,MA101A,1,1,1,1,1\n",
       1,
       {"codigoAlumno: alumno no registrado en ALUMNO.txt: \"70000007K\" (quiso decir 7000007K?)\n"}},
      {"of two stored codes one character away, the first stored",
       importarNotas({}),
       CABECERA + "50000007Q,MA101A,1,1,1,1,1\n",
       1,
       {"\"50000007Q\" (quiso decir 50000007S?)\n"}},
      {"--simular: a student not stored",
       importarNotas({"--simular"}),
       CABECERA + "50000008R,MA101A,1,1,1,1,1\n",
       1,
       {"registro: linea 2: codigoAlumno: alumno no registrado en ALUMNO.txt: \"50000008R\" (quiso decir "
        "50000007R?)\n"}},
      {"a course one character away",
       importarNotas({"--formato", "json"}),
       "{\"codigoAlumno\":\"12345678A\",\"codigoCurso\":\"MA1O1A\",\"practica1\":1,\"practica2\":1,\"practica3\":1,"
       "\"examenParcial\":1,\"examenFinal\":1}\n",
       1,
       {"registro: linea 1: codigoCurso: curso no registrado en CURSO.txt: \"MA1O1A\" (quiso decir MA101A?)\n"}},
      {"neither stored nor near one: no hint; one row, both codes",
       importarNotas({}),
       CABECERA + "99999999Z,ZZ999Z,1,1,1,1,1\n",
       1,
       {"registro: linea 2: codigoAlumno: alumno no registrado en ALUMNO.txt: \"99999999Z\"; codigoCurso: curso no "
        "registrado en CURSO.txt: \"ZZ999Z\"\n",
        "registro: 1 fila rechazada;"},
       {"quiso decir"}},
      {"a student not stored and a pair stored: one row, its reasons together",
       importarNotas({}),
       CABECERA + "77777777X,AB123C,1,1,1,1,1\n",
       1,
       {"registro: linea 2: codigoAlumno: alumno no registrado en ALUMNO.txt: \"77777777X\"; par 77777777X AB123C ya "
        "guardado en NOTAALUMNO.txt; --reemplazar lo reemplaza\n",
        "registro: 1 fila rechazada;"}},
      {"--reemplazar refuses a student not stored too",
       importarNotas({"--reemplazar"}),
       CABECERA + "77777777X,AB123C,1,1,1,1,1\n",
       1,
       {"registro: linea 2: codigoAlumno: alumno no registrado en ALUMNO.txt: \"77777777X\"\n",
        "registro: 1 fila rechazada;"}},
      {"listed with the rows refused while reading",
       importarNotas({}),
       CABECERA + "12345678A,MA101A,21,1,1,1,1\n5000007R,MA101A,1,1,1,1,1\n",
       1,
       {"registro: linea 2: practica1: fuera de 0 a 20", "registro: linea 3: codigoAlumno: alumno no registrado",
        "(quiso decir 50000007R?)", "registro: 2 filas rechazadas;"}},
      {"--permitir-desconocidos stores them",
       importarNotas({"--permitir-desconocidos"}),
       CABECERA + "99999999Z,ZZ999Z,1,1,1,1,1\n5000007R,MA101A,2,2,2,2,2\n",
       0,
       {},
       {},
       NOTAS + nota("99999999Z", "ZZ999Z", {1, 1, 1, 1, 1}) + nota("5000007R", "MA101A", {2, 2, 2, 2, 2})},
      {"the codes stored pass",
       importarNotas({}),
       CABECERA + "50000007R,MA101A,1,1,1,1,1\n7000007K,AB123C,2,2,2,2,2\n",
       0,
       {},
       {},
       NOTAS + nota("50000007R", "MA101A", {1, 1, 1, 1, 1}) + nota("7000007K", "AB123C", {2, 2, 2, 2, 2})},
      {"--permitir-desconocidos is for grades",
       {"importar", "--permitir-desconocidos", "alumnos", "-"},
       "codigo,apellido,nombre,edad\n33333333E,Sol,Luz,9\n",
       2,
       {"registro: --permitir-desconocidos es para las notas, no para alumnos\n"}},
  };
  // Each case writes its register anew, so the cases can be reordered or run alone without
  // changing what they expect.
  for (const Caso& c : casos) comprobar(c);
}

// Both grades in NOTAS are of course AB123C, so the student code is enough to pick one. resto
// holds the options and the field=value pairs that follow the key.
std::vector<std::string> corregirNota(const std::string& alumno, std::vector<std::string> resto) {
  resto.insert(resto.begin(), {"corregir", "notas", alumno, "AB123C"});
  return resto;
}

TEST(Rechazos, CorregirNotas) {
  // A correction reads no rows, so its reasons carry no "linea N". In the first case the reason
  // and PERMITIR form one string, so the second must come right after the first. A corrected
  // record keeps its position: with its student changed to 7000007K it still stands before
  // HUERFANA.
  const Caso casos[] = {
      {"a student not stored, one character short",
       corregirNota("12345678A", {"codigoAlumno=5000007R"}),
       "",
       1,
       {"registro: codigoAlumno: alumno no registrado en ALUMNO.txt: \"5000007R\" (quiso decir 50000007R?)\n" +
        PERMITIR}},
      {"a course not stored, one character away",
       corregirNota("12345678A", {"codigoCurso=AB124C", "practica1=1"}),
       "",
       1,
       {"registro: codigoCurso: curso no registrado en CURSO.txt: \"AB124C\" (quiso decir AB123C?)\n"}},
      {"neither stored nor near one: no hint",
       corregirNota("12345678A", {"codigoAlumno=99999999Z"}),
       "",
       1,
       {"registro: codigoAlumno: alumno no registrado en ALUMNO.txt: \"99999999Z\"\n"},
       {"quiso decir"}},
      {"--simular, in JSON: refused the same",
       corregirNota("12345678A", {"--simular", "--formato", "json", "codigoAlumno=5000007R"}),
       "",
       1,
       {"(quiso decir 50000007R?)"}},
      {"--permitir-desconocidos lets it be",
       corregirNota("12345678A", {"--permitir-desconocidos", "codigoAlumno=99999999Z"}),
       "",
       0,
       {},
       {},
       nota("99999999Z", "AB123C", {10, 12, 14, 16, 5}) + HUERFANA},
      {"a student stored",
       corregirNota("12345678A", {"codigoAlumno=7000007K"}),
       "",
       0,
       {},
       {},
       nota("7000007K", "AB123C", {10, 12, 14, 16, 5}) + HUERFANA},
      // Only a code the correction changes must be stored.
      {"a grade of a student not stored, its grades corrected",
       corregirNota("77777777X", {"practica1=20"}),
       "",
       0,
       {},
       {},
       N1 + nota("77777777X", "AB123C", {20, 2, 3, 4, 5})},
      {"--permitir-desconocidos is for grades",
       {"corregir", "alumnos", "12345678A", "edad=21", "--permitir-desconocidos"},
       "",
       2,
       {"registro: --permitir-desconocidos es para las notas, no para alumnos\n"}},
  };
  for (const Caso& c : casos) comprobar(c);
}

}  // namespace
