// The cost floor of pregunta2's work: loads every whole record of
// "ALUMNO.txt" (current directory) into a heap node each, linked in front of
// a list, then walks the list for the count, the sum of the ages and the
// highest age, and prints them. No screen, no keys, no formatting of rows.
//
// The node has the fields of pregunta2's list node, in the same order, and is
// allocated one by one with new, as pregunta2 does; the file is read in large
// blocks straight from the system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

}  // namespace

int main() {
  const int descriptor = open(ARCHIVO_ALUMNOS, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(ARCHIVO_ALUMNOS);
    return 1;
  }
  static unsigned char bufer[256 * 1024];
  size_t llenos = 0;
  Nodo* lista = nullptr;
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
    }
    std::memmove(bufer, bufer + usados, llenos - usados);
    llenos -= usados;
  }
  close(descriptor);

  uint64_t cantidad = 0;
  int64_t suma = 0;
  int32_t mayor = lista ? lista->edad : 0;
  for (const Nodo* nodo = lista; nodo; nodo = nodo->siguiente) {
    ++cantidad;
    suma += nodo->edad;
    if (nodo->edad > mayor) mayor = nodo->edad;
  }
  std::printf("cantidad %llu suma %lld mayor %d\n", static_cast<unsigned long long>(cantidad),
              static_cast<long long>(suma), mayor);
  return 0;  // the nodes live until the end, as in pregunta2
}
