/*
 * Describes the three kinds of record as constant tables of fields, each with its offset, width
 * and rule, and works on raw record bytes through them. The lookups turn a word, a file name or a
 * field name into a table entry; the other functions use that entry to read, compare, check or
 * write a field. Checks answer with a reason in words, empty when the value is accepted. Writing
 * checks nothing, so a text has to be checked before it is stored.
 */
#include "clases.h"

#include <algorithm>
#include <cstring>

#include "alumno.h"
#include "texto_fijo.h"
#include "curso.h"
#include "nota.h"
#include "reglas.h"

namespace {

constexpr int MAX_LETRAS = MAX_LINEA;  // what the validated line holds

// Labels are split after a \x escape because the escape takes every hex digit that follows:
// unsplit, the "d" of "digo" would become part of \xF3. Numbers have width 4, the size numeroDe
// and ponerTexto copy.
constexpr Campo CAMPOS_ALUMNO[] = {
    {"codigo", "C\xF3" "digo", nullptr, offsetof(Alumno, codigo), sizeof Alumno::codigo, Regla::Forma, "ddddddddl",
     "8 cifras y 1 letra", true, 0, 0},
    {"apellido", "Apellido", nullptr, offsetof(Alumno, apellido), sizeof Alumno::apellido, Regla::Letras, nullptr,
     nullptr, true, 0, 0},
    {"nombre", "Nombre", nullptr, offsetof(Alumno, nombre), sizeof Alumno::nombre, Regla::Letras, nullptr, nullptr,
     true, 0, 0},
    {"edad", "Edad", nullptr, offsetof(Alumno, edad), 4, Regla::Numero, nullptr, nullptr, false, 0, 60},
};

// The code is not marked as terminated, so one that fills its whole width with no NUL is accepted
// by motivoGuardado; the name must have its NUL inside the field.
constexpr Campo CAMPOS_CURSO[] = {
    {"codigo", "C\xF3" "digo", nullptr, offsetof(Curso, codigo), sizeof Curso::codigo, Regla::Forma, "lldddl",
     "2 letras, 3 cifras y 1 letra", false, 0, 0},
    {"nombre", "Nombre", nullptr, offsetof(Curso, nombre), sizeof Curso::nombre, Regla::Letras, nullptr, nullptr, true,
     0, 0},
    {"creditos", "Cr\xE9" "ditos", nullptr, offsetof(Curso, creditos), 4, Regla::Numero, nullptr, nullptr, false, 1, 5},
};

// Both codes are Regla::Libre: they are checked for width, NUL and line breaks, not for the form
// that a student's or a course's own code must have.
constexpr Campo CAMPOS_NOTA[] = {
    {"codigoAlumno", "Alumno", nullptr, offsetof(NotaAlumno, codigoAlumno), sizeof NotaAlumno::codigoAlumno,
     Regla::Libre, nullptr, nullptr, false, 0, 0},
    {"codigoCurso", "Curso", nullptr, offsetof(NotaAlumno, codigoCurso), sizeof NotaAlumno::codigoCurso, Regla::Libre,
     nullptr, nullptr, false, 0, 0},
    {"practica1", "Pr\xE1" "ctica 1", "Pract.1", offsetof(NotaAlumno, practica1), 4, Regla::Numero, nullptr, nullptr,
     false, 0, 20},
    {"practica2", "Pr\xE1" "ctica 2", "Pract.2", offsetof(NotaAlumno, practica2), 4, Regla::Numero, nullptr, nullptr,
     false, 0, 20},
    {"practica3", "Pr\xE1" "ctica 3", "Pract.3", offsetof(NotaAlumno, practica3), 4, Regla::Numero, nullptr, nullptr,
     false, 0, 20},
    {"examenParcial", "Examen parcial", "Parcial", offsetof(NotaAlumno, examenParcial), 4, Regla::Numero, nullptr,
     nullptr, false, 0, 20},
    {"examenFinal", "Examen final", "Final", offsetof(NotaAlumno, examenFinal), 4, Regla::Numero, nullptr, nullptr,
     false, 0, 20},
};

template <std::size_t N>
constexpr std::size_t cuantos(const Campo (&)[N]) {
  return N;
}

// Every named place (clases.h) holds the field of that name, and every
// table ends with its last named field.
struct Lugar {
  const Campo* campos;
  std::size_t lugar;
  std::string_view nombre;
};
constexpr Lugar LUGARES[] = {
    {CAMPOS_ALUMNO, ALUMNO_CODIGO, "codigo"},     {CAMPOS_ALUMNO, ALUMNO_APELLIDO, "apellido"},
    {CAMPOS_ALUMNO, ALUMNO_NOMBRE, "nombre"},     {CAMPOS_ALUMNO, ALUMNO_EDAD, "edad"},
    {CAMPOS_CURSO, CURSO_CODIGO, "codigo"},       {CAMPOS_CURSO, CURSO_NOMBRE, "nombre"},
    {CAMPOS_CURSO, CURSO_CREDITOS, "creditos"},   {CAMPOS_NOTA, NOTA_ALUMNO, "codigoAlumno"},
    {CAMPOS_NOTA, NOTA_CURSO, "codigoCurso"},     {CAMPOS_NOTA, NOTA_PRACTICA1, "practica1"},
    {CAMPOS_NOTA, NOTA_PRACTICA2, "practica2"},   {CAMPOS_NOTA, NOTA_PRACTICA3, "practica3"},
    {CAMPOS_NOTA, NOTA_PARCIAL, "examenParcial"}, {CAMPOS_NOTA, NOTA_FINAL, "examenFinal"},
};
constexpr bool lugaresBien() {
  // Evaluated while compiling, where an index past the end of a table is an error too, so a
  // misplaced constant cannot get through as a bad read.
  for (const Lugar& l : LUGARES)
    if (l.campos[l.lugar].nombre != l.nombre) return false;
  return true;
}
static_assert(lugaresBien());
// A field added at the end of a table stops the build until the last named place moves with it.
static_assert(cuantos(CAMPOS_ALUMNO) == ALUMNO_EDAD + 1 && cuantos(CAMPOS_CURSO) == CURSO_CREDITOS + 1 &&
              cuantos(CAMPOS_NOTA) == NOTA_FINAL + 1);
static_assert(sizeof(Alumno) <= MAXIMO_REGISTRO && sizeof(Curso) <= MAXIMO_REGISTRO &&
              sizeof(NotaAlumno) <= MAXIMO_REGISTRO);
static_assert(cuantos(CAMPOS_ALUMNO) <= MAXIMO_CAMPOS && cuantos(CAMPOS_CURSO) <= MAXIMO_CAMPOS &&
              cuantos(CAMPOS_NOTA) <= MAXIMO_CAMPOS);

// Every check below goes through the entry screens' own rules (reglas.h).
bool deForma(std::string_view texto, const char* forma) { return cumpleForma(texto.data(), texto.size(), forma); }

bool soloDeTipo(std::string_view texto, char tipo) { return cumpleTipo(texto.data(), texto.size(), tipo); }

// What a line can hold, typed or piped: the editor takes no control key,
// but a line read from a pipe keeps every byte up to its LF but the CRs it
// drops, and a NUL ends the text that is stored.
const char* motivoDeLinea(std::string_view texto) {
  for (unsigned char c : texto) {
    if (c == '\0') return "tiene un byte NUL";
    if (c == '\n' || c == '\r') return "tiene un salto de linea o un retorno de carro";
  }
  return nullptr;
}

// The value of digits that passed soloDeTipo, as the entry screens take it.
std::int64_t valorDe(std::string_view digitos) { return valorDecimal(digitos.data(), digitos.size()); }

std::string rango(const Campo& campo) {
  return "fuera de " + std::to_string(campo.minimo) + " a " + std::to_string(campo.maximo);
}

}  // namespace

const Clase ALUMNOS{"alumnos", ARCHIVO_ALUMNOS, sizeof(Alumno), CAMPOS_ALUMNO, cuantos(CAMPOS_ALUMNO), ALUMNO_CODIGO};
const Clase CURSOS{"cursos", ARCHIVO_CURSOS, sizeof(Curso), CAMPOS_CURSO, cuantos(CAMPOS_CURSO), CURSO_CODIGO};
// The -1 says that no single field identifies a grade: its key is the student's code and the
// course's code together.
const Clase NOTAS{"notas", ARCHIVO_NOTAS, sizeof(NotaAlumno), CAMPOS_NOTA, cuantos(CAMPOS_NOTA), -1};

const Clase* claseDe(std::string_view palabra) {
  for (const Clase* clase : CLASES_EN_ORDEN)
    if (palabra == clase->palabra) return clase;
  return nullptr;
}

const Clase* claseDeArchivo(std::string_view archivo) {
  const Archivo a = archivoLlamado(archivo);
  // ARCHIVOS is the "not found" answer and one past the last index, so it is tested before
  // indexing.
  return a == ARCHIVOS ? nullptr : CLASES_EN_ORDEN[a];
}

// Compares addresses, not contents, so a copy of a Clase gives ARCHIVOS. The index found is the
// Archivo value because CLASES_EN_ORDEN follows that enum's order.
Archivo archivoDe(const Clase& clase) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (CLASES_EN_ORDEN[a] == &clase) return static_cast<Archivo>(a);
  return ARCHIVOS;
}

Archivo archivoLlamado(std::string_view archivo) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a)
    if (archivo == CLASES_EN_ORDEN[a]->archivo) return static_cast<Archivo>(a);
  return ARCHIVOS;
}

const Campo* campoDe(const Clase& clase, std::string_view nombre) {
  for (std::size_t k = 0; k < clase.cuantos; ++k)
    if (nombre == clase.campos[k].nombre) return &clase.campos[k];
  return nullptr;
}

const Campo* campoSinMayusculas(const Clase& clase, std::string_view nombre) {
  // Folds only A-Z, whatever the locale: "EDAD" finds "edad".
  const auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const std::string_view suyo = clase.campos[k].nombre;
    // The sizes are compared first because std::equal reads as many characters of `nombre` as
    // `suyo` has.
    if (suyo.size() == nombre.size() && std::equal(suyo.begin(), suyo.end(), nombre.begin(),
                                                   [&](char a, char b) { return minuscula(a) == minuscula(b); }))
      return &clase.campos[k];
  }
  return nullptr;
}

// For CURSOS this gives "codigo, nombre, creditos".
std::string nombresDe(const Clase& clase) {
  std::string nombres;
  for (std::size_t k = 0; k < clase.cuantos; ++k) nombres += (k ? ", " : "") + std::string(clase.campos[k].nombre);
  return nombres;
}

// The view points into `registro` and is good only while those bytes stay in place.
std::string_view textoDe(const Campo& campo, const unsigned char* registro) {
  const char* inicio = reinterpret_cast<const char*>(registro + campo.desplazamiento);
  return {inicio, largoCampo(inicio, campo.ancho)};
}

// Only for a class with a campoUnico of 0 or more; NOTAS would index the table at -1.
std::string_view codigoUnicoDe(const Clase& clase, const unsigned char* registro) {
  return textoDe(clase.campos[clase.campoUnico], registro);
}

std::string llaveDeRegistro(const Clase& clase, const unsigned char* registro) {
  if (clase.campoUnico >= 0) return std::string(codigoUnicoDe(clase, registro));
  const Campo& alumno = clase.campos[NOTA_ALUMNO];
  std::string llave(textoDe(alumno, registro));
  // Padding the first code to its full width keeps different pairs apart: joined bare, "AB" with
  // "C" and "A" with "BC" would both give "ABC".
  llave.resize(alumno.ancho, '\0');
  return llave += textoDe(clase.campos[NOTA_CURSO], registro);
}

// Compares the fields in place, building no key strings; it must go by the same fields as
// llaveDeRegistro.
bool mismaLlaveDeRegistro(const Clase& clase, const unsigned char* a, const unsigned char* b) {
  const auto igual = [&](const Campo& campo) { return textoDe(campo, a) == textoDe(campo, b); };
  if (clase.campoUnico >= 0) return igual(clase.campos[clase.campoUnico]);
  return igual(clase.campos[NOTA_ALUMNO]) && igual(clase.campos[NOTA_CURSO]);
}

std::int32_t numeroDe(const Campo& campo, const unsigned char* registro) {
  std::int32_t valor;
  // Copied rather than read through a cast pointer, as a record inside a byte buffer need not be
  // aligned for an int32.
  std::memcpy(&valor, registro + campo.desplazamiento, sizeof valor);
  return valor;
}

std::string motivoTexto(const Campo& campo, std::string_view texto) {
  switch (campo.regla) {
    case Regla::Forma:
      if (deForma(texto, campo.forma)) return {};
      return std::string("no tiene la forma de ") + campo.descripcion;
    case Regla::Letras:
      if (texto.size() > MAX_LETRAS) return "mas de " + std::to_string(MAX_LETRAS) + " letras";
      if (!soloDeTipo(texto, 'l')) return "solo admite letras A-Z y a-z";
      return {};
    case Regla::Libre:
      if (texto.size() > campo.ancho) return "mas de " + std::to_string(campo.ancho) + " caracteres";
      if (const char* motivo = motivoDeLinea(texto)) return motivo;
      return {};
    case Regla::Numero: {
      if (texto.size() > MAX_LINEA) return "mas de " + std::to_string(MAX_LINEA) + " cifras";
      if (!soloDeTipo(texto, 'd')) return "solo admite cifras 0-9";
      const std::int64_t valor = valorDe(texto);
      // The range is tested on the 64-bit value, before ponerTexto narrows it: 4294967301 cut to
      // 32 bits would be 5. For a practice grade, "21" gives "fuera de 0 a 20".
      if (valor < campo.minimo || valor > campo.maximo) return rango(campo);
      return {};
    }
  }
  return {};
}

// Checks what a file already holds, so a number is read as binary and may be negative. The reason
// adds the value found: an age of 75 gives "fuera de 0 a 60 (75)".
std::string motivoGuardado(const Campo& campo, const unsigned char* registro) {
  if (campo.regla == Regla::Numero) {
    const std::int32_t valor = numeroDe(campo, registro);
    if (valor < campo.minimo || valor > campo.maximo) return rango(campo) + " (" + std::to_string(valor) + ")";
    return {};
  }
  const std::string_view texto = textoDe(campo, registro);
  // Tested apart because the view ends at the field's width and motivoTexto could not tell that
  // the NUL is missing.
  if (campo.terminado && texto.size() == campo.ancho) return "sin NUL final dentro del campo";
  return motivoTexto(campo, texto);
}

// `texto` must already suit the field: digits for a number, otherwise no longer than campo.ancho,
// or the copy would run into the next field and the subtraction below would wrap.
void ponerTexto(const Campo& campo, std::string_view texto, unsigned char* registro) {
  unsigned char* destino = registro + campo.desplazamiento;
  if (campo.regla == Regla::Numero) {
    const auto valor = static_cast<std::int32_t>(valorDe(texto));
    std::memcpy(destino, &valor, sizeof valor);
    return;
  }
  std::memcpy(destino, texto.data(), texto.size());
  // Clears what a longer earlier value left: "Ana" over "Mariana" would otherwise leave "Anaiana".
  // A text as wide as the field gets no NUL.
  std::memset(destino + texto.size(), 0, campo.ancho - texto.size());
}
