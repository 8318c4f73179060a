/*
 * Turns the codes typed in an order into a key, finds the records that carry it and settles which
 * one is meant. llaveDeArgumentos builds the Llave, hallar gathers its records into Hallados in
 * one pass over the file, and elegir picks one of them or says why it cannot. Record numbers count
 * from 0 in Hallados, but from 1 in messages and in the number the user gives.
 */
#include "llaves.h"

#include "argumentos.h"
#include "mayusculas.h"
#include "mensajes.h"

bool llaveDeArgumentos(const Clase& clase, const std::vector<std::string>& argumentos, Llave& llave, std::size_t& usados) {
  // Told by address, so the caller must pass the NOTAS object itself, not a copy. A grade key then
  // uses 3 arguments, the others 2.
  const bool notas = &clase == &NOTAS;
  llave = {&clase, archivoDe(clase), {}, notas ? 2u : 1u};
  usados = 1 + llave.cuantos;  // the kind and the codes
  if (argumentos.size() < usados) {
    malUso(notas ? "falta el par CODIGOALUMNO CODIGOCURSO" : "falta el CODIGO");
    return false;
  }
  for (std::size_t i = 0; i < llave.cuantos; ++i) llave.codigos[i] = latin1DeArgumento(argumentos[1 + i]);
  return true;
}

std::string nombreDe(const Llave& llave) {
  if (llave.cuantos == 2) return "notas de " + llave.codigos[0] + " en " + llave.codigos[1];
  return std::string(llave.clase == &ALUMNOS ? "alumno " : "curso ") + llave.codigos[0];
}

namespace {

// The key with its codes in capitals.
Llave llaveEnMayusculas(const Llave& llave) {
  Llave capitales = llave;
  for (std::size_t i = 0; i < llave.cuantos; ++i) capitales.codigos[i] = enMayusculas(llave.codigos[i]);
  return capitales;
}

}  // namespace

namespace {

// Both vectors grow together: the record of numeros[i] starts at byte i * tamano of registros.
void anotar(Hallados& hallados, const unsigned char* r, std::uint64_t numero, std::size_t tamano) {
  hallados.numeros.push_back(numero);
  hallados.registros.insert(hallados.registros.end(), r, r + tamano);
}

}  // namespace

// Matches are appended, so the caller passes Hallados that start empty. When otra is given, otros
// must be too, and otra must be a key of the same file, since only llave's file is read.
bool hallar(ArchivosTomados& tomados, const Llave& llave, Hallados& hallados, const Llave* otra, Hallados* otros) {
  const Llave capitales = llaveEnMayusculas(llave);
  const bool enOtras = capitales.codigos[0] != llave.codigos[0] || capitales.codigos[1] != llave.codigos[1];
  const std::size_t tamano = llave.clase->tamano;
  return recorrerBloqueado(tomados, llave.archivo, [&](const unsigned char* r, std::uint64_t numero) {
    // A match in capitals only sets the flag for noHay's hint; it is not added to the records
    // found.
    if (enOtras && !hallados.enMayusculas && conLlave(capitales, r)) hallados.enMayusculas = true;
    if (conLlave(llave, r)) anotar(hallados, r, numero, tamano);
    if (otra && conLlave(*otra, r)) anotar(*otros, r, numero, tamano);
  });
}

std::string noHay(const Llave& llave, const Hallados& hallados) {
  const Llave capitales = llaveEnMayusculas(llave);
  const std::string codigos = capitales.codigos[0] + (llave.cuantos == 2 ? " " + capitales.codigos[1] : std::string());
  return "no hay " + nombreDe(llave) + " en " + llave.clase->archivo + pistaMayusculas(codigos, hallados.enMayusculas);
}

// On HECHO, cual is an index into hallados, not a record number; otherwise it is left unchanged.
// With numeros {4, 9}, numero 10 gives cual 1, 3 is refused, and 0, meaning none given, is refused
// as ambiguous.
int elegir(const Llave& llave, const Hallados& hallados, std::uint64_t numero, std::size_t& cual) {
  const std::vector<std::uint64_t>& n = hallados.numeros;
  if (n.empty()) {
    avisar(noHay(llave, hallados));
    return PROBLEMAS;
  }
  std::string lista;
  for (std::size_t i = 0; i < n.size(); ++i) {
    lista += (i ? ", " : "") + std::to_string(n[i] + 1);
    if (numero == n[i] + 1) {
      cual = i;
      return HECHO;
    }
  }
  if (numero != 0) {
    avisar("el registro " + std::to_string(numero) + " de " + llave.clase->archivo + " no es de " + nombreDe(llave) +
           " (son: " + lista + ")");
    return PROBLEMAS;
  }
  if (n.size() == 1) {
    cual = 0;
    return HECHO;
  }
  avisar(nombreDe(llave) + " esta guardado " + std::to_string(n.size()) + " veces en " + llave.clase->archivo +
         " (registros " + lista + "); elija uno con --registro N");
  return PROBLEMAS;
}

bool notasDe(ArchivosTomados& tomados, std::size_t campoNota, const std::string& codigo, std::vector<std::uint64_t>& numeros) {
  return recorrerBloqueado(tomados, DE_NOTAS, [&](const unsigned char* r, std::uint64_t numero) {
    if (textoDe(NOTAS.campos[campoNota], r) == codigo) numeros.push_back(numero);
  });
}
