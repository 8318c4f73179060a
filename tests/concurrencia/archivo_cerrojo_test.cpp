// The screens' entry and the record stream's scratch file, called directly:
// the comparison with what others stored since the scan (on the record grid
// even after a partial tail was cut and written over), the reopen of a
// replaced name, the stop signals held back while a lock is held, the hooks
// told of a wait, and which leftover scratch files are removed. The test's own lock
// (another open of the file) stands for another terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alta.h"
#include "alumno.h"
#include "archivo.h"
#include "archivo_entero.h"
#include "cerrojo.h"
#include "cerrojos.h"
#include "directorio.h"
#include "historial_archivo.h"
#include "reescritura.h"
#include "registros_crudos.h"
#include "registros_prueba.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t TAM = 8;
const char* const ARCHIVO = "REGISTRO.dat";
const char* const TEMPORAL = "TEMPORAL.txt";

std::string registro(char c) { return std::string(TAM, c); }

void agregarAlFinal(const char* nombre, const std::string& bytes) {
  const int fd = open(nombre, O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class ArchivoCerrojo : public arnes::EnDirectorioActual {
 protected:
  void TearDown() override {
    cerrar(flujo, false);
    cerrar(temporal);
    EnDirectorioActual::TearDown();
  }

  Flujo flujo;
  Temporal temporal;
};

// A student record whose code is nine times `c`.
std::string alumno(char c) {
  std::string r(registros::TAM_ALUMNO, '\0');
  r.replace(0, 9, 9, c);
  return r;
}

// What others do between a visit's scan and its entry, and what the entry
// finds: it looks at what was stored since the scan, on the record grid,
// and at the whole file when the name now holds another.
TEST_F(ArchivoCerrojo, LaEntradaComparaLoGuardadoDesdeElEscaneo) {
  struct Caso {
    const char* nombre;
    std::string antes;
    std::function<void()> entretanto;
    char nuevo;
    Agregado resultado;
    std::string despues;
  };
  const char* const ALUMNOS_TXT = "ALUMNO.txt";
  const Caso casos[] = {
      {"another stored the same code", alumno('a'), [&] { agregarAlFinal(ALUMNOS_TXT, alumno('x')); }, 'x',
       Agregado::Repetido, alumno('a') + alumno('x')},
      {"another stored other codes", alumno('a'),
       [&] { agregarAlFinal(ALUMNOS_TXT, alumno('b') + alumno('c')); }, 'x', Agregado::Hecho,
       alumno('a') + alumno('b') + alumno('c') + alumno('x')},
      // The scan stopped at a partial tail "xxx"; another cut it and stored
      // its record there: compared on the grid, the clash is found.
      {"a partial tail cut and written over", alumno('a') + "xxx",
       [&] {
         ASSERT_EQ(truncate(ALUMNOS_TXT, registros::TAM_ALUMNO), 0);
         agregarAlFinal(ALUMNOS_TXT, alumno('x'));
       },
       'x', Agregado::Repetido, alumno('a') + alumno('x')},
      {"a partial tail left: the entry lands on the record grid", alumno('a') + "xxx", [] {}, 'x', Agregado::Hecho,
       alumno('a') + alumno('x')},
      {"the name now names a file that holds the code", alumno('a'),
       [&] {
         arnes::escribirArchivo("otro", alumno('b') + alumno('x'));
         ASSERT_EQ(rename("otro", ALUMNOS_TXT), 0);
       },
       'x', Agregado::Repetido, alumno('b') + alumno('x')},
      {"the name now names a file without the code", alumno('x'),
       [&] {
         arnes::escribirArchivo("otro", alumno('b'));
         ASSERT_EQ(rename("otro", ALUMNOS_TXT), 0);
       },
       'x', Agregado::Hecho, alumno('b') + alumno('x')},
      {"the file was removed", alumno('a'), [&] { ASSERT_EQ(unlink(ALUMNOS_TXT), 0); }, 'x', Agregado::Hecho,
       alumno('x')},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    fs::remove(ARCHIVO_HISTORIAL);
    arnes::escribirArchivo(ALUMNOS_TXT, caso.antes);
    // The visit's scan for duplicates, read to the end.
    ASSERT_TRUE(abrirLecturaAgregado(flujo, ALUMNOS_TXT));
    char buffer[registros::TAM_ALUMNO];
    while (leerRegistro(flujo, buffer, registros::TAM_ALUMNO)) {}
    caso.entretanto();
    const std::string nuevo = alumno(caso.nuevo);
    EXPECT_EQ(agregarComoCambio(flujo, ALUMNOS, nuevo.data(), alumnoConCodigo, nuevo.data(), nullptr, {"prueba"}),
              caso.resultado);
    EXPECT_EQ(arnes::leerArchivoOVacio(ALUMNOS_TXT), caso.despues);
    ASSERT_TRUE(cerrar(flujo, false));
  }
}

bool paradasBloqueadas() {
  sigset_t actual;
  sigprocmask(SIG_BLOCK, nullptr, &actual);
  return sigismember(&actual, SIGTSTP) && sigismember(&actual, SIGTTIN) && sigismember(&actual, SIGTTOU);
}

// A lock held elsewhere is reported busy without waiting; while this
// process holds locks the stop signals are blocked, and only when the last
// one is released are they let through again.
TEST_F(ArchivoCerrojo, LasParadasEsperanMientrasHayCerrojos) {
  arnes::escribirArchivo(ARCHIVO, registro('a'));
  arnes::escribirArchivo("OTRO.dat", registro('b'));
  const int uno = open(ARCHIVO, O_RDWR);
  const int dos = open("OTRO.dat", O_RDWR);
  {
    concurrencia::CerrojoPrueba ajeno(ARCHIVO);
    errno = 0;
    EXPECT_FALSE(intentarBloquear(uno, true));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_FALSE(paradasBloqueadas()) << "nothing held, nothing blocked";
  }
  ASSERT_TRUE(bloquearArchivo(uno));
  EXPECT_TRUE(paradasBloqueadas());
  ASSERT_TRUE(intentarBloquear(dos, true));
  EXPECT_FALSE(concurrencia::libre(ARCHIVO));
  desbloquearArchivo(uno);
  EXPECT_TRUE(concurrencia::libre(ARCHIVO));
  EXPECT_TRUE(paradasBloqueadas()) << "one lock still held";
  desbloquearArchivo(dos);
  EXPECT_FALSE(paradasBloqueadas());
  desbloquearArchivo(dos);  // twice: no harm, nothing unblocked that was not blocked
  EXPECT_FALSE(paradasBloqueadas());
  close(uno);
  close(dos);
}

// What the lock layer told its hooks, in order.
struct Avisos {
  std::mutex cerrojo;
  std::condition_variable cambio;
  std::vector<std::string> vistos;

  void anotar(const char* que) {
    std::lock_guard<std::mutex> guarda(cerrojo);
    vistos.push_back(que);
    cambio.notify_all();
  }
  std::vector<std::string> hasta(size_t cuantos) {
    std::unique_lock<std::mutex> guarda(cerrojo);
    cambio.wait_for(guarda, concurrencia::kPlazo, [&] { return vistos.size() >= cuantos; });
    return vistos;
  }
} avisos;

// A lock taken at once tells nothing; one that another holds is told as
// "waiting" before the wait and "over" once it is taken, and not before the
// other lets go. While it waits, holding no lock, a stop is not held back.
TEST_F(ArchivoCerrojo, UnaEsperaSeCuentaAntesYDespues) {
  alEsperarCerrojo([] { avisos.anotar(paradasBloqueadas() ? "esperando, paradas retenidas" : "esperando"); },
                   [] { avisos.anotar("terminada"); });
  avisos.vistos.clear();
  arnes::escribirArchivo(ARCHIVO, registro('a'));
  const int fd = open(ARCHIVO, O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(bloquearArchivo(fd));
  desbloquearArchivo(fd);
  EXPECT_TRUE(avisos.hasta(0).empty());

  std::future<bool> tomado;  // declared first, so the lock below is let go before it is awaited
  auto ajeno = std::make_unique<concurrencia::CerrojoPrueba>(ARCHIVO);
  tomado = std::async(std::launch::async, [fd] {
    const bool hecho = bloquearArchivo(fd);
    if (hecho) desbloquearArchivo(fd);
    return hecho;
  });
  EXPECT_EQ(avisos.hasta(1), std::vector<std::string>{"esperando"});
  EXPECT_EQ(tomado.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "taken while held";
  ajeno.reset();
  ASSERT_EQ(tomado.wait_for(concurrencia::kPlazo), std::future_status::ready);
  EXPECT_TRUE(tomado.get());
  EXPECT_EQ(avisos.hasta(2), (std::vector<std::string>{"esperando", "terminada"}));
  alEsperarCerrojo(nullptr, nullptr);
  close(fd);
}

// Which leftovers under the scratch name are cleared for a new scratch file,
// that a name taken by anything else gives the scratch file a name of its
// own beside it (the leftover untouched), and that the new one has the
// model's mode before anything is written.
TEST_F(ArchivoCerrojo, UnTemporalSobranteSeQuitaSoloSiEsPropioYLibre) {
  struct Caso {
    const char* nombre;
    std::function<int()> preparar;  // returns a descriptor to keep open, or -1
    bool nombrePropio;              // the name is left to what was there
    bool necesitaRoot;
  };
  const Caso casos[] = {
      {"none", [] { return -1; }, false, false},
      {"this user's, left by a rewrite cut short",
       [] {
         arnes::escribirArchivo(TEMPORAL, "resto");
         return -1;
       },
       false, false},
      {"this user's, held by a rewrite in course",
       [] {
         arnes::escribirArchivo(TEMPORAL, "en curso");
         const int fd = open(TEMPORAL, O_RDWR);
         struct flock c {};
         c.l_type = F_WRLCK;
         c.l_whence = SEEK_SET;
         fcntl(fd, F_OFD_SETLK, &c);
         return fd;
       },
       true, false},
      {"another user's",
       [] {
         arnes::escribirArchivo(TEMPORAL, "ajeno");
         [[maybe_unused]] const int dado = chown(TEMPORAL, 4242, 4242);
         return -1;
       },
       true, true},
      {"a symbolic link",
       [] {
         [[maybe_unused]] const int hecho = symlink(ARCHIVO, TEMPORAL);
         return -1;
       },
       true, false},
  };
  arnes::escribirArchivo(ARCHIVO, registro('a'));
  chmod(ARCHIVO, 0640);
  const int modelo = open(ARCHIVO, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(modelo, 0);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    if (caso.necesitaRoot && geteuid() != 0) continue;
    std::error_code ec;
    fs::remove(TEMPORAL, ec);
    const int abierto = caso.preparar();
    struct stat antes {};
    const bool habia = lstat(TEMPORAL, &antes) == 0;
    ASSERT_TRUE(crearTemporal(temporal, TEMPORAL, modelo)) << strerror(errno);
    const std::string nombre = temporal.nombre;
    if (caso.nombrePropio) {
      EXPECT_EQ(nombre.rfind(std::string(TEMPORAL) + ".", 0), 0u) << nombre;
      struct stat despues {};
      ASSERT_EQ(lstat(TEMPORAL, &despues), 0) << "left where it was";
      EXPECT_TRUE(habia && despues.st_ino == antes.st_ino && despues.st_size == antes.st_size);
    } else {
      EXPECT_EQ(nombre, TEMPORAL);
    }
    struct stat datos;
    ASSERT_EQ(stat(nombre.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, 0640u);
    EXPECT_EQ(datos.st_size, 0);
    EXPECT_FALSE(concurrencia::libre(nombre)) << "locked while it is written";
    descartarTemporal(temporal);
    EXPECT_FALSE(arnes::existe(nombre));
    if (abierto >= 0) close(abierto);
  }
  close(modelo);
}

}  // namespace
