// Each order of registro run as a user would, one table of cases per order,
// over a small register written byte by byte.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "registro_prueba.h"

using namespace prueba;

namespace {

// No code, surname or name in the three students contains "20", so a search for it could find Ana
// only through her age, and that search is expected to find nobody.
const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
// The code's letter is lower case and the age is 0. A search for 87654321B must find it and still
// print the stored b. An import with an empty age column must produce these same bytes, since an
// empty number is stored as 0.
const std::string LUIS = alumno("87654321b", "Gomez", "Luis", 0);
// The surname begins with all of Ana's, so "pe" finds both students and "PEREZO" only this one.
// Age 60 is the top of the range the import accepts; 61 is refused in the cases below.
const std::string JUAN = alumno("11111111C", "Perezoso", "Juan", 60);
const std::string FISICA = curso("AB123C", "Fisica", 4);
const std::string QUIMICA = curso("CD456E", "Quimica", 3);
// The marks are given in the order practica1, practica2, practica3, examenParcial, examenFinal.
// They differ from one another so that two swapped columns would show in the JSON export and
// import cases.
const std::string NOTA_ANA = nota("12345678A", "AB123C", {10, 12, 14, 0, 20});
// Neither QUIMICA nor FISICA has this course code, so the student exists and the course does not.
// The next record is the reverse: a known course with a student code that none of the three
// students has.
const std::string NOTA_SIN_CURSO = nota("12345678A", "ZZ999Z", {1, 2, 3, 4, 5});
const std::string NOTA_SIN_ALUMNO = nota("99999999Z", "AB123C", {20, 20, 20, 20, 19});
// Same student and course as NOTA_ANA with other marks, so a listing that merged repeated pairs or
// kept just one of them would differ from the expected text.
const std::string NOTA_ANA_OTRA = nota("12345678A", "AB123C", {0, 0, 0, 0, 1});

// Fills a directory with the three stored files, in the order the listings are expected to follow.
// The grades include two with a missing student or course and one repeated pair on purpose: an
// export has to hand out what is stored, whether or not it is consistent.
void registroEjemplo(const Directorio& d) {
  d.escribir("ALUMNO.txt", ANA + LUIS + JUAN);
  d.escribir("CURSO.txt", FISICA + QUIMICA);
  d.escribir("NOTAALUMNO.txt", NOTA_ANA + NOTA_SIN_CURSO + NOTA_SIN_ALUMNO + NOTA_ANA_OTRA);
}

// A case whose whole standard output is known.
struct Caso {
  std::vector<std::string> argumentos;
  int estado;
  std::string salida;
  // Left empty, it matches whatever was written, because find("") gives 0. A case that ends with a
  // status other than 0 still has the start of its messages checked by comprobar.
  std::string enErrores = "";  // a piece of standard error
};

// Runs one order inside the register's directory and compares status and standard output exactly,
// but standard error only by a piece. Expectations are not fatal, so one wrong case does not hide
// the ones after it in the table.
void comprobar(const Directorio& d, const Caso& caso) {
  const Resultado r = ejecutar(d.ruta(), caso.argumentos);
  // The joined command line serves only the failure messages; the program receives the arguments
  // separately, so an empty argument or one with blanks reaches it as it is.
  std::string orden;
  for (const auto& a : caso.argumentos) orden += a + " ";
  EXPECT_EQ(r.estado, caso.estado) << orden << "\n" << r;
  EXPECT_EQ(r.salida, caso.salida) << orden << "\n" << r;
  EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << orden << "\n" << r;
  if (r.estado != 0) {
    // With a start position of 0, rfind can match only at the beginning, so this asks that the
    // very first message carry the program's name. It holds for status 1 as well as 2, such as a
    // CSV search that finds nobody and prints just its header.
    EXPECT_EQ(r.errores.rfind("registro: ", 0), 0u) << orden << "\n" << r;
  }
}

// Checks how the command line is read: help and version, unknown orders and options, argument
// counts, and the places where -C and --formato may stand. Output is compared by pieces, since
// help texts are longer than what each case needs to pin down.
TEST(Uso, OpcionesYEstados) {
  Directorio d;
  registroEjemplo(d);
  struct CasoUso {
    std::vector<std::string> argumentos;
    int estado;
    // Both pieces are searched anywhere in their stream, and an empty one matches anything, so a
    // case states only the stream that matters to it.
    std::string enSalida;
    std::string enErrores;
  };
  // The last rows give -C apart, joined to its value, and after the order, and all must reach the
  // same register. "--" ends the options, so "-x" becomes the text to search: status 1 for nobody
  // found, where an option not understood would give status 2.
  const CasoUso casos[] = {
      {{}, 2, "", "uso: registro"},
      {{"--help"}, 0, "uso: registro [-C DIR] ORDEN", ""},
      {{"--version"}, 0, "registro 1.0.0\n", ""},
      {{"buscar", "--help"}, 0, "uso: registro buscar", ""},
      {{"importar", "--help"}, 0, "--simular", ""},
      {{"verificar", "--help"}, 0, "Solo lee: espera a quien\neste cambiando el registro", ""},
      {{"cambiar"}, 2, "", "registro: orden desconocida: cambiar"},
      {{"--formato", "csv"}, 2, "", "registro: falta la orden tras la opcion --formato"},
      {{"--simular", "exportar", "alumnos"}, 2, "", "opcion desconocida para exportar: --simular"},
      {{"buscar"}, 2, "", "registro: buscar lleva 1 argumento, no 0"},
      {{"buscar", "a", "b"}, 2, "", "registro: buscar lleva 1 argumento, no 2"},
      {{"buscar", "--formato", "xml", "a"}, 2, "", "formato desconocido: xml"},
      {{"buscar", "--formato"}, 2, "", "falta el valor de la opcion --formato"},
      {{"verificar", "--formato", "csv"}, 2, "", "opcion desconocida para verificar"},
      {{"exportar", "--simular", "alumnos"}, 2, "", "opcion desconocida para exportar: --simular"},
      {{"exportar", "profesores"}, 2, "", "tipo de registro desconocido: profesores"},
      {{"importar", "--formato", "texto", "alumnos", "-"}, 2, "", "importar lee csv"},
      {{"-C", "/no/existe", "verificar"}, 2, "", "no se puede entrar en el directorio /no/existe"},
      {{"-C"}, 2, "", "falta el valor de la opcion -C"},
      {{"-C", d.ruta(), "buscar", "Ana"}, 0, "12345678A", ""},
      {{"-C" + d.ruta(), "buscar", "Ana"}, 0, "12345678A", ""},
      {{"buscar", "-C", d.ruta(), "--formato=csv", "Ana"}, 0, "12345678A,Perez,Ana,20\r\n", ""},
      {{"-C", d.ruta(), "buscar", "--", "-x"}, 1, "", "ningun alumno"},
  };
  for (const auto& caso : casos) {
    // Running from the root directory means the sample register can be reached only through -C, so
    // a -C that was accepted but ignored would not find Ana.
    const Resultado r = ejecutar("/", caso.argumentos);
    std::string orden;
    for (const auto& a : caso.argumentos) orden += a + " ";
    EXPECT_EQ(r.estado, caso.estado) << orden << "\n" << r;
    EXPECT_NE(r.salida.find(caso.enSalida), std::string::npos) << orden << "\n" << r;
    EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << orden << "\n" << r;
  }
}

// Fixes the exact output of a search in its three formats, and its status: 0 when some student is
// shown, 1 when none is.
TEST(Buscar, Tabla) {
  Directorio d;
  registroEjemplo(d);
  // Texts are aligned to the left and the age to the right under its four-letter heading, so "20"
  // is preceded by two blanks of padding and "0" by three, besides the gap between columns.
  const std::string cabecera = "codigo     apellido    nombre      edad\n";
  // With nobody found, the plain table prints nothing at all, while CSV still prints its header
  // row, so a program that reads the CSV gets its columns either way. An empty search text matches
  // every student, in stored order.
  const Caso casos[] = {
      {{"buscar", "pe"},
       0,
       cabecera + "12345678A  Perez       Ana           20\n11111111C  Perezoso    Juan          60\n"},
      {{"buscar", "PEREZO"}, 0, cabecera + "11111111C  Perezoso    Juan          60\n"},
      {{"buscar", "87654321B"}, 0, cabecera + "87654321b  Gomez       Luis           0\n"},
      {{"buscar", "uis"}, 0, cabecera + "87654321b  Gomez       Luis           0\n"},
      {{"buscar", "20"}, 1, "", "ningun alumno contiene \"20\""},  // the age is not searched
      {{"buscar", "--formato", "csv", "ana"}, 0, "codigo,apellido,nombre,edad\r\n12345678A,Perez,Ana,20\r\n"},
      {{"buscar", "--formato", "csv", "zz"}, 1, "codigo,apellido,nombre,edad\r\n"},
      {{"buscar", "--formato", "json", "luis"},
       0,
       "{\"codigo\":\"87654321b\",\"apellido\":\"Gomez\",\"nombre\":\"Luis\",\"edad\":0}\n"},
      {{"buscar", ""},
       0,
       cabecera + "12345678A  Perez       Ana           20\n87654321b  Gomez       Luis           0\n"
                  "11111111C  Perezoso    Juan          60\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// Follows accented letters both ways: the typed UTF-8 has to match the single stored bytes, and
// those bytes have to come out as UTF-8.
TEST(Buscar, LetrasLatin1SinDistinguirMayusculasYArchivoQueFalta) {
  Directorio d;
  // The surname is split into two literals because E is a hexadecimal digit: "\xD1EZ" would be
  // read as the escape \xD1E followed by Z. The name needs no split, as l is not one.
  d.escribir("ALUMNO.txt", alumno("12345678A",
                                  "N\xD1"
                                  "EZ",
                                  "\xC9lia", 9));  // stored Latin-1
  // The typed ñ is two bytes and the stored Ñ is one, so the match also has to ignore case outside
  // A to Z. The expected row is UTF-8, unlike the stored bytes.
  comprobar(d, {{"buscar", "--formato", "csv", "ñe"}, 0, "codigo,apellido,nombre,edad\r\n12345678A,NÑEZ,Élia,9\r\n"});
  comprobar(d, {{"buscar", "--formato", "csv", "éL"}, 0, "codigo,apellido,nombre,edad\r\n12345678A,NÑEZ,Élia,9\r\n"});
  Directorio vacio;
  // A missing file is a failure with status 2, kept apart from the status 1 of a search that finds
  // nobody, so a script can tell the two.
  comprobar(vacio, {{"buscar", "a"}, 2, "", "ALUMNO.txt no existe"});
}

// ---- Words, each found in some field of the student (all of them, or the
// student is not shown), letters without regard to case or accent on both
// sides: the stored Latin-1 and the typed UTF-8 (or Latin-1, when the typed
// text is not UTF-8). The enye stays a letter of its own.
TEST(Buscar, PalabrasSinAcentosNiMayusculas) {
  Directorio d;
  // Stored Latin-1, in octal escapes: \361 n tilde, \321 N tilde, \351 e acute, \301 A acute, \355 i acute.
  d.escribir("ALUMNO.txt", alumno("00000001A", "Pe\361a", "Ana", 1) + alumno("00000002A", "PE\321A", "Jos\351", 2) +
                               alumno("00000003A", "Pena", "Luis", 3) +
                               alumno("00000004A", "\301lvarez", "Mar\355a", 4) +
                               alumno("00000005A", "alvarez", "ANA", 5) + alumno("00000006A", "Garc\355a", "Ana", 6) +
                               alumno("00000007A", "GARCIA", "Anabel", 7));
  struct CasoPalabras {
    std::string texto;
    // The order matters: the vector is compared whole, so a right set of students in another order
    // fails.
    std::vector<std::string> codigos;  // found, in stored order; none: status 1
  };
  const std::vector<std::string> todos = {"00000001A", "00000002A", "00000003A", "00000004A",
                                          "00000005A", "00000006A", "00000007A"};
  // For "ana pena", Ana is in students 1, 5, 6 and 7 and Pena only in 3, so no student has both
  // words. "apeña" would be found in student 1 if the fields were joined before searching, as its
  // code ends in A and its surname is Peña; "garciaana" tests the same between surname and name.
  // In "pe\361a" the byte \361 is followed by a plain letter, which UTF-8 does not allow, so the
  // text is read as Latin-1.
  const CasoPalabras casos[] = {
      {"peña", {"00000001A", "00000002A"}},  // stored ñ and Ñ
      {"PEÑA", {"00000001A", "00000002A"}},
      {"pena", {"00000003A"}},  // the enye is not an n
      {"ñ", {"00000001A", "00000002A"}},
      {"álvarez", {"00000004A", "00000005A"}},  // typed accent, stored with and without
      {"ALVAREZ", {"00000004A", "00000005A"}},
      {"ÁLVAREZ", {"00000004A", "00000005A"}},
      {"maría", {"00000004A"}},
      {"MARIA", {"00000004A"}},
      {"josé", {"00000002A"}},
      {"ana", {"00000001A", "00000005A", "00000006A", "00000007A"}},
      {"Ana Garcia", {"00000006A", "00000007A"}},  // surname and name
      {"garcia ana", {"00000006A", "00000007A"}},
      {"GARCÍA ANABEL", {"00000007A"}},
      {"00000004a maria", {"00000004A"}},  // code and name
      {"ana pena", {}},                    // each word matches someone, both no one
      {"Ana Garcia zz", {}},               // one word that matches nothing
      {"apeña", {}},                       // no word across two fields: code's end, surname
      {"garciaana", {}},
      {"  garcía \t ana  ", {"00000006A", "00000007A"}},  // blanks around and between
      {"", todos},
      {"   ", todos},
      {"pe\361a", {"00000001A", "00000002A"}},  // not UTF-8: taken as Latin-1
      {"\301LVAREZ \341na", {"00000005A"}},
      {"\321", {"00000001A", "00000002A"}},
  };
  for (const auto& caso : casos) {
    // CSV puts the code first with no padding, and the codes here are nine characters long, so the
    // first nine characters of a row identify the student.
    const Resultado r = ejecutar(d.ruta(), {"buscar", "--formato", "csv", caso.texto});
    std::vector<std::string> codigos;
    // Splitting at '\n' is enough because no student here has a line end inside a field. The '\r'
    // stays at the end of each row, past the nine characters that are kept.
    std::istringstream filas(r.salida);
    std::string fila;
    std::getline(filas, fila);  // the header
    while (std::getline(filas, fila)) codigos.push_back(fila.substr(0, 9));
    EXPECT_EQ(codigos, caso.codigos) << "buscar \"" << caso.texto << "\"\n" << r;
    // The status is derived from the expected list, so the header alone must come with status 1
    // and any row with status 0.
    EXPECT_EQ(r.estado, caso.codigos.empty() ? 1 : 0) << "buscar \"" << caso.texto << "\"\n" << r;
  }
}

// Exports each kind of record whole and in stored order. The grades come out with their unknown
// student, unknown course and repeated pair, since finding those is the work of verificar and not
// of this order.
TEST(Exportar, Tabla) {
  Directorio d;
  registroEjemplo(d);
  // Numbers are written bare in JSON and texts in quotes, matching what the import accepts for
  // each field. The age 0 and the mark 0 are printed as 0, not left empty.
  const Caso casos[] = {
      {{"exportar", "--formato", "csv", "alumnos"},
       0,
       "codigo,apellido,nombre,edad\r\n12345678A,Perez,Ana,20\r\n87654321b,Gomez,Luis,0\r\n"
       "11111111C,Perezoso,Juan,60\r\n"},
      {{"exportar", "--formato", "csv", "cursos"},
       0,
       "codigo,nombre,creditos\r\nAB123C,Fisica,4\r\nCD456E,Quimica,3\r\n"},
      {{"exportar", "--formato", "json", "cursos"},
       0,
       "{\"codigo\":\"AB123C\",\"nombre\":\"Fisica\",\"creditos\":4}\n"
       "{\"codigo\":\"CD456E\",\"nombre\":\"Quimica\",\"creditos\":3}\n"},
      {{"exportar", "--formato", "json", "notas"},
       0,
       "{\"codigoAlumno\":\"12345678A\",\"codigoCurso\":\"AB123C\",\"practica1\":10,\"practica2\":12,"
       "\"practica3\":14,\"examenParcial\":0,\"examenFinal\":20}\n"
       "{\"codigoAlumno\":\"12345678A\",\"codigoCurso\":\"ZZ999Z\",\"practica1\":1,\"practica2\":2,"
       "\"practica3\":3,\"examenParcial\":4,\"examenFinal\":5}\n"
       "{\"codigoAlumno\":\"99999999Z\",\"codigoCurso\":\"AB123C\",\"practica1\":20,\"practica2\":20,"
       "\"practica3\":20,\"examenParcial\":20,\"examenFinal\":19}\n"
       "{\"codigoAlumno\":\"12345678A\",\"codigoCurso\":\"AB123C\",\"practica1\":0,\"practica2\":0,"
       "\"practica3\":0,\"examenParcial\":0,\"examenFinal\":1}\n"},
      {{"exportar", "cursos"},
       0,
       "codigo  nombre      creditos\nAB123C  Fisica             4\nCD456E  Quimica            3\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

// Whatever a file holds comes out unchanged: quotes, commas, line ends,
// control bytes, Latin-1 bytes, texts that fill their field, odd numbers.
TEST(Exportar, NadaGuardadoSePierdeNiCambia) {
  Directorio d;
  // The first student breaks most rules of an import: comma and quote in the code, a line end in
  // the surname, control and high bytes in the name, a negative age. The second has a 15-character
  // code that fills its field, leaving no room for a final NUL, so a reader that looked for one
  // would run on into the surname. Its age is the largest 32-bit signed integer.
  d.escribir("ALUMNO.txt", alumno("1,2\"3", "a\r\nb", std::string("\x01\x7F\xE9\x80", 4), -7) +
                               alumno("123456789012345", "", "", 2147483647));
  d.escribir("NOTAALUMNO.txt", nota("123456789", "ABCDEF", {-1, 0, 0, 0, 0}));
  const Caso casos[] = {
      {{"exportar", "--formato", "csv", "alumnos"},
       0,
       "codigo,apellido,nombre,edad\r\n\"1,2\"\"3\",\"a\r\nb\",\x01\x7F\xC3\xA9\xC2\x80,-7\r\n"
       "123456789012345,,,2147483647\r\n"},
      {{"exportar", "--formato", "json", "alumnos"},
       0,
       "{\"codigo\":\"1,2\\\"3\",\"apellido\":\"a\\r\\nb\",\"nombre\":\"\\u0001\\u007f\xC3\xA9\\u0080\",\"edad\":-7}\n"
       "{\"codigo\":\"123456789012345\",\"apellido\":\"\",\"nombre\":\"\",\"edad\":2147483647}\n"},
      {{"exportar", "--formato", "csv", "notas"},
       0,
       "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\r\n"
       "123456789,ABCDEF,-1,0,0,0,0\r\n"},
  };
  for (const auto& caso : casos) comprobar(d, caso);
}

TEST(Exportar, RegistroIncompletoAlFinalYArchivoQueFalta) {
  Directorio d;
  // One whole course of 50 bytes and then 4 bytes of another. The whole one must still be
  // exported, and the status 1 with its message tells that something was left out.
  d.escribir("CURSO.txt", FISICA + "AB12");
  comprobar(d, {{"exportar", "--formato", "csv", "cursos"},
                1,
                "codigo,nombre,creditos\r\nAB123C,Fisica,4\r\n",
                "registro: CURSO.txt: 4 bytes al final no forman un registro entero; se omiten"});
  comprobar(d, {{"exportar", "notas"}, 2, "", "NOTAALUMNO.txt no existe"});
  // A directory in the file's place exists but cannot be read as a file, even by root, whom a mode
  // without read permission would not stop. So the test gives the same result whoever runs it.
  mkdir(d.en("ALUMNO.txt").c_str(), 0755);
  comprobar(d, {{"exportar", "alumnos"}, 2, "", "no se puede leer ALUMNO.txt"});
}

// A simulation checks the rows against the register it reads: one it cannot
// read is a failure, never rows that "pass" unchecked.
TEST(Importar, SimulacionQueNoLeeElRegistroFalla) {
  Directorio d;
  d.escribir("uno.csv", "codigo,apellido,nombre,edad\r\n12345678A,Perez,Ana,20\r\n");
  d.escribir("nota.csv",
             "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\r\n"
             "12345678A,AB123C,1,2,3,4,5\r\n");
  // The rows in both input files are well formed, so the failure can come only from the register.
  // In the second run CURSO.txt and NOTAALUMNO.txt are missing too, yet the message has to name
  // ALUMNO.txt, the one that exists and cannot be read.
  mkdir(d.en("ALUMNO.txt").c_str(), 0755);
  comprobar(d, {{"importar", "--simular", "alumnos", "uno.csv"}, 2, "", "no se puede leer ALUMNO.txt"});
  // A grade's student is looked up there too.
  comprobar(d, {{"importar", "--simular", "notas", "nota.csv"}, 2, "", "no se puede leer ALUMNO.txt"});
}

/*** importar ***/

struct CasoImportar {
  std::string nombre;
  std::vector<std::string> argumentos;  // after "importar"; the input comes on standard input
  std::string entrada;
  // Keyed by file name with the exact bytes to write; a file that is not named does not exist when
  // the import starts.
  std::map<std::string, std::string> antes;  // files of the register before
  int estado;
  std::map<std::string, std::string> despues;  // expected files after; a missing key: the file stays absent
  // Each piece must appear somewhere in standard error, in no set order, and other messages may
  // stand beside them. Where a piece ends in "\n", it also fixes that nothing follows on that
  // line.
  std::vector<std::string> enErrores = {};
};

const std::string CAB_ALUMNOS = "codigo,apellido,nombre,edad\r\n";
const std::string CAB_NOTAS = "codigoAlumno,codigoCurso,practica1,practica2,practica3,examenParcial,examenFinal\r\n";

// Built on the first call and kept for the rest of the run, so the reference stays valid while the
// test walks through it.
const std::vector<CasoImportar>& casosImportar() {
  static const std::vector<CasoImportar> casos = {
      {"dos alumnos a un registro vacio",
       {"alumnos", "-"},
       CAB_ALUMNOS + "12345678A,Perez,Ana,20\r\n87654321b,Gomez,Luis,\r\n",
       {},
       0,
       {{"ALUMNO.txt", ANA + LUIS}}},
      {"se agregan tras los guardados",
       {"alumnos", "-"},
       CAB_ALUMNOS + "11111111C,Perezoso,Juan,60\r\n",
       {{"ALUMNO.txt", ANA + LUIS}},
       0,
       {{"ALUMNO.txt", ANA + LUIS + JUAN}}},
      {"columnas en otro orden, marca BOM y fin de linea LF",
       {"alumnos", "-"},
       "\xEF\xBB\xBF"
       "edad,nombre,codigo,apellido\n20,Ana,12345678A,Perez\n",
       {},
       0,
       {{"ALUMNO.txt", ANA}}},
      {"campos entre comillas y ultima linea sin fin",
       {"cursos", "-"},
       "\"codigo\",\"nombre\",\"creditos\"\r\n\"AB123C\",\"Fisica\",\"4\"",
       {},
       0,
       {{"CURSO.txt", FISICA}}},
      {"solo la cabecera: nada que agregar",
       {"cursos", "-"},
       "codigo,nombre,creditos\r\n",
       {{"CURSO.txt", FISICA}},
       0,
       {{"CURSO.txt", FISICA}}},
      // Codes no student or course could hold: stored only as grades loaded
      // before their students.
      {"notas: codigos como se teclean, numero vacio es 0; Z y Z con enye, dos pares",
       {"--permitir-desconocidos", "notas", "-"},
       CAB_NOTAS + "\"a,b\",Z\xC3\xB1,1,2,3,4,5\r\n\"a,b\",Z,1,2,3,4,\r\n",
       {},
       0,
       {{"NOTAALUMNO.txt", nota("a,b", "Z\xF1", {1, 2, 3, 4, 5}) + nota("a,b", "Z", {1, 2, 3, 4, 0})}}},
      {"notas: el par se compara como se lee, no como se teclea",
       {"--permitir-desconocidos", "notas", "-"},
       CAB_NOTAS + "\"a,b\",Z\xC3\xB1,1,2,3,4,5\r\n\"a,b\",\"Z\xC3\xB1\",1,2,3,4,\r\n",
       {},
       1,
       {},
       {"registro: linea 3: par a,b Z\\xf1 repetido: ya esta en la linea 2\n",
        "registro: 1 fila rechazada; no se guardo nada en NOTAALUMNO.txt\n"}},
      {"json: numeros como numeros o como texto de cifras",
       {"--formato", "json", "notas", "-"},
       "{\"codigoAlumno\":\"12345678A\",\"codigoCurso\":\"AB123C\",\"practica1\":10,\"practica2\":\"12\","
       "\"practica3\":14,\"examenParcial\":0,\"examenFinal\":20}\r\n",
       {{"ALUMNO.txt", ANA}, {"CURSO.txt", FISICA}},
       0,
       {{"ALUMNO.txt", ANA}, {"CURSO.txt", FISICA}, {"NOTAALUMNO.txt", NOTA_ANA}}},
      {"json: claves en otro orden y escapes",
       {"alumnos", "--formato=json", "-"},
       "{ \"edad\" : 0 , \"nombre\":\"L\\u0075is\", \"apellido\":\"Gomez\", \"codigo\":\"87654321\\u0062\" }\n",
       {},
       0,
       {{"ALUMNO.txt", LUIS}}},
      {"una fila mala: nada se guarda y se dice cual",
       {"alumnos", "-"},
       CAB_ALUMNOS + "11111111C,Perezoso,Juan,60\r\n22222222D,Ruiz,Eva,61\r\n",
       {{"ALUMNO.txt", ANA}},
       1,
       {{"ALUMNO.txt", ANA}},
       {"registro: linea 3: edad: fuera de 0 a 60", "1 fila rechazada; no se guardo nada en ALUMNO.txt"}},
      // The rules themselves are the field tables' (tests/unidad/clases_test.cpp):
      // here, that the reason of each kind of rule reaches the messages, with
      // the line and the field.
      {"la razon de cada clase de regla, con su linea y su campo",
       {"alumnos", "-"},
       CAB_ALUMNOS + "1234567A9,Perez,Ana,1\r\n22222222D,Ruiz Diaz,Eva,1\r\n55555555G,Ruiz,Eva,-5\r\n",
       {},
       1,
       {},
       {"linea 2: codigo: no tiene la forma de 8 cifras y 1 letra", "linea 3: apellido: solo admite letras A-Z y a-z",
        "linea 4: edad: solo admite cifras 0-9", "3 filas rechazadas"}},
      {"texto libre: un retorno de carro entre comillas llega a la regla",
       {"--permitir-desconocidos", "notas", "-"},
       CAB_NOTAS + "\"A\rB\",B,1,1,1,1,1\r\n",
       {},
       1,
       {},
       {"linea 2: codigoAlumno: tiene un salto de linea o un retorno de carro", "1 fila rechazada"}},
      {"un valor rechazado se cita: un blanco al final y un valor vacio se ven",
       {"alumnos", "-"},
       CAB_ALUMNOS + "12345678A,Perez,Ana,12 \r\n,Perez,Ana,1\r\n12345678C,Perez,Ana,\x1b\r\n",
       {},
       1,
       {},
       {"linea 2: edad: solo admite cifras 0-9: \"12 \"\n",
        "linea 3: codigo: no tiene la forma de 8 cifras y 1 letra: \"\"\n",
        "linea 4: edad: solo admite cifras 0-9: \"\\x1b\"\n"}},
      {"codigo repetido en la entrada",
       {"alumnos", "-"},
       CAB_ALUMNOS + "12345678A,Perez,Ana,20\r\n12345678A,Otro,Ana,20\r\n",
       {},
       1,
       {},
       {"linea 3: codigo 12345678A repetido: ya esta en la linea 2"}},
      {"codigo ya guardado; otra letra es otro codigo",
       {"alumnos", "-"},
       CAB_ALUMNOS + "12345678a,Perez,Ana,20\r\n12345678A,Perez,Ana,20\r\n",
       {{"ALUMNO.txt", ANA}},
       1,
       {{"ALUMNO.txt", ANA}},
       {"linea 3: codigo 12345678A ya guardado en ALUMNO.txt", "1 fila rechazada"}},
      {"curso ya guardado",
       {"cursos", "-"},
       "codigo,nombre,creditos\r\nAB123C,Otra,1\r\n",
       {{"CURSO.txt", FISICA}},
       1,
       {{"CURSO.txt", FISICA}},
       {"linea 2: codigo AB123C ya guardado en CURSO.txt"}},
      {"simular: todo pasa y nada se guarda",
       {"--simular", "alumnos", "-"},
       CAB_ALUMNOS + "12345678A,Perez,Ana,20\r\n",
       {},
       0,
       {}},
      {"simular tambien mira lo guardado",
       {"alumnos", "--simular", "-"},
       CAB_ALUMNOS + "12345678A,Perez,Ana,20\r\n",
       {{"ALUMNO.txt", ANA}},
       1,
       {{"ALUMNO.txt", ANA}},
       {"linea 2: codigo 12345678A ya guardado"}},
      {"cabecera: columna que falta",
       {"alumnos", "-"},
       "codigo,apellido,nombre\r\n12345678A,Perez,Ana\r\n",
       {},
       1,
       {},
       {"linea 1: cabecera: falta la columna edad"}},
      {"cabecera: columna desconocida",
       {"alumnos", "-"},
       "codigo,apellido,nombre,edad,curso\r\n",
       {},
       1,
       {},
       {"linea 1: cabecera: columna desconocida: \"curso\" (se esperan codigo, apellido, nombre, edad)\n"}},
      {"cabecera: columna repetida",
       {"cursos", "-"},
       "codigo,nombre,creditos,nombre\r\n",
       {},
       1,
       {},
       {"linea 1: cabecera: columna repetida: nombre"}},
      {"sin cabecera", {"cursos", "-"}, "AB123C,Fisica,4\r\n", {}, 1, {}, {"linea 1: cabecera: columna desconocida"}},
      {"campos de mas o de menos",
       {"cursos", "-"},
       "codigo,nombre,creditos\r\nAB123C,Fisica\r\nAB124C,F,1,2\r\nAB125C\r\n",
       {},
       1,
       {},
       {"linea 2: 2 campos; la cabecera tiene 3", "linea 3: 4 campos", "linea 4: 1 campo;"}},
      {"comilla sin cerrar: el numero de la linea donde empieza",
       {"cursos", "-"},
       "codigo,nombre,creditos\r\nAB123C,\"Fisica,4\r\nAB124C,Quimica,3\r\n",
       {},
       1,
       {},
       {"linea 2: comilla sin cerrar"}},
      {"comilla suelta y texto tras la comilla",
       {"cursos", "-"},
       "codigo,nombre,creditos\r\nAB123C,Fi\"sica,4\r\nAB124C,\"Fi\"x,4\r\n",
       {},
       1,
       {},
       {"linea 2: comilla dentro de un campo sin comillas", "linea 3: texto tras la comilla"}},
      {"byte NUL",
       {"cursos", "-"},
       std::string("codigo,nombre,creditos\r\nAB123C,Fi\0a,4\r\n", 38),
       {},
       1,
       {},
       {"linea 2: un byte NUL"}},
      {"UTF-8 invalido y caracter sin Latin-1",
       {"notas", "-"},
       CAB_NOTAS + "A\xE2\x82\xAC,B,1,1,1,1,1\r\nA\xC0\x81,B,1,1,1,1,1\r\nA\xC3,B,1,1,1,1,1\r\n",
       {},
       1,
       {},
       {"linea 2: campo 1: un caracter sin byte Latin-1", "linea 3: campo 1: UTF-8 invalido",
        "la entrada no es UTF-8 (linea 3): conviertalo, por ejemplo con iconv -f latin1 -t utf-8",
        "2 filas rechazadas"}},
      {"archivo vacio", {"alumnos", "-"}, "", {}, 1, {}, {"registro: -: archivo vacio; no se guardo nada"}},
      {"json: errores de forma y de tipo",
       {"--formato", "json", "cursos", "-"},
       "{\"codigo\":\"AB123C\",\"nombre\":\"Fisica\",\"creditos\":4}\n"
       "{\"codigo\":\"AB124C\",\"nombre\":5,\"creditos\":4}\n"
       "{\"codigo\":\"AB125C\",\"nombre\":\"F\",\"creditos\":4,\"extra\":1}\n"
       "{\"codigo\":\"AB126C\",\"nombre\":\"F\"}\n"
       "{\"codigo\":\"AB127C\",\"nombre\":\"F\",\"creditos\":-1}\n"
       "{\"codigo\":\"AB128C\",\"nombre\":\"F\",\"creditos\":true}\n"
       "\n"
       "[1]\n"
       "{\"codigo\":\"AB129C\",\"codigo\":\"AB129C\",\"nombre\":\"F\",\"creditos\":1}\n"
       "{\"codigo\":\"AB130C\",\"nombre\":\"\\u20ac\",\"creditos\":1}\n"
       "{\"codigo\":\"AB131C\",\"nombre\":\"F\",\"creditos\":1} x\n"
       "{\"codigo\":\"AB132C\",\"nombre\":\"F\",\"creditos\":1\n",
       {},
       1,
       {},
       {"linea 2: nombre: debe ser un texto entre comillas: \"5\"\n",
        "linea 3: nombre desconocido: \"extra\" (se esperan codigo, nombre, creditos)\n", "linea 4: falta creditos",
        "linea 5: creditos: solo admite cifras", "linea 6: valor que no es texto ni numero", "linea 7: linea vacia",
        "linea 8: la linea no es un objeto JSON", "linea 9: un nombre repetido",
        "linea 10: un caracter sin byte Latin-1", "linea 11: texto tras el objeto", "linea 12: objeto sin '}'",
        "11 filas rechazadas"}},
  };
  return casos;
}

// Each case gets a fresh directory, so no file left by one import can change the next.
TEST(Importar, Tabla) {
  for (const auto& caso : casosImportar()) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    for (const auto& [archivo, bytes] : caso.antes) d.escribir(archivo, bytes);
    // The order goes first and the case's arguments follow, with options before or after the kind
    // of record, as both places have to work.
    std::vector<std::string> argumentos{"importar"};
    argumentos.insert(argumentos.end(), caso.argumentos.begin(), caso.argumentos.end());
    const Resultado r = ejecutar(d.ruta(), argumentos, caso.entrada);
    EXPECT_EQ(r.estado, caso.estado) << r;
    for (const auto& pieza : caso.enErrores) EXPECT_NE(r.errores.find(pieza), std::string::npos) << pieza << "\n" << r;
    // All three files are checked whatever kind was imported, so a write to the wrong one is
    // caught too. A file missing from the expected map must not exist: a simulation or a refused
    // import may not leave even an empty one.
    for (const char* archivo : {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"}) {
      const auto esperado = caso.despues.find(archivo);
      if (esperado == caso.despues.end())
        EXPECT_FALSE(d.existe(archivo)) << archivo;
      else
        EXPECT_EQ(d.leer(archivo), esperado->second) << archivo;
    }
    // This is the copy used while a file is rewritten. It must be gone after a refusal as well as
    // after a success, since verificar reports one that remains as a problem.
    EXPECT_FALSE(d.existe("TEMPORAL.txt"));
  }
}

// What the input is, not what it holds: a file by name, a directory, a
// FIFO (never opened for good, so nothing blocks), a name that is not there.
TEST(Importar, ArchivosDeEntrada) {
  // Two directories keep the input and the register apart, so a path resolved from the wrong one
  // finds nothing.
  Directorio d;
  d.escribir("nuevos.csv", CAB_ALUMNOS + "12345678A,Perez,Ana,20\r\n");
  mkdir(d.en("carpeta").c_str(), 0755);
  // Nothing ever writes to this FIFO, and a plain open for reading would wait for a writer, so the
  // import has to refuse it by what it is.
  mkfifo(d.en("fifo").c_str(), 0644);
  Directorio registro;
  // The input is named from the directory the command runs in, not -C's.
  Resultado r = ejecutar(d.ruta(), {"-C", registro.ruta(), "importar", "alumnos", "nuevos.csv"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, "ALUMNO.txt: 1 registro importado\n");
  EXPECT_EQ(registro.leer("ALUMNO.txt"), ANA);
  struct Caso {
    std::string archivo;
    std::string enErrores;
  };
  // These are failures to read the input, status 2, and not refused rows, status 1. No CURSO.txt
  // may appear, so the register must not be created before the input is known to be readable.
  for (const Caso& caso : {Caso{"carpeta", "no se puede leer carpeta: es un directorio"},
                           Caso{"fifo", "no se puede leer fifo: no es un archivo regular"},
                           Caso{"no-esta.csv", "no se puede leer no-esta.csv: no existe"}}) {
    r = ejecutar(d.ruta(), {"importar", "cursos", caso.archivo});
    EXPECT_EQ(r.estado, 2) << caso.archivo << "\n" << r;
    EXPECT_NE(r.errores.find("registro: " + caso.enErrores), std::string::npos) << r;
    EXPECT_FALSE(d.existe("CURSO.txt"));
  }
}

// A line far longer than any row is refused by its number as soon as it
// passes the cap, and the reading stops there: past it nothing can be read
// as meant (it may be a quote left open, or never end).
TEST(Importar, LineaEnormeRechazadaSinGuardarla) {
  Directorio d;
  const std::string entrada = "codigo,nombre,creditos\r\nAB123C,Fisica,4\r\nAB124C," + std::string(16 << 20, 'x') +
                              ",1\r\nAB125C,Quimica,9\r\n";
  const Resultado r = ejecutar(d.ruta(), {"importar", "cursos", "-"}, entrada);
  EXPECT_EQ(r.estado, 1) << r.errores;
  EXPECT_NE(r.errores.find("linea 3: linea de mas de 4096 bytes"), std::string::npos) << r.errores;
  EXPECT_NE(r.errores.find("se dejo de leer en la linea 3: "), std::string::npos) << r.errores;
  EXPECT_EQ(r.errores.find("linea 4:"), std::string::npos) << r.errores;
  EXPECT_FALSE(d.existe("CURSO.txt"));
}

// The stored file keeps its mode, and a register behind a symbolic link is
// rewritten where it lives, with the link kept.
TEST(Importar, ModoYEnlaceDelRegistro) {
  Directorio d;
  ASSERT_EQ(mkdir(d.en("real").c_str(), 0755), 0);
  d.escribir("real/ALUMNO.txt", ANA);
  ASSERT_EQ(chmod(d.en("real/ALUMNO.txt").c_str(), 0640), 0);
  // The target is relative and is resolved from the link's own directory, so it leads to the file
  // just written under real. Renaming a new file over this name would replace the link with a
  // regular file, which the check below would notice.
  ASSERT_EQ(symlink("real/ALUMNO.txt", d.en("ALUMNO.txt").c_str()), 0);
  const Resultado r = ejecutar(d.ruta(), {"importar", "alumnos", "-"}, CAB_ALUMNOS + "87654321b,Gomez,Luis,0\r\n");
  EXPECT_EQ(r.estado, 0) << r;
  struct stat datos;
  // lstat describes the link itself; stat would follow it and report a regular file even with the
  // link intact. The mode further down is asked of the real file.
  ASSERT_EQ(lstat(d.en("ALUMNO.txt").c_str(), &datos), 0);
  EXPECT_TRUE(S_ISLNK(datos.st_mode));
  EXPECT_EQ(d.leer("real/ALUMNO.txt"), ANA + LUIS);
  ASSERT_EQ(stat(d.en("real/ALUMNO.txt").c_str(), &datos), 0);
  // The mask removes the file type bits and leaves the permissions. 0640 differs from the usual
  // 0644 of a new file, so a rewrite that did not carry the mode over would show.
  EXPECT_EQ(datos.st_mode & 07777, 0640u);
  EXPECT_FALSE(d.existe("real/TEMPORAL.txt"));
}

// Started with its standard error closed, an import must not take it for
// the register and write its messages into it (here, the refusal of the
// trailing piece, said while the register is open).
TEST(Importar, ConErroresCerradosNoEscribeEnElRegistro) {
  Directorio d;
  // The five bytes after Ana's record do not make a whole one, which is what makes the import
  // refuse and have something to say while the register is open.
  d.escribir("ALUMNO.txt", ANA + "pieza");
  d.escribir("nuevos.csv", CAB_ALUMNOS + "87654321b,Gomez,Luis,0\r\n");
  // The harness is called directly so that standard error can be closed. An open takes the lowest
  // free descriptor, so with 2 closed the first file opened could get that number, and messages
  // meant for standard error would land in that file.
  const Resultado r = arnes::ejecutar({.programa = RUTA_REGISTRO,
                                       .argumentos = {"importar", "alumnos", "nuevos.csv"},
                                       .directorio = d.ruta(),
                                       .errores = arnes::Errores::Cerrada},
                                      "", std::chrono::minutes(2));
  EXPECT_EQ(r.estado, 1) << r;
  // The status alone would not reveal a message written into the register; comparing all the bytes
  // does.
  EXPECT_EQ(d.leer("ALUMNO.txt"), ANA + "pieza");
}

/*** verificar ***/

struct CasoVerificar {
  std::string nombre;
  std::map<std::string, std::string> archivos;
  int estado;
  // Compared whole, so an extra, missing or reordered line fails. It is empty when nothing at all
  // should reach standard output.
  std::vector<std::string> lineas;  // each problem line expected, in order, then the summary
};

// Splits at each '\n' and drops whatever follows the last one: "a\nb\n" gives a and b, while
// "a\nb" gives only a. A summary printed without its line end would therefore be missing from the
// result and fail the comparison.
std::vector<std::string> lineasDe(const std::string& texto) {
  std::vector<std::string> lineas;
  size_t desde = 0;
  for (size_t fin; (fin = texto.find('\n', desde)) != std::string::npos; desde = fin + 1)
    lineas.push_back(texto.substr(desde, fin - desde));
  return lineas;
}

TEST(Verificar, ArchivosDanados) {
  std::string sinTerminador = ANA;
  // The surname takes bytes 15 to 34 of the record. Filling all 20 leaves no final NUL, and
  // replacing 20 bytes by 20 keeps the record at 59, so the records after it do not shift.
  sinTerminador.replace(15, 20, std::string(20, 'P'));
  // The byte in a message is where the record starts: records are 59 bytes for students, 50 for
  // courses and 35 for grades, so the fourth student is at 3 * 59 = 177 and the fifth grade at 4 *
  // 35 = 140. Repeats point to the first record with that key, so records 3 and 4 both name record
  // 1. A record of zeros counts in the summary, a trailing piece does not, and one grade can give
  // several problems: the fourth gives three.
  const std::vector<CasoVerificar> casos = {
      {"registro sano",
       {{"ALUMNO.txt", ANA + LUIS}, {"CURSO.txt", FISICA}, {"NOTAALUMNO.txt", NOTA_ANA}},
       0,
       {"sin problemas: 2 alumnos, 1 curso, 1 nota"}},
      {"sin archivos", {}, 2, {}},
      {"largo que no es de registros enteros",
       {{"ALUMNO.txt", ANA + "12345"}},
       1,
       {"ALUMNO.txt: registro 2, byte 59: el largo del archivo no es un numero entero de registros (sobran 5 bytes)",
        "1 problema en 1 alumno, 0 cursos, 0 notas"}},
      {"campos que las pantallas no guardan",
       {{"ALUMNO.txt", alumno("1234567AB", "Ruiz-Diaz", "Ana", 61) + sinTerminador},
        {"CURSO.txt", curso("AB12", "Fisica", 0) + curso("AB123C", "Abcdefghijk", 6)}},
       1,
       {"ALUMNO.txt: registro 1, byte 0: codigo: no tiene la forma de 8 cifras y 1 letra",
        "ALUMNO.txt: registro 1, byte 0: apellido: solo admite letras A-Z y a-z",
        "ALUMNO.txt: registro 1, byte 0: edad: fuera de 0 a 60 (61)",
        "ALUMNO.txt: registro 2, byte 59: apellido: sin NUL final dentro del campo",
        "CURSO.txt: registro 1, byte 0: codigo: no tiene la forma de 2 letras, 3 cifras y 1 letra",
        "CURSO.txt: registro 1, byte 0: creditos: fuera de 1 a 5 (0)",
        "CURSO.txt: registro 2, byte 50: nombre: mas de 10 letras",
        "CURSO.txt: registro 2, byte 50: creditos: fuera de 1 a 5 (6)", "8 problemas en 2 alumnos, 2 cursos, 0 notas"}},
      {"registro de ceros y codigos repetidos",
       {{"ALUMNO.txt", ANA + std::string(59, '\0') + ANA + ANA}, {"CURSO.txt", FISICA + FISICA}},
       1,
       {"ALUMNO.txt: registro 2, byte 59: registro de ceros",
        "ALUMNO.txt: registro 3, byte 118: codigo 12345678A repetido (ya en el registro 1)",
        "ALUMNO.txt: registro 4, byte 177: codigo 12345678A repetido (ya en el registro 1)",
        "CURSO.txt: registro 2, byte 50: codigo AB123C repetido (ya en el registro 1)",
        "4 problemas en 4 alumnos, 2 cursos, 0 notas"}},
      {"notas de alumnos y cursos no guardados, notas fuera de rango",
       {{"ALUMNO.txt", ANA},
        {"CURSO.txt", FISICA},
        {"NOTAALUMNO.txt", NOTA_ANA + NOTA_SIN_ALUMNO + NOTA_SIN_CURSO +
                               nota("12345678A", "AB123C", {0, 21, 0, -1, 0}) +
                               nota("12345678A", std::string("A\x01", 2), {0, 0, 0, 0, 0})}},
       1,
       {"NOTAALUMNO.txt: registro 2, byte 35: notas de un alumno no registrado: 99999999Z",
        "NOTAALUMNO.txt: registro 3, byte 70: notas de un curso no registrado: ZZ999Z",
        "NOTAALUMNO.txt: registro 4, byte 105: practica2: fuera de 0 a 20 (21)",
        "NOTAALUMNO.txt: registro 4, byte 105: examenParcial: fuera de 0 a 20 (-1)",
        "NOTAALUMNO.txt: registro 4, byte 105: notas de 12345678A en AB123C repetidas (ya en el registro 1)",
        "NOTAALUMNO.txt: registro 5, byte 140: notas de un curso no registrado: A\\x01",
        "6 problemas en 1 alumno, 1 curso, 5 notas"}},
      {"TEMPORAL.txt que quedo",
       {{"ALUMNO.txt", ANA}, {"TEMPORAL.txt", ""}},
       1,
       {"TEMPORAL.txt: copia de una reescritura que no termino (0 bytes); puede borrarse",
        "1 problema en 1 alumno, 0 cursos, 0 notas"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Directorio d;
    for (const auto& [archivo, bytes] : caso.archivos) d.escribir(archivo, bytes);
    const Resultado r = ejecutar(d.ruta(), {"verificar"});
    EXPECT_EQ(r.estado, caso.estado) << r;
    EXPECT_EQ(lineasDe(r.salida), caso.lineas) << r;
    // The files are read back because verificar only reports: damaged records and a leftover
    // TEMPORAL.txt must stay byte for byte as they were.
    for (const auto& [archivo, bytes] : caso.archivos) EXPECT_EQ(d.leer(archivo), bytes) << archivo;
  }
}

// verificar's read lock is shared: a register that another read holds is
// read all the same, and left as it was. (A writer is waited for:
// tests/concurrencia/lectura_instantanea_test.cpp.)
TEST(Verificar, NoEsperaAOtraLectura) {
  Directorio d;
  d.escribir("ALUMNO.txt", ANA);
  const int descriptor = open(d.en("ALUMNO.txt").c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  // The braces set every member to zero. A start and a length of 0 cover the file from its
  // beginning to its end however long it is, and this kind of lock requires the process number to
  // be 0.
  struct flock cerrojo {};
  cerrojo.l_type = F_RDLCK;
  cerrojo.l_whence = SEEK_SET;
  // The lock belongs to this open descriptor and lasts until it is closed, after the run. Had
  // verificar asked for an exclusive lock, it would conflict with this one and could not be
  // granted in that time.
  ASSERT_EQ(fcntl(descriptor, F_OFD_SETLK, &cerrojo), 0);
  const Resultado r = ejecutar(d.ruta(), {"verificar"}, "", std::chrono::seconds(20));
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, "sin problemas: 1 alumno, 0 cursos, 0 notas\n");
  close(descriptor);
}

}  // namespace
