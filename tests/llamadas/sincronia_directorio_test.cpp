// A directory sync that fails for an import that made its register: the rows
// are in place, but the new file's name may not survive a power cut, so the
// order says so, warns that they may be lost, and exits 2 rather than 0 (with
// "registros importados"). An import into a file that was there writes in
// place and needs no directory sync at all.
#include <gtest/gtest.h>

#include <string>

#include "archivo_entero.h"
#include "arnes.h"
#include "directorio.h"
#include "disco.h"
#include "llamadas.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

TEST(SincroniaDirectorio, UnaImportacionQueNoPudoSincronizarElDirectorioLoDice) {
  const std::string luis = registros::alumno("87654321B", "Gomez", "Luis", 30);
  const struct {
    const char* caso;
    const char* falla;
    int estado;
  } casos[] = {{"the sync fails", "1", 2}, {"the sync is made", "0", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir;  // no ALUMNO.txt: the import makes it
    // The history there already, with an earlier change: the one name to
    // sync is the register's (an empty history may be one just made, whose
    // name is synced too).
    arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"),
                           R"({"id":0,"estado":"pendiente","fecha":"2026-01-01T00:00:00Z","usuario":"x",)"
                           R"("orden":["importar"],"archivos":[],"cambios":[],"crudos":[]})"
                           "\n{\"id\":0,\"estado\":\"hecho\"}\n");
    // Through env(1): the pipe runner passes no environment of its own.
    const arnes::Resultado r = arnes::ejecutar(
        {.programa = "/usr/bin/env",
         .argumentos = {std::string("LD_PRELOAD=") + RUTA_REGISTRO_LLAMADAS,
                        std::string("LLAMADAS_FALLA_SYNC_DIRECTORIO=") + c.falla,
                        "ASAN_OPTIONS=verify_asan_link_order=0", RUTA_REGISTRO, "importar", "alumnos", "-"},
         .directorio = dir.ruta()},
        "codigo,apellido,nombre,edad\n87654321B,Gomez,Luis,30\n");
    EXPECT_EQ(r.estado, c.estado) << r;
    if (c.estado == 0) {
      EXPECT_EQ(r.salida, "ALUMNO.txt: 1 registro importado\n") << r;
    }
    const std::string aviso =
        "registro: ALUMNO.txt: los datos estan en su lugar, pero no se pudo sincronizar el directorio (error de "
        "lectura o escritura del disco): podrian perderse si se corta la luz\n";
    EXPECT_EQ(r.errores, c.estado == 2 ? aviso : "") << r;
    EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), luis);
  }
}

// The history made by the import itself, its name's sync failing: its
// pending line may not outlast a power cut, and with it what would take the
// import back. Whatever the order does then, it writes no record before its
// journal is on disk (disco.h's Diario), and its status tells whether the
// rows are stored.
TEST(SincroniaDirectorio, UnHistorialNuevoQueNoPudoSincronizarseNoDejaEscribirAntes) {
  const std::string ana = registros::alumno("12345678A", "Perez", "Ana", 20);
  const std::string luis = registros::alumno("87654321B", "Gomez", "Luis", 30);
  arnes::DirectorioTemporal dir, notas;  // ALUMNO.txt there, no HISTORIAL.txt
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), ana);
  const std::string original = llamadas::inodo(dir.archivo("ALUMNO.txt"));
  const std::string log = notas.archivo("llamadas.log");
  const arnes::Resultado r =
      arnes::ejecutar({.programa = "/usr/bin/env",
                       .argumentos = {std::string("LD_PRELOAD=") + RUTA_REGISTRO_LLAMADAS, "LLAMADAS_ARCHIVO=" + log,
                                      "LLAMADAS_FALLA_SYNC_DIRECTORIO=1", "ASAN_OPTIONS=verify_asan_link_order=0",
                                      RUTA_REGISTRO, "importar", "alumnos", "-"},
                       .directorio = dir.ruta()},
                      "codigo,apellido,nombre,edad\n87654321B,Gomez,Luis,30\n");
  llamadas::Diario diario({{"ALUMNO.txt", original}}, {}, "", "",
                          arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")));
  for (const llamadas::Llamada& l : llamadas::delPrimero(llamadas::leer(log))) diario.ver(l);
  for (const std::string& f : diario.faltas()) ADD_FAILURE() << f;
  const std::string quedo = arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt"));
  EXPECT_TRUE(quedo == ana || quedo == ana + luis) << quedo.size() << " bytes";
  EXPECT_EQ(r.estado == 0, quedo == ana + luis) << r;
}

}  // namespace
