// A change that replaces the record files whole (a restore), left half done
// and settled by the next order: its pending line, written here by hand as
// the engine writes it, names each file's digest after, and the copies wait
// beside the files under their fixed names. The settle only rolls it
// forward: a file that holds the digest is done, a copy that holds it is
// renamed over its file; a copy missing, changed or not a plain file takes
// nothing on trust. verificar says beforehand what the settle will do, and
// changes nothing.
#include <unistd.h>

#include <string>
#include <vector>

#include "historial_prueba.h"
#include "registro_prueba.h"
#include "sha256.h"

using namespace prueba;

namespace {

const char* const NOMBRES[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"};

// The register before, and the copy's content for each file.
const std::string ANTES[] = {alumno("12345678A", "Perez", "Ana", 20), curso("AB123C", "Fisica", 4),
                             nota("12345678A", "AB123C", {10, 12, 14, 16, 5})};
const std::string DESPUES[] = {alumno("87654321B", "Gomez", "Luis", 30) + alumno("11111111C", "Sol", "Luz", 9), "",
                               nota("87654321B", "AB123C", {1, 2, 3, 4, 5})};

std::string hex(const std::string& bytes) { return hexSha256(sha256De(bytes)); }

// The pending line of the restore, as the engine writes it at byte `id`.
std::string lineaPendiente(std::size_t id) {
  std::string archivos, cambios;
  const std::size_t tamanos[] = {registros::TAM_ALUMNO, registros::TAM_CURSO, registros::TAM_NOTA};
  for (int a = 0; a < 3; ++a) {
    const std::string sep = a ? "," : "";
    archivos += sep + R"({"archivo":")" + NOMBRES[a] + R"(","forma":"reemplazo","tamano":)" +
                std::to_string(ANTES[a].size()) + R"(,"tamanoDespues":)" + std::to_string(DESPUES[a].size()) +
                R"(,"sha256":")" + hex(DESPUES[a]) + "\"}";
    cambios += sep + R"({"archivo":")" + NOMBRES[a] + R"(","reemplazo":{"registrosAntes":)" +
               std::to_string(ANTES[a].size() / tamanos[a]) + R"(,"registrosDespues":)" +
               std::to_string(DESPUES[a].size() / tamanos[a]) + R"(,"sha256":")" + hex(DESPUES[a]) + "\"}}";
  }
  return R"({"id":)" + std::to_string(id) +
         R"(,"estado":"pendiente","fecha":"2026-01-01T10:00:00Z","usuario":"ana","orden":["restaurar","copia.tar"],)"
         R"("nota":"restaurado desde copia.tar","archivos":[)" +
         archivos + R"(],"cambios":[)" + cambios + R"(],"crudos":[]})" + "\n";
}

// What a kill or a hand left: per file, whether it is replaced already, and
// what its copy is.
enum class Copia { Entera, Falta, Cambiada, Enlace };
struct Caso {
  const char* caso;
  bool reemplazado[3];
  Copia copias[3];
  const char* verificar;       // what verificar says the next order will do
  const char* estado;          // the mark the settle writes
  bool despues[3];             // which files end as the copy's
  std::string aviso = "";      // part of what the settle says
  bool sinAlumnos = false;     // ALUMNO.txt not there before
};

TEST(AsientoReemplazo, SoloSeCompletaConCopiasEnterasYSinFiarseDeNadaMas) {
  const Caso casos[] = {
      {"killed after its pending line: every copy whole, none renamed",
       {false, false, false},
       {Copia::Entera, Copia::Entera, Copia::Entera},
       "lo completara",
       "hecho",
       {true, true, true},
       "se completo un cambio que habia quedado a medias: restaurar copia.tar"},
      {"killed between its renames",
       {true, false, false},
       {Copia::Falta, Copia::Entera, Copia::Entera},
       "lo completara",
       "hecho",
       {true, true, true}},
      {"every file renamed, the mark lost",
       {true, true, true},
       {Copia::Falta, Copia::Falta, Copia::Falta},
       "lo anotara como hecho",
       "hecho",
       {true, true, true}},
      {"a copy gone after one rename: nothing more is done",
       {true, false, false},
       {Copia::Falta, Copia::Falta, Copia::Entera},
       "la copia de CURSO.txt (TEMPORAL.CURSO.txt) que iba a ponerse en su lugar falta",
       "no hecho",
       {true, false, false},
       "y la copia de CURSO.txt (TEMPORAL.CURSO.txt) falta o no es la anotada; no se toco ningun archivo y "
       "ALUMNO.txt queda como en la copia; se anota como no hecho"},
      {"a copy changed by one byte",
       {false, false, false},
       {Copia::Entera, Copia::Entera, Copia::Cambiada},
       "la copia de NOTAALUMNO.txt",
       "no hecho",
       {false, false, false},
       "la copia de NOTAALUMNO.txt (TEMPORAL.NOTAALUMNO.txt) falta o no es la anotada"},
      {"a copy that is a link to the right bytes",
       {false, false, false},
       {Copia::Enlace, Copia::Entera, Copia::Entera},
       "la copia de ALUMNO.txt",
       "no hecho",
       {false, false, false}},
      {"a file that was not there is made",
       {false, false, false},
       {Copia::Entera, Copia::Entera, Copia::Entera},
       "lo completara",
       "hecho",
       {true, true, true},
       "",
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    Directorio d;
    std::string historial = "{\"id\":0,\"estado\":\"hecho\"}\n";
    for (int a = 0; a < 3; ++a) {
      if (a == 0 && c.sinAlumnos) continue;
      d.escribir(NOMBRES[a], c.reemplazado[a] ? DESPUES[a] : ANTES[a]);
    }
    for (int a = 0; a < 3; ++a) {
      const std::string copia = std::string("TEMPORAL.") + NOMBRES[a];
      if (c.copias[a] == Copia::Entera) d.escribir(copia, DESPUES[a]);
      if (c.copias[a] == Copia::Cambiada) d.escribir(copia, DESPUES[a].substr(0, DESPUES[a].size() - 1) + "\x01");
      if (c.copias[a] == Copia::Enlace) {
        d.escribir("otra", DESPUES[a]);
        ASSERT_EQ(symlink("otra", d.en(copia).c_str()), 0);
      }
    }
    historial += lineaPendiente(historial.size());
    d.escribir("HISTORIAL.txt", historial);
    std::string antes[3];
    for (int a = 0; a < 3; ++a) antes[a] = d.leer(NOMBRES[a]);

    const Resultado v = ejecutar(d.ruta(), {"verificar"});
    EXPECT_EQ(v.estado, 1) << v;
    EXPECT_NE(v.salida.find(c.verificar), std::string::npos) << v.salida;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(d.leer(NOMBRES[a]), antes[a]) << "verificar changed " << NOMBRES[a];
    EXPECT_TRUE(d.existe(std::string("TEMPORAL.") + NOMBRES[1]) == (c.copias[1] != Copia::Falta))
        << "verificar touched a copy";

    const Resultado r = ejecutar(d.ruta(), {"historial", "--formato", "json"});
    EXPECT_NE(r.errores.find(c.aviso), std::string::npos) << r;
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(d.leer(NOMBRES[a]), c.despues[a] ? DESPUES[a] : antes[a]) << NOMBRES[a];
    const std::string despues = d.leer("HISTORIAL.txt");
    EXPECT_EQ(despues.substr(0, historial.size()), historial) << "the history is only appended to";
    EXPECT_EQ(historial::marcas(despues), std::vector<std::string>({"hecho", c.estado}));
    const bool hecho = std::string(c.estado) == "hecho";
    EXPECT_EQ(r.salida.find("restaurado desde copia.tar") != std::string::npos, hecho) << r.salida;
    // Settled, no copy of the register is left behind (a link is nobody's copy: left alone).
    for (int a = 0; a < 3; ++a)
      EXPECT_TRUE(c.copias[a] == Copia::Enlace || !d.existe(std::string("TEMPORAL.") + NOMBRES[a])) << NOMBRES[a];
  }
}

}  // namespace
