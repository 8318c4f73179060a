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

const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string LUIS = alumno("87654321B", "Gomez", "Luis", 30);
const std::string FISICA = curso("AB123C", "Fisica", 4);
const std::string QUIMICA = curso("CD456E", "Quimica", 3);
const std::string LATIN = curso("EF789G", "Latin", 2);  // no grades name it
const std::string N1 = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const std::string N2 = nota("12345678A", "CD456E", {1, 2, 3, 4, 5});
const std::string N3 = nota("87654321B", "AB123C", {20, 20, 20, 20, 20});
const std::string N4 = nota("87654321B", "AB123C", {0, 0, 0, 0, 1});  // the same pair again

const std::string ALUMNOS = ANA + LUIS;
const std::string CURSOS = FISICA + QUIMICA + LATIN;
const std::string NOTAS = N1 + N2 + N3 + N4;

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
  std::string alumnos = ALUMNOS, cursos = CURSOS, notas = NOTAS;
};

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
  d.escribir("ALUMNO.txt", ALUMNOS + "xyz");
  Resultado r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_EQ(d.leer("ALUMNO.txt"), ALUMNOS + "xyz");
  d.escribir("ALUMNO.txt", ALUMNOS);
  ASSERT_EQ(link(d.en("ALUMNO.txt").c_str(), d.en("OTRO.txt").c_str()), 0);
  r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("enlace duro"), std::string::npos) << r;
  EXPECT_EQ(d.leer("ALUMNO.txt"), ALUMNOS);
}

// --------------------------------------------------------- half-done changes

std::string inodo(const std::string& ruta) {
  struct stat datos;
  if (stat(ruta.c_str(), &datos) != 0) return "0:0";
  return std::to_string(static_cast<unsigned long long>(datos.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(datos.st_ino));
}

// The pending line a change of the student's code writes before its renames.
std::string pendiente(const Directorio& d, const std::string& inodoAlumnos, const std::string& originalAlumnos,
                      const std::string& originalNotas, std::size_t tamanoNotas) {
  return R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x","orden":["corregir","alumnos","12345678A","codigo=22222222D"],"archivos":[)"
         R"({"archivo":"ALUMNO.txt","destino":"ALUMNO.txt","temporal":"TEMPORAL.ALUMNO.txt","inodo":")" +
         inodoAlumnos + R"(","original":")" + originalAlumnos + R"(","tamano":118},)" +
         R"({"archivo":"NOTAALUMNO.txt","destino":"NOTAALUMNO.txt","temporal":"TEMPORAL.NOTAALUMNO.txt","inodo":")" +
         inodo(d.en("TEMPORAL.NOTAALUMNO.txt")) + R"(","original":")" + originalNotas + R"(","tamano":)" +
         std::to_string(tamanoNotas) +
         R"(}],"cambios":[{"archivo":"ALUMNO.txt","registro":1,"antes":null,"despues":null}]})"
         "\n";
}

// A change of the student's code cut after the students' rename, before the
// grades': the grades moved to the new code wait in their scratch file, and a
// grade entered since (NUEVA) is in the file.
const std::string ANA2 = alumno("22222222D", "Perez", "Ana", 20);
const std::string MOVIDA1 = nota("22222222D", "AB123C", {10, 12, 14, 16, 5});
const std::string MOVIDA2 = nota("22222222D", "CD456E", {1, 2, 3, 4, 5});
const std::string MOVIDAS = MOVIDA1 + MOVIDA2 + N3 + N4;
const std::string NUEVA = nota("87654321B", "CD456E", {7, 7, 7, 7, 7});

void cortadoEntreSusArchivos(const Directorio& d) {
  registroEjemplo(d);
  d.escribir("ALUMNO.txt", ANA2 + LUIS);
  d.escribir("TEMPORAL.NOTAALUMNO.txt", MOVIDAS);
  d.escribir("HISTORIAL.txt", pendiente(d, inodo(d.en("ALUMNO.txt")), "1:1", inodo(d.en("NOTAALUMNO.txt")),
                                        NOTAS.size()) +
                                  R"({"id":0,"esta)");  // and a line cut short after it
  d.escribir("NOTAALUMNO.txt", NOTAS + NUEVA);
}

TEST(Historial, CambioCortadoEntreSusArchivosSeCompletaAlVolver) {
  Directorio d;
  cortadoEntreSusArchivos(d);
  const Resultado r = ejecutar(d.ruta(), {"historial"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_NE(r.errores.find("se completo un cambio que habia quedado a medias: corregir alumnos 12345678A"),
            std::string::npos)
      << r;
  EXPECT_NE(r.salida.find("x: corregir alumnos 12345678A codigo=22222222D\n"), std::string::npos) << r;
  EXPECT_EQ(d.leer("NOTAALUMNO.txt"), MOVIDAS + NUEVA);
  EXPECT_FALSE(d.existe("TEMPORAL.NOTAALUMNO.txt"));
  EXPECT_EQ(d.leer("ALUMNO.txt"), ANA2 + LUIS);
}

// The order that completes a change plans on the files the completion left,
// not on the ones it replaced: the grades moved to the new code are found
// under it.
TEST(Historial, LaOrdenQueCompletaUnCambioTrabajaSobreLoQueDejo) {
  const Caso casos[] = {
      {{"borrar", "alumnos", "22222222D"},
       1,
       "tiene 2 registros de notas en NOTAALUMNO.txt",
       ANA2 + LUIS,
       CURSOS,
       MOVIDAS + NUEVA},
      {{"borrar", "notas", "22222222D", "AB123C"}, 0, "", ANA2 + LUIS, CURSOS, MOVIDA2 + N3 + N4 + NUEVA},
      {{"corregir", "alumnos", "22222222D", "codigo=33333333E"},
       0,
       "",
       alumno("33333333E", "Perez", "Ana", 20) + LUIS,
       CURSOS,
       nota("33333333E", "AB123C", {10, 12, 14, 16, 5}) + nota("33333333E", "CD456E", {1, 2, 3, 4, 5}) + N3 + N4 +
           NUEVA},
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

TEST(Historial, CambioQueNoLlegoANingunArchivoSeAnotaNoHecho) {
  Directorio d;
  registroEjemplo(d);
  d.escribir("TEMPORAL.ALUMNO.txt", "nuevo");
  d.escribir("TEMPORAL.NOTAALUMNO.txt", "nuevas");
  d.escribir("HISTORIAL.txt", pendiente(d, inodo(d.en("TEMPORAL.ALUMNO.txt")), inodo(d.en("ALUMNO.txt")),
                                        inodo(d.en("NOTAALUMNO.txt")), NOTAS.size()));
  Resultado r = ejecutar(d.ruta(), {"verificar"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.salida.find("HISTORIAL.txt: un cambio quedo a medias"), std::string::npos) << r;
  // Its scratch files are what the next order settles it with, not leftovers to remove.
  EXPECT_EQ(r.salida.find("copia de una reescritura"), std::string::npos) << r;
  r = ejecutar(d.ruta(), {"corregir", "alumnos", "12345678A", "edad=15"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_FALSE(d.existe("TEMPORAL.NOTAALUMNO.txt"));
  EXPECT_EQ(d.leer("NOTAALUMNO.txt"), NOTAS);
  EXPECT_NE(d.leer("HISTORIAL.txt").find(R"({"id":0,"estado":"no hecho"})"), std::string::npos);
  r = ejecutar(d.ruta(), {"historial"});
  EXPECT_EQ(r.salida.find("codigo=22222222D"), std::string::npos) << r;
  EXPECT_NE(r.salida.find("edad=15"), std::string::npos) << r;
}

// One file of a pending line, as a line names it.
struct Nombrado {
  std::string archivo, destino, temporal, inodo, original;
};

std::string lineaPendiente(const std::vector<Nombrado>& archivos) {
  std::string t =
      R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x","orden":["corregir"],"archivos":[)";
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    const Nombrado& a = archivos[i];
    t += std::string(i ? "," : "") + R"({"archivo":")" + a.archivo + R"(","destino":")" + a.destino +
         R"(","temporal":")" + a.temporal + R"(","inodo":")" + a.inodo + R"(","original":")" + a.original +
         R"(","tamano":0})";
  }
  return t + R"(],"cambios":[]})" + "\n";
}

// HISTORIAL.txt is written by every member of the register's group: a
// pending line written by hand may name any path and any inode, and one may
// be cut or damaged. Settling acts only on the register's own files and the
// scratch names beside them, so a forged line that names anything else, or
// one that cannot be read, changes no file anywhere: it is marked not done,
// said in one line, and the order goes on (and the next one says nothing).
TEST(Historial, LineaPendienteFalsaOIlegibleSeAnotaSinTocarNada) {
  Directorio otro;
  const std::string VICTIMA = "no es del registro\n";
  // Relative to the register's directory, as a line can name it.
  const std::string victimaRelativa = "../" + otro.ruta().substr(otro.ruta().rfind('/') + 1) + "/victima";
  const struct {
    const char* que;
    std::function<std::vector<Nombrado>(const Directorio&, const std::string& victima)> archivos;
    std::string linea = "";  // when given, the line as it stands, in place of the files
    const char* como = "que nombra archivos que no son de este registro";
  } casos[] = {
      {"a scratch file outside, by its absolute path and inode",
       [](const Directorio&, const std::string& v) {
         return std::vector<Nombrado>{{"ALUMNO.txt", "ALUMNO.txt", v, inodo(v), "1:1"}};
       }},
      {"a scratch file outside, through ..",
       [&](const Directorio&, const std::string& v) {
         return std::vector<Nombrado>{{"ALUMNO.txt", "ALUMNO.txt", victimaRelativa, inodo(v), "1:1"}};
       }},
      {"the register's own file as the scratch file",
       [](const Directorio& r, const std::string&) {
         return std::vector<Nombrado>{{"ALUMNO.txt", "ALUMNO.txt", "ALUMNO.txt", inodo(r.en("ALUMNO.txt")), "1:1"}};
       }},
      {"a file outside as the file to complete, a planted scratch file over it",
       [](const Directorio& r, const std::string& v) {
         r.escribir("TEMPORAL.NOTAALUMNO.txt", "plantado");
         return std::vector<Nombrado>{
             {"ALUMNO.txt", "ALUMNO.txt", "TEMPORAL.ALUMNO.txt", "1:1", "1:2"},
             {"NOTAALUMNO.txt", v, "TEMPORAL.NOTAALUMNO.txt", inodo(r.en("TEMPORAL.NOTAALUMNO.txt")), inodo(v)}};
       }},
      {"a file that is not the register's",
       [](const Directorio&, const std::string& v) {
         return std::vector<Nombrado>{{"../victima", v, "TEMPORAL.ALUMNO.txt", "1:1", inodo(v)}};
       }},
      {"one register file named twice",
       [](const Directorio& r, const std::string&) {
         return std::vector<Nombrado>{
             {"ALUMNO.txt", "ALUMNO.txt", "TEMPORAL.ALUMNO.txt", "1:1", "1:2"},
             {"ALUMNO.txt", "ALUMNO.txt", "TEMPORAL.ALUMNO.txt", "1:1", inodo(r.en("ALUMNO.txt"))}};
       }},
      {"a line cut inside its head",
       {},
       R"({"id":4,"estado":"pendiente","fecha":"2026-)"
       "\n",
       "ilegible"},
      {"a line with no files",
       {},
       R"({"id":4,"estado":"pendiente","archivos":7,"cambios":[]})"
       "\n",
       "ilegible"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    for (const char* orden : {"historial", "corregir"}) {
      SCOPED_TRACE(orden);
      Directorio r;
      registroEjemplo(r);
      const std::string victima = otro.en("victima");
      arnes::escribirArchivo(victima, VICTIMA);
      const std::string inodoVictima = inodo(victima);
      const std::string linea = caso.linea.empty() ? lineaPendiente(caso.archivos(r, victima)) : caso.linea;
      r.escribir("HISTORIAL.txt", linea);
      // verificar says what the next order will do with it.
      const Resultado v = ejecutar(r.ruta(), {"verificar"});
      EXPECT_NE(v.salida.find("HISTORIAL.txt: la ultima linea es un cambio pendiente que no se puede asentar ("),
                std::string::npos)
          << v;
      const bool corrige = std::string(orden) == "corregir";
      const std::vector<std::string> argumentos =
          corrige ? std::vector<std::string>{"corregir", "alumnos", "12345678A", "edad=15"}
                  : std::vector<std::string>{"historial"};
      Resultado res = ejecutar(r.ruta(), argumentos);
      EXPECT_EQ(res.estado, corrige ? 0 : 1) << res;
      EXPECT_NE(res.errores.find("HISTORIAL.txt: la ultima linea es un cambio pendiente " + std::string(caso.como) +
                                 "; se anota como no hecho y no se toca ningun archivo\n"),
                std::string::npos)
          << res;
      EXPECT_EQ(arnes::leerArchivoOVacio(victima), VICTIMA);
      EXPECT_EQ(inodo(victima), inodoVictima);
      EXPECT_EQ(r.leer("ALUMNO.txt"), corrige ? alumno("12345678A", "Perez", "Ana", 15) + LUIS : ALUMNOS);
      EXPECT_EQ(r.leer("NOTAALUMNO.txt"), NOTAS);
      EXPECT_EQ(r.leer("HISTORIAL.txt").rfind(linea + R"({"id":)", 0), 0u) << r.leer("HISTORIAL.txt");
      EXPECT_NE(r.leer("HISTORIAL.txt").find(R"(,"estado":"no hecho","nota":"cambio pendiente )"), std::string::npos)
          << r.leer("HISTORIAL.txt");
      res = ejecutar(r.ruta(), argumentos);
      EXPECT_EQ(res.errores.find("cambio pendiente"), std::string::npos) << "said again\n" << res;
      std::filesystem::remove(victima);
    }
  }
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

// A change of another user left half done is completed by whoever comes next,
// with that user's scratch file, only where its owner could have renamed it
// over the register as well: in a sticky directory the file is left, and the
// order stops; a scratch file of another user that did not land is left for
// its owner's next order to remove.
TEST(Historial, TemporalDeOtroUsuario) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  constexpr uid_t NADIE = 65534;
  const struct {
    const char* que;
    mode_t directorio;
    bool llegoAlumnos;  // the students' rename landed: the grades' is completed
    int estado;
    bool completado;
  } casos[] = {
      {"completed in a plain shared directory", 0777, true, 0, true},
      {"not completed in a sticky directory", 01777, true, 2, false},
      {"a change that did not land, its scratch file left", 01777, false, 0, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Directorio r;
    registroEjemplo(r);
    ASSERT_EQ(chmod(r.ruta().c_str(), c.directorio), 0);
    const std::string PLANTADO = nota("22222222D", "AB123C", {1, 2, 3, 4, 5});
    r.escribir("TEMPORAL.NOTAALUMNO.txt", PLANTADO);
    ASSERT_EQ(chown(r.en("TEMPORAL.NOTAALUMNO.txt").c_str(), NADIE, NADIE), 0);
    if (!c.llegoAlumnos) r.escribir("TEMPORAL.ALUMNO.txt", ALUMNOS);
    const std::string alumnos = c.llegoAlumnos ? "1:1" : inodo(r.en("TEMPORAL.ALUMNO.txt"));
    const std::string original = c.llegoAlumnos ? "1:2" : inodo(r.en("ALUMNO.txt"));
    r.escribir("HISTORIAL.txt",
               lineaPendiente({{"ALUMNO.txt", "ALUMNO.txt", "TEMPORAL.ALUMNO.txt", alumnos, original},
                               {"NOTAALUMNO.txt", "NOTAALUMNO.txt", "TEMPORAL.NOTAALUMNO.txt",
                                inodo(r.en("TEMPORAL.NOTAALUMNO.txt")), inodo(r.en("NOTAALUMNO.txt"))}}));
    const Resultado res = ejecutar(r.ruta(), {"historial"});
    EXPECT_EQ(res.estado == 2, c.estado == 2) << res;
    // The line gives the file's size as 0: all it holds counts as appended since, and is kept.
    EXPECT_EQ(r.leer("NOTAALUMNO.txt"), c.completado ? PLANTADO + NOTAS : NOTAS);
    EXPECT_EQ(r.existe("TEMPORAL.NOTAALUMNO.txt"), !c.completado);
  }
}

}  // namespace

namespace {

TEST(ImportarReemplazar, Tabla) {
  const std::string CABECERA_NOTAS =
      "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\n";
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    std::string entrada;
    int estado;
    std::string enErrores;
    std::string alumnos = ALUMNOS, notas = NOTAS;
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
    const bool cambio = c.alumnos != ALUMNOS || c.notas != NOTAS;
    const Resultado h = ejecutar(d.ruta(), {"historial", "--formato", "json"});
    EXPECT_EQ(h.estado, cambio ? 0 : 1) << h;
  }
}

}  // namespace
