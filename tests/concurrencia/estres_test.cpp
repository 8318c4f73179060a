// Several pregunta1 processes on one register at once, for a bounded run of
// random operations from a fixed seed: students entered (codes drawn from a
// small pool, so terminals collide), students deleted, courses entered,
// grades entered. Each process is driven through pipes, one step after the
// screen it answers, and what it reported (stored, already there, deleted,
// not found) is read from its output. Afterwards every file is checked
// against those reports: nothing reported stored is missing unless a
// deletion of its code was reported, nothing is stored twice or without a
// report, the students outside the pool are all there in their order, every
// file holds whole valid records, and no scratch file is left. Meanwhile
// readers run pregunta2 over and over: each must find the register and
// count every student outside the pool, and no more than the pool allows.
//
// CONCURRENCIA_SEMILLA and CONCURRENCIA_OPERACIONES in the environment
// change the seed and the operations per process. ESTRES_DIRECTORIOS=A:B
// runs it on a register shown by two directories (two mounts of one share,
// as two offices see it): empty at the start, laid and checked through A,
// the processes and readers taking turns between A and B, and B showing
// the same bytes as A at the end. ESTRES_A_MITAD is a shell command run
// once half the operations are reported (a server killed mid-run); the
// test fails if it does. ESTRES_PLAZO gives the run's deadline in seconds.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "arnes.h"
#include "cerrojos.h"
#include "datos_prueba.h"
#include "registros_prueba.h"
#include "verificar_archivos.h"

namespace {

using arnes::Proceso;
using registros::Campos;

constexpr int PROCESOS = 4;
constexpr int ALUMNOS_FIJOS = 300;  // outside the pool: never deleted
constexpr int CODIGOS_ALUMNO = 40;  // the pool the processes draw from
constexpr int CODIGOS_CURSO = 12;
constexpr int LECTORES = 2;
constexpr int PLAZO_TOTAL_S = 150;
constexpr const char* CUENTA_NODOS = "Numero de nodos que tiene la lista : ";

enum class Tipo { Alumno, Curso, Nota, Borrar };

struct Operacion {
  Tipo tipo;
  std::string codigo;    // student or course code; the student code of a grade record
  std::string registro;  // the record it stores, byte for byte (not for a deletion)
  std::string teclas;    // the fields after the code, as typed
};

enum class Resultado { Guardado, Repetido, Eliminado, NoEsta, Fallo };

struct Informe {
  Operacion op;
  Resultado resultado;
};

std::string letras(int n) {  // a distinct run of letters for each number
  std::string t;
  do {
    t += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return t;
}

std::string codigoAlumno(int i) {
  char c[16];
  std::snprintf(c, sizeof c, "%08dP", i);
  return c;
}

std::string codigoCurso(int i) {
  char c[8];
  std::snprintf(c, sizeof c, "CP%03dZ", i);
  return c;
}

// Operation `n` of process `p`: texts unique to it, so each stored record
// tells which report it belongs to.
Operacion sortear(std::mt19937& azar, int p, int n) {
  const int dado = static_cast<int>(azar() % 100);
  const std::string marca = "P" + letras(p) + letras(n);  // letters only, at most 10
  if (dado < 35) {
    const Campos c{codigoAlumno(static_cast<int>(azar() % CODIGOS_ALUMNO)), marca, "Nom" + letras(n),
                   static_cast<int32_t>(azar() % 61)};
    return {Tipo::Alumno, c.codigo, registros::registro(c),
            c.apellido + "\n" + c.nombre + "\n" + std::to_string(c.edad) + "\n"};
  }
  if (dado < 55) {
    const int creditos = 1 + static_cast<int>(azar() % 5);
    const std::string codigo = codigoCurso(static_cast<int>(azar() % CODIGOS_CURSO));
    return {Tipo::Curso, codigo, registros::curso(codigo, marca, creditos),
            marca + "\n" + std::to_string(creditos) + "\n"};
  }
  if (dado < 80) {
    std::vector<int32_t> notas;
    std::string teclas;
    for (int i = 0; i < 5; ++i) {
      notas.push_back(static_cast<int32_t>(azar() % 21));
      teclas += std::to_string(notas.back()) + "\n";
    }
    const std::string alumno = marca.substr(0, 9);
    const std::string curso = codigoCurso(static_cast<int>(azar() % CODIGOS_CURSO));
    return {Tipo::Nota, alumno, registros::nota(alumno, curso, notas), alumno + "\n" + curso + "\n" + teclas};
  }
  return {Tipo::Borrar, codigoAlumno(static_cast<int>(azar() % CODIGOS_ALUMNO)), "", ""};
}

// What a process waits for next: the first of these texts to show decides.
struct Salida {
  std::string texto;
  int etapa;  // the step that follows, or one of the ends below
};
constexpr int AL_MENU = -1;  // back at the menu: the operation is over
constexpr int AL_FIN = -2;   // the program ends: the operation is over

// What a step types of its operation between its two fixed texts.
enum class Dato { Nada, Codigo, Teclas };

// One step of an operation of a kind: what it reports, what it types (a
// fixed text, the operation's code or keys, another fixed text) and the
// texts it waits for next. A step that waits for none ends the operation
// with the program.
struct Paso {
  Tipo tipo;
  int etapa;
  std::optional<Resultado> informa;
  const char* antes;
  Dato dato;
  const char* despues;
  std::vector<Salida> espera;
};

constexpr const char* ERROR = " ERROR:";
const std::vector<Salida> HASTA_EL_MENU = {{datos::MENU_PROMPT, AL_MENU}};

const Paso PASOS[] = {
    {Tipo::Alumno, 0, {}, "1\n", Dato::Codigo, "", {{" * Apellido del alumno : ", 1}, {datos::ALUMNO_EXISTE, 10}}},
    {Tipo::Alumno, 1, {}, "", Dato::Teclas, "", {{datos::PREGUNTA_ALUMNO, 2}, {datos::ALUMNO_EXISTE, 10}, {ERROR, 11}}},
    {Tipo::Alumno, 2, Resultado::Guardado, "Nk", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Alumno, 10, Resultado::Repetido, "", Dato::Nada, "", {}},  // at the scan or at the append: the program ends
    {Tipo::Alumno, 11, Resultado::Fallo, "k", Dato::Nada, "", HASTA_EL_MENU},

    {Tipo::Curso, 0, {}, "2\n", Dato::Codigo, "", {{" * Nombre del Curso : ", 1}, {datos::CURSO_EXISTE, 10}}},
    {Tipo::Curso, 1, {}, "", Dato::Teclas, "", {{datos::CURSO_REGISTRADO, 2}, {datos::CURSO_EXISTE, 10}, {ERROR, 11}}},
    {Tipo::Curso, 2, Resultado::Guardado, "kN", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Curso, 10, Resultado::Repetido, "k", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Curso, 11, Resultado::Fallo, "k", Dato::Nada, "", HASTA_EL_MENU},

    // The key after the grades goes with them: nothing is shown before it.
    {Tipo::Nota, 0, {}, "3\n", Dato::Teclas, "k", {{datos::PREGUNTA_NOTAS, 1}, {ERROR, 2}}},
    {Tipo::Nota, 1, Resultado::Guardado, "N", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Nota, 2, Resultado::Fallo, "", Dato::Nada, "", HASTA_EL_MENU},  // the key sent was the failure's

    {Tipo::Borrar, 0, {}, "5\n", Dato::Codigo, "\n", {{datos::PREGUNTA_BORRAR, 1}, {datos::NO_ESTA, 3}}},
    // After the S, the rewrite's silent key wait takes the first k.
    {Tipo::Borrar,
     1,
     {},
     "Sk",
     Dato::Nada,
     "",
     {{datos::ELIMINADO, 2}, {" El alumno NO fue eliminado", 4}, {"No existe el archivo", 4}}},
    {Tipo::Borrar, 2, Resultado::Eliminado, "kk", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Borrar, 3, Resultado::NoEsta, "k", Dato::Nada, "", HASTA_EL_MENU},
    {Tipo::Borrar, 4, Resultado::Fallo, "k", Dato::Nada, "", HASTA_EL_MENU},
};

const Paso* pasoDe(Tipo tipo, int etapa) {
  for (const Paso& p : PASOS)
    if (p.tipo == tipo && p.etapa == etapa) return &p;
  return nullptr;
}

// One process of the run and the operations it still has to make.
class Terminal {
 public:
  Terminal(int numero, std::vector<Operacion> ops, std::string directorio)
      : numero_(numero), ops_(std::move(ops)), directorio_(std::move(directorio)) {}

  bool terminada() const { return terminada_; }
  const std::vector<Informe>& informes() const { return informes_; }
  int avisos() const { return avisos_; }
  std::string estado() const {
    return "process " + std::to_string(numero_) + ", operation " + std::to_string(siguiente_) + ", step " +
           std::to_string(etapa_) + ", output tail: " +
           (proceso_ ? proceso_->salida().substr(proceso_->salida().size() > 600 ? proceso_->salida().size() - 600 : 0)
                     : std::string("(none)"));
  }
  int descriptor() const { return proceso_ ? proceso_->descriptorSalida() : -1; }

  // Moves on as far as the output allows; false on an unexpected end.
  bool avanzar() {
    if (terminada_) return true;
    if (!proceso_) arrancar();
    proceso_->bombear(0);
    for (;;) {
      const std::string& salida = proceso_->salida();
      if (esperaFin_) {
        if (!proceso_->terminado()) return true;
        proceso_->bombear(0);
        contarAvisos();
        proceso_.reset();
        esperaFin_ = false;
        if (siguiente_ >= ops_.size() && cerrando_) {
          terminada_ = true;
          return true;
        }
        arrancar();
        continue;
      }
      // The earliest of the awaited texts.
      size_t donde = std::string::npos;
      const Salida* hallada = nullptr;
      for (const auto& s : esperadas_) {
        const size_t p = salida.find(s.texto, leido_);
        if (p != std::string::npos && p < donde) {
          donde = p;
          hallada = &s;
        }
      }
      if (!hallada) {
        if (!proceso_->terminado()) return true;
        if (drenado_) return false;  // ended with nothing awaited on its output
        proceso_->bombear(0);        // what it wrote just before its end
        drenado_ = true;
        continue;
      }
      drenado_ = false;
      leido_ = donde + hallada->texto.size();
      seguir(hallada->etapa);
    }
  }

 private:
  void arrancar() {
    proceso_ = std::make_unique<Proceso>(
        arnes::Orden{.programa = RUTA_PREGUNTA1, .directorio = directorio_, .errores = arnes::Errores::EnLaSalida});
    leido_ = 0;
    esperar({{datos::MENU_PROMPT, 0}});
    etapa_ = 0;
  }

  void esperar(std::vector<Salida> salidas) { esperadas_ = std::move(salidas); }
  void informar(Resultado r) { informes_.push_back({ops_[siguiente_], r}); }

  void contarAvisos() {
    const std::string& s = proceso_->salida();
    for (size_t p = s.find(concurrencia::AVISO_ESPERA); p != std::string::npos;
         p = s.find(concurrencia::AVISO_ESPERA, p + 1))
      ++avisos_;
  }

  // Reacts to the text found; `etapa` says which step of the operation
  // comes next.
  void seguir(int etapa) {
    if (etapa == AL_MENU || etapa == AL_FIN) {
      ++siguiente_;
      if (etapa == AL_FIN) {
        esperaFin_ = true;
        esperar({});
        return;
      }
      etapa = 0;
    }
    etapa_ = etapa;
    if (etapa == 0 && siguiente_ >= ops_.size()) {
      proceso_->enviar("0\n");
      cerrando_ = true;
      esperaFin_ = true;
      esperar({});
      return;
    }
    const Operacion& op = ops_[siguiente_];
    if (const Paso* paso = pasoDe(op.tipo, etapa)) dar(*paso, op);
  }

  // One step of the operation: its report, its keys, then what it waits for.
  void dar(const Paso& paso, const Operacion& op) {
    if (paso.informa) informar(*paso.informa);
    const std::string dato = paso.dato == Dato::Codigo ? op.codigo : paso.dato == Dato::Teclas ? op.teclas : "";
    const std::string teclas = paso.antes + dato + paso.despues;
    if (!teclas.empty()) proceso_->enviar(teclas);
    if (paso.espera.empty())
      seguir(AL_FIN);
    else
      esperar(paso.espera);
  }

  int numero_;
  std::vector<Operacion> ops_;
  std::string directorio_;
  std::unique_ptr<Proceso> proceso_;
  size_t siguiente_ = 0;
  int etapa_ = 0;
  size_t leido_ = 0;
  std::vector<Salida> esperadas_;
  bool esperaFin_ = false;
  bool cerrando_ = false;
  bool terminada_ = false;
  bool drenado_ = false;
  std::vector<Informe> informes_;
  int avisos_ = 0;
};

// pregunta2 run again and again until told to stop: every run must find the
// register and count every student outside the pool, and at most the pool
// besides.
class Lector {
 public:
  explicit Lector(std::string directorio) : directorio_(std::move(directorio)) {}

  void parar() { parando_ = true; }
  bool terminado() const { return parando_ && !proceso_; }
  int lecturas() const { return lecturas_; }
  const std::vector<std::string>& fallos() const { return fallos_; }
  int descriptor() const { return proceso_ ? proceso_->descriptorSalida() : -1; }

  void avanzar() {
    if (!proceso_) {
      if (parando_) return;
      proceso_ = std::make_unique<Proceso>(
          arnes::Orden{.programa = RUTA_PREGUNTA2, .directorio = directorio_, .errores = arnes::Errores::EnLaSalida});
      proceso_->enviar("abcd");  // one key per screen
    }
    proceso_->bombear(0);
    if (!proceso_->terminado()) return;
    proceso_->bombear(0);
    juzgar(proceso_->salida());
    proceso_.reset();
  }

 private:
  void juzgar(const std::string& salida) {
    ++lecturas_;
    const size_t donde = salida.find(CUENTA_NODOS);
    if (donde == std::string::npos) {
      fallos_.push_back(salida.substr(0, 300));
      return;
    }
    const int cuenta = std::atoi(salida.c_str() + donde + std::string(CUENTA_NODOS).size());
    if (cuenta < ALUMNOS_FIJOS || cuenta > ALUMNOS_FIJOS + CODIGOS_ALUMNO)
      fallos_.push_back("counted " + std::to_string(cuenta) + " students");
  }

  std::string directorio_;
  std::unique_ptr<Proceso> proceso_;
  bool parando_ = false;
  int lecturas_ = 0;
  std::vector<std::string> fallos_;
};

int deEntorno(const char* nombre, int porDefecto) {
  const char* v = std::getenv(nombre);
  return v && *v ? std::atoi(v) : porDefecto;
}

// The paths of a colon-separated list, empty parts left out.
std::vector<std::string> partirRutas(const char* lista) {
  std::vector<std::string> rutas;
  std::string resto = lista ? lista : "";
  for (size_t p; !resto.empty(); resto = p == std::string::npos ? "" : resto.substr(p + 1)) {
    p = resto.find(':');
    if (p != 0) rutas.push_back(resto.substr(0, p));
  }
  return rutas;
}

// The records of `bytes`, `tamano` bytes each.
std::vector<std::string> partir(const std::string& bytes, size_t tamano) {
  std::vector<std::string> r;
  for (size_t i = 0; i + tamano <= bytes.size(); i += tamano) r.push_back(bytes.substr(i, tamano));
  return r;
}

TEST(Estres, VariasTerminalesAlAzarSobreUnRegistro) {
  const unsigned semilla = static_cast<unsigned>(deEntorno("CONCURRENCIA_SEMILLA", 20261215));
  const int operaciones = deEntorno("CONCURRENCIA_OPERACIONES", 300);
  std::cout << "[ estres   ] seed " << semilla << ", " << PROCESOS << " processes x " << operaciones << " operations\n";
  std::mt19937 azar(semilla);

  // The directories the processes work in; the first lays and checks.
  std::optional<arnes::DirectorioTemporal> propio;
  std::vector<std::string> directorios = partirRutas(std::getenv("ESTRES_DIRECTORIOS"));
  if (directorios.empty()) {
    propio.emplace();
    directorios.push_back(propio->ruta());
  }
  const std::string primero = directorios.front();
  for (const auto& d : directorios)
    ASSERT_TRUE(std::filesystem::is_directory(d) && std::filesystem::is_empty(d)) << d << ": not an empty directory";
  auto archivo = [&](const char* nombre) { return primero + "/" + nombre; };

  const std::string fijos = datos::registroGrande(ALUMNOS_FIJOS);
  arnes::escribirArchivo(archivo("ALUMNO.txt"), fijos);
  const std::string cursosFijos = registros::curso("ZZ900Z", "Fijo", 2) + registros::curso("ZZ901Z", "Fijo", 3);
  arnes::escribirArchivo(archivo("CURSO.txt"), cursosFijos);
  const std::string notasFijas = registros::nota("fija", "ZZ900Z", {1, 2, 3, 4, 5});
  arnes::escribirArchivo(archivo("NOTAALUMNO.txt"), notasFijas);

  std::vector<std::unique_ptr<Terminal>> terminales;
  for (int p = 0; p < PROCESOS; ++p) {
    std::vector<Operacion> ops;
    for (int n = 0; n < operaciones; ++n) ops.push_back(sortear(azar, p, n));
    terminales.push_back(
        std::make_unique<Terminal>(p, std::move(ops), directorios[static_cast<size_t>(p) % directorios.size()]));
  }
  std::vector<std::unique_ptr<Lector>> lectores;
  for (int l = 0; l < LECTORES; ++l)
    lectores.push_back(std::make_unique<Lector>(directorios[static_cast<size_t>(l) % directorios.size()]));

  const char* aMitad = std::getenv("ESTRES_A_MITAD");
  bool mitadHecha = !aMitad || !*aMitad;
  const auto comienzo = std::chrono::steady_clock::now();
  const auto limite = comienzo + std::chrono::seconds(deEntorno("ESTRES_PLAZO", PLAZO_TOTAL_S));
  for (;;) {
    bool todas = true;
    size_t informadas = 0;
    for (auto& t : terminales) {
      ASSERT_TRUE(t->avanzar()) << "unexpected end: " << t->estado();
      todas = todas && t->terminada();
      informadas += t->informes().size();
    }
    if (!mitadHecha && informadas * 2 >= static_cast<size_t>(PROCESOS * operaciones)) {
      mitadHecha = true;
      const int estado = std::system(aMitad);
      std::cout << "[ estres   ] after " << informadas << " operations ran: " << aMitad << "\n" << std::flush;
      ASSERT_EQ(estado, 0) << "the command run halfway failed: " << aMitad;
    }
    bool leyendo = false;
    for (auto& l : lectores) {
      if (todas) l->parar();
      l->avanzar();
      leyendo = leyendo || !l->terminado();
    }
    if (todas && !leyendo) break;
    ASSERT_LT(std::chrono::steady_clock::now(), limite) << [&] {
      std::string s;
      for (auto& t : terminales) s += "\n" + t->estado();
      return s;
    }();
    std::vector<pollfd> salidas;
    for (auto& t : terminales)
      if (t->descriptor() >= 0) salidas.push_back({t->descriptor(), POLLIN, 0});
    for (auto& l : lectores)
      if (l->descriptor() >= 0) salidas.push_back({l->descriptor(), POLLIN, 0});
    poll(salidas.data(), salidas.size(), 5);
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - comienzo).count();

  // --- What the processes reported ------------------------------------------
  std::map<std::string, std::vector<std::string>> alumnosGuardados;  // code -> records stored
  std::map<std::string, int> eliminados;
  std::vector<std::string> cursosGuardados, notasGuardadas;
  std::map<Resultado, int> cuenta;
  int avisos = 0;
  for (auto& t : terminales) {
    avisos += t->avisos();
    for (const auto& i : t->informes()) {
      ++cuenta[i.resultado];
      EXPECT_NE(i.resultado, Resultado::Fallo)
          << "a failure with a disk that has room, kind " << static_cast<int>(i.op.tipo) << " code " << i.op.codigo;
      if (i.resultado == Resultado::Guardado && i.op.tipo == Tipo::Alumno)
        alumnosGuardados[i.op.codigo].push_back(i.op.registro);
      if (i.resultado == Resultado::Eliminado) ++eliminados[i.op.codigo];
      if (i.resultado == Resultado::Guardado && i.op.tipo == Tipo::Curso) cursosGuardados.push_back(i.op.registro);
      if (i.resultado == Resultado::Guardado && i.op.tipo == Tipo::Nota) notasGuardadas.push_back(i.op.registro);
    }
  }
  int lecturas = 0;
  for (auto& l : lectores) {
    lecturas += l->lecturas();
    for (const auto& f : l->fallos()) ADD_FAILURE() << "a report that did not count the register: " << f;
  }
  const int hechas = PROCESOS * operaciones;
  std::cout << "[ estres   ] stored " << cuenta[Resultado::Guardado] << ", duplicates " << cuenta[Resultado::Repetido]
            << ", deleted " << cuenta[Resultado::Eliminado] << ", not found " << cuenta[Resultado::NoEsta]
            << ", waiting notices " << avisos << ", reports read " << lecturas << "\n";
  std::printf("[ estres   ] %d operations in %.1f s: %.1f operations per second\n", hechas, segundos,
              hechas / segundos);
  std::fflush(stdout);

  // --- The files against the reports ----------------------------------------
  EXPECT_TRUE(verificar::registroValido(primero));
  for (const auto& d : directorios) EXPECT_FALSE(arnes::existe(d + "/TEMPORAL.txt")) << d;
  for (const char* nombre : {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt"})
    for (const auto& d : directorios)
      EXPECT_TRUE(arnes::leerArchivoOVacio(d + "/" + nombre) == arnes::leerArchivoOVacio(archivo(nombre)))
          << d << "/" << nombre << " shows other bytes than " << archivo(nombre);

  const auto alumnos = partir(arnes::leerArchivoOVacio(archivo("ALUMNO.txt")), registros::TAM_ALUMNO);
  std::string fijosQuedan;
  std::map<std::string, std::vector<std::string>> enArchivo;
  for (const auto& r : alumnos) {
    const std::string codigo = registros::textoCampo(r, 0, 15);
    if (codigo.back() == 'P')
      enArchivo[codigo].push_back(r);
    else
      fijosQuedan += r;
  }
  EXPECT_TRUE(fijosQuedan == fijos) << "the students outside the pool, all and in order";
  for (int i = 0; i < CODIGOS_ALUMNO; ++i) {
    const std::string codigo = codigoAlumno(i);
    SCOPED_TRACE(codigo);
    const auto& guardados = alumnosGuardados[codigo];
    const auto& hay = enArchivo[codigo];
    EXPECT_LE(hay.size(), 1u) << "stored twice";
    EXPECT_LE(guardados.size(), static_cast<size_t>(eliminados[codigo]) + 1) << "stored again with no deletion between";
    if (!guardados.empty() && eliminados[codigo] == 0) {
      EXPECT_EQ(hay.size(), 1u) << "a stored student is missing";
    }
    for (const auto& r : hay)
      EXPECT_NE(std::find(guardados.begin(), guardados.end(), r), guardados.end())
          << "a record no process reported stored, or with bytes it did not type";
  }

  auto comoMultiConjunto = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto cursos = partir(arnes::leerArchivoOVacio(archivo("CURSO.txt")), registros::TAM_CURSO);
  std::vector<std::string> cursosEsperados = partir(cursosFijos, registros::TAM_CURSO);
  cursosEsperados.insert(cursosEsperados.end(), cursosGuardados.begin(), cursosGuardados.end());
  EXPECT_EQ(comoMultiConjunto(cursos), comoMultiConjunto(cursosEsperados))
      << "courses: every one reported stored, once, and no other";
  std::set<std::string> codigosCurso;
  for (const auto& r : cursos)
    EXPECT_TRUE(codigosCurso.insert(r.substr(0, 6)).second) << "course " << r.substr(0, 6) << " twice";

  const auto notas = partir(arnes::leerArchivoOVacio(archivo("NOTAALUMNO.txt")), registros::TAM_NOTA);
  std::vector<std::string> notasEsperadas{notasFijas};
  notasEsperadas.insert(notasEsperadas.end(), notasGuardadas.begin(), notasGuardadas.end());
  EXPECT_EQ(comoMultiConjunto(notas), comoMultiConjunto(notasEsperadas))
      << "grades: every record reported stored, once, and no other";
}

}  // namespace
