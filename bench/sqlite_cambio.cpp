// The same changes as registro's, made to the same register kept in SQLite,
// for a figure beside registro's and its floor's: one program run per change,
// as registro is, each opening the database, making the change in one
// transaction with PRAGMA synchronous=FULL (every commit synced) and closing.
// Only for the benchmark; the programs never link SQLite.
//
//   sqlite_cambio BASE cargar [wal]               the register of the current directory into BASE
//   sqlite_cambio BASE corregir CODIGO CAMPO=VALOR...
//   sqlite_cambio BASE codigo VIEJO NUEVO         a student's code, and its grades
//   sqlite_cambio BASE importar ARCHIVO.csv       rows of students, all or none
//
// A table per kind with exportar's field names, a unique index on the
// student's and the course's code and one on a grade's pair of codes.
// `cargar` leaves the database in the rollback journal (DELETE, SQLite's
// default) or, with `wal`, in write-ahead logging; both modes stay with the
// file. A change that finds no student, or more than one, or a new code
// already stored, fails with status 1, as registro's does.
#include <sqlite3.h>

#include <charconv>
#include <string>

#include "tipos.h"

namespace {

const char* const INDICES[] = {
    "CREATE UNIQUE INDEX alumnos_codigo ON alumnos(codigo)",
    "CREATE UNIQUE INDEX cursos_codigo ON cursos(codigo)",
    "CREATE INDEX notas_codigos ON notas(codigoAlumno, codigoCurso)",
};

[[noreturn]] void fallarBase(sqlite3* base, const char* que) {
  std::fprintf(stderr, "sqlite_cambio: %s: %s\n", que, sqlite3_errmsg(base));
  std::exit(1);
}

[[noreturn]] void rechazar(const char* motivo) {
  std::fprintf(stderr, "sqlite_cambio: %s\n", motivo);
  std::exit(1);
}

void ejecutar(sqlite3* base, const std::string& sql) {
  if (sqlite3_exec(base, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fallarBase(base, sql.c_str());
}

sqlite3_stmt* preparar(sqlite3* base, const std::string& sql) {
  sqlite3_stmt* sentencia = nullptr;
  if (sqlite3_prepare_v2(base, sql.c_str(), -1, &sentencia, nullptr) != SQLITE_OK) fallarBase(base, sql.c_str());
  return sentencia;
}

// Runs a prepared statement once and resets it; returns the rows it changed.
int correr(sqlite3* base, sqlite3_stmt* sentencia) {
  if (sqlite3_step(sentencia) != SQLITE_DONE) fallarBase(base, sqlite3_sql(sentencia));
  sqlite3_reset(sentencia);
  sqlite3_clear_bindings(sentencia);
  return sqlite3_changes(base);
}

sqlite3* abrir(const char* nombre, int banderas) {
  sqlite3* base = nullptr;
  if (sqlite3_open_v2(nombre, &base, banderas, nullptr) != SQLITE_OK) fallarBase(base, nombre);
  return base;
}

void atarTexto(sqlite3_stmt* s, int i, std::string_view texto) {
  sqlite3_bind_text(s, i, texto.data(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
}

// A field's value as typed: a text, or a number's digits bound as a number.
void atarValor(sqlite3_stmt* s, int i, const Campo& campo, std::string_view valor) {
  if (campo.ancho) return atarTexto(s, i, valor);
  int32_t numero = 0;
  std::from_chars(valor.data(), valor.data() + valor.size(), numero);
  sqlite3_bind_int(s, i, numero);
}

// `INSERT INTO tipo VALUES(?1, ..., ?n)`
std::string insercion(const Tipo& tipo) {
  std::string sql = std::string("INSERT INTO ") + tipo.palabra + " VALUES(";
  for (int i = 0; i < tipo.cuantos; ++i) sql += i ? ",?" : "?";
  return sql + ")";
}

// ------------------------------------------------------------ loading

void crearTabla(sqlite3* base, const Tipo& tipo) {
  std::string sql = std::string("CREATE TABLE ") + tipo.palabra + "(";
  for (int i = 0; i < tipo.cuantos; ++i) {
    if (i) sql += ", ";
    sql += tipo.campos[i].nombre;
    sql += tipo.campos[i].ancho ? " TEXT" : " INTEGER";
  }
  ejecutar(base, sql + ")");
}

// Every whole record of the kind's file, if there is one, as a row.
void cargarArchivo(sqlite3* base, const Tipo& tipo) {
  const int descriptor = open(tipo.archivo, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) return;
  if (descriptor < 0) fallar(tipo.archivo);
  sqlite3_stmt* insertar = preparar(base, insercion(tipo));
  static unsigned char bufer[BLOQUE];
  size_t llenos = 0;
  for (ssize_t leidos; (leidos = read(descriptor, bufer + llenos, sizeof bufer - llenos)) != 0;) {
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) fallar(tipo.archivo);
    llenos += static_cast<size_t>(leidos);
    size_t usados = 0;
    for (; llenos - usados >= tipo.tamano; usados += tipo.tamano) {
      for (int i = 0; i < tipo.cuantos; ++i) {
        const Campo& c = tipo.campos[i];
        const unsigned char* campo = bufer + usados + c.desplazamiento;
        if (c.ancho)
          atarTexto(insertar, i + 1, textoDe(campo, c.ancho));
        else
          sqlite3_bind_int(insertar, i + 1, enteroDe(campo));
      }
      correr(base, insertar);
    }
    std::memmove(bufer, bufer + usados, llenos - usados);
    llenos -= usados;
  }
  sqlite3_finalize(insertar);
  close(descriptor);
}

// Loading is not timed: no sync until the end, the indices built after the rows.
int cargar(sqlite3* base, int palabras, char** orden) {
  const bool wal = palabras == 2 && std::strcmp(orden[1], "wal") == 0;
  if (palabras == 2 && !wal) return 2;
  ejecutar(base, "PRAGMA synchronous=OFF");
  ejecutar(base, "BEGIN");
  for (const Tipo& tipo : TIPOS) {
    crearTabla(base, tipo);
    cargarArchivo(base, tipo);
  }
  for (const char* indice : INDICES) ejecutar(base, indice);
  ejecutar(base, "COMMIT");
  ejecutar(base, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  return 0;
}

// ------------------------------------------------------------ the changes

int corregir(sqlite3* base, int palabras, char** orden) {
  std::string sql = "UPDATE alumnos SET ";
  const Campo* campos[8];
  std::string_view valores[8];
  int cuantos = 0;
  for (int i = 2; i < palabras && cuantos < 8; ++i, ++cuantos) {
    const std::string_view asignacion = orden[i];
    const size_t igual = asignacion.find('=');
    campos[cuantos] = campoDe(TIPO_ALUMNOS, asignacion.substr(0, igual));
    if (igual == asignacion.npos || !campos[cuantos] || campos[cuantos] == &TIPO_ALUMNOS.campos[0]) return 2;
    valores[cuantos] = asignacion.substr(igual + 1);
    sql += cuantos ? ", " : "";
    sql += campos[cuantos]->nombre;
    sql += "=?";
  }
  sqlite3_stmt* actualizar = preparar(base, sql + " WHERE codigo=?");
  for (int i = 0; i < cuantos; ++i) atarValor(actualizar, i + 1, *campos[i], valores[i]);
  atarTexto(actualizar, cuantos + 1, orden[1]);
  if (correr(base, actualizar) != 1) rechazar("no hay un alumno con ese codigo");
  sqlite3_finalize(actualizar);
  return 0;
}

int cambiarCodigo(sqlite3* base, int, char** orden) {
  ejecutar(base, "BEGIN IMMEDIATE");
  sqlite3_stmt* alumno = preparar(base, "UPDATE alumnos SET codigo=?1 WHERE codigo=?2");
  sqlite3_stmt* notas = preparar(base, "UPDATE notas SET codigoAlumno=?1 WHERE codigoAlumno=?2");
  for (sqlite3_stmt* s : {alumno, notas}) {
    atarTexto(s, 1, orden[2]);
    atarTexto(s, 2, orden[1]);
  }
  // The unique index refuses a new code already stored.
  if (correr(base, alumno) != 1) rechazar("no hay un alumno con ese codigo");
  correr(base, notas);
  sqlite3_finalize(alumno);
  sqlite3_finalize(notas);
  ejecutar(base, "COMMIT");
  return 0;
}

int importar(sqlite3* base, int, char** orden) {
  ejecutar(base, "BEGIN IMMEDIATE");
  sqlite3_stmt* insertar = preparar(base, insercion(TIPO_ALUMNOS));
  // A code already stored or repeated stops at the unique index: the
  // transaction is never committed and nothing is kept.
  leerFilas(orden[1], [&](const std::string_view* campos, int cuantos) {
    if (cuantos != TIPO_ALUMNOS.cuantos) rechazar("una fila sin sus cuatro campos");
    for (int i = 0; i < cuantos; ++i) atarValor(insertar, i + 1, TIPO_ALUMNOS.campos[i], campos[i]);
    correr(base, insertar);
  });
  sqlite3_finalize(insertar);
  ejecutar(base, "COMMIT");
  return 0;
}

struct Modo {
  const char* palabra;
  int argumentos;  // after the mode's word
  int masArgumentos;  // how many more it may take
  bool crea;  // makes the database and its tables
  const char* uso;
  int (*correr)(sqlite3* base, int palabras, char** orden);
};

const Modo MODOS[] = {
    {"cargar", 0, 1, true, "[wal]", cargar},
    {"corregir", 2, 6, false, "CODIGO CAMPO=VALOR...", corregir},
    {"codigo", 2, 0, false, "VIEJO NUEVO", cambiarCodigo},
    {"importar", 1, 0, false, "ARCHIVO.csv", importar},
};

int uso(const char* programa) {
  for (const Modo& modo : MODOS) std::fprintf(stderr, "uso: %s BASE %s %s\n", programa, modo.palabra, modo.uso);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Modo& modo : MODOS) {
    if (argc < 3 || std::strcmp(argv[2], modo.palabra) != 0) continue;
    const int dados = argc - 3;
    if (dados < modo.argumentos || dados > modo.argumentos + modo.masArgumentos) return uso(argv[0]);
    sqlite3* base = abrir(argv[1], SQLITE_OPEN_READWRITE | (modo.crea ? SQLITE_OPEN_CREATE : 0));
    if (!modo.crea) ejecutar(base, "PRAGMA synchronous=FULL");
    const int estado = modo.correr(base, argc - 2, argv + 2);
    if (estado == 2) return uso(argv[0]);
    if (sqlite3_close(base) != SQLITE_OK) fallarBase(base, "close");
    return estado;
  }
  return uso(argv[0]);
}
