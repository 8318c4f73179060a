// The tar archive of a copy of the register: what the writer writes is read
// back, and GNU tar lists and extracts it; what tar writes of flat files is
// read; every damage or forgery a copy could hold is refused with its
// reason and the block at fault.
#include "ustar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archivo_entero.h"
#include "directorio.h"
#include "proceso.h"

namespace {

// `largo` bytes of binary records: NULs, high bytes, every value.
std::string binario(std::size_t largo) {
  std::string bytes(largo, '\0');
  for (std::size_t i = 0; i < largo; ++i) bytes[i] = static_cast<char>(i * 37 % 256);
  return bytes;
}

// One file as a test writes it and expects it back.
struct Archivo {
  std::string nombre;
  mode_t modo;
  std::int64_t fecha;
  std::string datos;
};

// A register's four files (records that fill no whole block, an empty
// file, one of exactly a block, a text journal) and a name that fills its
// field with no NUL after it; times from the epoch to the field's largest.
const std::vector<Archivo> REGISTRO = {
    {"ALUMNO.txt", 0644, 1'700'000'000, binario(1100)},
    {"CURSO.txt", 0600, 0, ""},
    {"NOTAALUMNO.txt", 0640, 077777777777, binario(512)},
    {"HISTORIAL.txt", 0664, 1'234'567'890, "{\"n\":1}\n{\"n\":2}\n"},
    {std::string(100, 'n'), 0755, 1, "x"},
};

// The writer's output gathered in a string.
struct EnMemoria {
  std::string bytes;
  std::unique_ptr<Salida> salida = std::make_unique<Salida>();
  EscritorUstar escritor{*salida};
  EnMemoria() { salida->texto = &bytes; }
  const std::string& escrito() {
    volcar(*salida);
    return bytes;
  }
};

std::string archivoDe(const std::vector<Archivo>& archivos) {
  EnMemoria m;
  for (const Archivo& a : archivos)
    EXPECT_TRUE(escribirArchivoUstar(m.escritor, {a.nombre, a.modo, a.fecha}, a.datos)) << a.nombre;
  EXPECT_TRUE(terminarUstar(m.escritor));
  return m.escrito();
}

void esperarEntradas(const LecturaUstar& lectura, const std::vector<Archivo>& archivos) {
  ASSERT_EQ(lectura.motivo, "") << "at " << lectura.posicion;
  ASSERT_EQ(lectura.entradas.size(), archivos.size());
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    SCOPED_TRACE(archivos[i].nombre);
    EXPECT_EQ(lectura.entradas[i].nombre, archivos[i].nombre);
    EXPECT_EQ(lectura.entradas[i].modo, archivos[i].modo);
    EXPECT_EQ(lectura.entradas[i].fecha, archivos[i].fecha);
    EXPECT_EQ(lectura.entradas[i].datos, archivos[i].datos);
  }
}

arnes::Resultado enDirectorio(const arnes::DirectorioTemporal& dir, const std::string& orden) {
  return arnes::ejecutar({.programa = "/bin/sh", .argumentos = {"-c", orden}, .directorio = dir.ruta()});
}

TEST(Ustar, IdaYVuelta) {
  const std::string archivo = archivoDe(REGISTRO);
  // A header and the data's whole blocks for each file, then the two end blocks.
  EXPECT_EQ(archivo.size(), 512u * (5 + 3 + 0 + 1 + 1 + 1) + 1024);
  esperarEntradas(leerUstar(archivo), REGISTRO);
}

TEST(Ustar, EnPedazosIgualQueDeUnaVez) {
  EnMemoria m;
  for (const Archivo& a : REGISTRO) {
    ASSERT_TRUE(empezarArchivoUstar(m.escritor, {a.nombre, a.modo, a.fecha}, a.datos.size()));
    for (std::size_t i = 0, paso = 1; i < a.datos.size(); i += paso, paso = paso * 3 % 700)
      ASSERT_TRUE(agregarDatosUstar(m.escritor, std::string_view(a.datos).substr(i, paso)));
  }
  ASSERT_TRUE(terminarUstar(m.escritor));
  EXPECT_EQ(m.escrito(), archivoDe(REGISTRO));
}

// A mode as stat gives it keeps only its permission bits (setuid, setgid
// and sticky among them); a time outside the field's range is held to its
// nearest end.
TEST(Ustar, ElEscritorGuardaLoQueCabeEnLaCabecera) {
  const struct {
    mode_t modo;
    std::int64_t fecha;
    mode_t modoLeido;
    std::int64_t fechaLeida;
  } casos[] = {
      {S_IFREG | 0644, 5, 0644, 5},
      {04755, 5, 04755, 5},
      {0644, -1, 0644, 0},
      {0644, 077777777777 + 1, 0644, 077777777777},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fechaLeida);
    const LecturaUstar lectura = leerUstar(archivoDe({{"A", caso.modo, caso.fecha, "x"}}));
    ASSERT_EQ(lectura.entradas.size(), 1u) << lectura.motivo;
    EXPECT_EQ(lectura.entradas[0].modo, caso.modoLeido);
    EXPECT_EQ(lectura.entradas[0].fecha, caso.fechaLeida);
  }
}

// Each step the writer refuses writes nothing, so no header or data the
// reader would refuse is ever written.
TEST(Ustar, ElEscritorRehusaLoQueNoSeLeeria) {
  using Paso = std::function<bool(EscritorUstar&)>;
  const auto empezar = [](std::string nombre, std::uint64_t tamano = 10) -> Paso {
    return [=](EscritorUstar& e) { return empezarArchivoUstar(e, {nombre, 0644, 0}, tamano); };
  };
  const auto agregarDatos = [](std::size_t largo) -> Paso {
    return [=](EscritorUstar& e) { return agregarDatosUstar(e, std::string(largo, 'd')); };
  };
  const struct {
    const char* que;
    std::vector<Paso> antes;
    Paso rehusado;
  } casos[] = {
      {"nombre vacio", {}, empezar("")},
      {"nombre '.'", {}, empezar(".")},
      {"nombre '..'", {}, empezar("..")},
      {"nombre con '/'", {}, empezar("a/b")},
      {"ruta absoluta", {}, empezar("/x")},
      {"nombre de 101 bytes", {}, empezar(std::string(101, 'n'))},
      {"nombre con NUL", {}, empezar(std::string("A\0B", 3))},
      {"8 GiB", {}, empezar("A", 8ull << 30)},
      {"datos de mas", {empezar("A"), agregarDatos(4)}, agregarDatos(7)},
      {"otra entrada antes de acabar la anterior", {empezar("A"), agregarDatos(9)}, empezar("B")},
      {"el final antes de acabar la entrada", {empezar("A"), agregarDatos(9)}, terminarUstar},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    EnMemoria m;
    for (const Paso& paso : caso.antes) ASSERT_TRUE(paso(m.escritor));
    const std::string antes = m.escrito();
    EXPECT_FALSE(caso.rehusado(m.escritor));
    EXPECT_EQ(m.escrito(), antes);
  }
  // The largest size the field holds is taken.
  EnMemoria m;
  EXPECT_TRUE(empezar("A", (8ull << 30) - 1)(m.escritor));
}

// "-rw-r--r--" for 0644.
std::string permisos(mode_t modo) {
  std::string texto = "-rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (!(modo & (0400 >> i))) texto[1 + i] = '-';
  return texto;
}

std::string fechaUtc(std::int64_t fecha) {
  const std::time_t t = static_cast<std::time_t>(fecha);
  std::tm tm;
  gmtime_r(&t, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M", &tm);
  return texto;
}

TEST(Ustar, TarListaYExtraeLoEscrito) {
  arnes::DirectorioTemporal dir;
  arnes::escribirArchivo(dir.archivo("copia.tar"), archivoDe(REGISTRO));

  const arnes::Resultado lista = enDirectorio(dir, "TZ=UTC tar -tvf copia.tar");
  ASSERT_EQ(lista.estado, 0) << lista;
  EXPECT_EQ(lista.errores, "");
  std::istringstream lineas(lista.salida);
  for (const Archivo& a : REGISTRO) {
    SCOPED_TRACE(a.nombre);
    std::string tipoYPermisos, duenos, tamano, dia, hora, nombre, resto;
    std::string linea;
    ASSERT_TRUE(std::getline(lineas, linea));
    std::istringstream(linea) >> tipoYPermisos >> duenos >> tamano >> dia >> hora >> nombre >> resto;
    EXPECT_EQ(tipoYPermisos, permisos(a.modo));
    EXPECT_EQ(duenos, "0/0");
    EXPECT_EQ(tamano, std::to_string(a.datos.size()));
    EXPECT_EQ(dia + " " + hora, fechaUtc(a.fecha));
    EXPECT_EQ(nombre, a.nombre);
    EXPECT_EQ(resto, "");
  }
  std::string sobra;
  EXPECT_FALSE(std::getline(lineas, sobra)) << sobra;

  // Without its warning that the field's largest time is in the future.
  const arnes::Resultado extraccion =
      enDirectorio(dir, "mkdir sacado && tar --warning=no-timestamp -xpf copia.tar -C sacado");
  ASSERT_EQ(extraccion.estado, 0) << extraccion;
  EXPECT_EQ(extraccion.errores, "");
  for (const Archivo& a : REGISTRO) {
    SCOPED_TRACE(a.nombre);
    const std::string ruta = dir.archivo("sacado/" + a.nombre);
    EXPECT_EQ(arnes::leerArchivo(ruta), a.datos);
    struct stat datos;
    ASSERT_EQ(stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, a.modo);
    EXPECT_EQ(datos.st_mtime, a.fecha);
  }
}

TEST(Ustar, LeeLoQueTarEscribeDeArchivosPlanos) {
  arnes::DirectorioTemporal dir;
  std::string nombres;
  for (const Archivo& a : REGISTRO) {
    const std::string ruta = dir.archivo(a.nombre);
    arnes::escribirArchivo(ruta, a.datos);
    ASSERT_EQ(chmod(ruta.c_str(), a.modo), 0);
    const timespec tiempos[2] = {{a.fecha, 0}, {a.fecha, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0), 0);
    nombres += " " + a.nombre;
  }
  // tar pads its archive with zero blocks to a whole record of 10240 bytes.
  const arnes::Resultado r = enDirectorio(dir, "tar --format=ustar -cf copia.tar" + nombres);
  ASSERT_EQ(r.estado, 0) << r;
  const std::string archivo = arnes::leerArchivoOVacio(dir.archivo("copia.tar"));
  EXPECT_EQ(archivo.size() % 10240, 0u);
  esperarEntradas(leerUstar(archivo), REGISTRO);
}

// ---- Damage and forgery ----

constexpr std::size_t PRIMERA = 0;      // ALUMNO.txt's header; its 600 bytes from 512, padded to 1536
constexpr std::size_t SEGUNDA = 1536;   // CURSO.txt's header; its 10 bytes from 2048, padded to 2560
constexpr std::size_t FINAL = 2560;     // the two zero blocks
constexpr std::size_t TOTAL = 3584;

const std::vector<Archivo> DOS = {
    {"ALUMNO.txt", 0644, 1'700'000'000, binario(600)},
    {"CURSO.txt", 0644, 1'700'000'000, "0123456789"},
};

// The header at `cabecera` given its checksum again, as a forger would:
// unsigned bytes, the field as spaces while summed, six digits, NUL, space.
void sumarDeNuevo(std::string& archivo, std::size_t cabecera) {
  archivo.replace(cabecera + 148, 8, 8, ' ');
  unsigned suma = 0;
  for (std::size_t i = 0; i < 512; ++i) suma += static_cast<unsigned char>(archivo[cabecera + i]);
  char texto[9];
  std::snprintf(texto, sizeof texto, "%06o", suma);
  archivo.replace(cabecera + 148, 7, texto, 7);
}

// A header field set to `valor` and NULs after it, the checksum made right.
std::function<void(std::string&)> campo(std::size_t cabecera, std::size_t posicion, std::size_t largo,
                                        std::string valor) {
  return [=](std::string& archivo) {
    std::string lleno = valor;
    lleno.resize(largo, '\0');
    archivo.replace(cabecera + posicion, largo, lleno);
    sumarDeNuevo(archivo, cabecera);
  };
}
std::function<void(std::string&)> nombre(std::size_t cabecera, std::string valor) {
  return campo(cabecera, 0, 100, valor);
}
std::function<void(std::string&)> cortarEn(std::size_t largo) {
  return [=](std::string& archivo) { archivo.resize(largo); };
}
std::function<void(std::string&)> agregarAlFinal(std::string bytes) {
  return [=](std::string& archivo) { archivo += bytes; };
}

constexpr const char* SUMA = "cabecera con suma de control erronea";
constexpr const char* MARCA = "cabecera sin la marca ustar";
constexpr const char* CORTADO = "archivo cortado";
constexpr const char* SIN_FINAL = "falta el final del archivo";
constexpr const char* TIPO = "tipo de entrada no admitido (solo archivos)";

TEST(Ustar, DanosYFalsificacionesRehusados) {
  const struct {
    const char* que;
    std::function<void(std::string&)> danar;
    const char* motivo;  // "" when the archive is taken
    std::size_t posicion;
  } casos[] = {
      {"intacto", [](std::string&) {}, "", 0},
      {"un byte del nombre cambiado", [](std::string& a) { a[PRIMERA + 3] ^= 1; }, SUMA, PRIMERA},
      {"un byte del tamano cambiado", [](std::string& a) { a[SEGUNDA + 134] = '3'; }, SUMA, SEGUNDA},
      {"suma que no es octal", [](std::string& a) { a.replace(PRIMERA + 148, 6, "00009x"); }, SUMA, PRIMERA},
      {"un byte alto en el nombre, suma sin signo", nombre(PRIMERA, "ALUMNO\xe9.txt"), "", 0},
      {"sin la marca", campo(PRIMERA, 257, 6, "ustaR"), MARCA, PRIMERA},
      {"otra version", campo(SEGUNDA, 263, 2, "01"), MARCA, SEGUNDA},
      {"marca de GNU", campo(PRIMERA, 257, 8, "ustar  "), MARCA, PRIMERA},
      {"tipo NUL, archivo de antes de ustar", campo(PRIMERA, 156, 1, ""), "", 0},
      {"enlace simbolico", campo(SEGUNDA, 156, 1, "2"), TIPO, SEGUNDA},
      {"directorio", campo(PRIMERA, 156, 1, "5"), TIPO, PRIMERA},
      {"../x", nombre(PRIMERA, "../x"), "nombre con '..'", PRIMERA},
      {"..", nombre(PRIMERA, ".."), "nombre con '..'", PRIMERA},
      {"a/../b", nombre(PRIMERA, "a/../b"), "nombre con '..'", PRIMERA},
      {"a/..", nombre(PRIMERA, "a/.."), "nombre con '..'", PRIMERA},
      {"..a, un nombre plano", nombre(PRIMERA, "..a"), "", 0},
      {"/etc/x", nombre(PRIMERA, "/etc/x"), "ruta absoluta", PRIMERA},
      {"a/b", nombre(SEGUNDA, "a/b"), "nombre con '/'", SEGUNDA},
      {"./a", nombre(SEGUNDA, "./a"), "nombre con '/'", SEGUNDA},
      {".", nombre(PRIMERA, "."), "nombre '.' no admitido", PRIMERA},
      {"nombre vacio", nombre(PRIMERA, ""), "nombre vacio", PRIMERA},
      {"prefijo: x/a", campo(PRIMERA, 345, 155, "x"), "nombre con '/'", PRIMERA},
      {"prefijo: /etc/ALUMNO.txt", campo(PRIMERA, 345, 155, "/etc"), "ruta absoluta", PRIMERA},
      {"bytes tras el final del nombre", nombre(PRIMERA, std::string("ALUMNO.txt\0../x", 15)),
       "nombre con bytes tras su final", PRIMERA},
      {"bytes tras el final del prefijo", campo(PRIMERA, 345, 155, std::string("\0x", 2)),
       "nombre con bytes tras su final", PRIMERA},
      {"nombre repetido", nombre(SEGUNDA, "ALUMNO.txt"), "nombre repetido", SEGUNDA},
      {"modo no octal", campo(PRIMERA, 100, 8, "00006x4"), "modo no octal", PRIMERA},
      {"modo con setuid", campo(PRIMERA, 100, 8, "0004644"), "", 0},
      {"modo con bits de tipo", campo(PRIMERA, 100, 8, "0100644"), "modo con bits que no son permisos", PRIMERA},
      {"tamano no octal", campo(SEGUNDA, 124, 12, "0000000001x"), "tamano no octal", SEGUNDA},
      {"tamano vacio", campo(SEGUNDA, 124, 12, ""), "tamano no octal", SEGUNDA},
      {"tamano con espacio delante", campo(SEGUNDA, 124, 12, " 0000000012"), "tamano no octal", SEGUNDA},
      {"tamano en base 256", campo(SEGUNDA, 124, 12, std::string("\x80\0\0\0\0\0\0\0\0\0\0\x0a", 12)),
       "tamano no octal", SEGUNDA},
      {"tamano acabado en espacio", campo(SEGUNDA, 124, 12, "00000000012 "), "", 0},
      {"fecha no octal", campo(SEGUNDA, 136, 12, "1234567890a"), "fecha no octal", SEGUNDA},
      {"tamano mayor que lo que queda", campo(SEGUNDA, 124, 12, "00000004000"), CORTADO, SEGUNDA},
      {"cortado en los datos", cortarEn(800), CORTADO, PRIMERA},
      {"cortado en el relleno", cortarEn(1200), CORTADO, PRIMERA},
      {"cortado en una cabecera", cortarEn(SEGUNDA + 100), CORTADO, SEGUNDA},
      {"vacio", cortarEn(0), SIN_FINAL, 0},
      {"sin bloques del final", cortarEn(FINAL), SIN_FINAL, FINAL},
      {"un solo bloque del final", cortarEn(FINAL + 512), SIN_FINAL, FINAL + 512},
      {"cortado en el segundo bloque del final", cortarEn(FINAL + 700), CORTADO, FINAL + 512},
      {"relleno que no es cero", [](std::string& a) { a[1200] = 'x'; }, "relleno no vacio tras los datos", 1024},
      {"un bloque vacio suelto",
       [](std::string& a) { a.insert(SEGUNDA, 512, '\0'); }, "bloque vacio en medio del archivo", SEGUNDA},
      {"datos tras el final",
       agregarAlFinal(std::string(1024, '\0') + "x" + std::string(511, '\0')), "datos tras el final del archivo",
       TOTAL + 1024},
      {"medio bloque de ceros tras el final", agregarAlFinal(std::string(100, '\0')), "datos tras el final del archivo",
       TOTAL},
      {"bloques de ceros tras el final, como rellena tar", agregarAlFinal(std::string(16 * 512, '\0')), "", 0},
  };
  const std::string intacto = archivoDe(DOS);
  ASSERT_EQ(intacto.size(), TOTAL);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    std::string archivo = intacto;
    caso.danar(archivo);
    const LecturaUstar lectura = leerUstar(archivo);
    EXPECT_EQ(lectura.motivo, caso.motivo);
    if (*caso.motivo) {
      EXPECT_EQ(lectura.posicion, caso.posicion);
      EXPECT_TRUE(lectura.entradas.empty());
    } else {
      EXPECT_EQ(lectura.entradas.size(), 2u);
    }
  }
}

// Every type but a regular file's: links, devices, directories, the pax and
// GNU extension headers, whatever a later tar may add.
TEST(Ustar, SoloArchivosRegulares) {
  const std::string intacto = archivoDe(DOS);
  for (int tipo = 1; tipo < 256; ++tipo) {
    SCOPED_TRACE(tipo);
    std::string archivo = intacto;
    campo(SEGUNDA, 156, 1, std::string(1, static_cast<char>(tipo)))(archivo);
    EXPECT_EQ(leerUstar(archivo).motivo, tipo == '0' ? "" : TIPO);
  }
}

// What tar itself writes of a link, a device, a directory, a long name,
// a path: each refused at its entry's header.
TEST(Ustar, RehusaLoQueTarEscribeQueNoEsUnaCopia) {
  const std::string largo(120, 'n');
  const struct {
    const char* que;
    std::string orden;  // run in a directory that holds A.txt
    const char* motivo;
    std::size_t posicion;
  } casos[] = {
      {"enlace simbolico", "ln -s A.txt enlace && tar --format=ustar -cf copia.tar A.txt enlace", TIPO, 1024},
      {"enlace fisico", "ln A.txt B.txt && tar --format=ustar -cf copia.tar A.txt B.txt", TIPO, 1024},
      {"directorio", "mkdir d && tar --format=ustar -cf copia.tar A.txt d", TIPO, 1024},
      {"tuberia", "mkfifo f && tar --format=ustar -cf copia.tar f", TIPO, 0},
      {"cabecera pax", "tar --format=pax -cf copia.tar A.txt", TIPO, 0},
      {"nombre largo de GNU", "cp A.txt " + largo + " && tar --format=gnu -cf copia.tar " + largo, MARCA, 0},
      {"formato de omision de tar", "tar -cf copia.tar A.txt", MARCA, 0},
      {"archivo en un directorio", "mkdir d && cp A.txt d && tar --format=ustar -cf copia.tar d/A.txt",
       "nombre con '/'", 0},
      {"ruta absoluta", "tar --format=ustar -P -cf copia.tar \"$PWD/A.txt\"", "ruta absoluta", 0},
      {"'..'", "tar --format=ustar -P -cf copia.tar \"../${PWD##*/}/A.txt\"", "nombre con '..'", 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    arnes::DirectorioTemporal dir;
    arnes::escribirArchivo(dir.archivo("A.txt"), "hola\n");
    const arnes::Resultado r = enDirectorio(dir, caso.orden);
    ASSERT_EQ(r.estado, 0) << r;
    const LecturaUstar lectura = leerUstar(arnes::leerArchivoOVacio(dir.archivo("copia.tar")));
    EXPECT_EQ(lectura.motivo, caso.motivo);
    EXPECT_EQ(lectura.posicion, caso.posicion);
  }
}

}  // namespace
