// The register's three records as raw bytes, built and read back at their
// offsets (integers little-endian), independently of the programs' own
// structs: a test that lays a register down or checks what a program stored
// states the bytes on disk, not what the program's headers say they are.
//
//   student  59 bytes: codigo 0..14, apellido 15..34, nombre 35..54, edad 55..58
//   course   50 bytes: codigo 0..5 (no terminator), nombre 6..45, creditos 46..49
//   grade    35 bytes: alumno 0..8, curso 9..14, five grades at 15, 19, 23, 27, 31
//
// Texts are cut to their field and NUL-terminated when shorter; a text as wide
// as its field is stored without a terminator. Every other byte is zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace registros {

inline constexpr std::size_t TAM_ALUMNO = 59;
inline constexpr std::size_t TAM_CURSO = 50;
inline constexpr std::size_t TAM_NOTA = 35;

inline constexpr std::size_t DESP_CODIGO = 0, ANCHO_CODIGO = 15;
inline constexpr std::size_t DESP_APELLIDO = 15, ANCHO_APELLIDO = 20;
inline constexpr std::size_t DESP_NOMBRE = 35, ANCHO_NOMBRE = 20;
inline constexpr std::size_t DESP_EDAD = 55;

// --- Bytes of one field ------------------------------------------------------

// A 32-bit integer as its four bytes, least significant first, as records store it.
inline std::string enteroLE(std::int32_t valor) {
  const auto v = static_cast<std::uint32_t>(valor);
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The integer stored at `desde`.
inline std::int32_t enteroEn(std::string_view r, std::size_t desde) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(r[desde + i])} << (8 * i);
  return static_cast<std::int32_t>(v);
}

// A text field as a reader takes it: up to its NUL or its width.
inline std::string textoCampo(std::string_view r, std::size_t desde, std::size_t ancho) {
  const std::string_view campo = r.substr(desde, ancho);
  return std::string(campo.substr(0, campo.find('\0')));
}

// Writes `texto` at `desde`, cut to `ancho` bytes.
inline void ponerTexto(std::string& r, std::size_t desde, std::size_t ancho, std::string_view texto) {
  r.replace(desde, texto.size() < ancho ? texto.size() : ancho, texto.substr(0, ancho));
}

// --- The three kinds -----------------------------------------------------------

struct Campos {  // a student
  std::string codigo;
  std::string apellido;
  std::string nombre;
  std::int32_t edad = 0;
  bool operator==(const Campos&) const = default;
};
using Alumno = Campos;

struct Curso {
  std::string codigo;
  std::string nombre;
  std::int32_t creditos = 0;
  bool operator==(const Curso&) const = default;
};

struct Nota {
  std::string alumno;
  std::string curso;
  std::array<std::int32_t, 5> notas{};  // practicas 1-3, examen parcial, examen final
  bool operator==(const Nota&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Campos& c) {
  return os << "{" << c.codigo << ", " << c.apellido << ", " << c.nombre << ", " << c.edad << "}";
}
inline std::ostream& operator<<(std::ostream& os, const Curso& c) {
  return os << "{" << c.codigo << ", " << c.nombre << ", " << c.creditos << "}";
}
inline std::ostream& operator<<(std::ostream& os, const Nota& n) {
  os << "{" << n.alumno << ", " << n.curso;
  for (auto v : n.notas) os << ", " << v;
  return os << "}";
}

// One record's bytes.
inline std::string registro(const Campos& c) {
  std::string r(TAM_ALUMNO, '\0');
  ponerTexto(r, DESP_CODIGO, ANCHO_CODIGO, c.codigo);
  ponerTexto(r, DESP_APELLIDO, ANCHO_APELLIDO, c.apellido);
  ponerTexto(r, DESP_NOMBRE, ANCHO_NOMBRE, c.nombre);
  r.replace(DESP_EDAD, 4, enteroLE(c.edad));
  return r;
}

inline std::string registro(const Curso& c) {
  std::string r(TAM_CURSO, '\0');
  ponerTexto(r, 0, 6, c.codigo);
  ponerTexto(r, 6, 40, c.nombre);
  r.replace(46, 4, enteroLE(c.creditos));
  return r;
}

inline std::string registro(const Nota& n) {
  std::string r(TAM_NOTA, '\0');
  ponerTexto(r, 0, 9, n.alumno);
  ponerTexto(r, 9, 6, n.curso);
  for (std::size_t i = 0; i < n.notas.size(); ++i) r.replace(15 + 4 * i, 4, enteroLE(n.notas[i]));
  return r;
}

// One record's bytes from its fields in order, for tables of literal records.
inline std::string alumno(const std::string& codigo, const std::string& apellido, const std::string& nombre,
                          std::int32_t edad) {
  return registro(Campos{codigo, apellido, nombre, edad});
}
inline std::string curso(const std::string& codigo, const std::string& nombre, std::int32_t creditos) {
  return registro(Curso{codigo, nombre, creditos});
}
// The grades given in order; those not given are 0, those past the fifth left out.
inline std::string nota(const std::string& codigoAlumno, const std::string& codigoCurso,
                        const std::vector<std::int32_t>& notas) {
  Nota n{codigoAlumno, codigoCurso, {}};
  for (std::size_t i = 0; i < n.notas.size() && i < notas.size(); ++i) n.notas[i] = notas[i];
  return registro(n);
}

// Several records one after another, as a file holds them.
template <typename Tipo>
std::string seguidos(const std::vector<Tipo>& lista) {
  std::string bytes;
  for (const auto& uno : lista) bytes += registro(uno);
  return bytes;
}
inline std::string registros(const std::vector<Campos>& lista) { return seguidos(lista); }
inline std::string registros(const std::vector<Curso>& lista) { return seguidos(lista); }
inline std::string registros(const std::vector<Nota>& lista) { return seguidos(lista); }

// The student records of `bytes` but those whose code is `codigo`, in order:
// the register after that student's deletion.
inline std::string sinCodigo(std::string_view bytes, std::string_view codigo) {
  std::string quedan;
  for (std::size_t r = 0; r + TAM_ALUMNO <= bytes.size(); r += TAM_ALUMNO)
    if (textoCampo(bytes, r + DESP_CODIGO, ANCHO_CODIGO) != codigo) quedan += bytes.substr(r, TAM_ALUMNO);
  return quedan;
}

// One record read back field by field; bytes after a text's NUL are not read.
inline Campos alumnoDe(std::string_view r) {
  return {textoCampo(r, DESP_CODIGO, ANCHO_CODIGO), textoCampo(r, DESP_APELLIDO, ANCHO_APELLIDO),
          textoCampo(r, DESP_NOMBRE, ANCHO_NOMBRE), enteroEn(r, DESP_EDAD)};
}
inline Curso cursoDe(std::string_view r) { return {textoCampo(r, 0, 6), textoCampo(r, 6, 40), enteroEn(r, 46)}; }
inline Nota notaDe(std::string_view r) {
  Nota n{textoCampo(r, 0, 9), textoCampo(r, 9, 6), {}};
  for (std::size_t i = 0; i < n.notas.size(); ++i) n.notas[i] = enteroEn(r, 15 + 4 * i);
  return n;
}

// The whole records of a file's bytes; a trailing piece is left out.
template <typename Leer>
auto leerTodos(std::string_view bytes, std::size_t tamano, Leer leer) {
  std::vector<decltype(leer(bytes))> lista;
  for (std::size_t r = 0; r + tamano <= bytes.size(); r += tamano) lista.push_back(leer(bytes.substr(r, tamano)));
  return lista;
}
inline std::vector<Campos> leerCampos(std::string_view bytes) { return leerTodos(bytes, TAM_ALUMNO, alumnoDe); }
inline std::vector<Curso> leerCursos(std::string_view bytes) { return leerTodos(bytes, TAM_CURSO, cursoDe); }
inline std::vector<Nota> leerNotas(std::string_view bytes) { return leerTodos(bytes, TAM_NOTA, notaDe); }

// The three record files of a register, as bytes.
struct EnBytes {
  std::string alumnos, cursos, notas;
  bool operator==(const EnBytes&) const = default;
};

// The i-th of a run of student codes: eight digits and a capital.
inline std::string codigoDe(int i) {
  char codigo[16];
  std::snprintf(codigo, sizeof codigo, "%08dA", i);
  return codigo;
}

}  // namespace registros
