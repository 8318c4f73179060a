// pregunta1 under a pseudo-terminal, brought to the moments the tests of
// several programs need: an entry at its last field, a deletion at its
// question, a deletion stopped inside its rewrite.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "esperas.h"
#include "pantalla_prueba.h"
#include "registros_prueba.h"

namespace sesiones {

// The keys that lead from the menu to the last field of one entry, and that
// last field's line (after which the record is stored).
struct Entrada {
  std::vector<std::string> hastaElUltimo;
  std::string ultimo;
};

inline Entrada entradaAlumno(const registros::Campos& c) {
  return {{"1\r", c.codigo, c.apellido + "\r", c.nombre + "\r"}, std::to_string(c.edad) + "\r"};
}

// An entry visit at the last field of its first record.
inline std::unique_ptr<arnes::Sesion> enElUltimoCampo(const arnes::DirectorioTemporal& dir, const Entrada& e) {
  auto s = std::make_unique<arnes::Sesion>(pantalla::opcionesPregunta1(dir));
  EXPECT_TRUE(s->esperarInactivo()) << s->volcado();
  EXPECT_TRUE(pantalla::teclearTodo(*s, e.hastaElUltimo));
  return s;
}

// A deletion at its question, the code typed and found.
inline std::unique_ptr<arnes::Sesion> enLaPregunta(const arnes::DirectorioTemporal& dir, const std::string& codigo,
                                                   std::function<void()> antesDeExec = {}) {
  auto s = std::make_unique<arnes::Sesion>(pantalla::opcionesPregunta1(dir, std::move(antesDeExec)));
  EXPECT_TRUE(pantalla::abrirOpcion(*s, "5"));
  EXPECT_TRUE(pantalla::teclear(*s, codigo + "\r"));
  EXPECT_TRUE(s->contiene(datos::PREGUNTA_BORRAR, 10)) << s->volcado();
  return s;
}

// After the rewrite's silent key wait (its key echoed right after the S,
// whether the rewrite waited for the lock or not): the report, two more
// keys, the menu.
inline testing::AssertionResult terminarEliminacion(arnes::Sesion& s) {
  if (auto r = pantalla::teclear(s, "1"); !r) return r;
  if (s.texto(51, 10, 2) != "S1") return testing::AssertionFailure() << "key not after the answer\n" << s.volcado();
  if (!s.contiene(datos::ELIMINADO, 13)) return testing::AssertionFailure() << "not deleted\n" << s.volcado();
  if (auto r = pantalla::teclearTodo(s, {"2", "3"}); !r) return r;
  if (!s.contiene(pantalla::MENU, 3)) return testing::AssertionFailure() << "no menu\n" << s.volcado();
  return testing::AssertionSuccess();
}

// Bytes in a file so far, -1 when it does not exist.
inline long long tamanoDe(const std::string& ruta) {
  struct stat datos;
  return stat(ruta.c_str(), &datos) == 0 ? static_cast<long long>(datos.st_size) : -1;
}

// Starts a deletion of student `codigo` and stops it with SIGSTOP inside its
// rewrite: the scratch file holds copied records and the register has not
// been replaced yet, so the deletion holds the lock. `preparar` lays the
// register down before each try; a try that misses (the rewrite ended first)
// starts again.
inline std::unique_ptr<arnes::Sesion> detenidaEnLaReescritura(const arnes::DirectorioTemporal& dir,
                                                              const std::function<void()>& preparar,
                                                              const std::string& codigo,
                                                              std::function<void()> antesDeExec = {}) {
  const std::string ruta = dir.archivo("ALUMNO.txt");
  const std::string temporal = dir.archivo("TEMPORAL.txt");
  for (int intento = 0; intento < 20; ++intento) {
    std::remove(temporal.c_str());
    preparar();
    const auto nodo = concurrencia::nodoDe(ruta);
    auto s = enLaPregunta(dir, codigo, antesDeExec);
    // Woken by the directory's changes, not spinning: the first write to the
    // copy, or the register replaced already.
    arnes::VigiaDirectorio vigia(dir.ruta());
    s->enviar("S");
    const bool cambio = vigia.esperarHasta([&] { return tamanoDe(temporal) > 0 || concurrencia::nodoDe(ruta) != nodo; },
                                           concurrencia::kPlazo);
    s->senalar(SIGSTOP);
    if (!cambio) return nullptr;
    if (!concurrencia::esperarDetenido(s->pid())) return nullptr;
    if (tamanoDe(temporal) > 0 && concurrencia::nodoDe(ruta) == nodo) return s;
    s->senalar(SIGCONT);
  }
  return nullptr;
}

inline std::unique_ptr<arnes::Sesion> detenidaEnLaReescritura(const arnes::DirectorioTemporal& dir,
                                                              const std::string& registro, const std::string& codigo) {
  return detenidaEnLaReescritura(
      dir, [&] { arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), registro); }, codigo);
}

}  // namespace sesiones
