// The student list of the report program: what the load builds from the
// student file, and the bounded copies of crearNodo. Every test runs in a
// fresh directory of its own.
#include "lista.h"
#include "archivo_entero.h"
#include "directorio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

Alumno registro(const char* codigo, const char* apellido, const char* nombre, int32_t edad) {
  Alumno a;
  std::memset(&a, 0, sizeof a);
  std::strcpy(a.codigo, codigo);
  std::strcpy(a.apellido, apellido);
  std::strcpy(a.nombre, nombre);
  a.edad = edad;
  return a;
}

std::string bytesDe(const std::vector<Alumno>& alumnos) {
  std::string bytes;
  for (const Alumno& a : alumnos) bytes.append(reinterpret_cast<const char*>(&a), sizeof a);
  return bytes;
}

struct Visto {
  std::string codigo, apellido, nombre;
  int32_t edad;
  bool operator==(const Visto&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Visto& v) {
  return os << v.codigo << '/' << v.apellido << '/' << v.nombre << '/' << v.edad;
}

class ListaAlumnos : public arnes::EnDirectorioActual {
 protected:
  void TearDown() override {
    liberar();
    EnDirectorioActual::TearDown();
  }

  // The program never frees its nodes; the tests do, so real leaks stay visible.
  void liberar() {
    while (lista) {
      NodoAlumno* siguiente = lista->siguiente;
      delete lista;
      lista = siguiente;
    }
  }

  // The list from head to tail, each node's texts read as C strings.
  std::vector<Visto> recorrer() const {
    std::vector<Visto> vistos;
    for (const NodoAlumno* n = lista; n; n = n->siguiente)
      vistos.push_back({n->codigo, n->apellido, n->nombre, n->edad});
    return vistos;
  }

  NodoAlumno* lista = nullptr;
};

TEST_F(ListaAlumnos, CargaCadaRegistroEnteroDelanteDeLaLista) {
  const Alumno a = registro("11111111A", "Perez", "Ana", 25);
  const Alumno b = registro("22222222b", "Lopez", "Bruno", 19);
  const Alumno c = registro("33333333C", "", "Carla", 60);
  // Ages no 32-bit real tells apart: the highest of them is their real.
  const Alumno d = registro("44444444D", "Diaz", "Dora", 16777217);
  const Alumno e = registro("55555555E", "Egea", "Eva", 16777216);
  const Alumno f = registro("66666666F", "Fuentes", "Fabio", -3);
  const struct {
    const char* caso;
    std::string bytes;
    std::vector<Visto> esperado;
    float mayorEdad;
  } casos[] = {
      {"three records come back newest first",
       bytesDe({a, b, c}),
       {{"33333333C", "", "Carla", 60}, {"22222222b", "Lopez", "Bruno", 19}, {"11111111A", "Perez", "Ana", 25}},
       60.0f},
      {"an empty file gives an empty list", "", {}, 0.0f},
      {"a trailing partial record is left out",
       bytesDe({a, b}) + std::string(10, '\x7f'),
       {{"22222222b", "Lopez", "Bruno", 19}, {"11111111A", "Perez", "Ana", 25}},
       25.0f},
      {"58 bytes are no record", bytesDe({a}).substr(0, 58), {}, 0.0f},
      {"a negative age alone is the highest", bytesDe({f}), {{"66666666F", "Fuentes", "Fabio", -3}}, -3.0f},
      {"ages past 2^24 compare as reals",
       bytesDe({e, d}),
       {{"44444444D", "Diaz", "Dora", 16777217}, {"55555555E", "Egea", "Eva", 16777216}},
       16777216.0f},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    liberar();
    arnes::escribirArchivo(ARCHIVO_ALUMNOS, c.bytes);
    const Carga carga = cargarLista(lista);
    EXPECT_EQ(recorrer(), c.esperado);
    EXPECT_EQ(carga.cantidadNodos, static_cast<float>(c.esperado.size()));
    float suma = 0.0f;
    for (const Visto& v : c.esperado) suma += static_cast<float>(v.edad);
    EXPECT_EQ(carga.sumaEdades, suma);
    EXPECT_EQ(carga.mayorEdad, c.mayorEdad);
    EXPECT_EQ(arnes::leerArchivoOVacio(ARCHIVO_ALUMNOS), c.bytes) << "the load must leave the file as it was";
  }
}

// Text fields that fill their whole width with no NUL: each copy stops at its
// own field, one character short, and never takes bytes of the next field.
TEST_F(ListaAlumnos, CamposSinNuloSeCortanDentroDeSuAncho) {
  Alumno lleno;
  std::memset(lleno.codigo, 'C', sizeof lleno.codigo);
  std::memset(lleno.apellido, 'A', sizeof lleno.apellido);
  std::memset(lleno.nombre, 'N', sizeof lleno.nombre);
  lleno.edad = 33;
  arnes::escribirArchivo(ARCHIVO_ALUMNOS, bytesDe({lleno}));
  cargarLista(lista);
  const std::vector<Visto> esperado{{std::string(14, 'C'), std::string(19, 'A'), std::string(19, 'N'), 33}};
  EXPECT_EQ(recorrer(), esperado);
}

TEST_F(ListaAlumnos, CrearNodoCopiaLosTextosSinPasarDeCadaCampo) {
  char largo[64];
  std::memset(largo, 'x', sizeof largo - 1);
  largo[sizeof largo - 1] = '\0';
  lista = crearNodo(largo, "Ruiz", largo, -7);
  EXPECT_EQ(lista->siguiente, nullptr);
  EXPECT_EQ(recorrer(), (std::vector<Visto>{{std::string(14, 'x'), "Ruiz", std::string(19, 'x'), -7}}));
}

}  // namespace
