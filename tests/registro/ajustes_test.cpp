// ajustes: the school's settings shown and set in AJUSTES.txt, run as a user
// would; what the orders read of the file; and the decimal mark the output
// writers take from the settings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "esperas.h"
#include "formas.h"
#include "registro_prueba.h"

using namespace prueba;

namespace {

const std::string POR_OMISION =
    "escuela= (por omision)\n"
    "periodo= (por omision)\n"
    "aprobatoria=11 (por omision)\n"
    "decimal=punto (por omision)\n"
    "papel=A4 (por omision)\n";

// The listing with the line of `clave` (e.g. "papel=") replaced by `nueva`.
std::string conLinea(std::string listado, const std::string& clave, const std::string& nueva) {
  const std::size_t desde = listado.find(clave);
  return listado.replace(desde, listado.find('\n', desde) + 1 - desde, nueva);
}

std::string repetido(const std::string& texto, int veces) {
  std::string todo;
  for (int i = 0; i < veces; ++i) todo += texto;
  return todo;
}

std::string linea(const std::vector<std::string>& argumentos) {
  std::string texto;
  for (const auto& a : argumentos) texto += a + " ";
  return texto;
}

std::vector<std::string> entradas(const Directorio& d) {
  std::vector<std::string> nombres;
  DIR* dir = opendir(d.ruta().c_str());
  while (const dirent* e = readdir(dir))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") nombres.emplace_back(e->d_name);
  closedir(dir);
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

struct stat datosDe(const std::string& ruta) {
  struct stat datos {};
  EXPECT_EQ(stat(ruta.c_str(), &datos), 0) << ruta;
  return datos;
}

// The test's umask for the programs it starts, the one before put back after.
class Mascara {
 public:
  explicit Mascara(mode_t m) : antes_(umask(m)) {}
  ~Mascara() { umask(antes_); }

 private:
  mode_t antes_;
};

TEST(Ajustes, SinArchivoMuestraLosValoresPorOmision) {
  Directorio d;
  const Resultado r = ejecutar(d.ruta(), {"ajustes"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, POR_OMISION);
  EXPECT_EQ(r.errores, "");
  EXPECT_FALSE(d.existe("AJUSTES.txt")) << "showing writes nothing";
}

// Each key set alone: the line the file gets (the value as the file writes
// it) and the listing's line for it, the other keys still by default.
TEST(Ajustes, CadaClaveSeGuardaYSeMuestra) {
  struct Caso {
    std::string argumento;
    std::string guardado;  // the key's line, in the file and in the listing
  };
  const Caso casos[] = {
      {"escuela=Colegio Ñandú", "escuela=Colegio Ñandú"},
      {"escuela=  Liceo 7 ", "escuela=Liceo 7"},
      {"escuela=" + std::string(60, 'x'), "escuela=" + std::string(60, 'x')},
      // Sixty characters, not bytes: each of these is two in UTF-8.
      {"periodo=" + repetido("é", 60), "periodo=" + repetido("é", 60)},
      {"periodo=2024-II", "periodo=2024-II"},
      {"aprobatoria=10.5", "aprobatoria=10.5"},
      {"aprobatoria=10,5", "aprobatoria=10.5"},
      {"aprobatoria=12,25", "aprobatoria=12.25"},
      {"aprobatoria=9.05", "aprobatoria=9.05"},
      {"aprobatoria=0", "aprobatoria=0"},
      {"aprobatoria=20.00", "aprobatoria=20"},
      {"aprobatoria=011", "aprobatoria=11"},
      {"decimal=coma", "decimal=coma"},
      {"decimal=punto", "decimal=punto"},
      {"papel=carta", "papel=carta"},
      {"papel=A4", "papel=A4"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.argumento);
    Directorio d;
    const Resultado puesto = ejecutar(d.ruta(), {"ajustes", caso.argumento});
    EXPECT_EQ(puesto.estado, 0) << puesto;
    EXPECT_EQ(puesto.salida + puesto.errores, "");
    EXPECT_EQ(d.leer("AJUSTES.txt"), caso.guardado + "\n");
    const Resultado r = ejecutar(d.ruta(), {"ajustes"});
    EXPECT_EQ(r.estado, 0) << r;
    const std::string clave = caso.guardado.substr(0, caso.guardado.find('=') + 1);
    EXPECT_EQ(r.salida, conLinea(POR_OMISION, clave, caso.guardado + "\n"));
  }
}

// Several keys at once, over a file written by hand: each key takes the
// place of its first line (a second line of it goes), a new key goes at the
// end, comments and blank lines stay, an empty value drops the key back to
// its default.
TEST(Ajustes, CambiarConservaElRestoDelArchivo) {
  Directorio d;
  d.escribir("AJUSTES.txt",
             "\xEF\xBB\xBF# Ajustes del colegio\r\n"
             "escuela = Colegio Viejo\r\n"
             "\r\n"
             "aprobatoria=12\r\n"
             "  # el papel de la impresora\r\n"
             "papel=carta\r\n"
             "escuela=Otra vez\r\n");
  const Resultado r = ejecutar(d.ruta(), {"-C", ".", "ajustes", "decimal=coma", "escuela=Colegio Nuevo", "papel="});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_EQ(d.leer("AJUSTES.txt"),
            "# Ajustes del colegio\n"
            "escuela=Colegio Nuevo\n"
            "\n"
            "aprobatoria=12\n"
            "  # el papel de la impresora\n"
            "decimal=coma\n");
  const Resultado mostrado = ejecutar(d.ruta(), {"ajustes"});
  EXPECT_EQ(mostrado.salida,
            "escuela=Colegio Nuevo\n"
            "periodo= (por omision)\n"
            "aprobatoria=12\n"
            "decimal=coma\n"
            "papel=A4 (por omision)\n");
}

// Every refusal says why, ends with status 2 and writes nothing: neither
// over a file that is there nor a file where there was none; a good key
// beside a bad one is not kept either.
TEST(Ajustes, ValoresRechazados) {
  const std::string ANTES = "escuela=Colegio\naprobatoria=12\n";
  struct Caso {
    std::vector<std::string> argumentos;
    std::string motivo;  // a piece of standard error
  };
  const std::string NOTA = "aprobatoria: se espera una nota de 0 a 20 con a lo sumo dos decimales (10.5 o 10,5): ";
  const Caso casos[] = {
      {{"color=azul"}, "clave desconocida: \"color\" (se esperan escuela, periodo, aprobatoria, decimal, papel)"},
      {{"Escuela=X"}, "clave desconocida: \"Escuela\""},
      {{"escuela"}, "se esperaba CLAVE=VALOR: escuela"},
      {{"papel=carta", "papel=A4"}, "clave repetida: papel"},
      {{"aprobatoria=21"}, NOTA + "\"21\""},
      {{"aprobatoria=20.01"}, NOTA + "\"20.01\""},
      {{"aprobatoria=-1"}, NOTA + "\"-1\""},
      {{"aprobatoria=10.555"}, NOTA + "\"10.555\""},
      {{"aprobatoria=abc"}, NOTA + "\"abc\""},
      {{"aprobatoria=10."}, NOTA + "\"10.\""},
      {{"aprobatoria=.5"}, NOTA + "\".5\""},
      {{"aprobatoria=1 0"}, NOTA + "\"1 0\""},
      {{"aprobatoria=99999999999999999999"}, NOTA},
      {{"decimal=otra"}, "decimal: se espera punto o coma: \"otra\""},
      {{"papel=A3"}, "papel: se espera A4 o carta: \"A3\""},
      {{"escuela=Colegio\tCentral"}, "escuela: un caracter de control: \"Colegio\\tCentral\""},
      {{"periodo=2024\x1b[2J"}, "periodo: un caracter de control: \"2024\\x1b[2J\""},
      {{"escuela=Colegio \u0085"}, "escuela: un caracter de control"},
      {{"escuela=Escuela €"}, "escuela: un caracter sin byte Latin-1 (solo U+0000 a U+00FF): \"Escuela €\""},
      {{"escuela=Escuela \xe9"}, "escuela: UTF-8 invalido: \"Escuela \\xe9\""},
      {{"escuela=" + std::string(61, 'x')}, "escuela: mas de 60 caracteres"},
      {{"periodo=" + repetido("é", 61)}, "periodo: mas de 60 caracteres"},
      {{"escuela=Nuevo", "aprobatoria=21"}, NOTA + "\"21\""},
  };
  for (const bool habia : {true, false}) {
    for (const Caso& caso : casos) {
      SCOPED_TRACE(linea(caso.argumentos) + (habia ? "(con AJUSTES.txt)" : "(sin AJUSTES.txt)"));
      Directorio d;
      if (habia) d.escribir("AJUSTES.txt", ANTES);
      std::vector<std::string> argumentos = {"ajustes"};
      argumentos.insert(argumentos.end(), caso.argumentos.begin(), caso.argumentos.end());
      const Resultado r = ejecutar(d.ruta(), argumentos);
      EXPECT_EQ(r.estado, 2) << r;
      EXPECT_EQ(r.salida, "");
      EXPECT_EQ(r.errores.rfind("registro: ", 0), 0u) << r;
      EXPECT_NE(r.errores.find(caso.motivo), std::string::npos) << r;
      EXPECT_EQ(entradas(d), habia ? std::vector<std::string>{"AJUSTES.txt"} : std::vector<std::string>{});
      if (habia) {
        EXPECT_EQ(d.leer("AJUSTES.txt"), ANTES);
      }
    }
  }
}

// A file that holds a line that is no setting is named with the line, by
// the listing and by a change, which leaves it as it is for the user to mend.
TEST(Ajustes, ArchivoConUnaLineaQueNoEsAjuste) {
  struct Caso {
    std::string archivo;
    std::string motivo;
  };
  const Caso casos[] = {
      {"escuela=X\nsolo texto\n", "AJUSTES.txt, linea 2: se esperaba CLAVE=VALOR"},
      {"# hola\n\ncolor=azul\n", "AJUSTES.txt, linea 3: clave desconocida: \"color\""},
      {"aprobatoria=25\n", "AJUSTES.txt, linea 1: aprobatoria: se espera una nota de 0 a 20"},
      {"escuela=Caf\xe9\n", "AJUSTES.txt, linea 1: UTF-8 invalido"},
      {"papel=A4\r\ndecimal=\r\n", "AJUSTES.txt, linea 2: decimal: se espera punto o coma"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    Directorio d;
    d.escribir("AJUSTES.txt", caso.archivo);
    for (const std::vector<std::string>& argumentos : {std::vector<std::string>{"ajustes"},
                                                       std::vector<std::string>{"ajustes", "papel=carta"}}) {
      const Resultado r = ejecutar(d.ruta(), argumentos);
      EXPECT_EQ(r.estado, 2) << linea(argumentos) << r;
      EXPECT_EQ(r.salida, "");
      EXPECT_NE(r.errores.find(caso.motivo), std::string::npos) << r;
      EXPECT_EQ(d.leer("AJUSTES.txt"), caso.archivo);
    }
    EXPECT_EQ(entradas(d), std::vector<std::string>{"AJUSTES.txt"});
  }
}

// Made as the register's files are: shared with the group as far as the
// umask lets it, never readable by others whatever the umask; replaced
// whole (a new file under the name, no scratch file left beside it) with
// the rights the old one had.
TEST(Ajustes, ArchivoNuevoYReemplazado) {
  for (const mode_t mascara : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mascara));
    Directorio d;
    {
      Mascara m(mascara);
      const Resultado r = ejecutar(d.ruta(), {"ajustes", "escuela=Uno"});
      EXPECT_EQ(r.estado, 0) << r;
    }
    EXPECT_EQ(datosDe(d.en("AJUSTES.txt")).st_mode & 07777, 0660 & ~mascara);
    EXPECT_EQ(entradas(d), std::vector<std::string>{"AJUSTES.txt"});
  }
  Directorio d;
  d.escribir("AJUSTES.txt", "escuela=Uno\n");
  ASSERT_EQ(chmod(d.en("AJUSTES.txt").c_str(), 0604), 0);
  const ino_t antes = datosDe(d.en("AJUSTES.txt")).st_ino;
  const Resultado r = ejecutar(d.ruta(), {"ajustes", "escuela=Dos"});
  EXPECT_EQ(r.estado, 0) << r;
  EXPECT_EQ(d.leer("AJUSTES.txt"), "escuela=Dos\n");
  const struct stat despues = datosDe(d.en("AJUSTES.txt"));
  EXPECT_NE(despues.st_ino, antes) << "written in place: a reader could see it half done";
  EXPECT_EQ(despues.st_mode & 07777, 0604u);
  EXPECT_EQ(entradas(d), std::vector<std::string>{"AJUSTES.txt"});
}

// Another name of the same file would be parted from it by the rename:
// refused, as the register's files are (status 1).
TEST(Ajustes, ArchivoConOtroEnlaceDuroNoSeCambia) {
  Directorio d;
  d.escribir("AJUSTES.txt", "escuela=Uno\n");
  ASSERT_EQ(link(d.en("AJUSTES.txt").c_str(), d.en("OTRO.txt").c_str()), 0);
  const Resultado r = ejecutar(d.ruta(), {"ajustes", "escuela=Dos"});
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("AJUSTES.txt tiene 1 enlace duro mas"), std::string::npos) << r;
  EXPECT_EQ(d.leer("AJUSTES.txt"), "escuela=Uno\n");
  EXPECT_EQ(datosDe(d.en("AJUSTES.txt")).st_nlink, 2u);
}

// A write lock over the whole file, held by the test as another ajustes holds it.
class Cerrojo {
 public:
  explicit Cerrojo(const std::string& ruta) : fd_(open(ruta.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock c {};
    c.l_type = F_WRLCK;
    c.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &c), 0) << ruta;
  }
  ~Cerrojo() { soltar(); }
  void soltar() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool esperaCerrojo(pid_t pid) {
  const auto llamada = arnes::llamadaEnCurso(pid);
  return arnes::estadoDe(pid) == 'S' && !llamada.empty() && llamada[0] == SYS_fcntl;
}

// Two at once: the second waits for the first's lock, and then changes the
// file the first put in place, not the one it found: both keep their keys.
TEST(Ajustes, DosALaVezConservanLasClavesDeAmbos) {
  Directorio d;
  d.escribir("AJUSTES.txt", "escuela=Colegio\n");
  Cerrojo primero(d.en("AJUSTES.txt"));
  arnes::Proceso segundo({.programa = RUTA_REGISTRO, .argumentos = {"ajustes", "papel=carta"}, .directorio = d.ruta()});
  ASSERT_TRUE(arnes::esperarHasta([&] { return esperaCerrojo(segundo.pid()); }, arnes::kPlazoProceso));
  // What the first puts in place: its new file renamed over the name.
  arnes::escribirArchivo(d.en("nuevo"), "escuela=Colegio\nperiodo=2025\n");
  ASSERT_EQ(rename(d.en("nuevo").c_str(), d.en("AJUSTES.txt").c_str()), 0);
  primero.soltar();
  ASSERT_TRUE(segundo.esperarFin());
  EXPECT_EQ(segundo.codigoSalida(), 0) << segundo.errores();
  EXPECT_EQ(d.leer("AJUSTES.txt"), "escuela=Colegio\nperiodo=2025\npapel=carta\n");
}

// The decimal mark of the settings in each form of the output writers: the
// text form and CSV take it (a comma between commas quoted), CSV separated
// by ';' always a comma, JSON always a point.
TEST(Ajustes, MarcaDecimalDeLasFormas) {
  struct Caso {
    Formato formato;
    char separador;
    char decimal;
    std::string fila;
  };
  const Caso casos[] = {
      {Formato::Texto, ',', '.', "12.40  -0.05\n"},
      {Formato::Texto, ',', ',', "12,40  -0,05\n"},
      {Formato::Csv, ',', '.', "12.40,-0.05\r\n"},
      {Formato::Csv, ',', ',', "\"12,40\",\"-0,05\"\r\n"},
      {Formato::Csv, ';', '.', "12,40;-0,05\r\n"},
      {Formato::Csv, ';', ',', "12,40;-0,05\r\n"},
      {Formato::Json, ',', ',', "{\"a\":12.40,\"b\":-0.05}\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(1, caso.separador) + " " + caso.decimal + " " + caso.fila);
    std::string texto;
    auto salida = std::make_unique<Salida>();
    salida->texto = &texto;
    salida->separador = caso.separador;
    salida->decimal = caso.decimal;
    FilaImpresa fila{*salida, caso.formato};
    columnaCentesimas(fila, {"a", 5, true}, 1240);
    columnaCentesimas(fila, {"b", 5, true}, -5);
    terminarFila(fila);
    volcar(*salida);
    EXPECT_EQ(texto, caso.fila);
  }
  EXPECT_EQ(centesimasEnTexto(1240), "12.40");
  EXPECT_EQ(centesimasEnTexto(1240, ','), "12,40");
}

}  // namespace
