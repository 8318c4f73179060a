// The cost floor of one journaled change to the register of the current
// directory: the least a change must do to survive a cut at any moment and
// leave its record in the history, and nothing more. No lock, no check of a
// field, no message; the records it writes are the very bytes the real order
// writes (a script compares the files with cmp).
//
//   piso_cambio corregir CODIGO CAMPO=VALOR...    one student's fields
//   piso_cambio codigo VIEJO NUEVO                a student's code, and its grades
//   piso_cambio importar ARCHIVO.csv              rows of students appended
//   piso_cambio alta CODIGO APELLIDO NOMBRE EDAD  pregunta1's entry of a student
//
// A change (the first three): each file it reads is scanned whole in 256 KiB
// blocks (a code must be stored once, a new one not at all); one line is
// appended to HISTORIAL.txt and synced, marked pending, holding every record
// before and after, in the JSON of exportar, and the size of each file; only
// then is each record written in place (or appended), each file synced, and
// a line marking the change done appended and synced. Whatever the moment of
// a cut, the next order can put the files back as before or as after from
// that line. An entry appends the record and a line of history, each synced.
//
// Rows to import are read three times from their file, so that a million
// rows cost one table of their codes (8 bytes each) and not the records: to
// find the repeated codes, to write the pending line, to append the records.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tipos.h"

namespace {

constexpr size_t MAXIMO_REGISTRO = 64;
constexpr const char* ARCHIVO_HISTORIAL = "HISTORIAL.txt";

struct Registro {
  unsigned char bytes[MAXIMO_REGISTRO];
};

// One record of a change: its number from 1, as the history numbers them.
struct Cambio {
  const Tipo* tipo;
  uint64_t numero;
  bool hayAntes;  // false: a record added
  Registro antes;
  Registro despues;
};

// A record file the change touches, open, with its size before the change.
struct Archivo {
  const Tipo* tipo;
  int descriptor;
  uint64_t tamano;
};

[[noreturn]] void rechazar(const char* motivo, std::string_view dato) {
  std::fprintf(stderr, "piso_cambio: %s: %.*s\n", motivo, static_cast<int>(dato.size()), dato.data());
  std::exit(1);
}

uint64_t tamanoDe(int descriptor, const char* nombre) {
  struct stat datos;
  if (fstat(descriptor, &datos) != 0) fallar(nombre);
  return static_cast<uint64_t>(datos.st_size);
}

void sincronizar(int descriptor, const char* nombre) {
  if (fsync(descriptor) != 0) fallar(nombre);
}

// A file that a cut must not lose once the change counts on it: when this
// call creates it, its directory entry is synced as well.
int abrirOCrear(const char* nombre, int banderas) {
  int descriptor = open(nombre, banderas | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
  if (descriptor < 0 && errno == EEXIST) {
    descriptor = open(nombre, banderas | O_CLOEXEC);
    if (descriptor < 0) fallar(nombre);
    return descriptor;
  }
  if (descriptor < 0) fallar(nombre);
  const int directorio = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directorio < 0) fallar(".");
  sincronizar(directorio, ".");
  close(directorio);
  return descriptor;
}

Archivo abrirArchivo(const Tipo& tipo, bool crear) {
  const int descriptor = crear ? abrirOCrear(tipo.archivo, O_RDWR) : open(tipo.archivo, O_RDWR | O_CLOEXEC);
  if (descriptor < 0) fallar(tipo.archivo);
  return {&tipo, descriptor, tamanoDe(descriptor, tipo.archivo)};
}

void escribirTodo(int descriptor, const void* datos, size_t largo, const char* nombre) {
  for (size_t hechos = 0; hechos < largo;) {
    const ssize_t n = write(descriptor, static_cast<const char*>(datos) + hechos, largo - hechos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fallar(nombre);
    hechos += static_cast<size_t>(n);
  }
}

void escribirEn(int descriptor, const void* datos, size_t largo, uint64_t donde, const char* nombre) {
  for (size_t hechos = 0; hechos < largo;) {
    const ssize_t n = pwrite(descriptor, static_cast<const char*>(datos) + hechos, largo - hechos,
                             static_cast<off_t>(donde + hechos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fallar(nombre);
    hechos += static_cast<size_t>(n);
  }
}

unsigned char LEIDOS[BLOQUE];

// Every whole record of the file, read from its start in BLOQUE blocks, each
// handed to `registro` with its number.
template <typename F>
void recorrer(const Archivo& archivo, F&& registro) {
  const size_t tamano = archivo.tipo->tamano;
  uint64_t numero = 1, donde = 0;
  size_t llenos = 0;
  for (;;) {
    const ssize_t leidos = pread(archivo.descriptor, LEIDOS + llenos, sizeof LEIDOS - llenos, static_cast<off_t>(donde));
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) fallar(archivo.tipo->archivo);
    if (leidos == 0) return;
    donde += static_cast<uint64_t>(leidos);
    llenos += static_cast<size_t>(leidos);
    size_t usados = 0;
    for (; llenos - usados >= tamano; usados += tamano) registro(LEIDOS + usados, numero++);
    std::memmove(LEIDOS, LEIDOS + usados, llenos - usados);
    llenos -= usados;
  }
}

// Whether the text field carries `codigo`, byte for byte (as the programs
// compare: the text up to its NUL, or the whole width when it has none).
bool tieneCodigo(const unsigned char* campo, size_t ancho, std::string_view codigo) {
  return codigo.size() <= ancho && std::memcmp(campo, codigo.data(), codigo.size()) == 0 &&
         (codigo.size() == ancho || campo[codigo.size()] == '\0');
}

bool registroConCodigo(const Tipo& tipo, const unsigned char* registro, std::string_view codigo) {
  const Campo& c = tipo.campos[0];  // a student's code in both kinds
  return tieneCodigo(registro + c.desplazamiento, c.ancho, codigo);
}

// A value written as an entry screen writes it: the text and zeros after it
// (cut to the width: the floor checks nothing), or the number.
void ponerValor(Registro& registro, const Campo& campo, std::string_view valor) {
  unsigned char* destino = registro.bytes + campo.desplazamiento;
  if (campo.ancho) {
    std::memset(destino, 0, campo.ancho);
    std::memcpy(destino, valor.data(), std::min(valor.size(), campo.ancho));
    return;
  }
  int32_t numero = 0;
  std::from_chars(valor.data(), valor.data() + valor.size(), numero);
  std::memcpy(destino, &numero, sizeof numero);
}

// A student from the fields of a row or of the command line, in the order of
// exportar's header: codigo, apellido, nombre, edad.
Registro alumnoDe(const std::string_view* campos, int cuantos) {
  if (cuantos != TIPO_ALUMNOS.cuantos) rechazar("una fila sin sus cuatro campos", campos[0]);
  Registro registro{};
  for (int i = 0; i < cuantos; ++i) ponerValor(registro, TIPO_ALUMNOS.campos[i], campos[i]);
  return registro;
}

// ------------------------------------------------------------ the history line

void ponerNumero(std::string& linea, uint64_t numero) {
  char cifras[24];
  linea.append(cifras, std::to_chars(cifras, cifras + sizeof cifras, numero).ptr);
}

// A JSON string: quotes and backslashes escaped, control bytes as \u00XX,
// bytes 128-255 as their Latin-1 characters in UTF-8.
void ponerTexto(std::string& linea, std::string_view texto) {
  linea += '"';
  for (const unsigned char b : texto) {
    if (b == '"' || b == '\\') {
      linea += '\\';
      linea += static_cast<char>(b);
    } else if (b < 0x20) {
      char escape[8];
      linea.append(escape, static_cast<size_t>(std::snprintf(escape, sizeof escape, "\\u%04x", b)));
    } else if (b >= 0x80) {
      linea += static_cast<char>(0xC0 | (b >> 6));
      linea += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      linea += static_cast<char>(b);
    }
  }
  linea += '"';
}

// The record as exportar --formato json writes it.
void ponerRegistro(std::string& linea, const Tipo& tipo, const unsigned char* registro) {
  for (int i = 0; i < tipo.cuantos; ++i) {
    const Campo& c = tipo.campos[i];
    linea += i ? ",\"" : "{\"";
    linea += c.nombre;
    linea += "\":";
    if (c.ancho) {
      ponerTexto(linea, textoDe(registro + c.desplazamiento, c.ancho));
    } else {
      char cifras[16];
      linea.append(cifras, std::to_chars(cifras, cifras + sizeof cifras, enteroDe(registro + c.desplazamiento)).ptr);
    }
  }
  linea += '}';
}

struct Historial {
  int descriptor;
  uint64_t id;  // its size when opened: a change's lines are told apart by it
  std::string linea;
  bool primero;  // no change of the line written yet
};

Historial abrirHistorial() {
  const int descriptor = abrirOCrear(ARCHIVO_HISTORIAL, O_WRONLY | O_APPEND);
  Historial historial{descriptor, tamanoDe(descriptor, ARCHIVO_HISTORIAL), {}, true};
  historial.linea.reserve(2 * BLOQUE);
  return historial;
}

void volcar(Historial& historial) {
  escribirTodo(historial.descriptor, historial.linea.data(), historial.linea.size(), ARCHIVO_HISTORIAL);
  historial.linea.clear();
}

std::string usuario() {
  const passwd* cuenta = getpwuid(getuid());
  return cuenta ? cuenta->pw_name : std::to_string(getuid());
}

std::string fecha() {
  const std::time_t ahora = std::time(nullptr);
  std::tm partes;
  gmtime_r(&ahora, &partes);
  char texto[32];
  return {texto, std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &partes)};
}

// The head of a change's line: which change, when, who, the order as typed,
// and each file's size before it (what a cut appended past it is undone).
void empezarLinea(Historial& historial, const char* estado, int palabras, char** orden, const Archivo* archivos,
                  int cuantos) {
  std::string& linea = historial.linea;
  linea += "{\"id\":";
  ponerNumero(linea, historial.id);
  linea += ",\"estado\":\"";
  linea += estado;
  linea += "\",\"fecha\":\"" + fecha() + "\",\"usuario\":";
  ponerTexto(linea, usuario());
  linea += ",\"orden\":[";
  for (int i = 0; i < palabras; ++i) {
    if (i) linea += ',';
    ponerTexto(linea, orden[i]);
  }
  linea += "],\"archivos\":[";
  for (int i = 0; i < cuantos; ++i) {
    linea += i ? ",{\"archivo\":\"" : "{\"archivo\":\"";
    linea += archivos[i].tipo->archivo;
    linea += "\",\"tamano\":";
    ponerNumero(linea, archivos[i].tamano);
    linea += '}';
  }
  linea += "],\"cambios\":[";
}

// One record of the change, written out whenever a block is full: the line
// of a million records never sits whole in memory.
void ponerCambio(Historial& historial, const Cambio& cambio) {
  std::string& linea = historial.linea;
  linea += historial.primero ? "{\"archivo\":\"" : ",{\"archivo\":\"";
  historial.primero = false;
  linea += cambio.tipo->archivo;
  linea += "\",\"registro\":";
  ponerNumero(linea, cambio.numero);
  linea += ",\"antes\":";
  if (cambio.hayAntes)
    ponerRegistro(linea, *cambio.tipo, cambio.antes.bytes);
  else
    linea += "null";
  linea += ",\"despues\":";
  ponerRegistro(linea, *cambio.tipo, cambio.despues.bytes);
  linea += '}';
  if (linea.size() >= BLOQUE) volcar(historial);
}

void terminarLinea(Historial& historial) {
  historial.linea += "]}\n";
  volcar(historial);
  sincronizar(historial.descriptor, ARCHIVO_HISTORIAL);
}

void anotarHecho(Historial& historial) {
  historial.linea += "{\"id\":";
  ponerNumero(historial.linea, historial.id);
  historial.linea += ",\"estado\":\"hecho\"}\n";
  volcar(historial);
  sincronizar(historial.descriptor, ARCHIVO_HISTORIAL);
}

// ------------------------------------------------------------ the changes

// The changes in place of corregir and codigo: the pending line with every
// record, each record written over its old bytes, the files synced, done.
void cambiarEnSuLugar(int palabras, char** orden, const std::vector<Archivo>& archivos,
                      const std::vector<Cambio>& cambios) {
  Historial historial = abrirHistorial();
  empezarLinea(historial, "pendiente", palabras, orden, archivos.data(), static_cast<int>(archivos.size()));
  for (const Cambio& cambio : cambios) ponerCambio(historial, cambio);
  terminarLinea(historial);
  for (const Cambio& cambio : cambios) {
    const Archivo& archivo = *std::find_if(archivos.begin(), archivos.end(),
                                           [&](const Archivo& a) { return a.tipo == cambio.tipo; });
    escribirEn(archivo.descriptor, cambio.despues.bytes, cambio.tipo->tamano, (cambio.numero - 1) * cambio.tipo->tamano,
               cambio.tipo->archivo);
  }
  for (const Archivo& archivo : archivos) sincronizar(archivo.descriptor, archivo.tipo->archivo);
  anotarHecho(historial);
}

// The records of the file that carry `codigo`, as changes still to be made.
void hallar(const Archivo& archivo, std::string_view codigo, std::vector<Cambio>& cambios) {
  const Tipo& tipo = *archivo.tipo;
  recorrer(archivo, [&](const unsigned char* registro, uint64_t numero) {
    if (!registroConCodigo(tipo, registro, codigo)) return;
    Cambio cambio{&tipo, numero, true, {}, {}};
    std::memcpy(cambio.antes.bytes, registro, tipo.tamano);
    cambio.despues = cambio.antes;
    cambios.push_back(cambio);
  });
}

int corregir(int palabras, char** orden) {
  const std::string_view codigo = orden[1];
  const Archivo alumnos = abrirArchivo(TIPO_ALUMNOS, false);
  std::vector<Cambio> cambios;
  hallar(alumnos, codigo, cambios);
  if (cambios.size() != 1) rechazar(cambios.empty() ? "no hay alumno" : "alumno guardado mas de una vez", codigo);
  for (int i = 2; i < palabras; ++i) {
    const std::string_view asignacion = orden[i];
    const size_t igual = asignacion.find('=');
    const Campo* campo = campoDe(TIPO_ALUMNOS, asignacion.substr(0, igual));
    // A new code is the other floor's: it moves the grades too.
    if (igual == asignacion.npos || !campo || campo == &TIPO_ALUMNOS.campos[0]) rechazar("campo", asignacion);
    ponerValor(cambios[0].despues, *campo, asignacion.substr(igual + 1));
  }
  cambiarEnSuLugar(palabras, orden, {alumnos}, cambios);
  return 0;
}

int cambiarCodigo(int palabras, char** orden) {
  const std::string_view viejo = orden[1], nuevo = orden[2];
  const Archivo alumnos = abrirArchivo(TIPO_ALUMNOS, false);
  const Archivo notas = abrirArchivo(TIPO_NOTAS, false);
  std::vector<Cambio> cambios;
  bool nuevoGuardado = false;
  // One scan of the students finds the student and any holder of the new code.
  recorrer(alumnos, [&](const unsigned char* registro, uint64_t numero) {
    if (registroConCodigo(TIPO_ALUMNOS, registro, viejo)) {
      cambios.push_back({&TIPO_ALUMNOS, numero, true, {}, {}});
      std::memcpy(cambios.back().antes.bytes, registro, TIPO_ALUMNOS.tamano);
      cambios.back().despues = cambios.back().antes;
    }
    nuevoGuardado |= registroConCodigo(TIPO_ALUMNOS, registro, nuevo);
  });
  if (cambios.size() != 1) rechazar(cambios.empty() ? "no hay alumno" : "alumno guardado mas de una vez", viejo);
  if (nuevoGuardado) rechazar("el codigo nuevo ya esta guardado", nuevo);
  hallar(notas, viejo, cambios);
  for (Cambio& cambio : cambios) ponerValor(cambio.despues, cambio.tipo->campos[0], nuevo);
  cambiarEnSuLugar(palabras, orden, {alumnos, notas}, cambios);
  return 0;
}

// A code's key for the table of the rows: its first 9 bytes, 7 bits each.
// A valid code is 8 digits and a letter, so two valid codes never share a
// key; two other texts that do are refused as repeated, never both stored.
uint64_t clave(std::string_view codigo) {
  uint64_t valor = 0;
  for (size_t i = 0; i < 9; ++i) valor = valor << 7 | (i < codigo.size() ? static_cast<unsigned char>(codigo[i]) & 0x7F : 0);
  return valor;
}

// The codes of the rows, sorted; a code given twice is refused.
std::vector<uint64_t> clavesDe(const char* nombre) {
  std::vector<uint64_t> claves;
  leerFilas(nombre, [&](const std::string_view* campos, int) { claves.push_back(clave(campos[0])); });
  std::sort(claves.begin(), claves.end());
  if (std::adjacent_find(claves.begin(), claves.end()) != claves.end()) rechazar("un codigo repetido en", nombre);
  return claves;
}

int importar(int palabras, char** orden) {
  const char* entrada = orden[1];
  const std::vector<uint64_t> claves = clavesDe(entrada);
  const Archivo alumnos = abrirArchivo(TIPO_ALUMNOS, true);
  recorrer(alumnos, [&](const unsigned char* registro, uint64_t) {
    const std::string_view codigo = textoDe(registro, TIPO_ALUMNOS.campos[0].ancho);
    if (std::binary_search(claves.begin(), claves.end(), clave(codigo))) rechazar("ya guardado", codigo);
  });
  const uint64_t primero = alumnos.tamano / TIPO_ALUMNOS.tamano + 1;

  Historial historial = abrirHistorial();
  empezarLinea(historial, "pendiente", palabras, orden, &alumnos, 1);
  uint64_t numero = primero;
  leerFilas(entrada, [&](const std::string_view* campos, int cuantos) {
    ponerCambio(historial, {&TIPO_ALUMNOS, numero++, false, {}, alumnoDe(campos, cuantos)});
  });
  terminarLinea(historial);

  // The records appended in whole blocks, after the records there were.
  static unsigned char bloque[BLOQUE];
  size_t llenos = 0;
  uint64_t donde = alumnos.tamano;
  auto escribirBloque = [&] {
    escribirEn(alumnos.descriptor, bloque, llenos, donde, ARCHIVO_ALUMNOS);
    donde += llenos;
    llenos = 0;
  };
  leerFilas(entrada, [&](const std::string_view* campos, int cuantos) {
    std::memcpy(bloque + llenos, alumnoDe(campos, cuantos).bytes, TIPO_ALUMNOS.tamano);
    llenos += TIPO_ALUMNOS.tamano;
    if (llenos + TIPO_ALUMNOS.tamano > sizeof bloque) escribirBloque();
  });
  escribirBloque();
  sincronizar(alumnos.descriptor, ARCHIVO_ALUMNOS);
  anotarHecho(historial);
  return 0;
}

// pregunta1's entry, had it a history: the record appended and synced, then
// one line saying so, synced. No scan: the entry screen checked the code
// against the file as it was typed.
int alta(int palabras, char** orden) {
  const std::string_view campos[] = {orden[1], orden[2], orden[3], orden[4]};
  const Registro registro = alumnoDe(campos, 4);
  const int descriptor = abrirOCrear(ARCHIVO_ALUMNOS, O_WRONLY | O_APPEND);
  const Archivo alumnos{&TIPO_ALUMNOS, descriptor, tamanoDe(descriptor, ARCHIVO_ALUMNOS)};
  escribirTodo(descriptor, registro.bytes, TIPO_ALUMNOS.tamano, ARCHIVO_ALUMNOS);
  sincronizar(descriptor, ARCHIVO_ALUMNOS);
  Historial historial = abrirHistorial();
  empezarLinea(historial, "hecho", palabras, orden, &alumnos, 1);
  ponerCambio(historial, {&TIPO_ALUMNOS, alumnos.tamano / TIPO_ALUMNOS.tamano + 1, false, {}, registro});
  terminarLinea(historial);
  return 0;
}

struct Modo {
  const char* palabra;
  int argumentos;  // after the mode's word
  bool masArgumentos;
  const char* uso;
  int (*correr)(int palabras, char** orden);
};

const Modo MODOS[] = {
    {"corregir", 2, true, "CODIGO CAMPO=VALOR...", corregir},
    {"codigo", 2, false, "VIEJO NUEVO", cambiarCodigo},
    {"importar", 1, false, "ARCHIVO.csv", importar},
    {"alta", 4, false, "CODIGO APELLIDO NOMBRE EDAD", alta},
};

int uso(const char* programa) {
  for (const Modo& modo : MODOS) std::fprintf(stderr, "uso: %s %s %s\n", programa, modo.palabra, modo.uso);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Modo& modo : MODOS) {
    if (argc < 2 || std::strcmp(argv[1], modo.palabra) != 0) continue;
    const int dados = argc - 2;
    if (dados < modo.argumentos || (!modo.masArgumentos && dados > modo.argumentos)) return uso(argv[0]);
    return modo.correr(argc - 1, argv + 1);
  }
  return uso(argv[0]);
}
