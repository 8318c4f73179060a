// respaldo as a user runs it: a copy is a tar file that GNU tar lists and
// extracts and sha256sum checks, of the register as one moment, never
// written over the register itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "historial_prueba.h"
#include "registro_prueba.h"

using namespace prueba;

namespace {

const std::string ALUMNOS = alumno("12345678A", "Perez", "Ana", 20) + alumno("87654321B", "Gomez", "Luis", 30);
const std::string CURSOS = curso("AB123C", "Fisica", 4);
const std::string NOTAS = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const char* const FILA_NUEVA = "codigo,apellido,nombre,edad\n11111111C,Sol,Luz,9\n";

Resultado sh(const Directorio& d, const std::string& orden) {
  return arnes::ejecutar({.programa = "/bin/sh", .argumentos = {"-c", orden}, .directorio = d.ruta()});
}

// A register with a history: its records put by hand, one student imported.
void registroEjemplo(const Directorio& d) {
  d.escribir("ALUMNO.txt", ALUMNOS);
  d.escribir("CURSO.txt", CURSOS);
  d.escribir("NOTAALUMNO.txt", NOTAS);
  d.escribir("nueva.csv", FILA_NUEVA);
  ASSERT_EQ(ejecutar(d.ruta(), {"importar", "alumnos", "nueva.csv"}).estado, 0);
}

std::set<std::string> nombresEn(const std::string& directorio) {
  std::set<std::string> nombres;
  for (const auto& e : std::filesystem::directory_iterator(directorio)) nombres.insert(e.path().filename());
  return nombres;
}

const char* const REGISTRO[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", "HISTORIAL.txt"};

TEST(Respaldo, TarLaListaYLaExtraeYSha256sumLaComprueba) {
  Directorio d;
  registroEjemplo(d);
  std::string guardados[4];
  for (int i = 0; i < 4; ++i) guardados[i] = d.leer(REGISTRO[i]);
  const mode_t mascara = umask(0);  // the copy is 0600 whatever the umask
  const Resultado r = ejecutar(d.ruta(), {"respaldo", "copia.tar"});
  umask(mascara);
  ASSERT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, "");
  struct stat datos;
  ASSERT_EQ(stat(d.en("copia.tar").c_str(), &datos), 0);
  EXPECT_EQ(datos.st_mode & 0777, 0600u);
  EXPECT_FALSE(d.existe("copia.tar.incompleto"));

  const Resultado lista = sh(d, "tar -tf copia.tar");
  EXPECT_EQ(lista.salida, "ALUMNO.txt\nCURSO.txt\nNOTAALUMNO.txt\nHISTORIAL.txt\nMANIFIESTO.txt\n") << lista;
  const Resultado extraida = sh(d, "mkdir x && tar -xf copia.tar -C x && cd x && sha256sum --strict -c MANIFIESTO.txt");
  EXPECT_EQ(extraida.estado, 0) << extraida;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.leer(std::string("x/") + REGISTRO[i]), guardados[i]) << REGISTRO[i];

}

// What the copy is made of: a missing file copied empty, a trailing partial
// record left out and said, a change left half done settled first.
TEST(Respaldo, LoQueLaCopiaGuarda) {
  Directorio d;
  d.escribir("ALUMNO.txt", ALUMNOS + "xyz");
  d.escribir("HISTORIAL.txt", R"({"id":0,"estado":"pendiente","fecha":"x"})" "\n");
  const Resultado r = ejecutar(d.ruta(), {"respaldo", "copia.tar"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("ALUMNO.txt: 3 bytes al final no forman un registro entero; no se copian"),
            std::string::npos)
      << r.errores;
  ASSERT_EQ(sh(d, "mkdir x && tar -xf copia.tar -C x").estado, 0);
  EXPECT_EQ(d.leer("x/ALUMNO.txt"), ALUMNOS);
  EXPECT_EQ(d.leer("x/CURSO.txt"), "");
  EXPECT_NE(d.leer("x/MANIFIESTO.txt").find("# CURSO.txt: 0 bytes (no estaba en el registro: copiado vacio)\n"),
            std::string::npos);
  bool abierto = true;
  EXPECT_EQ(historial::marcas(d.leer("x/HISTORIAL.txt"), &abierto), std::vector<std::string>({"no hecho"}));
  EXPECT_FALSE(abierto) << "the copy holds a change left half done";
}

TEST(Respaldo, NoEscribeSobreElRegistro) {
  const struct {
    std::vector<std::string> argumentos;
    int estado;
    const char* enErrores;
  } casos[] = {
      {{"respaldo", "ALUMNO.txt"}, 2, "la copia no puede escribirse sobre un archivo del registro: ALUMNO.txt"},
      {{"respaldo", "./HISTORIAL.txt"}, 2, "sobre un archivo del registro"},
      {{"respaldo", "TEMPORAL.CURSO.txt"}, 2, "sobre un archivo del registro"},
      {{"-C", "r", "respaldo", "r/NOTAALUMNO.txt"}, 2, "sobre un archivo del registro"},
      {{"-C", "r", "respaldo", "ALUMNO.txt"}, 0, ""},  // the current directory's, not the register's
      {{"respaldo", "no/hay/tal/c.tar"}, 2, "no se puede escribir"},
      {{"-C", "vacio", "respaldo", "c.tar"}, 2, "aqui no hay registro que copiar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.back());
    Directorio d;
    registroEjemplo(d);
    std::filesystem::create_directory(d.en("r"));
    std::filesystem::create_directory(d.en("vacio"));
    for (const char* nombre : REGISTRO) std::filesystem::copy_file(d.en(nombre), d.en(std::string("r/") + nombre));
    const std::set<std::string> antes = nombresEn(d.ruta());
    const Resultado r = ejecutar(d.ruta(), c.argumentos);
    EXPECT_EQ(r.estado, c.estado) << r;
    EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    if (c.estado != 0) {
      EXPECT_EQ(nombresEn(d.ruta()), antes);
    }
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), NOTAS);
    EXPECT_EQ(d.leer("r/NOTAALUMNO.txt"), NOTAS);
    // Asked for, a file of another directory's register is written over: it is no file of this one.
    if (c.estado == 0) {
      EXPECT_EQ(d.leer("ALUMNO.txt").substr(0, 11), std::string("ALUMNO.txt\0", 11));
    }
  }
}

}  // namespace
