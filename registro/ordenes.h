// The orders of registro, what they share, and the exit statuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formas.h"

inline constexpr int HECHO = 0;
inline constexpr int PROBLEMAS = 1;  // the data has problems, rows refused, nothing found
inline constexpr int FALLO = 2;      // wrong usage, a file that cannot be read or written

struct Opciones {
  std::vector<std::string> directorios;  // -C, in the order given; each from the one before
  std::vector<std::string> argumentos;   // after the order's word
  Formato formato = Formato::Texto;
  bool formatoDado = false;
  char separador = ',';  // --separador: CSV's field separator, one of SEPARADORES_CSV
  bool separadorDado = false;
  bool simular = false;
  std::vector<std::string> orden;  // the command line as typed, after the program's name
  std::uint64_t registro = 0;      // --registro N: the record (from 1) of a key stored twice; 0 for none
  bool conNotas = false;           // borrar: the student's or course's grade records too
  bool reemplazar = false;         // importar: a row with a stored key replaces its record
  bool todos = false;              // boletin: every student, in place of one code

  std::optional<std::string> curso;  // boletin --curso: the students with grades in that course
  bool porApellido = false;          // boletin --orden apellido: the cards in the class list's order
};

// Each order, run in the register's directory. Returns the exit status.
int buscar(const Opciones& opciones);
int boletin(const Opciones& opciones);
int lista(const Opciones& opciones);
int exportar(const Opciones& opciones);
int importar(const Opciones& opciones);
int corregir(const Opciones& opciones);
int borrar(const Opciones& opciones);
int historial(const Opciones& opciones);
int verificar(const Opciones& opciones);

// Goes to the register's directory (-C); says why not and returns false.
bool entrarAlRegistro(const Opciones& opciones);

// The whole command line: options, the order, its help. Returns the exit status.
int ejecutar(int argc, char** argv);

// Says what is wrong on standard error, with a pointer to the help; FALLO.
int malUso(const std::string& texto);

// The kind named by an argument; nullptr, said by malUso, for another word.
const Clase* claseDeArgumento(const std::string& palabra);

// A command-line text in the register's bytes: from UTF-8 when it is UTF-8.
std::string latin1DeArgumento(const std::string& argumento);
