#include "desconocidos.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdint>

#include "argumentos.h"
#include "estados.h"
#include "lectura.h"
#include "mensajes.h"
#include "reglas.h"

const char* const CON_PERMITIR_DESCONOCIDOS =
    "con --permitir-desconocidos se guardan igual las notas de alumnos o cursos no registrados";

namespace {

// A grade record's field that names a record of another kind.
struct Nombrado {
  std::size_t campo;  // in the grade record
  Archivo archivo;    // the file of the records it names
  const char* quien;  // such a record, in words
};
constexpr Nombrado NOMBRADOS[] = {{NOTA_ALUMNO, DE_ALUMNOS, "alumno"}, {NOTA_CURSO, DE_CURSOS, "curso"}};

const Clase& claseDe(const Nombrado& n) { return *CLASES_EN_ORDEN[n.archivo]; }
const Campo& codigoDe(const Nombrado& n) { return claseDe(n).campos[claseDe(n).campoUnico]; }

// The table of the codes the field names, in a Registrados const or not.
template <typename R>
auto& tablaDe(R& registrados, const Nombrado& n) {
  return n.archivo == DE_ALUMNOS ? registrados.alumnos : registrados.cursos;
}

// The characters a stored code of the kind may hold, by its shape (digits,
// letters): those a slip of the keys is looked for among.
std::string alfabetoDe(const Campo& codigo) {
  std::string alfabeto;
  for (int c = 1; c < 256; ++c)
    for (const char* tipo = codigo.forma; *tipo; ++tipo)
      if (esDeTipo(static_cast<char>(c), *tipo)) {
        alfabeto += static_cast<char>(c);
        break;
      }
  return alfabeto;
}

// Calls alVariar with every text one character away from `codigo`: one of
// its characters deleted, or substituted by one of `alfabeto`, or one of
// those inserted anywhere.
template <typename F>
void cadaVariante(std::string_view codigo, std::string_view alfabeto, F&& alVariar) {
  std::string variante;
  for (std::size_t i = 0; i <= codigo.size(); ++i) {
    for (const char c : alfabeto) {
      variante.assign(codigo.substr(0, i)).append(1, c).append(codigo.substr(i));
      alVariar(std::string_view(variante));
      if (i == codigo.size() || c == codigo[i]) continue;
      variante.assign(codigo);
      variante[i] = c;
      alVariar(std::string_view(variante));
    }
    if (i == codigo.size()) continue;
    variante.assign(codigo.substr(0, i)).append(codigo.substr(i + 1));
    alVariar(std::string_view(variante));
  }
}

// The first stored code (the lowest record number) one character away from
// `codigo`, each of its variants looked up; empty when none is.
std::string cercanoEn(const TablaCodigos& guardados, const Nombrado& n, std::string_view codigo) {
  std::string cercano;
  std::uint32_t primero = UINT32_MAX;
  cadaVariante(codigo, alfabetoDe(codigoDe(n)), [&](std::string_view variante) {
    const std::uint32_t* numero = buscarCodigoEn(guardados, variante);
    if (!numero || *numero >= primero) return;
    primero = *numero;
    cercano = variante;
  });
  return cercano;
}

// "codigoAlumno: alumno no registrado en ALUMNO.txt: \"X\" (quiso decir Y?)".
std::string noRegistrado(const Nombrado& n, std::string_view codigo, std::string_view cercano) {
  return valorRechazado(NOTAS.campos[n.campo], codigo,
                        std::string(n.quien) + " no registrado en " + claseDe(n).archivo) +
         (cercano.empty() ? "" : " (quiso decir " + latin1Citable(cercano) + "?)");
}

// Every record of the file open on `flujo` from its first one; a closed
// stream has none. False, said, when it could not be read to its end.
template <typename F>
bool recorrerDesdeElPrincipio(Flujo& flujo, const Clase& clase, F&& alRegistro) {
  if (flujo.descriptor < 0) return true;
  rebobinar(flujo);
  return recorrer(flujo, clase, alRegistro);
}

// The records of the file open on `flujo` as it stands: its lock keeps
// others from adding any meanwhile.
std::size_t registrosEn(const Flujo& flujo, const Clase& clase) {
  struct stat datos;
  if (flujo.descriptor < 0 || fstat(flujo.descriptor, &datos) != 0) return 0;
  return static_cast<std::size_t>(datos.st_size) / clase.tamano;
}

// The kind's stored codes into `tabla`, sized once for all of them.
bool leerCodigos(Flujo& flujo, const Nombrado& n, TablaCodigos& tabla) {
  const Clase& clase = claseDe(n);
  reservarCodigos(tabla, registrosEn(flujo, clase));
  return recorrerDesdeElPrincipio(flujo, clase, [&](const unsigned char* r, std::uint64_t numero) {
    agregarCodigo(tabla, codigoUnicoDe(clase, r),
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(numero, UINT32_MAX)));
  });
}

// Whether the kind's file open on `flujo` holds `codigo`; when not,
// `cercano` gets its first stored code one character away (empty for none):
// a second scan, on a refusal only, that looks each stored code up among
// the code's variants.
bool buscarRegistrado(Flujo& flujo, const Nombrado& n, std::string_view codigo, bool& guardado, std::string& cercano) {
  const Clase& clase = claseDe(n);
  const Campo& campo = codigoDe(n);
  guardado = false;
  if (!recorrerDesdeElPrincipio(flujo, clase, [&](const unsigned char* r, std::uint64_t) {
        guardado = guardado || textoEs(campo, r, codigo);
      }))
    return false;
  if (guardado) return true;
  TablaCodigos variantes;
  cadaVariante(codigo, alfabetoDe(campo), [&](std::string_view v) { agregarCodigo(variantes, v, 0); });
  return recorrerDesdeElPrincipio(flujo, clase, [&](const unsigned char* r, std::uint64_t) {
    if (!cercano.empty() || !quizasEsta(variantes, r + campo.desplazamiento)) return;
    const std::string_view guardadoAqui = codigoUnicoDe(clase, r);
    if (buscarCodigoEn(variantes, guardadoAqui)) cercano = guardadoAqui;
  });
}

}  // namespace

bool leerRegistrados(Flujo (&flujos)[ARCHIVOS], Registrados& registrados) {
  for (const Nombrado& n : NOMBRADOS)
    if (!leerCodigos(flujos[n.archivo], n, tablaDe(registrados, n))) return false;
  return true;
}

std::string motivoNoRegistrados(const Registrados& registrados, const unsigned char* nota, bool conPista) {
  std::string motivo;
  for (const Nombrado& n : NOMBRADOS) {
    const std::string_view codigo = textoDe(NOTAS.campos[n.campo], nota);
    const TablaCodigos& guardados = tablaDe(registrados, n);
    if (buscarCodigoEn(guardados, codigo)) continue;
    motivo += (motivo.empty() ? "" : "; ") + noRegistrado(n, codigo, conPista ? cercanoEn(guardados, n, codigo) : "");
  }
  return motivo;
}

int comprobarRegistrados(Flujo (&flujos)[ARCHIVOS], const unsigned char* antes, const unsigned char* despues) {
  int estado = HECHO;
  for (const Nombrado& n : NOMBRADOS) {
    const std::string_view nuevo = textoDe(NOTAS.campos[n.campo], despues);
    if (nuevo == textoDe(NOTAS.campos[n.campo], antes)) continue;
    bool guardado = false;
    std::string cercano;
    if (!buscarRegistrado(flujos[n.archivo], n, nuevo, guardado, cercano)) return FALLO;
    if (guardado) continue;
    avisar(noRegistrado(n, nuevo, cercano));
    estado = PROBLEMAS;
  }
  if (estado == PROBLEMAS) avisar(CON_PERMITIR_DESCONOCIDOS);
  return estado;
}

int permitirDesconocidosEn(const Clase& clase, const Opciones& opciones) {
  if (!opciones.permitirDesconocidos || &clase == &NOTAS) return HECHO;
  return malUso("--permitir-desconocidos es para las notas, no para " + std::string(clase.palabra));
}
