// The cost floor of pregunta2's work: loads every whole record of
// "ALUMNO.txt" (current directory) into a heap node each, linked in front of
// a list, walks the list once, and writes the same screen bytes pregunta2
// writes when its output is no terminal (checked with cmp before timing),
// all in one write at the end. Its four keys come from standard input, as
// pregunta2's do, and are echoed where pregunta2 echoes them.
//
// The node has the fields of pregunta2's list node, in the same order, and is
// allocated one by one with new, as pregunta2 does; the file is read in large
// blocks straight from the system. It keeps only the rules that make the
// bytes for printable ASCII fields and keys: the cursor of an 80x25 screen
// (a move off it does nothing, text wraps onto the next row at column 80 and
// scrolls at the bottom), and nothing else; the highest age is taken during
// the load, so the rows of both lists come out of the one walk, each into
// its own part of the output.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alumno.h"

namespace {

struct Nodo {
  int32_t edad;
  char codigo[sizeof(Alumno::codigo)];
  char apellido[sizeof(Alumno::apellido)];
  char nombre[sizeof(Alumno::nombre)];
  Nodo* siguiente;
};

// Up to the field's NUL (or its width less one), then a NUL.
void copiar(char* destino, const char* origen, size_t ancho) {
  const void* nulo = std::memchr(origen, '\0', ancho);
  size_t largo = nulo ? static_cast<size_t>(static_cast<const char*>(nulo) - origen) : ancho - 1;
  std::memcpy(destino, origen, largo);
  destino[largo] = '\0';
}

constexpr int COLUMNAS = 80;
constexpr int FILAS = 25;

// A growing block of bytes: realloc moves a large block by remapping its
// pages, so every byte is written once and never copied.
struct Bytes {
  char* datos = nullptr;
  size_t largo = 0;
  size_t capacidad = 0;
};

void agregar(Bytes& b, const char* t, size_t n) {
  if (b.largo + n > b.capacidad) {
    b.capacidad = std::max(2 * b.capacidad, b.largo + n + (64 << 10));
    b.datos = static_cast<char*>(std::realloc(b.datos, b.capacidad));
    if (!b.datos) {
      std::fputs("piso: sin memoria\n", stderr);
      std::exit(1);
    }
  }
  std::memcpy(b.datos + b.largo, t, n);
  b.largo += n;
}

// One screen's bytes and where its cursor stands.
struct Pantalla {
  Bytes bytes;
  int columna = 1;
  int fila = 1;
  bool finDeFila = false;  // the last column was written: the next text starts a new row
};

void limpiar(Pantalla& p) {
  agregar(p.bytes, "\x1b[H\x1b[2J", 7);
  p.columna = p.fila = 1;
  p.finDeFila = false;
}

void irA(Pantalla& p, int columna, int fila) {
  if (fila > FILAS) return;
  char s[16];
  const int n = std::snprintf(s, sizeof s, "\x1b[%d;%dH", fila, columna);
  agregar(p.bytes, s, static_cast<size_t>(n));
  p.columna = columna;
  p.fila = fila;
  p.finDeFila = false;
}

void texto(Pantalla& p, const char* t, size_t n) {
  while (n > 0) {
    if (p.finDeFila) {
      agregar(p.bytes, "\r\n", 2);
      if (p.fila < FILAS) ++p.fila;
      p.columna = 1;
      p.finDeFila = false;
    }
    const size_t cabe = std::min(n, static_cast<size_t>(COLUMNAS - p.columna + 1));
    agregar(p.bytes, t, cabe);
    p.columna += static_cast<int>(cabe);
    t += cabe;
    n -= cabe;
    if (p.columna > COLUMNAS) {
      p.columna = COLUMNAS;
      p.finDeFila = true;
    }
  }
}

void texto(Pantalla& p, const char* t) { texto(p, t, std::strlen(t)); }

void entero(Pantalla& p, int32_t numero) {
  char s[16];
  texto(p, s, static_cast<size_t>(std::to_chars(s, s + sizeof s, numero).ptr - s));
}

void real(Pantalla& p, float numero) {
  char s[32];
  texto(p, s, static_cast<size_t>(std::snprintf(s, sizeof s, "%g", static_cast<double>(numero))));
}

// One key waited for and echoed at the cursor; the screen is done.
void tecla(Pantalla& p, char t) { texto(p, &t, 1); }

// The four screens in one write (a short write goes on from where it stopped).
bool escribirTodo(Pantalla* pantallas, int cuantas) {
  iovec partes[4];
  for (int i = 0; i < cuantas; ++i) partes[i] = {pantallas[i].bytes.datos, pantallas[i].bytes.largo};
  iovec* resto = partes;
  while (cuantas > 0) {
    const ssize_t n = writev(STDOUT_FILENO, resto, cuantas);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t hecho = static_cast<size_t>(n);
    for (; cuantas > 0 && hecho >= resto->iov_len; ++resto, --cuantas) hecho -= resto->iov_len;
    if (cuantas > 0) {
      resto->iov_base = static_cast<char*>(resto->iov_base) + hecho;
      resto->iov_len -= hecho;
    }
  }
  return true;
}

}  // namespace

int main() {
  char teclas[4];
  size_t leidas = 0;
  while (leidas < sizeof teclas) {
    const ssize_t n = read(STDIN_FILENO, teclas + leidas, sizeof teclas - leidas);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    leidas += static_cast<size_t>(n);
  }
  if (leidas < sizeof teclas) {
    std::fputs("piso: faltan teclas en la entrada (cuatro)\n", stderr);
    return 1;
  }

  const int descriptor = open(ARCHIVO_ALUMNOS, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(ARCHIVO_ALUMNOS);
    return 1;
  }
  static unsigned char bufer[256 * 1024];
  size_t llenos = 0;
  Nodo* lista = nullptr;
  float cantidad = 0.0f;  // as pregunta2 counts, one 32-bit real added per node
  int32_t mayor = INT32_MIN;
  for (;;) {
    const ssize_t leidos = read(descriptor, bufer + llenos, sizeof bufer - llenos);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) {
      std::perror(ARCHIVO_ALUMNOS);
      return 1;
    }
    if (leidos == 0) break;  // a trailing partial record is left unused
    llenos += static_cast<size_t>(leidos);
    size_t usados = 0;
    for (; llenos - usados >= sizeof(Alumno); usados += sizeof(Alumno)) {
      Alumno registro;
      std::memcpy(&registro, bufer + usados, sizeof registro);
      Nodo* nodo = new Nodo;
      copiar(nodo->codigo, registro.codigo, sizeof nodo->codigo);
      copiar(nodo->apellido, registro.apellido, sizeof nodo->apellido);
      copiar(nodo->nombre, registro.nombre, sizeof nodo->nombre);
      nodo->edad = registro.edad;
      nodo->siguiente = lista;
      lista = nodo;
      cantidad += 1.0f;
      if (registro.edad > mayor) mayor = registro.edad;
    }
    std::memmove(bufer, bufer + usados, llenos - usados);
    llenos -= usados;
  }
  close(descriptor);

  Pantalla pantallas[4];
  Pantalla& conteo = pantallas[0];
  Pantalla& edades = pantallas[1];
  Pantalla& mayores = pantallas[2];
  Pantalla& promedio = pantallas[3];
  limpiar(conteo);  // the screen cleared before the load
  limpiar(conteo);
  irA(conteo, 2, 2);
  texto(conteo, "Numero de nodos que tiene la lista : ");
  real(conteo, cantidad);
  tecla(conteo, teclas[0]);

  limpiar(edades);
  irA(edades, 8, 2);
  texto(edades, "REPORTE DE ALUMNOS CUYAS EDADES ESTAN ENTRE 20-40 ANOS :");
  irA(edades, 10, 4);
  texto(edades, "Codigo         apellidos     nombres     edad");
  irA(edades, 10, 5);
  texto(edades, "-------------------------------------------------");
  limpiar(mayores);
  irA(mayores, 8, 2);
  texto(mayores, "LISTADO DE ALUMNOS CON MAYOR EDAD :");
  irA(mayores, 12, 4);
  texto(mayores, "Nombre              edad");
  irA(mayores, 12, 5);
  texto(mayores, "------------        ----");

  float suma = 0.0f;  // from the head, as pregunta2 sums: the same roundings
  int filasEdades = 6, filasMayores = 6;
  for (const Nodo* nodo = lista; nodo; nodo = nodo->siguiente) {
    suma += static_cast<float>(nodo->edad);
    if (nodo->edad >= 20 && nodo->edad <= 40) {
      ++filasEdades;
      irA(edades, 10, filasEdades);
      texto(edades, nodo->codigo);
      irA(edades, 27, filasEdades);
      texto(edades, nodo->apellido);
      irA(edades, 40, filasEdades);
      texto(edades, nodo->nombre);
      irA(edades, 53, filasEdades);
      entero(edades, nodo->edad);
    }
    if (nodo->edad == mayor) {
      ++filasMayores;
      irA(mayores, 10, filasMayores);
      texto(mayores, "   ");
      texto(mayores, nodo->nombre);
      irA(mayores, 33, filasMayores);
      entero(mayores, nodo->edad);
    }
  }
  tecla(edades, teclas[1]);
  if (lista) {
    irA(mayores, 12, filasMayores + 6);
    texto(mayores, "* Maxima edad : ");
    real(mayores, static_cast<float>(mayor));
  }
  tecla(mayores, teclas[2]);

  limpiar(promedio);
  irA(promedio, 2, 2);
  texto(promedio, "Promedio de edades de alumnos : ");
  real(promedio, cantidad > 0.0f ? suma / cantidad : 0.0f);
  tecla(promedio, teclas[3]);

  if (!escribirTodo(pantallas, 4)) {
    std::perror("piso");
    return 1;
  }
  return 0;  // the nodes live until the end, as in pregunta2
}
