// The record kinds as tables of fields: the rule each field's text must meet
// (one row per text, with the reason it is refused), the key no two records
// may hold, the unique code, a field named without regard to case, and a
// record file known by its name.
#include "clases.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registros_crudos.h"

namespace {

const unsigned char* bytesDe(const std::string& registro) {
  return reinterpret_cast<const unsigned char*>(registro.data());
}

// Why each text cannot be stored in each field, "" for a text it takes. A
// text is a std::string so that it can hold a NUL.
TEST(Clases, MotivoDeCadaTexto) {
  using Textos = std::vector<std::pair<std::string, std::string>>;  // text, reason
  const std::string FORMA_ALUMNO = "no tiene la forma de 8 cifras y 1 letra";
  const std::string LETRAS = "solo admite letras A-Z y a-z";
  const std::string SALTO = "tiene un salto de linea o un retorno de carro";
  const struct {
    const Clase& clase;
    const char* campo;
    Textos textos;
  } casos[] = {
      // A code of a fixed shape: each character of its kind, and as many.
      {ALUMNOS,
       "codigo",
       {{"12345678A", ""},
        {"87654321b", ""},
        {"00000000z", ""},
        {"1234567A9", FORMA_ALUMNO},
        {"abc", FORMA_ALUMNO},
        {"", FORMA_ALUMNO},
        {"12345678", FORMA_ALUMNO},      // one short
        {"12345678AB", FORMA_ALUMNO},    // one too many
        {"12345678\xd1", FORMA_ALUMNO},  // a Latin-1 letter is no letter
        {std::string("1234567\0A", 9), FORMA_ALUMNO},
        {std::string("12345678A\0", 10), FORMA_ALUMNO}}},
      {CURSOS,
       "codigo",
       {{"AB123C", ""},
        {"ab123c", ""},
        {"A1B23C", "no tiene la forma de 2 letras, 3 cifras y 1 letra"},
        {"AB1234", "no tiene la forma de 2 letras, 3 cifras y 1 letra"},
        {"AB123", "no tiene la forma de 2 letras, 3 cifras y 1 letra"},
        {"AB123CD", "no tiene la forma de 2 letras, 3 cifras y 1 letra"}}},

      // Letters: A-Z and a-z only, at most ten of them; an empty text is taken.
      {ALUMNOS,
       "apellido",
       {{"Perez", ""},
        {"", ""},
        {"Abcdefghij", ""},
        {"Abcdefghijk", "mas de 10 letras"},
        {"Abcdefghij1", "mas de 10 letras"},  // too long is told before the kind
        {"Ruiz Diaz", LETRAS},
        {"Ruiz-Diaz", LETRAS},
        {"Mu\xf1oz", LETRAS},  // the letter n with tilde, Latin-1
        {std::string("Ana\0", 4), LETRAS}}},
      {ALUMNOS, "nombre", {{"Abcdefghij", ""}, {"Ana1", LETRAS}}},
      {CURSOS,
       "nombre",
       {{"Fisica", ""},
        {"Abcdefghijk", "mas de 10 letras"},  // the screen's line, not the 40 bytes of the field
        {"Fisica I", LETRAS}}},

      // Free text: any byte but NUL, CR and LF, at most the field's width.
      {NOTAS,
       "codigoAlumno",
       {{"12345678A", ""},
        {"a,b", ""},
        {"", ""},
        {" \x1b\x7f\xf1\xff", ""},  // blanks, controls and Latin-1 are taken
        {"123456789", ""},
        {"1234567890", "mas de 9 caracteres"},
        {"A\rB", SALTO},
        {"A\nB", SALTO},
        {"AB\r", SALTO},
        {std::string("A\0B", 3), "tiene un byte NUL"},
        {"123456789\n", "mas de 9 caracteres"}}},  // too long is told first
      {NOTAS,
       "codigoCurso",
       {{"ABCDEF", ""},
        {"Z\xf1", ""},
        {"ABCDEFG", "mas de 6 caracteres"},
        {std::string("\0", 1), "tiene un byte NUL"}}},

      // Numbers: digits only, their value within the field's range; none is 0.
      {ALUMNOS,
       "edad",
       {{"0", ""},
        {"", ""},
        {"60", ""},
        {"060", ""},         // leading zeros add nothing
        {"0000000060", ""},  // ten digits, the most a line keeps
        {"61", "fuera de 0 a 60"},
        {"9999999999", "fuera de 0 a 60"},
        {"4294967356", "fuera de 0 a 60"},  // 60 again if it wrapped round in 32 bits
        {"00000000001", "mas de 10 cifras"},
        {"-5", "solo admite cifras 0-9"},
        {"+5", "solo admite cifras 0-9"},
        {"5.0", "solo admite cifras 0-9"},
        {"12 ", "solo admite cifras 0-9"},
        {" 12", "solo admite cifras 0-9"},
        {std::string("1\0", 2), "solo admite cifras 0-9"},
        {"\x1b", "solo admite cifras 0-9"}}},
      {CURSOS,
       "creditos",
       {{"1", ""},
        {"5", ""},
        {"0", "fuera de 1 a 5"},
        {"", "fuera de 1 a 5"},  // none is 0, out of this range
        {"6", "fuera de 1 a 5"}}},
      {NOTAS, "practica1", {{"0", ""}, {"20", ""}, {"21", "fuera de 0 a 20"}}},
      {NOTAS, "practica2", {{"21", "fuera de 0 a 20"}}},
      {NOTAS, "practica3", {{"21", "fuera de 0 a 20"}}},
      {NOTAS, "examenParcial", {{"21", "fuera de 0 a 20"}}},
      {NOTAS, "examenFinal", {{"20", ""}, {"21", "fuera de 0 a 20"}}},
  };
  for (const auto& c : casos) {
    const Campo* campo = campoDe(c.clase, c.campo);
    ASSERT_NE(campo, nullptr) << c.clase.palabra << "." << c.campo;
    for (const auto& [texto, motivo] : c.textos)
      EXPECT_EQ(motivoTexto(*campo, texto), motivo) << c.clase.palabra << "." << c.campo << " \"" << texto << '"';
  }
}

// A grade record's key is its student code padded with zeros to the field's
// width, then its course code: a code that runs on into the next field is
// not read as the same pair, and the bytes after a code's end are not read.
TEST(Clases, LlaveDeCadaRegistro) {
  std::string conResto = registros::nota("A", "AB1", {});
  conResto.replace(2, 3, "XYZ");  // the student field: 'A', NUL, then bytes past its end
  conResto.replace(13, 2, "QQ");  // the course field: "AB1", NUL, then bytes past its end
  const std::string nueve(9, '\0');
  const struct {
    const char* nombre;
    const Clase& clase;
    std::string registro;
    std::string llave;
  } casos[] = {
      {"a grade pair", NOTAS, registros::nota("12345678A", "AB123C", {1, 2, 3, 4, 5}), "12345678AAB123C"},
      {"a short student code padded", NOTAS, registros::nota("AB", "CD", {}), "AB" + nueve.substr(2) + "CD"},
      {"the same letters split otherwise", NOTAS, registros::nota("A", "BCD", {}), "A" + nueve.substr(1) + "BCD"},
      {"bytes after each code's end", NOTAS, conResto, "A" + nueve.substr(1) + "AB1"},
      {"empty codes", NOTAS, registros::nota("", "", {}), nueve},
      {"a student", ALUMNOS, registros::alumno("12345678A", "Perez", "Ana", 20), "12345678A"},
      {"a course", CURSOS, registros::curso("AB123C", "Fisica", 4), "AB123C"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(llaveDeRegistro(c.clase, bytesDe(c.registro)), c.llave);
  }
  // Compared in place, two records of a kind hold one key exactly when
  // their keys are the same text.
  for (const auto& a : casos) {
    for (const auto& b : casos) {
      if (&a.clase != &b.clase) continue;
      EXPECT_EQ(mismaLlaveDeRegistro(a.clase, bytesDe(a.registro), bytesDe(b.registro)), a.llave == b.llave)
          << a.nombre << " / " << b.nombre;
    }
  }
}

// The unique code stops at its field's end when it fills it: a course code
// has no terminator and its name follows it at once.
TEST(Clases, CodigoUnicoDeCadaRegistro) {
  std::string alumno = registros::alumno("12345678A", "Perez", "Ana", 20);
  alumno.replace(10, 3, "XYZ");  // bytes after the code's NUL
  EXPECT_EQ(codigoUnicoDe(ALUMNOS, bytesDe(alumno)), "12345678A");
  const std::string curso = registros::curso("AB123C", "Fisica", 4);
  EXPECT_EQ(codigoUnicoDe(CURSOS, bytesDe(curso)), "AB123C");
  std::string lleno = registros::alumno("", "Perez", "Ana", 20);
  lleno.replace(0, 15, "123456789012345");  // a stored code with no NUL in its field
  EXPECT_EQ(codigoUnicoDe(ALUMNOS, bytesDe(lleno)), "123456789012345");
}

// A field named as a spreadsheet's header or a command line writes it:
// the case of A-Z aside, the whole name and nothing else.
TEST(Clases, CampoSinMayusculas) {
  const struct {
    const Clase& clase;
    std::string nombre;
    const char* campo;  // nullptr for none
  } casos[] = {
      {ALUMNOS, "edad", "edad"},
      {ALUMNOS, "EDAD", "edad"},
      {ALUMNOS, "Codigo", "codigo"},
      {NOTAS, "CODIGOALUMNO", "codigoAlumno"},
      {NOTAS, "examenfinal", "examenFinal"},
      {NOTAS, "codigoalumnO", "codigoAlumno"},
      {ALUMNOS, "eda", nullptr},
      {ALUMNOS, "edades", nullptr},
      {ALUMNOS, "edad ", nullptr},
      {ALUMNOS, "", nullptr},
      {ALUMNOS, "creditos", nullptr},  // another kind's field
      {NOTAS, "codigo", nullptr},
      {ALUMNOS, std::string("edad\0", 5), nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.clase.palabra << " \"" << c.nombre << '"');
    const Campo* campo = campoSinMayusculas(c.clase, c.nombre);
    if (!c.campo) {
      EXPECT_EQ(campo, nullptr) << campo->nombre;
    } else {
      ASSERT_NE(campo, nullptr);
      EXPECT_STREQ(campo->nombre, c.campo);
    }
  }
}

// A record file is known by its exact name, which also gives its place in
// the lock order: ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt. A history line or a
// path that only resembles one names none.
TEST(Clases, ArchivoPorSuNombre) {
  const struct {
    std::string nombre;
    Archivo archivo;
    const Clase* clase;
  } casos[] = {
      {"ALUMNO.txt", DE_ALUMNOS, &ALUMNOS},
      {"CURSO.txt", DE_CURSOS, &CURSOS},
      {"NOTAALUMNO.txt", DE_NOTAS, &NOTAS},
      {"alumno.txt", ARCHIVOS, nullptr},
      {"ALUMNO.TXT", ARCHIVOS, nullptr},
      {"ALUMNO", ARCHIVOS, nullptr},
      {"ALUMNO.txt.bak", ARCHIVOS, nullptr},
      {"./ALUMNO.txt", ARCHIVOS, nullptr},
      {"/tmp/CURSO.txt", ARCHIVOS, nullptr},
      {std::string("CURSO.txt\0", 10), ARCHIVOS, nullptr},
      {"HISTORIAL.txt", ARCHIVOS, nullptr},
      {"TEMPORAL.txt", ARCHIVOS, nullptr},
      {"", ARCHIVOS, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(archivoLlamado(c.nombre), c.archivo);
    EXPECT_EQ(claseDeArchivo(c.nombre), c.clase);
  }
  EXPECT_EQ(archivoDe(ALUMNOS), DE_ALUMNOS);
  EXPECT_EQ(archivoDe(CURSOS), DE_CURSOS);
  EXPECT_EQ(archivoDe(NOTAS), DE_NOTAS);
}

}  // namespace
