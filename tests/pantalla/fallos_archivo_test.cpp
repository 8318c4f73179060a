// The faults of a data file at an entry, over every record kind (students,
// courses, grades): a directory the program cannot write, with or without
// the file in it; a read error while the typed code is looked for; a write
// the system refuses part way; and a file that ends in part of a record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"
#include "tipos_registro.h"

namespace {

namespace fs = std::filesystem;
using arnes::DirectorioTemporal;
using arnes::Sesion;
using pantalla::opcionesPregunta1;
using pantalla::teclear;
using pantalla::teclearTodo;
using tipos::Tipo;

// How far the entry gets before the fault shows.
enum class Hasta { opcion, codigo, registro };

struct Falla {
  const char* nombre;
  std::function<void(const Tipo&, const DirectorioTemporal&)> preparar;
  std::function<std::function<void()>(const Tipo&)> hijo;  // the child's antesDeExec
  Hasta hasta;
  std::function<std::string(const Tipo&)> aviso;  // on row 20 from column 10
};

std::string sinArchivo(const Tipo& t) {
  return std::string(" ERROR: no se puede abrir ni crear el archivo ") + t.archivo;
}

const Falla FALLAS[] = {
    {"read-only directory, no file", [](const Tipo&, const DirectorioTemporal& d) { d.cambiarModo(0555); },
     [](const Tipo&) { return registros::comoNadie; }, Hasta::opcion, sinArchivo},
    {"read-only directory, file present",
     [](const Tipo& t, const DirectorioTemporal& d) {
       arnes::escribirArchivo(d.archivo(t.archivo), t.bytes(0));
       d.cambiarModo(0555);
     },
     [](const Tipo&) { return registros::comoNadie; }, Hasta::opcion, sinArchivo},
    // Reading one's own memory at offset 0 (never mapped) fails with EIO:
    // the code cannot be shown to be new, so the record is not taken.
    {"read error while the code is looked for",
     [](const Tipo& t, const DirectorioTemporal& d) { fs::create_symlink("/proc/self/mem", d.archivo(t.archivo)); },
     [](const Tipo&) { return std::function<void()>{}; }, Hasta::codigo,
     [](const Tipo& t) { return std::string(" ERROR: no se pudo leer ") + t.archivo + " hasta el final."; }},
    // A file-size limit leaves room for 20 bytes of the record: no part of
    // it may stay.
    {"write refused part way",
     [](const Tipo& t, const DirectorioTemporal& d) { arnes::escribirArchivo(d.archivo(t.archivo), t.bytes(0)); },
     [](const Tipo& t) { return registros::conLimiteArchivo(t.tamano + 20); }, Hasta::registro,
     [](const Tipo&) { return std::string(tipos::NO_GRABADO); }},
};

// Told on row 20, nothing of the record taken nor any later field asked, one
// key back to the menu, and the file as it was.
TEST(FallosDelArchivo, SeAvisaYSeVuelveAlMenuConElArchivoIntacto) {
  for (const Tipo* tipo : tipos::TODOS) {
    for (const Falla& falla : FALLAS) {
      if (falla.hasta == Hasta::codigo && *tipo->siguiente == '\0') continue;  // no code is looked for
      SCOPED_TRACE(std::string(tipo->nombre) + ", " + falla.nombre);
      DirectorioTemporal dir;
      falla.preparar(*tipo, dir);
      const std::string ruta = dir.archivo(tipo->archivo);
      const bool enlace = fs::is_symlink(ruta);
      const auto antes = enlace ? std::nullopt : arnes::leerArchivo(ruta);
      auto archivoIntacto = [&] {
        if (enlace)
          EXPECT_EQ(fs::read_symlink(ruta), "/proc/self/mem");
        else
          EXPECT_EQ(arnes::leerArchivo(ruta), antes);
      };

      Sesion s(opcionesPregunta1(dir, falla.hijo(*tipo)));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(teclear(s, tipo->opcion));
      const std::vector<std::string> registro = tipo->teclas(1);
      if (falla.hasta == Hasta::codigo) {
        ASSERT_TRUE(teclear(s, registro.front()));
      } else if (falla.hasta == Hasta::registro) {
        ASSERT_TRUE(teclearTodo(s, registro));
      }
      const std::string aviso = falla.aviso(*tipo);
      EXPECT_EQ(s.texto(10, 20, static_cast<int>(aviso.size())), aviso) << s.volcado();
      if (falla.hasta == Hasta::opcion) {
        EXPECT_FALSE(s.contiene("Codigo")) << "no field is asked\n" << s.volcado();
      }
      if (falla.hasta == Hasta::codigo) {
        EXPECT_FALSE(s.contiene(tipo->siguiente)) << "no field after the code\n" << s.volcado();
      }
      EXPECT_FALSE(tipo->confirmado(s)) << s.volcado();
      archivoIntacto();
      ASSERT_TRUE(teclear(s, "x"));
      EXPECT_TRUE(pantalla::menuVisible(s)) << s.volcado();
      archivoIntacto();
    }
  }
}

// A file that ends in part of a record (the first bytes of the very record
// typed next, code included): the look for the code never takes the piece
// for a record, and the new one is written over it, at the end of the last
// whole record.
TEST(FallosDelArchivo, RegistroParcialAlFinal) {
  for (const Tipo* tipo : tipos::TODOS) {
    for (std::size_t pedazo : {std::size_t{10}, std::size_t{17}, tipo->tamano - 1}) {
      SCOPED_TRACE(std::string(tipo->nombre) + ", a piece of " + std::to_string(pedazo) + " bytes");
      DirectorioTemporal dir;
      const std::string ruta = dir.archivo(tipo->archivo);
      const std::string enteros = tipo->bytes(0) + tipo->bytes(1);
      arnes::escribirArchivo(ruta, enteros + tipo->bytes(2).substr(0, pedazo));
      Sesion s(opcionesPregunta1(dir));
      ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
      ASSERT_TRUE(teclear(s, tipo->opcion));
      ASSERT_TRUE(teclearTodo(s, tipo->teclas(2)));
      EXPECT_TRUE(tipo->confirmado(s)) << s.volcado();
      const std::string bytes = arnes::leerArchivoOVacio(ruta);
      ASSERT_EQ(bytes.size(), 3 * tipo->tamano);
      EXPECT_EQ(bytes.substr(0, 2 * tipo->tamano), enteros);
      EXPECT_EQ(tipo->campos(bytes.substr(2 * tipo->tamano)), tipo->campos(tipo->bytes(2)));
    }
  }
}

}  // namespace
