// pregunta2 running out of memory while it loads the list: a message on the
// screen, the terminal as the shell left it, status 0, the register as it was.
//
// The program is stopped just before it opens the register (the preloaded
// library does it), its data limit is set to what it uses at that moment, and
// it goes on: every node it then needs must come from memory it does not
// have. This works under the sanitizers as well, whose runtime cannot start
// under a limit set before it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "archivo_entero.h"
#include "arnes.h"
#include "esperas.h"
#include "llamadas.h"
#include "registros_crudos.h"

namespace {

constexpr const char* SIN_MEMORIA = "No hay memoria suficiente para cargar la lista de alumnos.";

// Field `campo` of /proc/PID/status, in the units it is given in.
long long estado(pid_t pid, const std::string& campo) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string linea; std::getline(f, linea);)
    if (linea.rfind(campo + ":", 0) == 0) return std::stoll(linea.substr(campo.size() + 1));
  return -1;
}

// Students enough that their nodes need far more than any allocator keeps in
// reserve.
std::string registro(int cuantos) {
  std::string bytes;
  for (int i = 0; i < cuantos; ++i) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "%08dA", i);
    bytes += registros::registro(registros::Alumno{codigo, "Ruiz", "Ana", 20 + i % 30});
  }
  return bytes;
}

TEST(MemoriaPregunta2, SinMemoriaAlCargarAvisaYTermina) {
  arnes::DirectorioTemporal dir;
  const std::string bytes = registro(100000);
  arnes::escribirArchivo(dir.archivo("ALUMNO.txt"), bytes);

  // A shell notes the terminal's modes before the program starts.
  arnes::Sesion s(
      llamadas::conLibreria({.programa = "/bin/sh",
                             .argumentos = {"-c", std::string("stty -g > modos.antes; exec ") + RUTA_PREGUNTA2},
                             .directorio = dir.ruta()},
                            "", "ALUMNO.txt", "allocator_may_return_null=1"));
  ASSERT_TRUE(arnes::esperarDetenido(s.pid(), arnes::kPlazo))
      << "pregunta2 never came to open ALUMNO.txt" << s.volcado();

  rlimit antes{};
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_DATA, nullptr, &antes), 0) << std::strerror(errno);
  const long long datosKib = estado(s.pid(), "VmData");
  ASSERT_GT(datosKib, 0);
  const rlimit tope{static_cast<rlim_t>(datosKib) * 1024, antes.rlim_max};
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_DATA, &tope, nullptr), 0) << std::strerror(errno);
  s.senalar(SIGCONT);

  ASSERT_TRUE(s.esperarInactivo()) << s.volcado();
  ASSERT_FALSE(s.terminado()) << "pregunta2 ended without waiting for a key, status " << s.codigoSalida() << ", signal "
                              << s.senalFinal() << s.volcado();
  EXPECT_EQ(s.linea(1), SIN_MEMORIA + std::string(80 - std::strlen(SIN_MEMORIA), ' ')) << s.volcado();
  for (int fila = 2; fila <= arnes::kFilas; ++fila) EXPECT_EQ(s.linea(fila), std::string(80, ' ')) << fila;
  EXPECT_EQ(s.cursor(), (arnes::Posicion{static_cast<int>(std::strlen(SIN_MEMORIA)) + 1, 1}));

  // Memory back for the end: the sanitizer's leak check needs some.
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_DATA, &antes, nullptr), 0) << std::strerror(errno);
  s.enviar("k");
  ASSERT_TRUE(s.esperarFin()) << s.volcado();
  EXPECT_EQ(s.codigoSalida(), 0) << "signal " << s.senalFinal();
  EXPECT_EQ(s.caracter(static_cast<int>(std::strlen(SIN_MEMORIA)) + 1, 1), "k")
      << "the key is echoed after the message";
  std::string modos = arnes::leerArchivoOVacio(dir.archivo("modos.antes"));
  while (!modos.empty() && modos.back() == '\n') modos.pop_back();
  EXPECT_EQ(arnes::comoStty(s.modos()), modos) << "the terminal's modes as the shell left them";
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("ALUMNO.txt")), bytes) << "the register is only read";
}

}  // namespace
