// registro's changing orders (corregir, borrar) while pregunta1, fed through
// pipes, enters and deletes students in other processes. The test holds the
// students' lock until every process waits on it, then lets them all race:
// no student anyone stored is lost, none anyone deleted comes back, every
// correction holds, no code is stored twice, the grades follow their
// student, and each order that reported success, and each entry and
// deletion of pregunta1's, left one done change in HISTORIAL.txt with the
// record it stored or removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "directorio.h"
#include "esperas.h"
#include "historial_prueba.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

using arnes::Proceso;
using registros::Campos;
using registros::Nota;

constexpr int PREGUNTAS = 3;           // pregunta1 processes
constexpr int ALTAS = 12;              // students each one enters, in two runs of the entry screen
constexpr int BAJAS = 3;               // students each one deletes, between those runs
constexpr int INTACTOS = 20;           // students 0..19: nobody touches them
constexpr int DE_PREGUNTA = INTACTOS;  // 20..28: deleted by pregunta1
constexpr int DE_REGISTRO = DE_PREGUNTA + PREGUNTAS * BAJAS;  // 29..: changed by registro
constexpr const char* CURSO = "MA101A";
constexpr const char* CODIGO_NUEVO = "77777777Z";

std::string codigo(int n) { return datos::alumnoNumero(n).codigo; }
Campos alta(int p, int i) { return datos::alumnoNumero(100000 + 1000 * p + i); }
int bajaDe(int p, int j) { return DE_PREGUNTA + BAJAS * p + j; }

Campos con(Campos c, const std::string& apellido, const std::string& nombre, int edad) {
  if (!apellido.empty()) c.apellido = apellido;
  if (!nombre.empty()) c.nombre = nombre;
  if (edad >= 0) c.edad = edad;
  return c;
}

// One registro order on student DE_REGISTRO + desplazamiento, and the record
// it leaves (none when it deletes).
struct Cambio {
  int desplazamiento;
  std::vector<std::string> argumentos;  // the student's code goes after the first two
  std::string codigoQueda;              // "": deleted, "=": its own, else the new code
  std::string apellido, nombre;         // the new values, empty when unchanged
  int edad;                             // the new age, -1 when unchanged
};

const std::vector<Cambio>& cambios() {
  static const std::vector<Cambio> tabla = {
      {0, {"corregir", "alumnos", "edad=60"}, "=", "", "", 60},
      {1, {"corregir", "alumnos", "apellido=Quispe"}, "=", "Quispe", "", -1},
      {2, {"corregir", "alumnos", "apellido=Huaman", "nombre=Rosa", "edad=7"}, "=", "Huaman", "Rosa", 7},
      // A student with grades changes code: the grades go with it.
      {3, {"corregir", "alumnos", std::string("codigo=") + CODIGO_NUEVO}, CODIGO_NUEVO, "", "", -1},
      {4, {"borrar", "alumnos"}, "", "", "", -1},
      {5, {"borrar", "alumnos", "--con-notas"}, "", "", "", -1},  // and its grades
  };
  return tabla;
}

std::vector<std::string> argumentosDe(const Cambio& c) {
  std::vector<std::string> a = {c.argumentos[0], c.argumentos[1], codigo(DE_REGISTRO + c.desplazamiento)};
  a.insert(a.end(), c.argumentos.begin() + 2, c.argumentos.end());
  return a;
}

// pregunta1's keys: half its entries, its deletions, the other half, the end.
std::string teclasDe(int p) {
  const auto altas = [p](int desde, int hasta) {
    std::string t = "1\n";
    for (int i = desde; i < hasta; ++i) {
      const Campos a = alta(p, i);
      t += (i > desde ? "S" : "") + a.codigo + a.apellido + "\n" + a.nombre + "\n" + std::to_string(a.edad) + "\n";
    }
    return t + "Nx";
  };
  std::string teclas = altas(0, ALTAS / 2);
  // After the S, the rewrite's silent key wait takes the first k.
  for (int j = 0; j < BAJAS; ++j) teclas += "5\n" + codigo(bajaDe(p, j)) + "\nSkkk";
  return teclas + altas(ALTAS / 2, ALTAS) + "0\n";
}

// A student of the register laid down, by its code: what a deletion of it removes.
Campos esperadoAntes(const std::string& cod) {
  for (int n = DE_PREGUNTA; n < DE_REGISTRO; ++n)
    if (codigo(n) == cod) return datos::alumnoNumero(n);
  return {};
}

int vecesEn(const std::string& texto, const std::string& buscado) {
  int veces = 0;
  for (auto p = texto.find(buscado); p != std::string::npos; p = texto.find(buscado, p + 1)) ++veces;
  return veces;
}

std::string cola(const std::string& s) { return s.substr(s.size() > 1500 ? s.size() - 1500 : 0); }

TEST(CambiosConcurrentes, CorregirYBorrarMientrasPregunta1AltasYBajas) {
  arnes::DirectorioTemporal dir;
  const std::string rutaAlumnos = dir.archivo("ALUMNO.txt");
  const int antes = DE_REGISTRO + static_cast<int>(cambios().size()) + 1;  // the last one has a grade changed
  const int conNota = DE_REGISTRO + 6;
  arnes::escribirArchivo(rutaAlumnos, datos::registroGrande(antes));
  arnes::escribirArchivo(dir.archivo("CURSO.txt"), registros::registros({registros::Curso{CURSO, "Matematica", 4}}));
  const std::vector<Nota> notas = {{codigo(0), CURSO, {10, 11, 12, 13, 14}},
                                   {codigo(DE_REGISTRO + 3), CURSO, {1, 2, 3, 4, 5}},
                                   {codigo(DE_REGISTRO + 5), CURSO, {6, 7, 8, 9, 10}},
                                   {codigo(conNota), CURSO, {15, 16, 17, 18, 19}}};
  arnes::escribirArchivo(dir.archivo("NOTAALUMNO.txt"), registros::registros(notas));

  std::vector<std::unique_ptr<Proceso>> ordenes, preguntas;
  std::vector<std::vector<std::string>> argumentos;
  for (const Cambio& c : cambios()) argumentos.push_back(argumentosDe(c));
  argumentos.push_back({"corregir", "notas", codigo(conNota), CURSO, "examenFinal=20"});
  {
    // Everyone queues on the students' lock, so they all start together.
    concurrencia::CerrojoPrueba cerrojo(rutaAlumnos);
    for (const auto& a : argumentos) {
      ordenes.push_back(std::make_unique<Proceso>(
          arnes::Orden{.programa = RUTA_REGISTRO, .argumentos = a, .directorio = dir.ruta()}));
      ASSERT_TRUE(concurrencia::esperarEnCerrojo(ordenes.back()->pid(), ordenes.back().get()))
          << a[0] << " does not wait for the students' lock\n"
          << ordenes.back()->errores();
    }
    for (int p = 0; p < PREGUNTAS; ++p) {
      preguntas.push_back(std::make_unique<Proceso>(
          arnes::Orden{.programa = RUTA_PREGUNTA1, .directorio = dir.ruta(), .errores = arnes::Errores::EnLaSalida}));
      preguntas.back()->terminarEntrada(teclasDe(p));
      ASSERT_TRUE(concurrencia::esperarEnCerrojo(preguntas.back()->pid(), preguntas.back().get()))
          << cola(preguntas.back()->salida());
    }
  }
  // Each is pumped while the others run: one blocked on a full output pipe
  // while it holds a lock would stall the rest.
  std::vector<Proceso*> todos;
  for (auto* lista : {&ordenes, &preguntas})
    for (auto& p : *lista) todos.push_back(p.get());
  const bool terminaron = arnes::esperarHasta(
      [&] {
        bool fin = true;
        for (Proceso* p : todos) {
          p->bombear(0);
          fin = p->terminado() && fin;
        }
        return fin;
      },
      arnes::kPlazoProceso * 3, std::chrono::milliseconds{2});
  ASSERT_TRUE(terminaron) << "a process did not end";
  for (Proceso* p : todos) p->bombear(0);

  for (std::size_t i = 0; i < ordenes.size(); ++i)
    EXPECT_EQ(ordenes[i]->codigoSalida(), 0) << argumentos[i][0] << " " << argumentos[i][2] << "\n"
                                             << ordenes[i]->salida() << ordenes[i]->errores();
  for (auto& p : preguntas) {
    EXPECT_EQ(p->codigoSalida(), 0) << cola(p->salida());
    EXPECT_EQ(vecesEn(p->salida(), datos::ELIMINADO), BAJAS) << cola(p->salida());
  }

  // The students expected, by code.
  std::map<std::string, Campos> esperados;
  for (int n = 0; n < antes; ++n) esperados[codigo(n)] = datos::alumnoNumero(n);
  for (int p = 0; p < PREGUNTAS; ++p) {
    for (int i = 0; i < ALTAS; ++i) esperados[alta(p, i).codigo] = alta(p, i);
    for (int j = 0; j < BAJAS; ++j) esperados.erase(codigo(bajaDe(p, j)));
  }
  for (const Cambio& c : cambios()) {
    const int n = DE_REGISTRO + c.desplazamiento;
    esperados.erase(codigo(n));
    if (c.codigoQueda.empty()) continue;
    Campos queda = con(datos::alumnoNumero(n), c.apellido, c.nombre, c.edad);
    if (c.codigoQueda != "=") queda.codigo = c.codigoQueda;
    esperados[queda.codigo] = queda;
  }

  const std::string quedo = arnes::leerArchivoOVacio(rutaAlumnos);
  EXPECT_EQ(quedo.size() % registros::TAM_ALUMNO, 0u) << "a piece of a record";
  std::map<std::string, Campos> guardados;
  for (const Campos& c : registros::leerCampos(quedo))
    EXPECT_TRUE(guardados.emplace(c.codigo, c).second) << c.codigo << " stored twice";
  for (const auto& [cod, c] : esperados) {
    const auto g = guardados.find(cod);
    if (g == guardados.end())
      ADD_FAILURE() << cod << " lost";
    else
      EXPECT_EQ(g->second, c);
  }
  for (const auto& [cod, c] : guardados)
    EXPECT_TRUE(esperados.count(cod)) << cod << " is there but was deleted or never stored";

  // The grades: the renamed student's go with it, the deleted one's are gone,
  // the corrected one changed in its place, the rest untouched.
  const std::vector<Nota> notasDespues = {
      notas[0], {CODIGO_NUEVO, CURSO, notas[1].notas}, {codigo(conNota), CURSO, {15, 16, 17, 18, 20}}};
  EXPECT_EQ(registros::leerNotas(arnes::leerArchivoOVacio(dir.archivo("NOTAALUMNO.txt"))), notasDespues);

  // The history: one done change for each order, and one for each entry and
  // deletion of pregunta1's, with the record it stored (as the register
  // holds it) or removed; nothing left pending or taken back.
  const std::string texto = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
  std::map<std::string, std::string> enElRegistro;  // code -> its record's bytes
  for (std::size_t r = 0; r + registros::TAM_ALUMNO <= quedo.size(); r += registros::TAM_ALUMNO)
    enElRegistro[registros::alumnoDe(quedo.substr(r, registros::TAM_ALUMNO)).codigo] =
        quedo.substr(r, registros::TAM_ALUMNO);
  std::map<std::string, int> altasVistas, bajasVistas;  // by code
  int deRegistro = 0;
  for (const historial::Cambio& c : historial::cambios(texto)) {
    const std::string orden = c.orden.empty() ? "?" : c.orden[0] + " ...";
    EXPECT_TRUE(c.legible) << "a pending line the test cannot read at byte " << c.inicio;
    EXPECT_EQ(c.estado, "hecho") << orden << " at byte " << c.inicio;
    if (c.orden.empty() || c.orden[0] != "pregunta1") {
      ++deRegistro;
      continue;
    }
    if (c.orden == std::vector<std::string>{"pregunta1", "ingresar", "alumnos"}) {
      if (c.crudos.size() != 1 || c.crudos[0].antes || !c.crudos[0].despues) {
        ADD_FAILURE() << "an entry that is not one record added, at byte " << c.inicio;
        continue;
      }
      const std::string cod = registros::alumnoDe(*c.crudos[0].despues).codigo;
      ++altasVistas[cod];
      EXPECT_TRUE(enElRegistro.count(cod) && enElRegistro[cod] == *c.crudos[0].despues)
          << cod << ": the history holds another record than the one stored";
    } else if (c.orden.size() == 4 && c.orden[1] == "eliminar" && c.orden[2] == "alumno") {
      ++bajasVistas[c.orden[3]];
      if (c.crudos.size() != 1 || !c.crudos[0].antes || c.crudos[0].despues) {
        ADD_FAILURE() << c.orden[3] << ": a deletion that is not one record removed, at byte " << c.inicio;
        continue;
      }
      EXPECT_EQ(registros::alumnoDe(*c.crudos[0].antes), esperadoAntes(c.orden[3])) << "the record it removed";
    } else {
      ADD_FAILURE() << "an order of pregunta1's the test does not know at byte " << c.inicio;
    }
  }
  EXPECT_EQ(deRegistro, static_cast<int>(ordenes.size())) << texto.substr(0, 3000);
  std::map<std::string, int> altasDadas, bajasDadas;
  for (int p = 0; p < PREGUNTAS; ++p) {
    for (int i = 0; i < ALTAS; ++i) ++altasDadas[alta(p, i).codigo];
    for (int j = 0; j < BAJAS; ++j) ++bajasDadas[codigo(bajaDe(p, j))];
  }
  EXPECT_EQ(altasVistas, altasDadas) << "each entry in the history exactly once";
  EXPECT_EQ(bajasVistas, bajasDadas) << "each deletion in the history exactly once";
  for (const auto& e : std::filesystem::directory_iterator(dir.ruta()))
    EXPECT_EQ(e.path().filename().string().rfind("TEMPORAL", 0), std::string::npos) << e.path() << " left behind";
  const arnes::Resultado verificado =
      arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = {"verificar"}, .directorio = dir.ruta()});
  EXPECT_EQ(verificado.estado, 0) << verificado;
}

}  // namespace
