// Student files for screen tests: records built and read back byte by byte at
// the offsets of the 59-byte layout (independently of the program's own
// struct), the files of a test directory, and children started as an
// unprivileged user or with a file-size limit.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace registros {

inline constexpr size_t TAM_ALUMNO = 59;
inline constexpr size_t DESP_CODIGO = 0, ANCHO_CODIGO = 15;
inline constexpr size_t DESP_APELLIDO = 15, ANCHO_APELLIDO = 20;
inline constexpr size_t DESP_NOMBRE = 35, ANCHO_NOMBRE = 20;
inline constexpr size_t DESP_EDAD = 55;

inline constexpr uid_t NADIE = 65534;  // the unprivileged user "nobody"

struct Campos {
  std::string codigo;
  std::string apellido;
  std::string nombre;
  int32_t edad = 0;
  bool operator==(const Campos&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Campos& c) {
  return os << "{" << c.codigo << ", " << c.apellido << ", " << c.nombre << ", " << c.edad << "}";
}

// One record with its texts NUL-terminated and every other byte zero. A text
// as wide as its field is stored without a terminator.
inline std::string registro(const Campos& c) {
  std::string bytes(TAM_ALUMNO, '\0');
  bytes.replace(DESP_CODIGO, c.codigo.size(), c.codigo);
  bytes.replace(DESP_APELLIDO, c.apellido.size(), c.apellido);
  bytes.replace(DESP_NOMBRE, c.nombre.size(), c.nombre);
  const auto edad = static_cast<uint32_t>(c.edad);
  for (size_t i = 0; i < 4; ++i) bytes[DESP_EDAD + i] = static_cast<char>((edad >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string registros(const std::vector<Campos>& lista) {
  std::string bytes;
  for (const auto& c : lista) bytes += registro(c);
  return bytes;
}

inline std::string textoCampo(const std::string& bytes, size_t desde, size_t ancho) {
  const std::string campo = bytes.substr(desde, ancho);
  return campo.substr(0, campo.find('\0'));
}

// The whole records of a file's bytes, field by field; a trailing piece is left out.
inline std::vector<Campos> leerCampos(const std::string& bytes) {
  std::vector<Campos> lista;
  for (size_t r = 0; r + TAM_ALUMNO <= bytes.size(); r += TAM_ALUMNO) {
    const std::string uno = bytes.substr(r, TAM_ALUMNO);
    uint32_t edad = 0;
    for (size_t i = 0; i < 4; ++i) edad |= uint32_t{static_cast<unsigned char>(uno[DESP_EDAD + i])} << (8 * i);
    lista.push_back({textoCampo(uno, DESP_CODIGO, ANCHO_CODIGO), textoCampo(uno, DESP_APELLIDO, ANCHO_APELLIDO),
                     textoCampo(uno, DESP_NOMBRE, ANCHO_NOMBRE), static_cast<int32_t>(edad)});
  }
  return lista;
}

inline void escribirArchivo(const std::string& ruta, const std::string& bytes) {
  std::ofstream(ruta, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<std::string> leerArchivo(const std::string& ruta) {
  std::ifstream entrada(ruta, std::ios::binary);
  if (!entrada) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

// The file's bytes; empty when it is missing.
inline std::string leerArchivoOVacio(const std::string& ruta) { return leerArchivo(ruta).value_or(""); }

// A 32-bit integer as its four bytes, least significant first, as records store it.
inline std::string enteroLE(int32_t valor) {
  const auto v = static_cast<uint32_t>(valor);
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

inline bool existe(const std::string& ruta) {
  struct stat datos;
  return lstat(ruta.c_str(), &datos) == 0;
}

// Gives a test directory back its owner's full access at the end of a scope,
// even after a failed assertion, so it can be removed when not run as root.
struct AccesoDevuelto {
  std::string ruta;
  ~AccesoDevuelto() { chmod(ruta.c_str(), 0700); }
};

// For Opciones::antesDeExec: when the tests run as root (which ignores file
// modes), the child becomes "nobody" so the modes of its directory hold.
inline void comoNadie() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(NADIE) != 0 || setuid(NADIE) != 0) _exit(126);
}

// For Opciones::antesDeExec: files may not grow past `limite` bytes, and a
// write past it fails with EFBIG instead of killing the child, as on a full disk.
inline std::function<void()> conLimiteArchivo(rlim_t limite) {
  return [limite] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit tope{limite, limite};
    if (setrlimit(RLIMIT_FSIZE, &tope) != 0) _exit(126);
  };
}

}  // namespace registros
