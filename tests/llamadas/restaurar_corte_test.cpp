// respaldo and restaurar followed through the calls the preloaded library
// notes. A restore replaces the three record files as one change: killed at
// any call, the next order leaves the register as before or as the copy,
// never between, and one killed before its pending line leaves no copy of a
// file behind once the next order has run. A copy killed at any call never
// shows half a copy under its name. And a copy taken while another program
// changes the register (an import, pregunta1's entry or deletion) is one
// state the register passed through: the program is stopped at a chosen call
// with its locks held, the copy waits for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "disco.h"
#include "historial_prueba.h"
#include "llamadas.h"
#include "proceso.h"
#include "registros_crudos.h"

namespace {

using llamadas::Diario;
using llamadas::inodo;
using llamadas::Llamada;

const char* const ARCHIVOS[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"};

struct Registro {
  std::string de[3];
  bool operator==(const Registro&) const = default;
};

std::string codigo(int i) {
  std::string c = std::to_string(10000000 + i);
  return c + "A";
}

// A register of `alumnos` students, a course and a grade of each.
Registro registroDe(int alumnos, const char* apellido) {
  Registro r;
  for (int i = 0; i < alumnos; ++i) {
    r.de[0] += registros::alumno(codigo(i), apellido, "Ana", i % 61);
    r.de[2] += registros::nota(codigo(i), "AB123C", {i % 21});
  }
  r.de[1] = registros::curso("AB123C", "Fisica", 4);
  return r;
}

void poner(const arnes::DirectorioTemporal& dir, const Registro& r) {
  for (int i = 0; i < 3; ++i) arnes::escribirArchivo(dir.archivo(ARCHIVOS[i]), r.de[i]);
}

Registro leer(const arnes::DirectorioTemporal& dir) {
  Registro r;
  for (int i = 0; i < 3; ++i) r.de[i] = arnes::leerArchivoOVacio(dir.archivo(ARCHIVOS[i]));
  return r;
}

arnes::Opciones opciones(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos) {
  return {.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()};
}

int correr(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
           arnes::Resultado* resultado = nullptr) {
  const arnes::Resultado r =
      arnes::ejecutar({.programa = RUTA_REGISTRO, .argumentos = argumentos, .directorio = dir.ruta()}, "");
  if (resultado) *resultado = r;
  return r.estado;
}

// A whole run of registro in `dir` under the library: its status, and its calls.
int correrNotando(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos, std::vector<Llamada>& lista) {
  return llamadas::correrNotando(opciones(dir, argumentos), lista);
}

::testing::AssertionResult matarEn(const arnes::DirectorioTemporal& dir, const std::vector<std::string>& argumentos,
                                   long k) {
  arnes::Sesion s(llamadas::conParadaEnLlamada(llamadas::conLibreria(opciones(dir, argumentos), ""), k));
  return llamadas::matarDetenido(s);
}

std::map<std::string, std::string> inodos(const arnes::DirectorioTemporal& dir) {
  std::map<std::string, std::string> ahora;
  for (const char* nombre : ARCHIVOS) ahora[nombre] = inodo(dir.archivo(nombre));
  return ahora;
}

std::string faltas(const Diario& diario, const std::vector<Llamada>& lista) {
  std::string todas;
  for (const std::string& f : diario.faltas()) todas += f + "\n";
  if (todas.empty()) return "";
  for (const Llamada& l : lista) todas += "  " + l.linea + "\n";
  return todas;
}

// The calls of `lista` with the order's journal judged (disco.h): what a
// power cut at each could leave, by the rules every change keeps.
std::string juzgar(const std::map<std::string, std::string>& antes, const std::string& historialIno,
                   const std::string& historialAntes, const std::string& historialDespues,
                   const std::vector<Llamada>& lista) {
  Diario diario(antes, {}, historialIno, historialAntes, historialDespues);
  for (const Llamada& l : lista) diario.ver(l);
  return faltas(diario, lista);
}

// Names left beside the register that are no file of it: copies of a file.
std::vector<std::string> sobrantes(const arnes::DirectorioTemporal& dir) {
  std::vector<std::string> nombres;
  for (const auto& e : std::filesystem::directory_iterator(dir.ruta()))
    if (e.path().filename().string().rfind("TEMPORAL", 0) == 0) nombres.push_back(e.path().filename());
  return nombres;
}

// A register with a history, the copy of another register beside it.
struct Fijo {
  Registro antes = registroDe(3000, "Perez"), copiado = registroDe(2000, "Gomez");
  std::string copia;  // the copy's bytes
  Fijo() {
    arnes::DirectorioTemporal otro;
    poner(otro, copiado);
    EXPECT_EQ(correr(otro, {"respaldo", "copia.tar"}), 0);
    copia = arnes::leerArchivoOVacio(otro.archivo("copia.tar"));
  }
  void preparar(const arnes::DirectorioTemporal& dir) const {
    poner(dir, antes);
    arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
    arnes::escribirArchivo(dir.archivo("copia.tar"), copia);
    arnes::escribirArchivo(dir.archivo("fila.csv"), "codigo,apellido,nombre,edad\n99999999Z,Sol,Luz,9\n");
    EXPECT_EQ(correr(dir, {"importar", "alumnos", "fila.csv"}), 0);
  }
  Registro antesConFila() const {
    Registro r = antes;
    r.de[0] += registros::alumno("99999999Z", "Sol", "Luz", 9);
    return r;
  }
};

bool muestraLaRestauracion(const arnes::DirectorioTemporal& dir) {
  arnes::Resultado r;
  correr(dir, {"historial", "--formato", "json"}, &r);
  return r.salida.find(R"("orden":["restaurar","copia.tar"])") != std::string::npos;
}

TEST(RestaurarCorte, MatadoEnCualquierLlamadaElRegistroQuedaAntesOComoLaCopia) {
  const Fijo fijo;
  const Registro antes = fijo.antesConFila();
  std::vector<Llamada> entera;
  long pendiente = 0;  // the call that writes the pending line
  {
    arnes::DirectorioTemporal dir;
    fijo.preparar(dir);
    const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    const std::string ino = inodo(dir.archivo("HISTORIAL.txt"));
    const auto ahora = inodos(dir);
    ASSERT_EQ(correrNotando(dir, {"restaurar", "copia.tar"}, entera), 0);
    ASSERT_TRUE(leer(dir) == fijo.copiado);
    EXPECT_EQ(juzgar(ahora, ino, historial, arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")), entera), "");
    for (std::size_t i = 0; i < entera.size() && pendiente == 0; ++i)
      if (llamadas::esEscritura(entera[i]) && entera[i]["ino"] == ino) pendiente = static_cast<long>(i + 1);
    ASSERT_GT(pendiente, 0);
  }
  int quedoAntes = 0, quedoCopia = 0, completados = 0;
  for (const long k : llamadas::llamadasElegidas(entera, 1, 30)) {
    SCOPED_TRACE("killed before call " + std::to_string(k) + " of " + std::to_string(entera.size()) + ": " +
                 entera[static_cast<std::size_t>(k - 1)].linea);
    arnes::DirectorioTemporal dir;
    fijo.preparar(dir);
    ASSERT_TRUE(matarEn(dir, {"restaurar", "copia.tar"}, k));
    const bool pendienteEscrita = k > pendiente;
    const Registro matado = leer(dir);
    // verificar foretells, and touches nothing.
    arnes::Resultado v;
    correr(dir, {"verificar"}, &v);
    EXPECT_TRUE(leer(dir) == matado) << "verificar changed the register";
    if (pendienteEscrita && matado != fijo.copiado) {
      EXPECT_NE(v.salida.find("(restaurar copia.tar); la proxima orden que cambie el registro lo completara"),
                std::string::npos)
          << v.salida;
    }
    // The next order settles it, followed as a power cut could cut it.
    const auto ahora = inodos(dir);
    const std::string historial = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
    const std::string ino = inodo(dir.archivo("HISTORIAL.txt"));
    std::vector<Llamada> asiento;
    correrNotando(dir, {"historial"}, asiento);
    EXPECT_EQ(juzgar(ahora, ino, historial, arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")), asiento), "");
    const Registro quedo = leer(dir);
    const bool comoLaCopia = quedo == fijo.copiado;
    EXPECT_TRUE(comoLaCopia || quedo == antes) << "the register is neither as before nor as the copy";
    // Once its pending line is on disk every copy is whole: it only goes forward.
    EXPECT_EQ(comoLaCopia, pendienteEscrita);
    EXPECT_EQ(muestraLaRestauracion(dir), comoLaCopia) << "historial shows the restore exactly when it landed";
    EXPECT_EQ(sobrantes(dir), std::vector<std::string>()) << "a copy of a file left behind";
    (comoLaCopia ? quedoCopia : quedoAntes)++;
    completados += comoLaCopia && matado != fijo.copiado;
  }
  std::cout << "restaurar killed at " << quedoAntes + quedoCopia << " calls of " << entera.size() << ": "
            << quedoAntes << " left the register before, " << quedoCopia << " as the copy, " << completados
            << " of them finished by the next order\n";
  EXPECT_GT(quedoAntes, 0);
  EXPECT_GT(completados, 0) << "no kill left the restore half done: the roll forward went unchecked";
}

// A copy killed at any call: the name holds the copy that was there before,
// whole, or the new one, whole; the next copy clears what the killed one left.
TEST(RestaurarCorte, UnaCopiaMatadaNuncaDejaMediaCopiaConSuNombre) {
  const Fijo fijo;
  arnes::DirectorioTemporal modelo;
  fijo.preparar(modelo);
  const std::string vieja = fijo.copia;  // the copy under the name before: another register's
  std::vector<Llamada> entera;
  llamadas::Disco disco({{"copia.tar", inodo(modelo.archivo("copia.tar"))}});
  ASSERT_EQ(correrNotando(modelo, {"respaldo", "copia.tar"}, entera), 0);
  const std::string nueva = arnes::leerArchivoOVacio(modelo.archivo("copia.tar"));
  // A power cut at any call leaves the copy before or the new one whole under the name.
  for (const Llamada& l : entera) {
    if (l.nombre == "rename" && l.bien() && llamadas::base(l["destino"]) == "copia.tar") {
      EXPECT_TRUE(disco.enDisco(l["ino"])) << "put under its name before all of it was on disk: " << l.linea;
    }
    disco.ver(l);
  }
  EXPECT_TRUE(disco.asentado("copia.tar")) << "its name not synced after the rename";
  int vieja_ = 0, nueva_ = 0;
  for (const long k : llamadas::llamadasElegidas(entera, 1, 25)) {
    SCOPED_TRACE("killed before call " + std::to_string(k) + ": " + entera[static_cast<std::size_t>(k - 1)].linea);
    arnes::DirectorioTemporal dir;
    fijo.preparar(dir);
    ASSERT_TRUE(matarEn(dir, {"respaldo", "copia.tar"}, k));
    const std::string queda = arnes::leerArchivoOVacio(dir.archivo("copia.tar"));
    // The entries carry the files' times: a new copy is told by its size, and checked whole.
    EXPECT_TRUE(queda == vieja || queda.size() == nueva.size()) << "half a copy under its name: " << queda.size();
    (queda == vieja ? vieja_ : nueva_)++;
    arnes::Resultado r;
    EXPECT_EQ(correr(dir, {"restaurar", "--simular", "copia.tar"}, &r), 0) << "not a whole copy: " << r;
    EXPECT_EQ(correr(dir, {"respaldo", "copia.tar"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.archivo("copia.tar.incompleto")));
  }
  EXPECT_GT(vieja_, 0);
  EXPECT_GT(nueva_, 0);
}

// The call at which `argumentos` first writes ALUMNO.txt: its change begun,
// its locks held.
long primeraEscrituraDeAlumnos(const arnes::DirectorioTemporal& modelo, const std::vector<std::string>& argumentos) {
  arnes::DirectorioTemporal copia;
  for (const auto& e : std::filesystem::directory_iterator(modelo.ruta()))
    std::filesystem::copy_file(e.path(), copia.archivo(e.path().filename().string()));
  const std::string ino = inodo(copia.archivo("ALUMNO.txt"));
  std::vector<Llamada> lista;
  EXPECT_EQ(correrNotando(copia, argumentos, lista), 0);
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (llamadas::esEscritura(lista[i]) && lista[i]["ino"] == ino) return static_cast<long>(i + 1);
  ADD_FAILURE() << "it never wrote ALUMNO.txt";
  return 0;
}

Registro deLaCopia(const std::string& tar, std::string* historial = nullptr) {
  arnes::DirectorioTemporal x;
  arnes::escribirArchivo(x.archivo("c.tar"), tar);
  EXPECT_EQ(arnes::ejecutar({.programa = "/bin/sh", .argumentos = {"-c", "tar -xf c.tar"}, .directorio = x.ruta()})
                .estado,
            0);
  if (historial) *historial = arnes::leerArchivoOVacio(x.archivo("HISTORIAL.txt"));
  return leer(x);
}

// A copy taken while an import is halfway through its change: the import
// stopped at its first write with its locks held, the copy started, seen
// waiting for it, the import let go. The copy is the register after the
// import, whole; killed there instead, the import is taken back by the copy's
// own settle, and the copy is the register before it.
TEST(RestaurarCorte, UnaCopiaEsUnEstadoPorElQuePasoElRegistro) {
  const std::vector<std::string> importar = {"importar", "--reemplazar", "alumnos", "filas.csv"};
  std::string filas = "codigo,apellido,nombre,edad\n";
  for (int i = 0; i < 3000; i += 2) filas += codigo(i) + ",Ruiz,Eva,7\n";
  filas += "88888888Y,Sol,Luz,9\n";
  const Registro antes = registroDe(3000, "Perez");
  Registro despues = antes;
  for (int i = 0; i < 3000; i += 2)
    despues.de[0].replace(static_cast<std::size_t>(i) * 59, 59, registros::alumno(codigo(i), "Ruiz", "Eva", 7));
  despues.de[0] += registros::alumno("88888888Y", "Sol", "Luz", 9);
  for (const bool matar : {false, true}) {
    SCOPED_TRACE(matar ? "the import killed" : "the import let go");
    arnes::DirectorioTemporal dir;
    poner(dir, antes);
    arnes::escribirArchivo(dir.archivo("filas.csv"), filas);
    const long k = primeraEscrituraDeAlumnos(dir, importar);
    arnes::Sesion cambio(llamadas::conParadaEnLlamada(llamadas::conLibreria(opciones(dir, importar), ""), k));
    ASSERT_TRUE(llamadas::esperarDetenido(cambio));
    if (matar) {
      cambio.senalar(SIGKILL);
      ASSERT_TRUE(cambio.esperarFin());
    }
    arnes::Sesion copia(opciones(dir, {"respaldo", "copia.tar"}));
    if (!matar) {
      ASSERT_TRUE(copia.esperarTexto("otro programa esta cambiando ALUMNO.txt; se espera a que termine"))
          << copia.volcado();
      cambio.senalar(SIGCONT);
      ASSERT_TRUE(cambio.esperarFin());
      EXPECT_EQ(cambio.codigoSalida(), 0);
    }
    ASSERT_TRUE(copia.esperarFin()) << copia.volcado();
    EXPECT_EQ(copia.codigoSalida(), 0) << copia.volcado();
    std::string historial;
    const Registro copiado = deLaCopia(arnes::leerArchivoOVacio(dir.archivo("copia.tar")), &historial);
    EXPECT_TRUE(copiado == (matar ? antes : despues)) << "the copy is no state the register passed through";
    EXPECT_EQ(historial::marcas(historial), std::vector<std::string>({matar ? "no hecho" : "hecho"}));
    EXPECT_TRUE(leer(dir) == copiado);
  }
}

// --- pregunta1's changes ----------------------------------------------------

// One of pregunta1's changes as keys from the menu back to it: those before
// the change, the one that makes it, and those after; its words in the
// history, and the register it leaves.
struct Visita {
  const char* caso;
  std::vector<std::string> antes;
  std::string cambia;
  std::vector<std::string> despues;
  std::vector<std::string> orden;
  Registro (*queda)(Registro);
};

const registros::Campos NUEVO{"55555555N", "Sol", "Luz", 10};
const std::string BORRADO = codigo(3);

const Visita VISITAS[] = {
    {.caso = "pregunta1's entry of a student",
     .antes = {"1\r", NUEVO.codigo, NUEVO.apellido + "\r", NUEVO.nombre + "\r"},
     .cambia = std::to_string(NUEVO.edad) + "\r",
     .despues = {"N", "k"},
     .orden = {"pregunta1", "ingresar", "alumnos"},
     .queda = [](Registro r) {
       r.de[0] += registros::registro(NUEVO);
       return r;
     }},
    {.caso = "pregunta1's deletion of a student",
     .antes = {"5\r", BORRADO + "\r"},
     .cambia = "S",
     .despues = {"k", "k", "k"},
     .orden = {"pregunta1", "eliminar", "alumno", BORRADO},
     .queda = [](Registro r) {
       r.de[0] = registros::sinCodigo(r.de[0], BORRADO);
       return r;
     }},
};

arnes::Opciones dePregunta1(const arnes::DirectorioTemporal& dir) {
  return {.programa = RUTA_PREGUNTA1, .directorio = dir.ruta()};
}

::testing::AssertionResult teclear(arnes::Sesion& s, const std::vector<std::string>& pasos) {
  for (const std::string& teclas : pasos)
    if (!s.enviarYEsperar(teclas))
      return ::testing::AssertionFailure() << "no wait after \"" << teclas << "\"\n" << s.volcado();
  return ::testing::AssertionSuccess();
}

// The rest of a visit after its change, back to the menu, then option 0.
::testing::AssertionResult terminarVisita(arnes::Sesion& s, const Visita& v) {
  if (::testing::AssertionResult r = teclear(s, v.despues); !r) return r;
  if (!s.contiene("BASE DE DATOS DE ALUMNOS", 3))
    return ::testing::AssertionFailure() << "not back at the menu\n" << s.volcado();
  s.enviar("0\r");
  if (!s.esperarFin() || s.codigoSalida() != 0)
    return ::testing::AssertionFailure() << "option 0 did not end it well\n" << s.volcado();
  return ::testing::AssertionSuccess();
}

// The call at which a whole visit of `v`, on a copy of `modelo`, first
// writes a record file after the history's pending line (the deletion's
// scratch copy is written before that line: its first is the rename over
// ALUMNO.txt): its change begun, its locks held, the record files untouched.
long primeraEscrituraTrasLaPendiente(const arnes::DirectorioTemporal& modelo, const Visita& v) {
  arnes::DirectorioTemporal dir, registro;
  for (const auto& e : std::filesystem::directory_iterator(modelo.ruta()))
    std::filesystem::copy_file(e.path(), dir.archivo(e.path().filename().string()));
  const std::string log = registro.archivo("llamadas.log");
  std::size_t desde = 0;
  {
    arnes::Sesion s(llamadas::conLibreria(dePregunta1(dir), log));
    EXPECT_TRUE(s.esperarInactivo()) << s.volcado();
    EXPECT_TRUE(teclear(s, v.antes));
    desde = llamadas::delPrimero(llamadas::leer(log)).size();
    EXPECT_TRUE(teclear(s, {v.cambia}));
    EXPECT_TRUE(terminarVisita(s, v));
  }
  EXPECT_TRUE(leer(dir) == v.queda(leer(modelo))) << "the change itself does not leave what it should";
  const std::vector<Llamada> lista = llamadas::delPrimero(llamadas::leer(log));
  const std::string historial = inodo(dir.archivo("HISTORIAL.txt"));
  bool pendiente = false;
  for (std::size_t i = desde; i < lista.size(); ++i) {
    const Llamada& l = lista[i];
    const bool escribeRegular = llamadas::esEscritura(l) && l["tipo"] == "reg";
    if (escribeRegular && l["ino"] == historial)
      pendiente = true;
    else if (pendiente && (escribeRegular || l.nombre == "rename"))
      return static_cast<long>(i + 1);
  }
  ADD_FAILURE() << "no write of a record file after the history's pending line";
  return 0;
}

// A copy taken while pregunta1 enters or deletes a student: pregunta1
// stopped at its first write of a record file after its pending line, its
// locks held, the copy started and seen waiting for it, then pregunta1 let
// go or killed. Let go, the copy is the register after the change; killed,
// the copy's own settle takes the change back and the copy is the register
// before it. Either way the register holds what the copy holds.
TEST(RestaurarCorte, UnaCopiaDuranteUnCambioDePregunta1EsUnEstadoPorElQuePaso) {
  const Registro antes = registroDe(3000, "Perez");
  for (const Visita& v : VISITAS) {
    SCOPED_TRACE(v.caso);
    const Registro despues = v.queda(antes);
    for (const bool matar : {false, true}) {
      SCOPED_TRACE(matar ? "pregunta1 killed" : "pregunta1 let go");
      arnes::DirectorioTemporal dir;
      poner(dir, antes);
      arnes::escribirArchivo(dir.archivo("HISTORIAL.txt"), "");
      const long k = primeraEscrituraTrasLaPendiente(dir, v);
      if (HasFailure()) return;
      arnes::Sesion cambio(llamadas::conParadaEnLlamada(llamadas::conLibreria(dePregunta1(dir), ""), k));
      ASSERT_TRUE(cambio.esperarInactivo()) << cambio.volcado();
      ASSERT_TRUE(teclear(cambio, v.antes));
      cambio.enviar(v.cambia);
      ASSERT_TRUE(llamadas::esperarDetenido(cambio));
      // Stopped inside its change: the pending line written, no record yet.
      const std::string alParar = arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt"));
      ASSERT_EQ(historial::cambios(alParar).size(), 1u) << alParar;
      ASSERT_EQ(historial::marcas(alParar), std::vector<std::string>()) << alParar;
      ASSERT_TRUE(leer(dir) == antes) << "stopped after its change touched the records";

      arnes::Sesion copia(opciones(dir, {"respaldo", "copia.tar"}));
      ASSERT_TRUE(copia.esperarTexto("otro programa esta cambiando ALUMNO.txt; se espera a que termine"))
          << copia.volcado();
      EXPECT_FALSE(std::filesystem::exists(dir.archivo("copia.tar"))) << "copied while pregunta1 held the register";
      if (matar) {
        cambio.senalar(SIGKILL);
        ASSERT_TRUE(cambio.esperarFin());
      } else {
        cambio.senalar(SIGCONT);
        ASSERT_TRUE(cambio.esperarInactivo()) << cambio.volcado();
        ASSERT_TRUE(terminarVisita(cambio, v));
      }
      ASSERT_TRUE(copia.esperarFin()) << copia.volcado();
      EXPECT_EQ(copia.codigoSalida(), 0) << copia.volcado();
      std::string historial;
      const Registro copiado = deLaCopia(arnes::leerArchivoOVacio(dir.archivo("copia.tar")), &historial);
      EXPECT_TRUE(copiado == (matar ? antes : despues)) << "the copy is no state the register passed through";
      const std::vector<historial::Cambio> cambios = historial::cambios(historial);
      ASSERT_EQ(cambios.size(), 1u) << historial;
      EXPECT_EQ(cambios[0].orden, v.orden);
      EXPECT_EQ(cambios[0].estado, matar ? "no hecho" : "hecho") << historial;
      EXPECT_TRUE(leer(dir) == copiado) << "the register, settled, is not what the copy holds";
      EXPECT_EQ(arnes::leerArchivoOVacio(dir.archivo("HISTORIAL.txt")), historial);
    }
  }
}

}  // namespace
