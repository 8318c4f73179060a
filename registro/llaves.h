// A record named on the command line by its key: a student's or a course's
// code, or a grade record's pair of codes; looked up under the locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cambios.h"

struct Llave {
  const Clase* clase;
  Archivo archivo;
  std::string codigos[2];  // Latin-1; the second for grades only
  std::size_t cuantos;     // codes in the key: 1, or 2 for grades
};

// The key from the order's arguments after the kind; `usados` tells how
// many it took. False (said by malUso) when there are too few.
bool llaveDeArgumentos(const Clase& clase, const std::vector<std::string>& argumentos, Llave& llave, std::size_t& usados);

// Whether a record carries the key. Inline: a scan asks it of every record.
inline bool conLlave(const Llave& llave, const unsigned char* registro) {
  if (llave.cuantos == 1) return textoEs(llave.clase->campos[llave.clase->campoUnico], registro, llave.codigos[0]);
  return textoEs(NOTAS.campos[NOTA_ALUMNO], registro, llave.codigos[0]) &&
         textoEs(NOTAS.campos[NOTA_CURSO], registro, llave.codigos[1]);
}

// The key as the messages show it: "codigo X" or "el par A CURSO".
std::string nombreDe(const Llave& llave);

// Every stored record with the key (numbers from 0, and their bytes), and
// whether a record carries the key's codes in capitals instead.
struct Hallados {
  std::vector<std::uint64_t> numeros;
  std::vector<unsigned char> registros;
  bool enMayusculas = false;
};
// With `otra` (a key of the same kind), its records go to `otros` in the
// same scan.
bool hallar(ArchivosTomados& tomados, const Llave& llave, Hallados& hallados, const Llave* otra = nullptr,
            Hallados* otros = nullptr);

// "no hay alumno X en ALUMNO.txt", for a key with no record, hinting at the
// codes in capitals when those are stored.
std::string noHay(const Llave& llave, const Hallados& hallados);

// The one record to change: refuses, said, none, several (their numbers
// listed) unless `numero` (from 1; 0 for none) names one of them, and a
// `numero` that is not one. HECHO with its place in `cual`, or PROBLEMAS.
int elegir(const Llave& llave, const Hallados& hallados, std::uint64_t numero, std::size_t& cual);

// The grade records that name `codigo` as their student (or course): their numbers from 0.
bool notasDe(ArchivosTomados& tomados, std::size_t campoNota, const std::string& codigo, std::vector<std::uint64_t>& numeros);
