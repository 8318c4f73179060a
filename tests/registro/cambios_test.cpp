// corregir, borrar and historial run as a user would, one table of cases per
// order over one small register: the files after each case (byte by byte),
// the exit status, the message, and what the history then holds.
#include <sys/stat.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "registro_prueba.h"

using namespace prueba;

namespace {

// Ana's code is named by N1 and N2 and Luis's by N3 and N4, so neither student can go, or take a
// new code, without touching the grades file.
const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string LUIS = alumno("87654321B", "Gomez", "Luis", 30);
const std::string FISICA = curso("AB123C", "Fisica", 4);
const std::string QUIMICA = curso("CD456E", "Quimica", 3);
const std::string LATIN = curso("EF789G", "Latin", 2);  // no grades name it
// Position counts: orders name records from 1 in file order, so N1 to N4 are records 1 to 4 of
// NOTAS. The "registros 3, 4" in the expected messages are N3 and N4, and reordering them would
// break those cases.
const std::string N1 = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const std::string N2 = nota("12345678A", "CD456E", {1, 2, 3, 4, 5});
const std::string N3 = nota("87654321B", "AB123C", {20, 20, 20, 20, 20});
const std::string N4 = nota("87654321B", "AB123C", {0, 0, 0, 0, 1});  // the same pair again

// These sums must stay below the records they join, because globals of one source file are
// initialised from top to bottom.
const std::string ALUMNOS = ANA + LUIS;
const std::string CURSOS = FISICA + QUIMICA + LATIN;
const std::string NOTAS = N1 + N2 + N3 + N4;

// No HISTORIAL.txt is written, so the history starts empty and whatever it later holds comes from
// the orders a test runs.
void registroEjemplo(const Directorio& d) {
  d.escribir("ALUMNO.txt", ALUMNOS);
  d.escribir("CURSO.txt", CURSOS);
  d.escribir("NOTAALUMNO.txt", NOTAS);
}

// One case: the files it must leave (unchanged when not given), and the
// codes whose own history must show the change.
struct Caso {
  std::vector<std::string> argumentos;
  int estado;
  std::string enErrores = "";
  std::string alumnos = ALUMNOS, cursos = CURSOS, notas = NOTAS;
  std::vector<std::string> historialDe = {};
};

// The files a case starts from.
struct Archivos {
  // Rows are filled by position, so a case that changes only the grades must still spell out
  // ALUMNOS and CURSOS before them.
  std::string alumnos = ALUMNOS, cursos = CURSOS, notas = NOTAS;
};

// Joins with one space and no quoting: {"borrar", "cursos", "EF789G"} gives "borrar cursos
// EF789G".
std::string linea(const std::vector<std::string>& argumentos) {
  std::string texto;
  for (const auto& a : argumentos) texto += (texto.empty() ? "" : " ") + a;
  return texto;
}

// Runs each case on a fresh register and checks the files, the message and
// the history: one change shown, with the order as typed, exactly when the
// files changed; and shown again by `historial CODIGO` for each code given.
void comprobar(const Caso& caso, const Archivos& antes = {}) {
  Directorio d;
  d.escribir("ALUMNO.txt", antes.alumnos);
  d.escribir("CURSO.txt", antes.cursos);
  d.escribir("NOTAALUMNO.txt", antes.notas);
  const Resultado r = ejecutar(d.ruta(), caso.argumentos);
  const std::string orden = linea(caso.argumentos);
  SCOPED_TRACE(orden);
  EXPECT_EQ(r.estado, caso.estado) << r;
  EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << r;
  EXPECT_EQ(d.leer("ALUMNO.txt"), caso.alumnos);
  EXPECT_EQ(d.leer("CURSO.txt"), caso.cursos);
  EXPECT_EQ(d.leer("NOTAALUMNO.txt"), caso.notas);
  const bool cambio = caso.alumnos != antes.alumnos || caso.cursos != antes.cursos || caso.notas != antes.notas;
  const Resultado h = ejecutar(d.ruta(), {"historial"});
  EXPECT_EQ(h.estado, cambio ? 0 : 1) << h;
  EXPECT_EQ(h.salida.find(": " + orden + "\n") != std::string::npos, cambio) << h;
  for (const std::string& codigo : caso.historialDe) {
    const Resultado delCodigo = ejecutar(d.ruta(), {"historial", codigo});
    EXPECT_EQ(delCodigo.estado, 0) << codigo << "\n" << delCodigo;
    EXPECT_NE(delCodigo.salida.find(": " + orden + "\n"), std::string::npos) << codigo << "\n" << delCodigo;
  }
  for (const char* sobra : {"TEMPORAL.ALUMNO.txt", "TEMPORAL.CURSO.txt", "TEMPORAL.NOTAALUMNO.txt"})
    EXPECT_FALSE(d.existe(sobra)) << sobra;
}

TEST(Corregir, Tabla) {
  const std::string ANA15 = alumno("12345678A", "Perez", "Ana", 15);
  const Caso casos[] = {
      {{"corregir", "alumnos", "12345678A", "edad=15"}, 0, "", ANA15 + LUIS},
      {{"corregir", "alumnos", "12345678A", "apellido=Ruiz", "nombre=Eva"},
       0,
       "",
       alumno("12345678A", "Ruiz", "Eva", 20) + LUIS},
      // A shorter text clears the rest of its field, as a screen writes it.
      {{"corregir", "alumnos", "87654321B", "apellido=Go"}, 0, "", ANA + alumno("87654321B", "Go", "Luis", 30)},
      {{"corregir", "alumnos", "12345678A", "edad=61"}, 1, "edad: fuera de 0 a 60: \"61\"\n"},
      // A value refused is quoted: a trailing blank shows.
      {{"corregir", "alumnos", "12345678A", "edad=12 "}, 1, "edad: solo admite cifras 0-9: \"12 \"\n"},
      // Field names in any case, as in an import's header.
      {{"corregir", "alumnos", "12345678A", "Edad=15"}, 0, "", ANA15 + LUIS},
      {{"corregir", "alumnos", "12345678A", "EDAD=15", "edad=16"}, 2, "campo repetido: edad"},
      {{"corregir", "alumnos", "12345678A", "apellido=Ruiz2"}, 1, "apellido: solo admite letras"},
      {{"corregir", "alumnos", "12345678A", "codigo=1234"}, 1, "codigo: no tiene la forma de 8 cifras y 1 letra"},
      {{"corregir", "alumnos", "12345678A", "telefono=1"},
       2,
       "campo desconocido en alumnos: \"telefono\" (se esperan codigo, apellido, nombre, edad)"},
      {{"corregir", "alumnos", "12345678A", "edad=1", "edad=2"}, 2, "campo repetido: edad"},
      {{"corregir", "alumnos", "12345678A", "edad"}, 2, "se esperaba CAMPO=VALOR: edad"},
      {{"corregir", "alumnos", "12345678A"}, 2, "corregir lleva"},
      {{"corregir", "alumnos", "99999999Z", "edad=1"}, 1, "no hay alumno 99999999Z en ALUMNO.txt\n"},
      // A code typed in small letters that is stored in capitals is hinted;
      // one whose capitals are not stored either is not.
      {{"corregir", "alumnos", "12345678a", "edad=1"},
       1,
       "no hay alumno 12345678a en ALUMNO.txt; los codigos se guardan en mayusculas: 12345678A\n"},
      {{"corregir", "alumnos", "99999999z", "edad=1"}, 1, "no hay alumno 99999999z en ALUMNO.txt\n"},
      {{"corregir", "notas", "87654321b", "ab123c", "practica1=1"},
       1,
       "no hay notas de 87654321b en ab123c en NOTAALUMNO.txt; los codigos se guardan en mayusculas: 87654321B "
       "AB123C\n"},
      {{"corregir", "alumnos", "12345678A", "codigo=87654321B"}, 1, "el codigo 87654321B ya esta guardado"},
      // A new code takes the student's grade records with it, in place.
      {{"corregir", "alumnos", "12345678A", "codigo=22222222D"},
       0,
       "",
       alumno("22222222D", "Perez", "Ana", 20) + LUIS,
       CURSOS,
       nota("22222222D", "AB123C", {10, 12, 14, 16, 5}) + nota("22222222D", "CD456E", {1, 2, 3, 4, 5}) + N3 + N4},
      {{"corregir", "cursos", "AB123C", "nombre=Fisicas", "creditos=5"},
       0,
       "",
       ALUMNOS,
       curso("AB123C", "Fisicas", 5) + QUIMICA + LATIN},
      {{"corregir", "cursos", "AB123C", "creditos=0"}, 1, "creditos: fuera de 1 a 5"},
      {{"corregir", "cursos", "AB123C", "codigo=AB124C"},
       0,
       "",
       ALUMNOS,
       curso("AB124C", "Fisica", 4) + QUIMICA + LATIN,
       nota("12345678A", "AB124C", {10, 12, 14, 16, 5}) + N2 + nota("87654321B", "AB124C", {20, 20, 20, 20, 20}) +
           nota("87654321B", "AB124C", {0, 0, 0, 0, 1})},
      {{"corregir", "notas", "12345678A", "AB123C", "examenFinal=15"},
       0,
       "",
       ALUMNOS,
       CURSOS,
       nota("12345678A", "AB123C", {10, 12, 14, 16, 15}) + N2 + N3 + N4},
      {{"corregir", "notas", "12345678A", "AB123C", "practica1=21"}, 1, "practica1: fuera de 0 a 20"},
      {{"corregir", "notas", "12345678A", "AB123C", "codigoCurso=CD456E"}, 1, "ya estan guardadas"},
      {{"corregir", "notas", "12345678A", "ZZ999Z", "practica1=1"}, 1, "no hay notas de 12345678A en ZZ999Z"},
      {{"corregir", "notas", "87654321B", "AB123C", "examenFinal=2"}, 1, "(registros 3, 4); elija uno con --registro"},
      {{"corregir", "notas", "87654321B", "AB123C", "examenFinal=2", "--registro", "4"},
       0,
       "",
       ALUMNOS,
       CURSOS,
       N1 + N2 + N3 + nota("87654321B", "AB123C", {0, 0, 0, 0, 2})},
      {{"corregir", "notas", "87654321B", "AB123C", "examenFinal=2", "--registro=1"}, 1, "el registro 1"},
      {{"corregir", "notas", "87654321B", "AB123C", "examenFinal=2", "--registro", "0"}, 2, "--registro lleva"},
      {{"corregir", "--simular", "alumnos", "12345678A", "edad=15"}, 0},
      {{"corregir", "alumnos", "12345678A", "edad=20"}, 0},  // the value it has: nothing to change
  };
  for (const Caso& caso : casos) comprobar(caso);
}

TEST(Borrar, Tabla) {
  const Caso casos[] = {
      {{"borrar", "alumnos", "12345678A"}, 1, "tiene 2 registros de notas en NOTAALUMNO.txt; --con-notas"},
      // The grade records deleted with their student are in the history of
      // each code they carry.
      {{"borrar", "alumnos", "12345678A", "--con-notas"},
       0,
       "",
       LUIS,
       CURSOS,
       N3 + N4,
       {"12345678A", "AB123C", "CD456E"}},
      {{"borrar", "cursos", "CD456E"}, 1, "tiene 1 registro de notas"},
      {{"borrar", "cursos", "CD456E", "--con-notas"}, 0, "", ALUMNOS, FISICA + LATIN, N1 + N3 + N4, {"12345678A"}},
      {{"borrar", "cursos", "EF789G"}, 0, "", ALUMNOS, FISICA + QUIMICA},
      {{"borrar", "notas", "12345678A", "AB123C"}, 0, "", ALUMNOS, CURSOS, N2 + N3 + N4, {"12345678A", "AB123C"}},
      {{"borrar", "notas", "87654321B", "AB123C"}, 1, "(registros 3, 4)"},
      {{"borrar", "notas", "87654321B", "AB123C", "--registro", "3"},
       0,
       "",
       ALUMNOS,
       CURSOS,
       N1 + N2 + N4,
       {"87654321B", "AB123C"}},
      // Before the order's word its value is still the next word.
      {{"--registro", "3", "borrar", "notas", "87654321B", "AB123C"},
       0,
       "",
       ALUMNOS,
       CURSOS,
       N1 + N2 + N4,
       {"87654321B", "AB123C"}},
      {{"borrar", "notas", "87654321B", "AB123C", "--registro", "2"}, 1, "no es de"},
      {{"borrar", "alumnos", "99999999Z"}, 1, "no hay alumno 99999999Z"},
      {{"borrar", "cursos", "cd456e"},
       1,
       "no hay curso cd456e en CURSO.txt; los codigos se guardan en mayusculas: CD456E"},
      {{"borrar", "cursos", "zz999z"}, 1, "no hay curso zz999z en CURSO.txt\n"},
      {{"borrar", "notas", "12345678A", "AB123C", "--con-notas"}, 2, "--con-notas es para"},
      {{"borrar", "alumnos", "12345678A", "otro"}, 2, "nada mas"},
      {{"borrar", "--simular", "alumnos", "12345678A", "--con-notas"}, 0},
  };
  for (const Caso& caso : casos) comprobar(caso);
}

// Files written some other way than through pregunta1 may hold a student's
// or a course's code twice. Deleting the code deletes every record of it, as
// a deletion from the screens does: one left behind would still show on the
// report cards and class lists.
TEST(Borrar, CodigoGuardadoDosVecesSeBorraEnCadaRegistro) {
  const std::string ANA_OTRA = alumno("12345678A", "Ruiz", "Eva", 33);
  const std::string FISICA_OTRA = curso("AB123C", "Fisicas", 5);
  const Archivos doble{ANA + LUIS + ANA_OTRA, FISICA + QUIMICA + FISICA_OTRA, N3 + N4};
  const Caso casos[] = {
      {{"borrar", "alumnos", "12345678A"}, 0, "", LUIS, doble.cursos, doble.notas, {"12345678A"}},
      {{"borrar", "cursos", "AB123C", "--con-notas"}, 0, "", doble.alumnos, QUIMICA, "", {"AB123C"}},
  };
  for (const Caso& caso : casos) comprobar(caso, doble);
}

// What a changing order prints, in each form, and the same in the history.
TEST(Corregir, SalidaEnCadaFormaEHistorial) {
  Directorio d;
  registroEjemplo(d);
  const std::string antes = R"({"codigo":"12345678A","apellido":"Perez","nombre":"Ana","edad":20})";
  const std::string despues = R"({"codigo":"12345678A","apellido":"Perez","nombre":"Ana","edad":15})";
  const std::string json =
      R"({"archivo":"ALUMNO.txt","registro":1,"antes":)" + antes + R"(,"despues":)" + despues + "}\n";
  Resultado r = ejecutar(d.ruta(), {"corregir", "--formato", "json", "--simular", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.salida, json) << r;
  r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.salida,
            "ALUMNO.txt registro 1\n"
            "  edad: 20 -> 15\n"
            "1 registro cambiado\n")
      << r;
  r = ejecutar(d.ruta(), {"historial", "--formato", "json"});
  EXPECT_NE(r.salida.find(R"("orden":["corregir","alumnos","12345678A","edad=15"],"cambios":[)" +
                          json.substr(0, json.size() - 1) + "]}\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(ejecutar(d.ruta(), {"historial", "87654321B"}).estado, 1);
  r = ejecutar(d.ruta(), {"historial", "--formato", "csv", "12345678A"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_NE(r.salida.find(",corregir alumnos 12345678A edad=15,ALUMNO.txt,1,\"{\"\"codigo\"\""), std::string::npos)
      << r;
}

// The history's text form is read on a terminal: a file name recorded with
// the order that holds control bytes (a title, a screen wipe) shows them
// escaped, as every message does; CSV and JSON keep the bytes for scripts.
TEST(Historial, TextoMuestraEscapadoLoQueSeAnoto) {
  Directorio d;
  registroEjemplo(d);
  const std::string nombre = "x\x1b]0;PWNED\a\x1b[2J\xc2\x9b.csv";
  d.escribir(nombre, "codigo,apellido,nombre,edad\n52345678E,Garcia,Eva,20\n");
  ASSERT_EQ(ejecutar(d.ruta(), {"importar", "alumnos", nombre}).estado, 0);
  Resultado r = ejecutar(d.ruta(), {"historial"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_NE(r.salida.find(": importar alumnos x\\x1b]0;PWNED\\x07\\x1b[2J\\u009b.csv\n"), std::string::npos) << r;
  for (const char control : {'\x1b', '\a'}) EXPECT_EQ(r.salida.find(control), std::string::npos) << r;
  EXPECT_EQ(r.salida.find("\xc2\x9b"), std::string::npos) << r;
  r = ejecutar(d.ruta(), {"historial", "--formato", "csv"});
  EXPECT_NE(r.salida.find(",importar alumnos " + nombre + ","), std::string::npos) << r;
}

// A file a rewrite would lose something of is left as it is.
TEST(Corregir, RegistroQueNoSePuedeReescribir) {
  Directorio d;
  registroEjemplo(d);
  // Three loose bytes after the last record refuse the order, even though record 1, the one to
  // correct, is whole.
  d.escribir("ALUMNO.txt", ALUMNOS + "xyz");
  Resultado r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_EQ(d.leer("ALUMNO.txt"), ALUMNOS + "xyz");
  // Puts the clean content back, so that the hard link is the only obstacle left in the second
  // half.
  d.escribir("ALUMNO.txt", ALUMNOS);
  // An ASSERT, because without the second name the order would simply succeed. Replacing the file
  // by a rename would leave OTRO.txt holding the old records, cut off from ALUMNO.txt.
  ASSERT_EQ(link(d.en("ALUMNO.txt").c_str(), d.en("OTRO.txt").c_str()), 0);
  r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("enlace duro"), std::string::npos) << r;
  EXPECT_EQ(d.leer("ALUMNO.txt"), ALUMNOS);
}

// One grade pair, one answer: two grade records of one course whose student
// fields hold "A" and "A" then NUL and bytes past its end are the same pair
// to every order, as the screens read them (up to the text's end).
TEST(ParDeNotas, BytesTrasElFinDelCodigoNoHacenOtroPar) {
  std::string conResto = nota("A", "AB123C", {1, 2, 3, 4, 5});
  conResto.replace(2, 3, "XYZ");  // the student field: 'A', NUL, then bytes past its end
  const std::string limpia = nota("A", "AB123C", {6, 7, 8, 9, 10});
  const std::string CABECERA = "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n";
  const struct {
    std::vector<std::string> orden;
    int estado;
    std::string dice;  // in the output or the messages
  } casos[] = {
      {{"verificar"}, 1, "notas de A en AB123C repetidas (ya en el registro 1)"},
      {{"corregir", "notas", "A", "AB123C", "practica1=20"}, 1, "esta guardado 2 veces en NOTAALUMNO.txt"},
      {{"importar", "--reemplazar", "notas", "filas.csv"}, 1, "guardado mas de una vez en NOTAALUMNO.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(linea(c.orden));
    Directorio d;
    registroEjemplo(d);
    d.escribir("NOTAALUMNO.txt", conResto + limpia);
    d.escribir("filas.csv", CABECERA + "A,AB123C,9,9,9,9,9\n");
    const Resultado r = ejecutar(d.ruta(), c.orden);
    EXPECT_EQ(r.estado, c.estado) << r;
    EXPECT_NE((r.salida + r.errores).find(c.dice), std::string::npos) << r;
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), conResto + limpia);
  }
}

// --------------------------------------------------------- half-done changes

// The pending line a real change writes on the sample register (its first
// line: the one that marks it done left out), as a change cut before its
// end leaves it.
std::string pendienteDe(const std::vector<std::string>& argumentos, const std::string& entrada = "") {
  Directorio d;
  registroEjemplo(d);
  if (!entrada.empty()) d.escribir("filas.csv", entrada);
  const Resultado r = ejecutar(d.ruta(), argumentos);
  EXPECT_EQ(r.estado, 0) << r;
  const std::string h = d.leer("HISTORIAL.txt");
  return h.substr(0, h.find('\n') + 1);
}

const std::string ANA2 = alumno("22222222D", "Perez", "Ana", 20);
const std::string MOVIDA1 = nota("22222222D", "AB123C", {10, 12, 14, 16, 5});
const std::string NUEVA = nota("87654321B", "CD456E", {7, 7, 7, 7, 7});
const std::vector<std::string> BORRAR_ANA = {"borrar", "alumnos", "12345678A", "--con-notas"};

// A deletion of a student with her grades cut between its two renames: the
// students' file rewritten, the grades' not yet, and a grade entered since
// (NUEVA) in it. With or without the scratch file of the grades (someone may
// have removed it).
void cortadoEntreSusArchivos(const Directorio& d, bool conTemporal = true) {
  registroEjemplo(d);
  d.escribir("HISTORIAL.txt", pendienteDe(BORRAR_ANA) + R"({"id":0,"esta)");  // and a line cut short after it
  d.escribir("ALUMNO.txt", LUIS);
  d.escribir("NOTAALUMNO.txt", NOTAS + NUEVA);
  if (conTemporal) d.escribir("TEMPORAL.NOTAALUMNO.txt", N3 + N4);
}

TEST(Historial, CambioCortadoEntreSusArchivosSeCompletaAlVolver) {
  for (const bool conTemporal : {true, false}) {
    SCOPED_TRACE(conTemporal ? "its scratch file there" : "its scratch file removed");
    Directorio d;
    cortadoEntreSusArchivos(d, conTemporal);
    Resultado r = ejecutar(d.ruta(), {"verificar"});
    EXPECT_NE(r.salida.find("HISTORIAL.txt: un cambio quedo a medias (borrar alumnos 12345678A --con-notas); la "
                            "proxima orden que cambie el registro lo completara\n"),
              std::string::npos)
        << r;
    r = ejecutar(d.ruta(), {"historial"});
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.errores,
              "registro: se completo un cambio que habia quedado a medias: borrar alumnos 12345678A --con-notas\n")
        << r;
    EXPECT_NE(r.salida.find(": borrar alumnos 12345678A --con-notas\n"), std::string::npos) << r;
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), N3 + N4 + NUEVA);
    EXPECT_FALSE(d.existe("TEMPORAL.NOTAALUMNO.txt"));
    EXPECT_EQ(d.leer("ALUMNO.txt"), LUIS);
    // Settled once: run again, nothing more is done or said.
    r = ejecutar(d.ruta(), {"historial"});
    EXPECT_EQ(r.errores, "") << r;
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), N3 + N4 + NUEVA);
  }
}

// The order that completes a change plans on the files the completion left,
// not on the ones it replaced.
TEST(Historial, LaOrdenQueCompletaUnCambioTrabajaSobreLoQueDejo) {
  const Caso casos[] = {
      {{"borrar", "alumnos", "87654321B"}, 1, "tiene 3 registros de notas en NOTAALUMNO.txt", LUIS, CURSOS,
       N3 + N4 + NUEVA},
      {{"borrar", "notas", "87654321B", "CD456E"}, 0, "", LUIS, CURSOS, N3 + N4},
      {{"corregir", "alumnos", "87654321B", "codigo=33333333E"},
       0,
       "",
       alumno("33333333E", "Gomez", "Luis", 30),
       CURSOS,
       nota("33333333E", "AB123C", {20, 20, 20, 20, 20}) + nota("33333333E", "AB123C", {0, 0, 0, 0, 1}) +
           nota("33333333E", "CD456E", {7, 7, 7, 7, 7})},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(linea(caso.argumentos));
    Directorio d;
    cortadoEntreSusArchivos(d);
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    EXPECT_EQ(r.estado, caso.estado) << r;
    EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << r;
    EXPECT_EQ(d.leer("ALUMNO.txt"), caso.alumnos);
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), caso.notas);
    EXPECT_FALSE(d.existe("TEMPORAL.NOTAALUMNO.txt"));
  }
}

// A change cut before any of its rewrites landed is taken back from what its
// line holds: each record written in place gets its bytes before again, the
// appended ones are cut off, the scratch files go; the line is marked not
// done and historial does not show it. A record that holds neither the
// change's bytes nor the ones it replaced (someone wrote it since) is left
// as it is, and said.
TEST(Historial, CambioCortadoAntesDeLlegarSeDeshace) {
  const std::string FILAS = "codigo,apellido,nombre,edad\n33333333E,Sol,Luz,9\n44444444F,Mar,Eva,8\n";
  const std::string LUZ = alumno("33333333E", "Sol", "Luz", 9), EVA = alumno("44444444F", "Mar", "Eva", 8);
  const struct {
    const char* que;
    std::vector<std::string> orden;
    std::string entrada;
    std::function<void(const Directorio&)> cortar;  // the files as the cut left them
    std::string alumnos = ALUMNOS, notas = NOTAS;   // after the settle
    std::string aviso = "";
  } casos[] = {
      {"a code moved in place, the students' record and one grade written",
       {"corregir", "alumnos", "12345678A", "codigo=22222222D"}, "",
       [](const Directorio& d) {
         d.escribir("ALUMNO.txt", ANA2 + LUIS);
         d.escribir("NOTAALUMNO.txt", MOVIDA1 + N2 + N3 + N4);
       }},
      {"an import cut inside its second row",
       {"importar", "alumnos", "filas.csv"}, FILAS,
       [&](const Directorio& d) { d.escribir("ALUMNO.txt", ALUMNOS + LUZ + EVA.substr(0, 20)); }},
      {"a deletion whose renames never landed",
       BORRAR_ANA, "",
       [](const Directorio& d) {
         d.escribir("TEMPORAL.ALUMNO.txt", LUIS);
         d.escribir("TEMPORAL.NOTAALUMNO.txt", N3 + N4);
       }},
      {"a record written since by someone else",
       {"corregir", "alumnos", "12345678A", "codigo=22222222D"}, "",
       [](const Directorio& d) {
         d.escribir("ALUMNO.txt", alumno("55555555G", "Otro", "Mas", 5) + LUIS);
         d.escribir("NOTAALUMNO.txt", MOVIDA1 + N2 + N3 + N4);
       },
       alumno("55555555G", "Otro", "Mas", 5) + LUIS, NOTAS,
       "registro: se deshizo un cambio que habia quedado a medias (corregir alumnos 12345678A codigo=22222222D); no "
       "es como el cambio lo dejo y se dejo como estaba: ALUMNO.txt\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Directorio d;
    registroEjemplo(d);
    if (!c.entrada.empty()) d.escribir("filas.csv", c.entrada);
    d.escribir("HISTORIAL.txt", pendienteDe(c.orden, c.entrada));
    c.cortar(d);
    Resultado r = ejecutar(d.ruta(), {"verificar"});
    EXPECT_NE(r.salida.find("HISTORIAL.txt: un cambio quedo a medias (" + linea(c.orden) +
                            "); la proxima orden que cambie el registro lo deshara\n"),
              std::string::npos)
        << r;
    // Its scratch files are the settle's to remove, not leftovers to name.
    EXPECT_EQ(r.salida.find("copia de una reescritura"), std::string::npos) << r;
    r = ejecutar(d.ruta(), {"historial"});
    EXPECT_EQ(r.estado, 1) << r;
    EXPECT_EQ(r.errores, c.aviso) << r;
    EXPECT_EQ(d.leer("ALUMNO.txt"), c.alumnos);
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), c.notas);
    EXPECT_FALSE(d.existe("TEMPORAL.ALUMNO.txt"));
    EXPECT_FALSE(d.existe("TEMPORAL.NOTAALUMNO.txt"));
    EXPECT_NE(d.leer("HISTORIAL.txt").find(R"({"id":0,"estado":"no hecho")"), std::string::npos);
    // Taken back once: the next change is made on the files as they were.
    r = ejecutar(d.ruta(), {"corregir", "alumnos", "87654321B", "edad=31"});
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.errores, "") << r;
    r = ejecutar(d.ruta(), {"historial"});
    EXPECT_EQ(r.salida.find(linea(c.orden)), std::string::npos) << r;
    EXPECT_NE(r.salida.find("edad=31"), std::string::npos) << r;
  }
}

// A change whose mark alone was lost (it is written without a sync once
// every file holds the change): the settle finds each file whole after it
// and marks it done, saying nothing, and historial shows it.
TEST(Historial, CambioEnteroSinSuMarcaSeAnotaHecho) {
  const std::vector<std::string> ordenes[] = {
      {"corregir", "alumnos", "12345678A", "codigo=22222222D"},
      {"importar", "alumnos", "filas.csv"},
      BORRAR_ANA,
  };
  for (const auto& orden : ordenes) {
    SCOPED_TRACE(linea(orden));
    Directorio d;
    registroEjemplo(d);
    d.escribir("filas.csv", "codigo,apellido,nombre,edad\n33333333E,Sol,Luz,9\n");
    ASSERT_EQ(ejecutar(d.ruta(), orden).estado, 0);
    const std::string alumnos = d.leer("ALUMNO.txt"), notas = d.leer("NOTAALUMNO.txt");
    const std::string h = d.leer("HISTORIAL.txt");
    ASSERT_NE(h.find("\n{\"id\":0,\"estado\":\"hecho\"}\n"), std::string::npos) << h;
    d.escribir("HISTORIAL.txt", h.substr(0, h.find('\n') + 1));
    const Resultado v = ejecutar(d.ruta(), {"verificar"});
    EXPECT_NE(v.salida.find("); la proxima orden que cambie el registro lo anotara como hecho: ya esta entero en los "
                            "archivos\n"),
              std::string::npos)
        << v;
    const Resultado r = ejecutar(d.ruta(), {"historial"});
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.errores, "") << r;
    EXPECT_NE(r.salida.find(linea(orden)), std::string::npos) << r;
    EXPECT_EQ(d.leer("ALUMNO.txt"), alumnos);
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), notas);
    EXPECT_EQ(d.leer("HISTORIAL.txt"), h);
  }
}

// HISTORIAL.txt is written by every member of the register's group: a
// pending line written by hand may say anything, and one may be cut or
// damaged. Settling acts only on the register's own files, by their fixed
// names, and only on records whose bytes fit what the line says; a line
// that names anything else, or cannot be read, changes no file anywhere: it
// is marked not done, said in one line, and the order goes on (and the next
// one says nothing).
TEST(Historial, LineaPendienteFalsaOIlegibleSeAnotaSinTocarNada) {
  Directorio otro;
  const std::string VICTIMA = "no es del registro\n";
  const std::string victimaRelativa = "../" + otro.ruta().substr(otro.ruta().rfind('/') + 1) + "/victima";
  const std::string CABEZA =
      R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x","orden":["corregir"],"archivos":[)";
  const auto en = [&](const std::string& archivos, const std::string& crudos = "") {
    return CABEZA + archivos + R"(],"cambios":[],"crudos":[)" + crudos + "]}\n";
  };
  const std::string LEGIBLE = "que nombra archivos que no son de este registro";
  const std::string CORTADA = R"({"id":4,"estado":"pendiente","fecha":"2026-)" "\n";
  const std::string SIN_ARCHIVOS = R"({"id":4,"estado":"pendiente","archivos":7,"cambios":[]})" "\n";
  const struct {
    const char* que;
    std::function<std::string(const std::string& victima)> linea;
    std::string como;
  } casos[] = {
      {"paths, a scratch file and inodes as an older line named them",
       [&](const std::string& v) {
         return CABEZA + R"({"archivo":"ALUMNO.txt","destino":")" + v + R"(","temporal":")" + v +
                R"(","inodo":"1:1","original":"1:2","tamano":0}],"cambios":[]})" + "\n";
       },
       "ilegible"},
      {"a file outside through ..",
       [&](const std::string&) {
         return en(R"({"archivo":")" + victimaRelativa + R"(","forma":"reescritura","tamano":59,"tamanoDespues":0})");
       },
       LEGIBLE},
      {"a file outside by its absolute path",
       [&](const std::string& v) {
         return en(R"({"archivo":")" + v + R"(","forma":"en sitio","tamano":0,"tamanoDespues":0})");
       },
       LEGIBLE},
      {"one register file named twice",
       [&](const std::string&) {
         return en(R"({"archivo":"ALUMNO.txt","forma":"en sitio","tamano":118,"tamanoDespues":118},)"
                   R"({"archivo":"ALUMNO.txt","forma":"reescritura","tamano":118,"tamanoDespues":59})");
       },
       LEGIBLE},
      {"sizes that are no whole records",
       [&](const std::string&) {
         return en(R"({"archivo":"ALUMNO.txt","forma":"en sitio","tamano":7,"tamanoDespues":118})");
       },
       LEGIBLE},
      {"records past what the file held",
       [&](const std::string&) {
         return en(R"({"archivo":"ALUMNO.txt","forma":"en sitio","tamano":118,"tamanoDespues":118})",
                   R"({"archivo":"ALUMNO.txt","registro":9,"antes":")" + std::string(118, 'a') +
                       R"(","despues":")" + std::string(118, 'b') + R"("})");
       },
       "-"},
      {"undo bytes that are not hex",
       [&](const std::string&) {
         return en(R"({"archivo":"ALUMNO.txt","forma":"en sitio","tamano":118,"tamanoDespues":118})",
                   R"({"archivo":"ALUMNO.txt","registro":1,"antes":"zz","despues":"zz"})");
       },
       "ilegible"},
      {"a line cut inside its head", [&](const std::string&) { return CORTADA; }, "ilegible"},
      {"a line with no files", [&](const std::string&) { return SIN_ARCHIVOS; }, "ilegible"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    for (const char* orden : {"historial", "corregir"}) {
      SCOPED_TRACE(orden);
      Directorio r;
      registroEjemplo(r);
      const std::string victima = otro.en("victima");
      arnes::escribirArchivo(victima, VICTIMA);
      const std::string linea = caso.linea(victima);
      r.escribir("HISTORIAL.txt", linea);
      // "-": a line it can settle, whose record does not fit and is left; else how it cannot.
      const bool sinAsentar = caso.como != "-";
      // verificar says what the next order will do with it.
      const Resultado v = ejecutar(r.ruta(), {"verificar"});
      EXPECT_EQ(v.salida.find("HISTORIAL.txt: la ultima linea es un cambio pendiente que no se puede asentar (") !=
                    std::string::npos,
                sinAsentar)
          << v;
      const bool corrige = std::string(orden) == "corregir";
      const std::vector<std::string> argumentos =
          corrige ? std::vector<std::string>{"corregir", "alumnos", "12345678A", "edad=15"}
                  : std::vector<std::string>{"historial"};
      Resultado res = ejecutar(r.ruta(), argumentos);
      EXPECT_EQ(res.estado, corrige ? 0 : 1) << res;
      const std::string aviso =
          sinAsentar ? "registro: HISTORIAL.txt: la ultima linea es un cambio pendiente " + caso.como +
                           "; se anota como no hecho y no se toca ningun archivo\n"
                     : "registro: se deshizo un cambio que habia quedado a medias (corregir); no es como el cambio lo "
                       "dejo y se dejo como estaba: ALUMNO.txt\n";
      EXPECT_EQ(res.errores.substr(0, aviso.size()), aviso) << res;
      EXPECT_NE(r.leer("HISTORIAL.txt").find(sinAsentar ? R"(,"estado":"no hecho","nota":"cambio pendiente )"
                                                        : R"(,"estado":"no hecho","nota":"no es como)"),
                std::string::npos)
          << r.leer("HISTORIAL.txt");
      EXPECT_EQ(arnes::leerArchivoOVacio(victima), VICTIMA);
      EXPECT_EQ(r.leer("ALUMNO.txt"), corrige ? alumno("12345678A", "Perez", "Ana", 15) + LUIS : ALUMNOS);
      EXPECT_EQ(r.leer("NOTAALUMNO.txt"), NOTAS);
      EXPECT_EQ(r.leer("HISTORIAL.txt").rfind(linea + R"({"id":)", 0), 0u) << r.leer("HISTORIAL.txt");
      res = ejecutar(r.ruta(), argumentos);
      EXPECT_EQ(res.errores.find("cambio pendiente"), std::string::npos) << "said again\n" << res;
      std::filesystem::remove(victima);
    }
  }
}

// An entry that is no JSON (a damaged or forged line) is left out of every
// form; JSON passes the others on as they stand, checked, not rebuilt.
TEST(Historial, EntradaQueNoEsJsonNoSeMuestra) {
  Directorio d;
  registroEjemplo(d);
  const std::string MALA = R"({"archivo":"ALUMNO.txt","registro":1,"antes":nul,"despues":null})";
  const std::string BUENA = R"({"archivo":"ALUMNO.txt","registro":2,"antes":null,"despues":{"codigo":"33333333E"}})";
  d.escribir("HISTORIAL.txt", R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x","orden":["importar"],"archivos":[],"cambios":[)" +
                                  MALA + "," + BUENA + "]}\n" + R"({"id":0,"estado":"hecho"})" + "\n");
  Resultado r = ejecutar(d.ruta(), {"historial", "--formato", "json"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_NE(r.salida.find(BUENA), std::string::npos) << r;
  EXPECT_EQ(r.salida.find("nul,"), std::string::npos) << r;
  r = ejecutar(d.ruta(), {"historial"});
  EXPECT_NE(r.salida.find("ALUMNO.txt registro 2 nuevo"), std::string::npos) << r;
  EXPECT_EQ(r.salida.find("registro 1"), std::string::npos) << r;
}

// `historial CODIGO` shows, of each change that carries the code, the records
// that carry it (with the change's date, user and order), not the others.
TEST(Historial, CodigoMuestraSoloSusRegistros) {
  Directorio d;
  d.escribir("filas.csv", "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,20\n87654321B,Gomez,Luis,30\n");
  ASSERT_EQ(ejecutar(d.ruta(), {"importar", "alumnos", "filas.csv"}).estado, 0);
  for (const char* forma : {"texto", "csv", "json"}) {
    SCOPED_TRACE(forma);
    const Resultado r = ejecutar(d.ruta(), {"historial", "--formato", forma, "87654321B"});
    EXPECT_EQ(r.estado, 0) << r;
    const std::string orden =
        std::string(forma) == "json" ? R"("importar","alumnos","filas.csv")" : "importar alumnos filas.csv";
    EXPECT_NE(r.salida.find(orden), std::string::npos) << r;
    EXPECT_NE(r.salida.find("87654321B"), std::string::npos) << r;
    EXPECT_EQ(r.salida.find("12345678A"), std::string::npos) << r;
  }
}

// The history is read as a stream: a change of many records, or a junk line
// a member wrote, costs historial no more memory than a small one.
TEST(Historial, MemoriaAcotadaConLineasLargas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the peak memory is measured in the build without AddressSanitizer";
#endif
  const auto historialDe = [](const Directorio& d, std::size_t registros, std::size_t basura) {
    std::ofstream h(d.en("HISTORIAL.txt"), std::ios::binary);
    h << R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x","orden":["importar"],)"
      << R"("archivos":[],"cambios":[)";
    for (std::size_t n = 0; n < registros; ++n) {
      char codigo[16];
      std::snprintf(codigo, sizeof codigo, "%08zuA", n);
      h << (n ? "," : "") << R"({"archivo":"ALUMNO.txt","registro":)" << n + 1
        << R"(,"antes":null,"despues":{"codigo":")" << codigo << R"(","apellido":"A","nombre":"B","edad":1}})";
    }
    h << "]}\n"
      << R"({"id":0,"estado":"hecho"})"
      << "\n";
    // In pieces: the test's own memory, which the child starts with, stays small.
    const std::string trozo(4096, 'x');
    for (std::size_t n = 0; n < basura; n += trozo.size()) h << trozo;
    h << "\n";
  };
  Resultado corridas[2];
  const std::size_t registros[2] = {1000, 300000}, basura[2] = {10, 30000000};
  for (int i = 0; i < 2; ++i) {
    Directorio d;
    historialDe(d, registros[i], basura[i]);
    corridas[i] =
        arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = {"historial", "00000007A"}, .directorio = d.ruta()},
                        "", std::chrono::minutes(2));
    EXPECT_EQ(corridas[i].estado, 0) << corridas[i];
    EXPECT_NE(corridas[i].salida.find("codigo: 00000007A\n"), std::string::npos) << corridas[i];
    EXPECT_EQ(corridas[i].salida.find("codigo: 00000008A\n"), std::string::npos) << corridas[i];
  }
  EXPECT_LT(corridas[1].memoriaKiB, corridas[0].memoriaKiB + 16 * 1024)
      << "peak " << corridas[0].memoriaKiB << " KiB for a small history, " << corridas[1].memoriaKiB
      << " KiB for one with a 30 MB change and a 30 MB junk line";
}

// The history shows every record a change touched: made by the first change,
// it gets rights no wider than any record file beside it (the bits all of
// them grant; the group and ACL of the one that grants fewest), and
// verificar names one readable by someone a record file hides its records
// from.
TEST(Historial, DerechosComoLosDelRegistro) {
  const auto modo = [](const std::string& ruta) {
    struct stat datos {};
    stat(ruta.c_str(), &datos);
    return datos.st_mode & 07777;
  };
  const struct {
    const char* que;
    mode_t alumnos, cursos, notas;
    mode_t historial;
  } casos[] = {
      {"all alike", 0640, 0640, 0640, 0640},
      {"the students closed to the group and others", 0600, 0664, 0664, 0600},
      {"the bits every file grants", 0660, 0604, 0664, 0600},
      {"open to all", 0666, 0666, 0666, 0666},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Directorio d;
    registroEjemplo(d);
    ASSERT_EQ(chmod(d.en("ALUMNO.txt").c_str(), c.alumnos), 0);
    ASSERT_EQ(chmod(d.en("CURSO.txt").c_str(), c.cursos), 0);
    ASSERT_EQ(chmod(d.en("NOTAALUMNO.txt").c_str(), c.notas), 0);
    ASSERT_EQ(ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"}).estado, 0);
    EXPECT_EQ(modo(d.en("HISTORIAL.txt")), c.historial);
    const std::string NOMBRADO = "HISTORIAL.txt: lo puede leer quien no puede leer ";
    Resultado v = ejecutar(d.ruta(), {"verificar"});
    EXPECT_EQ(v.salida.find(NOMBRADO), std::string::npos) << v;
    // Opened wider by hand than the students' file: named.
    ASSERT_EQ(chmod(d.en("HISTORIAL.txt").c_str(), c.historial | 0444), 0);
    v = ejecutar(d.ruta(), {"verificar"});
    const bool masAbierto = ((c.historial | 0444) & 0444 & ~c.alumnos) != 0;
    EXPECT_EQ(v.salida.find(NOMBRADO) != std::string::npos, masAbierto) << v;
  }
}

// A record file's access ACL (a user denied it, say) goes to the history it
// makes, so the history denies that user too.
TEST(Historial, AclComoLaDelRegistro) {
  Directorio d;
  registroEjemplo(d);
  const Resultado acl = arnes::ejecutar({.programa = "/usr/bin/setfacl",
                                         .argumentos = {"-m", "u:65534:-,g::rw,m::rw", d.en("ALUMNO.txt")},
                                         .directorio = d.ruta()},
                                        "");
  if (acl.estado != 0) GTEST_SKIP() << "no ACLs here (setfacl: " << acl.errores << ")";
  ASSERT_EQ(ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"}).estado, 0);
  const auto aclDe = [&](const std::string& nombre) {
    return arnes::ejecutar(
               {.programa = "/usr/bin/getfacl", .argumentos = {"-c", "-E", "-n", nombre}, .directorio = d.ruta()}, "")
        .salida;
  };
  EXPECT_NE(aclDe("HISTORIAL.txt").find("user:65534:---"), std::string::npos) << aclDe("HISTORIAL.txt");
  // The bits every file grants: the ACL's mask no wider than the students' file.
  EXPECT_NE(aclDe("HISTORIAL.txt").find("mask::r--"), std::string::npos) << aclDe("HISTORIAL.txt");
}

// A change of another user left half done is finished by whoever comes
// next through a rewrite of its own: a scratch file another user planted
// under the change's scratch name is neither used nor removed, in a plain
// shared directory and in a sticky one.
TEST(Historial, TemporalDeOtroUsuario) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  constexpr uid_t NADIE = 65534;
  for (const mode_t directorio : {mode_t{0777}, mode_t{01777}}) {
    SCOPED_TRACE(directorio == 0777 ? "a plain shared directory" : "a sticky directory");
    Directorio r;
    cortadoEntreSusArchivos(r, false);
    ASSERT_EQ(chmod(r.ruta().c_str(), directorio), 0);
    const std::string PLANTADO = nota("22222222D", "AB123C", {1, 2, 3, 4, 5});
    r.escribir("TEMPORAL.NOTAALUMNO.txt", PLANTADO);
    ASSERT_EQ(chown(r.en("TEMPORAL.NOTAALUMNO.txt").c_str(), NADIE, NADIE), 0);
    const Resultado res = ejecutar(r.ruta(), {"historial"});
    EXPECT_EQ(res.estado, 0) << res;
    EXPECT_EQ(r.leer("NOTAALUMNO.txt"), N3 + N4 + NUEVA);
    EXPECT_EQ(r.leer("TEMPORAL.NOTAALUMNO.txt"), PLANTADO);
  }
}

}  // namespace

namespace {

// With --reemplazar a stored record is overwritten where it stands and a new one goes to the end.
// Grades are matched by both codes, and a pair stored twice, like N3 and N4, is refused. One
// refused row keeps the whole import out: in the case of two rows of one pair not even the first
// is stored.
TEST(ImportarReemplazar, Tabla) {
  const std::string CABECERA_NOTAS =
      "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n";
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    // Handed to the program as its input, which the "-" argument tells importar to read.
    std::string entrada;
    int estado;
    std::string enErrores;
    std::string alumnos = ALUMNOS, notas = NOTAS;
    // Empty matches any output. The simulation fills it in: 12345678A is the one replaced and
    // 33333333E the one added, counted though neither is stored.
    std::string enSalida = "";
  } casos[] = {
      {"a stored student replaced in place, a new one appended",
       {"importar", "--reemplazar", "alumnos", "-"},
       "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n33333333E,Sol,Luz,9\n",
       0,
       "",
       alumno("12345678A", "Perez", "Ana", 15) + LUIS + alumno("33333333E", "Sol", "Luz", 9)},
      {"without --reemplazar a stored code refuses its row",
       {"importar", "alumnos", "-"},
       "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n",
       1,
       "codigo 12345678A ya guardado"},
      {"a grade pair replaced in place",
       {"importar", "--reemplazar", "notas", "-"},
       CABECERA_NOTAS + "12345678A,CD456E,9,9,9,9,9\n",
       0,
       "",
       ALUMNOS,
       N1 + nota("12345678A", "CD456E", {9, 9, 9, 9, 9}) + N3 + N4},
      {"a grade pair stored twice refuses its row",
       {"importar", "--reemplazar", "notas", "-"},
       CABECERA_NOTAS + "87654321B,AB123C,9,9,9,9,9\n",
       1,
       "guardado mas de una vez en NOTAALUMNO.txt (registros 3 y 4)"},
      {"two rows of one pair",
       {"importar", "--reemplazar", "notas", "-"},
       CABECERA_NOTAS + "12345678A,CD456E,9,9,9,9,9\n12345678A,CD456E,8,8,8,8,8\n",
       1,
       "linea 3: par 12345678A CD456E repetido: ya esta en la linea 2"},
      {"--simular stores nothing",
       {"importar", "--simular", "--reemplazar", "alumnos", "-"},
       "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n33333333E,Sol,Luz,9\n",
       0,
       "",
       ALUMNOS,
       NOTAS,
       "ALUMNO.txt: 1 registro agregado, 1 reemplazado, 0 iguales a los guardados; simulacion: no se guardo nada\n"},
      // A simulation refuses what the import itself would refuse.
      {"--simular: a grade pair stored twice",
       {"importar", "--simular", "--reemplazar", "notas", "-"},
       CABECERA_NOTAS + "87654321B,AB123C,9,9,9,9,9\n",
       1,
       "guardado mas de una vez en NOTAALUMNO.txt (registros 3 y 4)"},
      {"--simular: two rows of one pair",
       {"importar", "--simular", "--reemplazar", "notas", "-"},
       CABECERA_NOTAS + "12345678A,CD456E,9,9,9,9,9\n12345678A,CD456E,8,8,8,8,8\n",
       1,
       "linea 3: par 12345678A CD456E repetido: ya esta en la linea 2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Directorio d;
    registroEjemplo(d);
    const Resultado r = ejecutar(d.ruta(), c.argumentos, c.entrada);
    EXPECT_EQ(r.estado, c.estado) << r;
    EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r;
    EXPECT_NE(r.salida.find(c.enSalida), std::string::npos) << r;
    EXPECT_EQ(d.leer("ALUMNO.txt"), c.alumnos);
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), c.notas);
    // Courses are left out, as no case here imports any.
    const bool cambio = c.alumnos != ALUMNOS || c.notas != NOTAS;
    // Only the exit status is used: 0 if the import left a change in the history, 1 if it is still
    // empty.
    const Resultado h = ejecutar(d.ruta(), {"historial", "--formato", "json"});
    EXPECT_EQ(h.estado, cambio ? 0 : 1) << h;
  }
}

}  // namespace
