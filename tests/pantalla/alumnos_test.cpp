// Option 1, student entry: the screens, the records it appends byte by byte,
// and what the student file keeps when the program ends in any way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "textos_pantalla.h"

namespace {

using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::MENU;
using pantalla::opcionesPregunta1;
using pantalla::teclear;
using pantalla::teclearTodo;
using registros::Campos;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr const char* PROMPT_CODIGO = " * Codigo del Alumno   : ";

const Campos ANA{"12345678A", "Ana", "Rosa", 10};
const Campos BETO{"23456789B", "Perez", "Beto", 33};
const Campos CIRO{"34567890c", "Diaz", "Ciro", 26};

// From the menu: option 1 and its first screen.
AssertionResult abrirIngreso(Sesion& s) { return pantalla::abrirOpcion(s, "1"); }

// One whole student, ending at the S/N question.
AssertionResult ingresar(Sesion& s, const Campos& c) {
  if (auto r = teclearTodo(s, {c.codigo, c.apellido + "\r", c.nombre + "\r", std::to_string(c.edad) + "\r"}); !r)
    return r;
  if (s.texto(15, 8, 45) != textos::PREGUNTA_ALUMNO) return AssertionFailure() << "sin pregunta S/N\n" << s.volcado();
  return AssertionSuccess();
}

// N, the key that follows it, and back at the menu.
AssertionResult terminarVisita(Sesion& s) {
  if (auto r = teclearTodo(s, {"N", "x"}); !r) return r;
  if (!s.contiene(MENU, 3)) return AssertionFailure() << "no volvio al menu\n" << s.volcado();
  return AssertionSuccess();
}

std::string alumnos(const DirectorioTemporal& dir) {
  return arnes::leerArchivo(dir.archivo("ALUMNO.txt")).value_or("<sin archivo>");
}

TEST(IngresoAlumnos, PantallaDeCadaAlumnoPreguntaYVuelta) {
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirIngreso(s));

  EXPECT_EQ(s.texto(18, 5, 33), "Ingreso de datos del alumno  1  :") << s.volcado();
  for (int col = 18; col < 18 + 29; ++col) EXPECT_EQ(s.color(col, 5), 15) << "columna " << col;
  EXPECT_NE(s.color(47, 5), 15) << "el contador va sin color";
  EXPECT_EQ(s.texto(18, 6, 34), std::string(33, '-') + " ");
  for (int col = 18; col < 18 + 33; ++col) EXPECT_EQ(s.color(col, 6), 15) << "columna " << col;
  EXPECT_EQ(s.texto(18, 8, 25), PROMPT_CODIGO);
  EXPECT_EQ(s.cursor(), (arnes::Posicion{43, 8}));

  ASSERT_TRUE(teclear(s, ANA.codigo));
  EXPECT_EQ(s.texto(43, 8, 9), "12345678A");
  EXPECT_EQ(s.texto(18, 9, 25), " * Apellido del alumno : ");
  ASSERT_TRUE(teclear(s, "Ana\r"));
  EXPECT_EQ(s.texto(18, 10, 25), " * Nombre del alumno   : ");
  ASSERT_TRUE(teclear(s, "Rosa\r"));
  EXPECT_EQ(s.texto(18, 11, 25), " * Edad                : ");
  ASSERT_TRUE(teclear(s, "10\r"));

  // The question alone on a cleared screen; other keys only ask again.
  EXPECT_EQ(s.texto(15, 8, 45), textos::PREGUNTA_ALUMNO) << s.volcado();
  for (int fila : {5, 6, 9, 10, 11}) EXPECT_EQ(s.linea(fila), std::string(80, ' ')) << "fila " << fila;
  ASSERT_TRUE(teclear(s, "x"));
  EXPECT_EQ(s.texto(15, 8, 45), textos::PREGUNTA_ALUMNO) << s.volcado();
  EXPECT_FALSE(s.contiene("Ingreso de datos"));

  ASSERT_TRUE(teclear(s, "s"));
  EXPECT_EQ(s.texto(18, 5, 33), "Ingreso de datos del alumno  2  :") << s.volcado();
  ASSERT_TRUE(ingresar(s, BETO));

  // After N the visit waits for one more key, echoed after the N.
  ASSERT_TRUE(teclear(s, "n"));
  EXPECT_EQ(s.texto(15, 8, 46), std::string(textos::PREGUNTA_ALUMNO) + "N");
  EXPECT_FALSE(s.contiene(MENU));
  ASSERT_TRUE(teclear(s, "q"));
  EXPECT_TRUE(s.contiene(MENU, 3)) << s.volcado();

  EXPECT_EQ(registros::leerCampos(alumnos(dir)), (std::vector<Campos>{ANA, BETO}));
}

// The records land one after another, 59 bytes each, fields at their offsets.
TEST(IngresoAlumnos, RegistrosEnOrdenByteAByte) {
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirIngreso(s));
  ASSERT_TRUE(ingresar(s, ANA));
  ASSERT_TRUE(teclear(s, "S"));
  ASSERT_TRUE(ingresar(s, BETO));
  ASSERT_TRUE(teclear(s, "S"));
  ASSERT_TRUE(ingresar(s, CIRO));
  ASSERT_TRUE(terminarVisita(s));

  const std::string bytes = alumnos(dir);
  ASSERT_EQ(bytes.size(), 177u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("12345678A", 10));
  EXPECT_EQ(bytes.substr(59, 10), std::string("23456789B", 10));
  EXPECT_EQ(bytes.substr(118, 10), std::string("34567890c", 10)) << "the letter keeps its case";
  // The first record of a fresh run: every byte is the field's or zero.
  EXPECT_EQ(bytes.substr(0, 59), registros::registro(ANA));
  EXPECT_EQ(bytes.substr(55, 4), std::string("\x0a\0\0\0", 4));
  EXPECT_EQ(bytes.substr(118 + 55, 4), std::string("\x1a\0\0\0", 4));
  EXPECT_EQ(registros::leerCampos(bytes), (std::vector<Campos>{ANA, BETO, CIRO}));
}

// Nine keys whatever they are; a wrong shape brings the empty prompt back and
// is never stored.
TEST(IngresoAlumnos, FormaDelCodigo) {
  struct Caso {
    std::string teclas;
    bool aceptado;
  };
  const Caso casos[] = {
      {"12345678A", true},
      {"12345678a", true},
      {"12345678\r", false},  // Enter is the ninth key
      {"12345678" + std::string(arnes::tecla::kRetroceso), false},
      {"1234567\r9", false},
      {"123456789", false},
      {"1234567ab", false},
      {"A12345678", false},
      {"1234 5678", false},
  };
  const Campos otro{"87654321Z", "Luz", "Mar", 40};
  for (const auto& caso : casos) {
    SCOPED_TRACE(testing::PrintToString(caso.teclas));
    DirectorioTemporal dir;
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirIngreso(s));
    ASSERT_TRUE(teclear(s, caso.teclas));
    if (caso.aceptado) {
      ASSERT_TRUE(teclearTodo(s, {"Luz\r", "Mar\r", "40\r"}));
      ASSERT_TRUE(terminarVisita(s));
      EXPECT_EQ(registros::leerCampos(alumnos(dir)), (std::vector<Campos>{{caso.teclas, "Luz", "Mar", 40}}));
      continue;
    }
    EXPECT_EQ(s.texto(18, 8, 25 + 9), std::string(PROMPT_CODIGO) + std::string(9, ' ')) << s.volcado();
    EXPECT_EQ(s.cursor(), (arnes::Posicion{43, 8}));
    EXPECT_FALSE(s.contiene("Apellido"));
    ASSERT_TRUE(ingresar(s, otro));
    ASSERT_TRUE(terminarVisita(s));
    EXPECT_EQ(registros::leerCampos(alumnos(dir)), (std::vector<Campos>{otro}));
  }
}

// Lines typed for surname, first name and age, each list ending with the one
// accepted; a rejected line before it must not have ended the program.
TEST(IngresoAlumnos, ApellidoNombreYEdad) {
  struct Caso {
    std::vector<std::string> apellido, nombre, edad;
    Campos guardado;
  };
  const Caso casos[] = {
      {{""}, {""}, {""}, {"11111111Q", "", "", 0}},
      {{"ana"}, {"ROSA"}, {"0"}, {"11111111Q", "ana", "ROSA", 0}},
      {{"Ana Maria", "Ruiz-Diaz",
        "Nu\xc3\xb1"
        "ez",
        "Ana"},
       {"Rosa"},
       {"60"},
       {"11111111Q", "Ana", "Rosa", 60}},
      {{"Abcdefghij"}, {"Klmnopqrst"}, {"007"}, {"11111111Q", "Abcdefghij", "Klmnopqrst", 7}},
      // Out of range asks again without counting: three more rejected lines still pass.
      {{"Ana"}, {"Rosa"}, {"61", "100", "6a", "-5", " 5", "25"}, {"11111111Q", "Ana", "Rosa", 25}},
      {{"Ana"}, {"1", "2", "3", "Rosa"}, {"99999999999", "60"}, {"11111111Q", "Ana", "Rosa", 60}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(testing::PrintToString(caso.guardado));
    DirectorioTemporal dir;
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirIngreso(s));
    ASSERT_TRUE(teclear(s, caso.guardado.codigo));
    for (const auto* lineas : {&caso.apellido, &caso.nombre, &caso.edad}) {
      for (const auto& l : *lineas) {
        ASSERT_TRUE(teclear(s, l + "\r"));
      }
    }
    EXPECT_EQ(s.texto(15, 8, 45), textos::PREGUNTA_ALUMNO) << s.volcado();
    ASSERT_TRUE(terminarVisita(s));
    EXPECT_EQ(registros::leerCampos(alumnos(dir)), (std::vector<Campos>{caso.guardado}));
  }
}

// The fourth rejected line of one field ends the program; only the students
// completed before it are in the file.
TEST(IngresoAlumnos, CuartaLineaRechazadaTermina) {
  struct Caso {
    const char* campo;
    std::vector<std::string> lineas;
  };
  const Caso casos[] = {
      {"apellido", {"1\r", "2\r", "Ana Maria\r", "x-y\r"}},
      {"edad", {"Ana\r", "Rosa\r", "6a\r", "61\r", "a\r", "1 2\r", "x\r"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.campo);
    DirectorioTemporal dir;
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirIngreso(s));
    ASSERT_TRUE(ingresar(s, ANA));
    ASSERT_TRUE(teclear(s, "S"));
    ASSERT_TRUE(teclear(s, BETO.codigo));
    ASSERT_TRUE(teclearTodo(s, caso.lineas));
    EXPECT_EQ(s.texto(20, 12, 52), "Paso el numero maximo de errores.....Vuelva otro dia") << s.volcado();
    s.enviar("k");
    ASSERT_TRUE(s.esperarFin()) << s.volcado();
    EXPECT_EQ(s.codigoSalida(), 0);
    EXPECT_EQ(registros::leerCampos(alumnos(dir)), (std::vector<Campos>{ANA}));
  }
}

// A code the file holds, from an earlier run or from earlier in this visit,
// ends the program at once; everything entered before stays.
TEST(IngresoAlumnos, CodigoRepetidoTerminaElPrograma) {
  struct Caso {
    const char* nombre;
    std::vector<Campos> antes;   // already in the file
    std::string cola;            // bytes after the whole records
    std::vector<Campos> visita;  // entered in this visit before the code
    std::string codigo;
    bool repetido;
  };
  const Caso casos[] = {
      {"de otra ejecucion", {ANA, BETO}, "", {}, BETO.codigo, true},
      {"de esta visita", {}, "", {ANA, BETO}, ANA.codigo, true},
      {"de esta visita, tras un trozo final", {CIRO}, "0123456789", {ANA}, ANA.codigo, true},
      {"otra mayuscula es otro codigo", {ANA}, "", {}, "12345678a", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DirectorioTemporal dir;
    const std::string previo = registros::registros(caso.antes) + caso.cola;
    if (!previo.empty()) arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), previo);
    Sesion s(opcionesPregunta1(dir));
    ASSERT_TRUE(abrirIngreso(s));
    for (const auto& c : caso.visita) {
      ASSERT_TRUE(ingresar(s, c));
      ASSERT_TRUE(teclear(s, "S"));
    }
    ASSERT_TRUE(teclear(s, caso.codigo));
    std::vector<Campos> esperados = caso.antes;
    esperados.insert(esperados.end(), caso.visita.begin(), caso.visita.end());
    if (caso.repetido) {
      ASSERT_TRUE(s.esperarFin()) << s.volcado();
      EXPECT_EQ(s.codigoSalida(), 0);
      EXPECT_EQ(s.texto(15, 8, 22), " El alumno ya existe  ") << s.volcado();
      if (caso.visita.empty()) {
        EXPECT_EQ(alumnos(dir), previo) << "nothing written";
      }
    } else {
      ASSERT_TRUE(teclearTodo(s, {"Ana\r", "Rosa\r", "10\r"}));
      ASSERT_TRUE(terminarVisita(s));
      esperados.push_back({caso.codigo, "Ana", "Rosa", 10});
    }
    EXPECT_EQ(registros::leerCampos(alumnos(dir)), esperados);
  }
}

// Each student is with the system once the question shows: a kill loses none.
TEST(IngresoAlumnos, UnKillNoPierdeAlumnosGuardados) {
  DirectorioTemporal dir;
  Sesion s(opcionesPregunta1(dir));
  ASSERT_TRUE(abrirIngreso(s));
  ASSERT_TRUE(ingresar(s, ANA));
  ASSERT_TRUE(teclear(s, "S"));
  ASSERT_TRUE(ingresar(s, BETO));
  s.senalar(SIGKILL);
  ASSERT_TRUE(s.esperarFin());
  EXPECT_EQ(s.senalFinal(), SIGKILL);
  const std::string bytes = alumnos(dir);
  EXPECT_EQ(bytes.size(), 118u);
  EXPECT_EQ(registros::leerCampos(bytes), (std::vector<Campos>{ANA, BETO}));
}

}  // namespace
