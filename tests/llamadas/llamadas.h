// Running a program with the call-noting library preloaded, and reading what
// it noted.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alcanzable.h"
#include "arnes.h"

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

}  // namespace llamadas
