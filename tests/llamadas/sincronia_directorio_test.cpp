// A directory sync that fails after the rename of an import: the rows are in
// place, and the order says so, warns that a power cut may lose them, and
// exits 2 rather than 0 (with "registros importados").
#include <gtest/gtest.h>

#include <string>

#include "archivo_entero.h"
#include "arnes.h"
#include "directorio.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

TEST(SincroniaDirectorio, UnaImportacionQueNoPudoSincronizarElDirectorioLoDice) {
  const std::string ana = registros::alumno("12345678A", "Perez", "Ana", 20);
  const std::string luis = registros::alumno("87654321B", "Gomez", "Luis", 30);
  const struct {
    const char* caso;
    const char* falla;
    int estado;
  } casos[] = {{"the sync fails", "1", 2}, {"the sync is made", "0", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), ana);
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
    EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), ana + luis);
  }
}

}  // namespace
