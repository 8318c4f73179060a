// boletin: the report card of one student, or with --todos of every student
// in the order stored and then of every code with grades and no student.
// Each file is read once, whole: the courses into a table by code, the
// grade records (those of the one code, or all) grouped by student code
// through a second table, then the students in order, each card printed as
// its student is read. The work grows with students plus grades.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "boletin.h"
#include "lectura.h"
#include "mayusculas.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

TresArchivos archivos;  // held together, as one moment of the register
Salida salida;

// The grade records kept, grouped by the student code they carry.
struct NotasPorAlumno {
  std::vector<unsigned char> bytes;  // the records, one after another, as read
  TablaCodigos grupos;               // student code -> group, numbered as first seen
  std::vector<std::uint32_t> grupoDe;
  std::vector<const unsigned char*> enOrden;  // the records of group 0, then of group 1...
  std::vector<std::size_t> inicio;            // group g's at enOrden[inicio[g]] to enOrden[inicio[g + 1]]
  std::vector<std::string_view> codigos;      // each group's code
  std::vector<bool> conAlumno;                // a student record carries the group's code
};

// Whole records in the open file now (0 for a missing one).
std::uint64_t registrosEn(const Flujo& flujo, const Clase& clase) {
  struct stat datos;
  if (flujo.descriptor < 0 || fstat(flujo.descriptor, &datos) != 0) return 0;
  return static_cast<std::uint64_t>(datos.st_size) / clase.tamano;
}

bool leerCursos(CursosLeidos& cursos) {
  const Campo& codigo = CURSOS.campos[CURSO_CODIGO];
  return recorrer(archivos.cursos, CURSOS, [&](const unsigned char* r, std::uint64_t) {
    if (agregarCodigo(cursos.indice, textoDe(codigo, r), static_cast<std::uint32_t>(cursos.datos.size()))) return;
    cursos.datos.push_back(
        {std::string(textoDe(CURSOS.campos[CURSO_NOMBRE], r)), numeroDe(CURSOS.campos[CURSO_CREDITOS], r)});
  });
}

// Every grade record, or only those of `soloDe` when it is given.
bool leerNotas(NotasPorAlumno& n, const std::string* soloDe) {
  const Campo& deAlumno = NOTAS.campos[NOTA_ALUMNO];
  std::uint32_t grupos = 0;
  if (!soloDe) {  // all of them: room made once, not doubled on the way
    const std::uint64_t cuantos = registrosEn(archivos.notas, NOTAS);
    n.bytes.reserve(cuantos * NOTAS.tamano);
    n.grupoDe.reserve(cuantos);
  }
  const bool leido = recorrer(archivos.notas, NOTAS, [&](const unsigned char* r, std::uint64_t) {
    const std::string_view codigo = textoDe(deAlumno, r);
    if (soloDe && codigo != *soloDe) return;
    const std::uint32_t* grupo = agregarCodigo(n.grupos, codigo, grupos);
    n.grupoDe.push_back(grupo ? *grupo : grupos++);
    n.bytes.insert(n.bytes.end(), r, r + NOTAS.tamano);
  });
  // Grouped by counting: group g's records after those of the groups before it.
  n.inicio.assign(grupos + 1, 0);
  for (std::uint32_t g : n.grupoDe) ++n.inicio[g + 1];
  for (std::uint32_t g = 0; g < grupos; ++g) n.inicio[g + 1] += n.inicio[g];
  std::vector<std::size_t> siguiente(n.inicio.begin(), n.inicio.end() - 1);
  n.enOrden.resize(n.grupoDe.size());
  n.codigos.resize(grupos);
  for (std::size_t i = 0; i < n.grupoDe.size(); ++i) {
    const unsigned char* r = n.bytes.data() + i * NOTAS.tamano;
    n.enOrden[siguiente[n.grupoDe[i]]++] = r;
    n.codigos[n.grupoDe[i]] = textoDe(deAlumno, r);
  }
  n.conAlumno.assign(grupos, false);
  return leido;
}

Tarjeta tarjetaDe(const NotasPorAlumno& n, std::string_view codigo, const unsigned char* alumno) {
  Tarjeta t{codigo, alumno};
  if (const std::uint32_t* g = buscarCodigoEn(n.grupos, codigo)) {
    t.notas = n.enOrden.data() + n.inicio[*g];
    t.cuantas = n.inicio[*g + 1] - n.inicio[*g];
  }
  return t;
}

// --todos: a card as each student is read, then one for each code with
// grades and no student, in the order its first grade record was stored.
bool imprimirTodas(Impresion& im, NotasPorAlumno& n) {
  const Campo& codigo = ALUMNOS.campos[ALUMNO_CODIGO];
  const bool leido = recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    const Tarjeta t = tarjetaDe(n, textoDe(codigo, r), r);
    if (const std::uint32_t* g = buscarCodigoEn(n.grupos, t.codigo)) n.conAlumno[*g] = true;
    imprimirTarjeta(im, t);
  });
  if (!leido) return false;
  for (std::size_t g = 0; g < n.codigos.size(); ++g)
    if (!n.conAlumno[g]) imprimirTarjeta(im, tarjetaDe(n, n.codigos[g], nullptr));
  return true;
}

// One code: the first student record that carries it. `capitales` tells
// whether a student's code is the code in capitals instead.
bool imprimirUna(Impresion& im, const NotasPorAlumno& n, const std::string& codigo, bool& capitales) {
  const Campo& campo = ALUMNOS.campos[ALUMNO_CODIGO];
  const std::string enCapitales = enMayusculas(codigo);
  unsigned char alumno[MAXIMO_REGISTRO];
  bool hayAlumno = false;
  const bool leido = recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    if (enCapitales != codigo && textoEs(campo, r, enCapitales)) capitales = true;
    if (hayAlumno || !textoEs(campo, r, codigo)) return;
    std::memcpy(alumno, r, ALUMNOS.tamano);
    hayAlumno = true;
  });
  if (leido && (hayAlumno || !n.enOrden.empty()))
    imprimirTarjeta(im, tarjetaDe(n, codigo, hayAlumno ? alumno : nullptr));
  return leido;
}

int imprimir(const Opciones& opciones, const std::string& codigo) {
  CursosLeidos cursos;
  NotasPorAlumno notas;
  if (!leerCursos(cursos) || !leerNotas(notas, opciones.todos ? nullptr : &codigo)) return FALLO;
  salida.separador = opciones.separador;
  Impresion im{salida, opciones.formato, cursos};
  bool capitales = false;
  const bool leido = opciones.todos ? imprimirTodas(im, notas) : imprimirUna(im, notas, codigo, capitales);
  terminarBoletines(im);
  if (!terminarSalida(salida) || !leido) return FALLO;
  if (im.impresas > 0) return HECHO;
  if (opciones.todos) {
    avisar("no hay alumnos ni notas");
    return PROBLEMAS;
  }
  const std::string& dado = opciones.argumentos[0];
  avisar("no hay alumno ni notas con el codigo " + dado + pistaMayusculas(enMayusculas(dado), capitales));
  return PROBLEMAS;
}

}  // namespace

int boletin(const Opciones& opciones) {
  const std::string codigo = opciones.todos ? "" : latin1DeArgumento(opciones.argumentos[0]);
  if (!entrarAlRegistro(opciones) || !abrirLosTres(archivos)) return FALLO;
  const int estado = imprimir(opciones, codigo);
  cerrarLosTres(archivos);
  return estado;
}
