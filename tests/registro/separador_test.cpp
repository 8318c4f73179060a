// CSV separated by ';', as spreadsheets in Spanish read it: every order that
// writes CSV, over a register whose texts hold both separators and whose
// averages have decimals; and the uses of --separador that are refused.
#include "registro_prueba.h"

using namespace prueba;

namespace {

// Stored byte by byte: the screens would not take a separator in a name,
// but a file written by another program may hold one.
const std::string ANA = alumno("12345678A", "Pe;rez", "Ana,Maria", 20);
// Only a ';' here, while ANA holds a ';' in the surname and a ',' in the first name: whichever
// separator is in force, some texts need quotes and others must stay bare.
const std::string FISICA = curso("AB123C", "Fis;ica", 4);
// The five grades add up to 56, and 56 / 5 = 11.20, so the decimal mark shows in every average.
// With a single course, the simple and the weighted averages of the report equal the course's own,
// hence three 11,20 in a row.
const std::string NOTA_ANA = nota("12345678A", "AB123C", {10, 12, 14, 0, 20});  // 11.20

// One record per file, so every change listed below is to "registro 1".
void registroEjemplo(const Directorio& d) {
  d.escribir("ALUMNO.txt", ANA);
  d.escribir("CURSO.txt", FISICA);
  d.escribir("NOTAALUMNO.txt", NOTA_ANA);
}

// Joins the arguments for failure messages only, to tell which row of a table failed; nothing is
// compared with it.
std::string linea(const std::vector<std::string>& argumentos) {
  std::string texto;
  for (const auto& a : argumentos) texto += a + " ";
  return texto;
}

// The surname is quoted for its ';' and the first name is left bare although it holds a ','.
// Shared by exportar and buscar, which print the same row for this student.
const std::string ALUMNO_PUNTO_Y_COMA = "12345678A;\"Pe;rez\";Ana,Maria;20\r\n";
// Start of a CSV field holding a course as JSON: it opens the field's quote, doubles the JSON's
// own quotes and stops before the credits. Whoever uses it appends the number, the brace and the
// closing quote: JSON_FISICA + "4}\"" is the whole field for 4 credits.
const std::string JSON_FISICA = R"("{""codigo"":""AB123C"",""nombre"":""Fis;ica"",""creditos"":)";

// Under ';' a text holding ';' is quoted and one holding ',' is not; the
// header takes the same separator; averages take a decimal comma.
TEST(Separador, CadaOrdenQueEscribeCsv) {
  Directorio d;
  registroEjemplo(d);
  struct Caso {
    std::vector<std::string> argumentos;
    std::string salida;
  };
  // The rows share one directory, so none may change it: corregir and borrar run with --simular,
  // or later rows would print other data and historial would no longer be just a header. The
  // option is also tried before the order, after it, and joined to its value by '='.
  const Caso casos[] = {
      {{"exportar", "--formato", "csv", "--separador", ";", "alumnos"},
       "codigo;apellido;nombre;edad\r\n" + ALUMNO_PUNTO_Y_COMA},
      {{"--separador", ";", "--formato", "csv", "exportar", "cursos"},
       "codigo;nombre;creditos\r\nAB123C;\"Fis;ica\";4\r\n"},
      {{"buscar", "--separador=;", "--formato=csv", "ana"}, "codigo;apellido;nombre;edad\r\n" + ALUMNO_PUNTO_Y_COMA},
      {{"boletin", "--formato", "csv", "--separador", ";", "12345678A"},
       "codigo;apellido;nombre;edad;codigoCurso;nombreCurso;creditos;practica1;practica2;practica3;examenParcial;"
       "examenFinal;promedio;promedioSimple;promedioPonderado\r\n"
       "12345678A;\"Pe;rez\";Ana,Maria;20;AB123C;\"Fis;ica\";4;10;12;14;0;20;11,20;11,20;11,20\r\n"},
      {{"boletin", "--todos", "--formato", "csv", "--separador", ";"},
       "codigo;apellido;nombre;edad;codigoCurso;nombreCurso;creditos;practica1;practica2;practica3;examenParcial;"
       "examenFinal;promedio;promedioSimple;promedioPonderado\r\n"
       "12345678A;\"Pe;rez\";Ana,Maria;20;AB123C;\"Fis;ica\";4;10;12;14;0;20;11,20;11,20;11,20\r\n"},
      {{"lista", "--formato", "csv", "--separador", ";", "AB123C"},
       "codigoCurso;nombreCurso;creditos;codigo;apellido;nombre;practica1;practica2;practica3;examenParcial;"
       "examenFinal;promedio;alumnos;masBajo;masAlto\r\n"
       "AB123C;\"Fis;ica\";4;12345678A;\"Pe;rez\";Ana,Maria;10;12;14;0;20;11,20;1;1;1\r\n"},
      // ',' named is the default: a ';' is text, a ',' is quoted, decimals keep the point.
      {{"lista", "--formato", "csv", "--separador", ",", "AB123C"},
       "codigoCurso,nombreCurso,creditos,codigo,apellido,nombre,practica1,practica2,practica3,examenParcial,"
       "examenFinal,promedio,alumnos,masBajo,masAlto\r\n"
       "AB123C,Fis;ica,4,12345678A,Pe;rez,\"Ana,Maria\",10,12,14,0,20,11.20,1,1,1\r\n"},
      {{"corregir", "--simular", "--formato", "csv", "--separador", ";", "cursos", "AB123C", "creditos=5"},
       "archivo;registro;antes;despues\r\nCURSO.txt;1;" + JSON_FISICA + "4}\";" + JSON_FISICA + "5}\"\r\n"},
      {{"borrar", "--simular", "--formato", "csv", "--separador", ";", "notas", "12345678A", "AB123C"},
       "archivo;registro;antes;despues\r\nNOTAALUMNO.txt;1;\"{\"\"codigoAlumno\"\":\"\"12345678A\"\","
       "\"\"codigoCurso\"\":"
       "\"\"AB123C\"\",\"\"practica1\"\":10,\"\"practica2\"\":12,\"\"practica3\"\":14,\"\"examenParcial\"\":0,"
       "\"\"examenFinal\"\":20}\";\r\n"},
      // No history yet: the header alone.
      {{"historial", "--formato", "csv", "--separador", ";"}, "cambio;fecha;usuario;orden;archivo;registro;antes;despues\r\n"},
  };
  for (const Caso& caso : casos) {
    const Resultado r = ejecutar(d.ruta(), caso.argumentos);
    // The whole output is compared, so a missing header, a bare line feed or an extra row fails
    // too.
    EXPECT_EQ(r.salida, caso.salida) << linea(caso.argumentos) << "\n" << r;
  }
}

// The order recorded holds the ';' it was typed with: quoted under ';'.
TEST(Separador, HistorialCitaLaOrdenQueLoLleva) {
  Directorio d;
  registroEjemplo(d);
  // Run without --simular, since only a change really made leaves a line in the history. ASSERT,
  // because without that line the checks below mean nothing.
  ASSERT_EQ(
      ejecutar(d.ruta(), {"corregir", "--formato", "csv", "--separador", ";", "cursos", "AB123C", "creditos=5"}).estado,
      0);
  const Resultado r = ejecutar(d.ruta(), {"historial", "--formato", "csv", "--separador", ";"});
  EXPECT_EQ(r.estado, 0) << r;
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the header.
  EXPECT_EQ(r.salida.rfind("cambio;fecha;usuario;orden;archivo;registro;antes;despues\r\n", 0), 0u) << r;
  // The search starts at the ';' before the order because the number, date and user ahead of it
  // are not fixed by the test. The two JSON fields show the credits going from 4 to 5.
  EXPECT_NE(r.salida.find(";\"corregir --formato csv --separador ; cursos AB123C creditos=5\";CURSO.txt;1;" +
                          JSON_FISICA + "4}\";" + JSON_FISICA + "5}\"\r\n"),
            std::string::npos)
      << r;
}

// Refused as bad usage before anything is read or changed.
TEST(Separador, Rechazos) {
  Directorio d;
  registroEjemplo(d);
  struct Caso {
    std::vector<std::string> argumentos;
    std::string enErrores;
  };
  // Tail of the message for an unknown separator. The tab's row looks for this alone, leaving open
  // how the message shows the tab itself.
  const std::string desconocido = "(se admiten ',' y ';')";
  // Expected both when another format is named and when none is, and wherever the option stands in
  // the line.
  const std::string soloCsv = "registro: --separador es solo para --formato csv";
  const Caso casos[] = {
      {{"exportar", "--formato", "csv", "--separador", ":", "alumnos"}, "separador desconocido: ':' " + desconocido},
      {{"exportar", "--formato", "csv", "--separador", "\t", "alumnos"}, desconocido},
      {{"exportar", "--formato", "csv", "--separador", ";;", "alumnos"}, "separador desconocido: ';;' "},
      {{"exportar", "--formato", "csv", "--separador=", "alumnos"}, "separador desconocido: '' "},
      {{"exportar", "--formato", "csv", "alumnos", "--separador"}, "falta el valor de la opcion --separador"},
      {{"--separador", ";"}, "falta la orden tras la opcion --separador"},
      {{"exportar", "--separador", ";", "alumnos"}, soloCsv},
      {{"buscar", "--formato", "json", "--separador", ";", "ana"}, soloCsv},
      {{"--separador", ";", "lista", "--formato", "texto", "AB123C"}, soloCsv},
      {{"boletin", "--formato", "html", "--separador", ";", "12345678A"}, soloCsv},
      {{"corregir", "--separador", ";", "cursos", "AB123C", "creditos=5"}, soloCsv},
      {{"importar", "--formato", "csv", "--separador", ";", "alumnos", "-"},
       "importar no lleva --separador: lee ',' o ';' segun su fila de nombres"},
      {{"verificar", "--separador", ";"}, "opcion desconocida para verificar: --separador"},
  };
  for (const Caso& caso : casos) {
    // Every row is given this input, though it is meant for importar, whose "-" reads it. It is a
    // well-formed table with a new student, so an import that went ahead would add a record and
    // show up in ALUMNO.txt.
    const Resultado r = ejecutar(d.ruta(), caso.argumentos, "codigo;apellido;nombre;edad\n52345678E;Garcia;Eva;20\n");
    EXPECT_EQ(r.estado, 2) << linea(caso.argumentos) << "\n" << r;
    EXPECT_EQ(r.salida, "") << linea(caso.argumentos) << "\n" << r;
    // Searched for, not compared whole: the rows give only the part of the message that tells one
    // refusal from another.
    EXPECT_NE(r.errores.find(caso.enErrores), std::string::npos) << linea(caso.argumentos) << "\n" << r;
  }
  // Checked once after all the rows, as a change made by any of them would still be there. The
  // corregir row asks for a valid edit, 4 credits to 5, so CURSO.txt would differ had it been
  // applied.
  EXPECT_EQ(d.leer("ALUMNO.txt"), ANA);
  EXPECT_EQ(d.leer("CURSO.txt"), FISICA);
  // A refused order must leave no trace in the history either.
  EXPECT_FALSE(d.existe("HISTORIAL.txt"));
}

}  // namespace
