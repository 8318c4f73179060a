// The text form of a change, as corregir, borrar and historial show it: a
// line per record, then the fields that changed (or every field of a record
// added or removed), each line within 80 columns with no control byte; and
// historial's dates in the zone TZ names, while CSV and JSON keep UTC.
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "registro_prueba.h"

using namespace prueba;

namespace {

const std::string ANA = alumno("12345678A", "Perez", "Ana", 20);
const std::string LUIS = alumno("87654321B", "Gomez", "Luis", 30);
const std::string CURSOS = curso("AB123C", "Fisica", 4) + curso("CD456E", "Quimica", 3);
const std::string NOTAS =
    nota("12345678A", "AB123C", {10, 12, 14, 16, 5}) + nota("12345678A", "CD456E", {1, 2, 3, 4, 5});

// registro run with TZ set to `zona` in its environment alone.
Resultado enZona(const Directorio& d, const std::string& zona, std::vector<std::string> argumentos,
                 const std::string& entrada = "") {
  argumentos.insert(argumentos.begin(), {"TZ=" + zona, RUTA_REGISTRO});
  return arnes::ejecutar({.programa = "/usr/bin/env", .argumentos = argumentos, .directorio = d.ruta()}, entrada,
                         std::chrono::minutes(2));
}

std::vector<std::string> lineasDe(const std::string& texto) {
  std::vector<std::string> lineas;
  for (std::size_t inicio = 0, fin; inicio < texto.size(); inicio = fin + 1) {
    fin = texto.find('\n', inicio);
    if (fin == std::string::npos) fin = texto.size();
    lineas.push_back(texto.substr(inicio, fin - inicio));
  }
  return lineas;
}

std::size_t columnas(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// What a terminal can take: lines of at most 80 columns, no control byte.
void paraTerminal(const std::string& salida) {
  for (const std::string& linea : lineasDe(salida)) {
    EXPECT_LE(columnas(linea), 80u) << linea;
    for (unsigned char c : linea) EXPECT_FALSE(c < 0x20 || c == 0x7F) << linea;
  }
}

std::string sangrado(const std::string& texto) {
  std::string resultado;
  for (const std::string& linea : lineasDe(texto)) resultado += "  " + linea + "\n";
  return resultado;
}

std::string repetido(const std::string& pieza, int veces) {
  std::string t;
  for (int i = 0; i < veces; ++i) t += pieza;
  return t;
}

// "2026-01-01 13:35:39 +0000 ": a date in UTC as the text form shows it.
bool fechaEnUtc(const std::string& linea) {
  const std::string forma = "cambio 1: dddd-dd-dd dd:dd:dd +0000 ";
  if (linea.size() < forma.size()) return false;
  for (std::size_t i = 0; i < forma.size(); ++i)
    if (forma[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(linea[i])) : linea[i] != forma[i]) return false;
  return true;
}

// Each case prints its edits (`cambios`, then `resumen`) and historial
// shows the same lines two spaces in under the change's head.
TEST(TextoDeCambios, CadaRegistroConSusCamposCambiados) {
  const std::string CONTROL = "\x01";
  const struct {
    const char* que;
    std::vector<std::string> argumentos;
    std::string cambios;
    std::string resumen = "1 registro cambiado\n";
    std::string alumnos = ANA + LUIS;
    std::string entrada = "";
    bool imprime = true;  // importar tells its counts, not its edits
    // historial's lines, when they are not the order's two spaces in: a
    // line that fits 80 columns only from the left margin.
    std::string enHistorial = "";
  } casos[] = {
      {"one field corrected: only that field",
       {"corregir", "alumnos", "12345678A", "edad=15"},
       "ALUMNO.txt registro 1\n  edad: 20 -> 15\n"},
      {"two grades of a grade record, each under its name",
       {"corregir", "notas", "12345678A", "AB123C", "practica1=20", "examenFinal=15"},
       "NOTAALUMNO.txt registro 1\n  practica1: 10 -> 20\n  examenFinal: 5 -> 15\n"},
      {"a new code, and the grades that follow it",
       {"corregir", "alumnos", "12345678A", "codigo=22222222D"},
       "ALUMNO.txt registro 1\n  codigo: 12345678A -> 22222222D\n"
       "NOTAALUMNO.txt registro 1\n  codigoAlumno: 12345678A -> 22222222D\n"
       "NOTAALUMNO.txt registro 2\n  codigoAlumno: 12345678A -> 22222222D\n",
       "3 registros cambiados\n"},
      {"a deletion shows every field of what it removed",
       {"borrar", "cursos", "CD456E", "--con-notas"},
       "CURSO.txt registro 2 borrado\n  codigo: CD456E\n  nombre: Quimica\n  creditos: 3\n"
       "NOTAALUMNO.txt registro 2 borrado\n  codigoAlumno: 12345678A\n  codigoCurso: CD456E\n  practica1: 1\n"
       "  practica2: 2\n  practica3: 3\n  examenParcial: 4\n  examenFinal: 5\n",
       "2 registros cambiados\n"},
      {"an import: a record replaced shows what changed, one added all of it",
       {"importar", "--reemplazar", "alumnos", "-"},
       "ALUMNO.txt registro 1\n  edad: 20 -> 15\n"
       "ALUMNO.txt registro 3 nuevo\n  codigo: 33333333E\n  apellido: Sol\n  nombre: Luz\n  edad: 9\n",
       "ALUMNO.txt: 1 registro agregado, 1 reemplazado, 0 iguales a los guardados\n",
       ANA + LUIS,
       "codigo,apellido,nombre,edad\n12345678A,Perez,Ana,15\n33333333E,Sol,Luz,9\n",
       false},
      {"a stored control byte, escaped",
       {"borrar", "alumnos", "87654321B"},
       "ALUMNO.txt registro 2 borrado\n  codigo: 87654321B\n  apellido: Gomez\n  nombre: Pe\\x1b[2Jz\n  edad: 30\n",
       "1 registro cambiado\n",
       ANA + alumno("87654321B", "Gomez", "Pe\x1b[2Jz", 30)},
      // "  apellido: " and 15 escapes of 4 columns and " -> Ruiz": 80 columns.
      {"a change that just fits on one line",
       {"corregir", "alumnos", "87654321B", "apellido=Ruiz"},
       "ALUMNO.txt registro 2\n  apellido: " + repetido("\\x01", 15) + " -> Ruiz\n",
       "1 registro cambiado\n",
       ANA + alumno("87654321B", repetido(CONTROL, 15), "Luis", 30),
       "",
       true,
       "  ALUMNO.txt registro 2\n    apellido: " + repetido("\\x01", 15) + "\n      -> Ruiz\n"},
      {"one that does not: the new value on a line below",
       {"corregir", "alumnos", "87654321B", "apellido=Ruiz"},
       "ALUMNO.txt registro 2\n  apellido: " + repetido("\\x01", 16) + "\n    -> Ruiz\n",
       "1 registro cambiado\n",
       ANA + alumno("87654321B", repetido(CONTROL, 16), "Luis", 30)},
      {"a value past column 80 even so: cut, and said",
       {"corregir", "alumnos", "87654321B", "apellido=Ruiz"},
       "ALUMNO.txt registro 2\n  apellido: " + repetido("\\x01", 14) + "...[cortado]\n    -> Ruiz\n",
       "1 registro cambiado\n",
       ANA + alumno("87654321B", repetido(CONTROL, 19), "Luis", 30),
       "",
       true,
       "  ALUMNO.txt registro 2\n    apellido: " + repetido("\\x01", 13) + "...[cortado]\n      -> Ruiz\n"},
      // Only the bytes past the text's end differ: the record is rewritten
      // as a screen writes it, and no field shows a change.
      {"no field changes its value",
       {"corregir", "alumnos", "87654321B", "apellido=Go"},
       "ALUMNO.txt registro 2\n  (los mismos valores)\n",
       "1 registro cambiado\n",
       ANA + alumno("87654321B", std::string("Go\0mez", 6), "Luis", 30)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Directorio d;
    d.escribir("ALUMNO.txt", c.alumnos);
    d.escribir("CURSO.txt", CURSOS);
    d.escribir("NOTAALUMNO.txt", NOTAS);
    const Resultado r = enZona(d, "UTC", c.argumentos, c.entrada);
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.salida, (c.imprime ? c.cambios : "") + c.resumen) << r;
    paraTerminal(r.salida);
    const Resultado h = enZona(d, "UTC", {"historial"});
    EXPECT_EQ(h.estado, 0) << h;
    const std::size_t cabeza = h.salida.find('\n') + 1;
    std::string orden;
    for (const std::string& a : c.argumentos) orden += " " + a;
    EXPECT_TRUE(fechaEnUtc(h.salida)) << h;
    EXPECT_TRUE(h.salida.substr(0, cabeza).ends_with(":" + orden + "\n")) << h;
    EXPECT_EQ(h.salida.substr(cabeza), c.enHistorial.empty() ? sangrado(c.cambios) : c.enHistorial) << h;
    paraTerminal(h.salida.substr(cabeza));  // the order as typed is never cut
  }
}

// One change as the history records it, done, appended to `historial`: its
// number is where its line starts, as the program numbers a change.
void agregarHecho(std::string& historial, const std::string& fecha, const std::string& orden,
                  const std::string& cambios) {
  const std::string n = std::to_string(historial.size());
  historial += R"({"id":)" + n + R"(,"estado":"pendiente","fecha":")" + fecha + R"(","usuario":"ana","orden":)" + orden +
               R"(,"archivos":[],"cambios":[)" + cambios + "]}\n" + R"({"id":)" + n + R"(,"estado":"hecho"})" + "\n";
}

// historial shows each date in the zone TZ names, with its offset (summer
// time too); CSV and JSON keep the UTC recorded, byte for byte; a date that
// is not one registro writes is shown as it stands. A recorded value past
// column 80 is cut.
TEST(TextoDeCambios, HistorialEnLaHoraLocal) {
  const std::string ORDEN = R"(["corregir","alumnos","12345678A","edad=15"])";
  const std::string EDAD = R"({"archivo":"ALUMNO.txt","registro":1,)"
                           R"("antes":{"codigo":"12345678A","apellido":"Perez","nombre":"Ana","edad":20},)"
                           R"("despues":{"codigo":"12345678A","apellido":"Perez","nombre":"Ana","edad":15}})";
  const std::string LARGO = R"({"archivo":"ALUMNO.txt","registro":3,"antes":null,)"
                            R"("despues":{"codigo":"33333333E","apellido":")" +
                            std::string(200, 'x') + R"(","nombre":"Luz","edad":9}})";
  const std::string ENTRADAS = "  ALUMNO.txt registro 1\n    edad: 20 -> 15\n";
  const std::string NUEVO =
      "  ALUMNO.txt registro 3 nuevo\n    codigo: 33333333E\n    apellido: " + std::string(54, 'x') +
      "...[cortado]\n    nombre: Luz\n    edad: 9\n";
  Directorio d;
  std::string historial;
  agregarHecho(historial, "2026-01-01T13:35:39Z", ORDEN, EDAD);
  agregarHecho(historial, "2026-07-01T13:35:39Z", R"(["importar","alumnos","-"])", LARGO);
  agregarHecho(historial, "ayer", ORDEN, EDAD);
  // A day no calendar has, in a line written by hand: shown as recorded.
  agregarHecho(historial, "2026-02-31T13:35:39Z", ORDEN, EDAD);
  d.escribir("HISTORIAL.txt", historial);
  const std::string TRAS = "ana: corregir alumnos 12345678A edad=15\n" + ENTRADAS;
  const std::string IMPORTA = "ana: importar alumnos -\n" + NUEVO;
  const std::string MADRID = "cambio 1: 2026-01-01 14:35:39 +0100 " + TRAS + "cambio 2: 2026-07-01 15:35:39 +0200 " +
                             IMPORTA + "cambio 3: ayer " + TRAS + "cambio 4: 2026-02-31T13:35:39Z " + TRAS;
  struct stat zona {};
  const bool hayZonas = stat("/usr/share/zoneinfo/Europe/Madrid", &zona) == 0;
  const struct {
    std::string tz;
    std::string salida;
  } casos[] = {
      {"UTC", "cambio 1: 2026-01-01 13:35:39 +0000 " + TRAS + "cambio 2: 2026-07-01 13:35:39 +0000 " + IMPORTA +
                  "cambio 3: ayer " + TRAS + "cambio 4: 2026-02-31T13:35:39Z " + TRAS},
      {"Europe/Madrid", MADRID},
      // The same rule spelt out, for a system without the zone files.
      {"CET-1CEST,M3.5.0,M10.5.0/3", MADRID},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tz);
    if (c.tz == "Europe/Madrid" && !hayZonas) continue;
    const Resultado r = enZona(d, c.tz, {"historial"});
    EXPECT_EQ(r.estado, 0) << r;
    EXPECT_EQ(r.salida, c.salida) << r;
    paraTerminal(r.salida);
  }
  const std::string json =
      R"({"cambio":1,"fecha":"2026-01-01T13:35:39Z","usuario":"ana","orden":)" + ORDEN + R"(,"cambios":[)" + EDAD + "]}\n";
  for (const char* forma : {"csv", "json"}) {
    SCOPED_TRACE(forma);
    const Resultado madrid = enZona(d, "CET-1CEST,M3.5.0,M10.5.0/3", {"historial", "--formato", forma});
    EXPECT_EQ(madrid.salida, enZona(d, "UTC", {"historial", "--formato", forma}).salida);
    EXPECT_NE(madrid.salida.find(std::string(forma) == "json" ? json : "\r\n2,2026-07-01T13:35:39Z,ana,importar"),
              std::string::npos)
        << madrid;
  }
}

}  // namespace
