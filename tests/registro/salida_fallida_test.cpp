// An output that cannot be written is a failure of every order that prints:
// a standard output closed at the start, a full disk, a pipe whose reader
// is gone (with SIGPIPE ignored; by default the order dies of it quietly).
// Each ends with exit 2 and a message on standard error, and the register is
// left as it was.
#include <signal.h>

#include "registro_prueba.h"

using namespace prueba;

namespace {

// Enough students that the first orders print more than a pipe holds.
std::string muchosAlumnos() {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "%08dA", i);
    bytes += alumno(codigo, "Perez", "Ana", 20);
  }
  return bytes;
}

TEST(SalidaFallida, CadaOrdenQueImprimeFallaConMotivo) {
  Directorio d;
  const std::string alumnos = muchosAlumnos();
  d.escribir("ALUMNO.txt", alumnos);
  d.escribir("CURSO.txt", curso("AB123C", "Fisica", 4));
  d.escribir("NOTAALUMNO.txt", nota("00000001A", "AB123C", {10, 12, 14, 0, 20}));
  d.escribir("filas.csv", "codigo,apellido,nombre,edad\n99999999Z,Sol,Luz,9\n");
  // The first two print more than a pipe holds.
  const std::vector<std::vector<std::string>> ordenes = {
      {"exportar", "alumnos"},
      {"buscar", "Perez"},
      {"exportar", "--formato", "csv", "cursos"},
      {"exportar", "--formato", "json", "notas"},
      {"boletin", "00000001A"},
      {"boletin", "--formato", "csv", "00000001A"},
      {"verificar"},
      // Its count, simulated so the register stays as it is.
      {"importar", "--simular", "alumnos", "filas.csv"},
  };
  const struct {
    const char* caso;
    arnes::Salida salida;
    std::vector<int> ignoradas;
    std::string motivo;
    std::size_t cuantas;  // orders it is tried with: the first ones of the table
  } salidas[] = {
      {"closed at the start",
       arnes::Salida::Cerrada,
       {},
       "registro: no se pudo escribir la salida: la salida estandar estaba cerrada\n",
       ordenes.size()},
      {"a full disk",
       arnes::Salida::Llena,
       {},
       "registro: no se pudo escribir la salida: el disco esta lleno\n",
       ordenes.size()},
      {"a pipe with no reader, SIGPIPE ignored",
       arnes::Salida::SinLector,
       {SIGPIPE},
       "registro: no se pudo escribir la salida: el otro extremo de la tuberia se cerro\n",
       2},
  };
  for (const auto& s : salidas) {
    for (std::size_t i = 0; i < s.cuantas; ++i) {
      const auto& orden = ordenes[i];
      std::string texto = s.caso;
      for (const auto& a : orden) texto += " " + a;
      SCOPED_TRACE(texto);
      const Resultado r = arnes::ejecutar({.programa = RUTA_REGISTRO,
                                           .argumentos = orden,
                                           .directorio = d.ruta(),
                                           .salida = s.salida,
                                           .ignoradas = s.ignoradas});
      EXPECT_EQ(r.estado, 2) << r;
      EXPECT_EQ(r.errores.rfind(s.motivo, 0), 0u) << r;
    }
  }
  EXPECT_EQ(d.leer("ALUMNO.txt"), alumnos);
}

}  // namespace
