// Running a program with the call-noting library preloaded, and reading what
// it noted.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alcanzable.h"
#include "arnes.h"
#include "esperas.h"

namespace llamadas {

// One noted call: "<pid> <call> k=v ...".
struct Llamada {
  long pid = 0;
  std::string nombre;
  std::map<std::string, std::string> campos;
  std::string linea;  // as noted, for failure messages

  std::string operator[](const std::string& campo) const {
    auto i = campos.find(campo);
    return i == campos.end() ? "" : i->second;
  }
  bool bien() const { return (*this)["r"].rfind('-', 0) != 0; }  // the call did not fail
};

// One noted line taken apart.
inline Llamada llamadaDe(const std::string& linea) {
  std::istringstream partes(linea);
  Llamada l;
  l.linea = linea;
  partes >> l.pid >> l.nombre;
  for (std::string campo; partes >> campo;) {
    const auto igual = campo.find('=');
    if (igual != std::string::npos) l.campos[campo.substr(0, igual)] = campo.substr(igual + 1);
  }
  return l;
}

// The calls noted in the log at `ruta`, in order.
inline std::vector<Llamada> leer(const std::string& ruta) {
  std::vector<Llamada> lista;
  std::ifstream f(ruta);
  for (std::string linea; std::getline(f, linea);) lista.push_back(llamadaDe(linea));
  return lista;
}

// Calls of a made-up log, for the tests of the checkers themselves.
inline std::vector<Llamada> deLineas(const std::vector<std::string>& lineas) {
  std::vector<Llamada> lista;
  for (const std::string& linea : lineas) lista.push_back(llamadaDe(linea));
  return lista;
}

// The options that preload the library into the program (and every program
// it starts), noting into `registro` when it is not empty and stopping the
// process before it opens a file named `parar` when that is not empty. The
// sanitizer runtime, which wants to be first, is told the preload is meant;
// `masAsan` adds options of its own.
inline arnes::Opciones conLibreria(arnes::Opciones o, const std::string& registro, const std::string& parar = "",
                                   const std::string& masAsan = "") {
  o.entorno["LD_PRELOAD"] = RUTA_REGISTRO_LLAMADAS;
  if (!registro.empty()) o.entorno["LLAMADAS_ARCHIVO"] = registro;
  if (!parar.empty()) o.entorno["LLAMADAS_PARAR"] = parar;
  const char* heredadas = std::getenv("ASAN_OPTIONS");
  std::string asan = heredadas ? heredadas : "";
  for (const std::string& opcion : {std::string("verify_asan_link_order=0"), masAsan})
    if (!opcion.empty()) asan += (asan.empty() ? "" : ":") + opcion;
  o.entorno["ASAN_OPTIONS"] = asan;
  return o;
}

// To options made by conLibreria: the process stops itself (SIGSTOP) once,
// just before its first read of a file opened as `nombre` at or past byte
// `desde`, in the middle of a scan of that file.
inline arnes::Opciones conParadaEnLectura(arnes::Opciones o, const std::string& nombre, long long desde) {
  o.entorno["LLAMADAS_PARAR_LECTURA"] = nombre;
  o.entorno["LLAMADAS_PARAR_BYTE"] = std::to_string(desde);
  return o;
}

// To options made by conLibreria: the process stops itself (SIGSTOP) just
// before its `n`-th noted call (1-based, counted as lines of its log), so a
// test can kill it at a chosen call.
inline arnes::Opciones conParadaEnLlamada(arnes::Opciones o, long n) {
  o.entorno["LLAMADAS_PARAR_LLAMADA"] = std::to_string(n);
  return o;
}

// Where a sweep of kills stops a process whose whole run noted `lista` (its
// own lines only), as call numbers for conParadaEnLlamada, from the
// `desde`-th call on: each of them when they are no more than `cuantas`;
// otherwise about `cuantas` spread evenly, always with the first and last,
// plus each rename, truncation and sync and the first and last write of
// each regular file: the steps of the change, each killed right before it
// (and so right after the one before) whatever the spacing.
inline std::vector<long> llamadasElegidas(const std::vector<Llamada>& lista, long desde = 1, long cuantas = 40) {
  const long n = static_cast<long>(lista.size());
  std::set<long> k;
  if (n - desde + 1 <= cuantas) {
    for (long i = desde; i <= n; ++i) k.insert(i);
    return {k.begin(), k.end()};
  }
  for (long i = 0; i < cuantas; ++i) k.insert(desde + (n - desde) * i / (cuantas - 1));
  std::map<std::string, std::pair<long, long>> escrituras;  // inode: its first and last write
  for (long i = desde; i <= n; ++i) {
    const Llamada& l = lista[static_cast<size_t>(i - 1)];
    const std::string& que = l.nombre;
    if (que == "rename" || que == "ftruncate" || que == "fsync" || que == "fdatasync" || que == "syncfs")
      k.insert(i);
    else if ((que == "write" || que == "pwrite") && l["tipo"] == "reg") {
      auto [e, nueva] = escrituras.try_emplace(l["ino"], i, i);
      if (!nueva) e->second.second = i;
    }
  }
  for (const auto& [ino, primeraYUltima] : escrituras) {
    k.insert(primeraYUltima.first);
    k.insert(primeraYUltima.second);
  }
  return {k.begin(), k.end()};
}

// The lines of `lista` noted by its first process (the program the test
// started, not a program it ran in turn).
inline std::vector<Llamada> delPrimero(const std::vector<Llamada>& lista) {
  std::vector<Llamada> suyas;
  if (lista.empty()) return suyas;
  for (const Llamada& l : lista)
    if (l.pid == lista.front().pid) suyas.push_back(l);
  return suyas;
}

// Waits until the program of `s`, run under conParadaEnLlamada, has stopped
// itself at its call, reading its output meanwhile so that no write to the
// terminal blocks it on the way.
inline ::testing::AssertionResult esperarDetenido(arnes::Sesion& s) {
  const auto detenido = [&] {
    s.recibir();
    return arnes::estadoDe(s.pid()) == 'T';
  };
  if (!arnes::esperarHasta(detenido, arnes::kPlazo))
    return ::testing::AssertionFailure() << "it never stopped at its call\n" << s.volcado();
  return ::testing::AssertionSuccess();
}

// For a session started with conParadaEnLlamada: waits as esperarDetenido,
// then kills the program there (SIGKILL) and reaps it.
inline ::testing::AssertionResult matarDetenido(arnes::Sesion& s) {
  if (::testing::AssertionResult r = esperarDetenido(s); !r) return r;
  s.senalar(SIGKILL);
  if (!s.esperarFin()) return ::testing::AssertionFailure() << "not ended by SIGKILL\n" << s.volcado();
  return ::testing::AssertionSuccess();
}

// To options made by conLibreria: reads of a file opened as `nombre` fail
// with EIO at and past byte `desde`, through the `apertura`-th open of that
// name in the process and every later one.
inline arnes::Opciones conLecturaFallida(arnes::Opciones o, const std::string& nombre, int apertura, long long desde) {
  o.entorno["LLAMADAS_FALLA_LECTURA"] = nombre;
  o.entorno["LLAMADAS_FALLA_APERTURA"] = std::to_string(apertura);
  o.entorno["LLAMADAS_FALLA_BYTE"] = std::to_string(desde);
  return o;
}

// To options made by conLibreria, for a program run as another user: the
// library preloaded from a copy that every user can reach (the log's
// directory must let that user write, too).
inline arnes::Opciones conLibreriaAlcanzable(arnes::Opciones o) {
  o.entorno["LD_PRELOAD"] = arnes::copiaAlcanzable(RUTA_REGISTRO_LLAMADAS);
  return o;
}

// To options made by conLibreria: every lock request succeeds without being
// taken, as on a file system whose locks exclude nothing.
inline arnes::Opciones conCerrojosFalsos(arnes::Opciones o) {
  o.entorno["LLAMADAS_CERROJOS_FALSOS"] = "1";
  return o;
}

// To options made by conLibreria: `veces` opens of a path named `nombre`,
// from its `desde`-th open in the process on, fail with `error`, as right
// after another client of a share replaced the file; with `enFstat` the
// opens succeed and the fstat that follows each fails instead.
inline arnes::Opciones conAperturaFallida(arnes::Opciones o, const std::string& nombre, int error, int veces,
                                          int desde = 1, bool enFstat = false) {
  if (enFstat) o.entorno["LLAMADAS_FALLA_ABRIR_EN"] = "fstat";
  o.entorno["LLAMADAS_FALLA_ABRIR"] = nombre;
  o.entorno["LLAMADAS_FALLA_ABRIR_ERRNO"] = std::to_string(error);
  o.entorno["LLAMADAS_FALLA_ABRIR_VECES"] = std::to_string(veces);
  o.entorno["LLAMADAS_FALLA_ABRIR_DESDE"] = std::to_string(desde);
  return o;
}

// To options made by conLibreria: the `n`-th write to a regular file in the
// process (1-based) fails with ENOSPC, and with it `veces` in all (0: every
// later one too, a disk that stays full).
inline arnes::Opciones conDiscoLleno(arnes::Opciones o, long n, long veces = 1) {
  o.entorno["LLAMADAS_FALLA_ESCRITURA"] = std::to_string(n);
  o.entorno["LLAMADAS_FALLA_ESCRITURA_VECES"] = std::to_string(veces);
  return o;
}

// A whole run of `opciones` under the library: its status, and the calls of
// its first process.
inline int correrNotando(const arnes::Opciones& opciones, std::vector<Llamada>& lista) {
  arnes::DirectorioTemporal registro;
  arnes::Sesion s(conLibreria(opciones, registro.archivo("llamadas.log")));
  EXPECT_TRUE(s.esperarFin()) << s.volcado();
  lista = delPrimero(leer(registro.archivo("llamadas.log")));
  return s.codigoSalida();
}

}  // namespace llamadas
