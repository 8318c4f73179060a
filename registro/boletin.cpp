// boletin: the report cards of the codes given, in the order given; with
// --curso of each student with grades in the course, and with --todos of
// every student, both in the order stored and then of each code with grades
// and no student; with --orden apellido any of these in the class list's
// order. Each file is read once, whole (the grades twice under --curso: the
// course's students, then all their grades; the students twice on the
// printable page of --todos in stored order, see below): the courses into a
// table by code, the grade records wanted grouped by student code through a
// second table, then the students. --todos in stored order prints each card
// as its student is read; every other choice keeps the student records of
// the cards it prints (each one under --todos --orden apellido) and a card
// for each, sorted when asked. The printable page numbers its cards "N de
// M": M is how many are kept, or under --todos in stored order what a first
// read of the students counts. The work grows with students plus grades.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "argumentos.h"
#include "boletin.h"
#include "fin_de_salida.h"
#include "lectura.h"
#include "mayusculas.h"
#include "mensajes.h"
#include "ordenes.h"
#include "por_apellido.h"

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
  std::vector<bool> conAlumno;                // a card of a student record carries the group's code
  std::vector<std::uint32_t> grupoDeAlumno;   // when counted first: each student record's group, or SIN_GRUPO
};
constexpr std::uint32_t SIN_GRUPO = UINT32_MAX;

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

// The student codes of the course's grade records, then back to the first
// grade record for the read of their grades.
bool leerAlumnosDelCurso(TablaCodigos& delCurso, const std::string& curso) {
  std::uint32_t cuantos = 0;
  const bool leido = recorrer(archivos.notas, NOTAS, [&](const unsigned char* r, std::uint64_t) {
    if (textoEs(NOTAS.campos[NOTA_CURSO], r, curso) &&
        !agregarCodigo(delCurso, textoDe(NOTAS.campos[NOTA_ALUMNO], r), cuantos))
      ++cuantos;
  });
  rebobinar(archivos.notas);
  return leido;
}

// The grade records of the student codes in `de`, or every one when it is
// nullptr.
bool leerNotas(NotasPorAlumno& n, const TablaCodigos* de) {
  const Campo& deAlumno = NOTAS.campos[NOTA_ALUMNO];
  std::uint32_t grupos = 0;
  if (!de) {  // all of them: room made once, not doubled on the way
    const std::uint64_t cuantos = registrosEn(archivos.notas, NOTAS);
    n.bytes.reserve(cuantos * NOTAS.tamano);
    n.grupoDe.reserve(cuantos);
  }
  const bool leido = recorrer(archivos.notas, NOTAS, [&](const unsigned char* r, std::uint64_t) {
    const std::string_view codigo = textoDe(deAlumno, r);
    if (de && !buscarCodigoEn(*de, codigo)) return;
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

// The card of `codigo`, with the grades of its group `g` (nullptr: none).
Tarjeta tarjetaDeGrupo(const NotasPorAlumno& n, std::string_view codigo, const unsigned char* alumno,
                       const std::uint32_t* g) {
  Tarjeta t{codigo, alumno};
  if (g) {
    t.notas = n.enOrden.data() + n.inicio[*g];
    t.cuantas = n.inicio[*g + 1] - n.inicio[*g];
  }
  return t;
}

// The card of `codigo`, with the grades of its group when it has one.
Tarjeta tarjetaDe(const NotasPorAlumno& n, std::string_view codigo, const unsigned char* alumno) {
  return tarjetaDeGrupo(n, codigo, alumno, buscarCodigoEn(n.grupos, codigo));
}

// The cards of --todos (every student record) or of --curso (the first
// record of each code whose grades were kept), in the order stored, then one
// for each code with grades kept and no student, in the order its first
// grade record was stored: each given to alElegir, valid during the call.
// A record's group is looked up unless a first read kept it (contarTodas).
template <typename F>
bool elegirPorAlumnos(NotasPorAlumno& n, bool todos, F&& alElegir) {
  const Campo& codigo = ALUMNOS.campos[ALUMNO_CODIGO];
  const bool leido = recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t numero) {
    const std::string_view codigoDe = textoDe(codigo, r);
    const std::uint32_t* g = numero >= n.grupoDeAlumno.size()       ? buscarCodigoEn(n.grupos, codigoDe)
                             : n.grupoDeAlumno[numero] == SIN_GRUPO ? nullptr
                                                                    : &n.grupoDeAlumno[numero];
    if (!todos && (!g || n.conAlumno[*g])) return;
    if (g) n.conAlumno[*g] = true;
    alElegir(tarjetaDeGrupo(n, codigoDe, r, g));
  });
  if (!leido) return false;
  for (std::uint32_t g = 0; g < n.codigos.size(); ++g)
    if (!n.conAlumno[g]) alElegir(tarjetaDeGrupo(n, n.codigos[g], nullptr, &g));
  return true;
}

// How many cards elegirPorAlumnos gives of --todos: one per student record
// and one per code with grades kept and no student. The student file is read
// for it and then from its start again; the group of each record, found on
// the way, is kept for that second read (4 bytes a student), which then
// looks none up.
bool contarTodas(NotasPorAlumno& n, std::uint64_t& total) {
  const Campo& codigo = ALUMNOS.campos[ALUMNO_CODIGO];
  n.grupoDeAlumno.reserve(registrosEn(archivos.alumnos, ALUMNOS));
  const bool leido = recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    const std::uint32_t* g = buscarCodigoEn(n.grupos, textoDe(codigo, r));
    n.grupoDeAlumno.push_back(g ? *g : SIN_GRUPO);
    if (g) n.conAlumno[*g] = true;
  });
  total = n.grupoDeAlumno.size();
  for (const bool con : n.conAlumno) total += !con;
  n.conAlumno.assign(n.conAlumno.size(), false);
  rebobinar(archivos.alumnos);
  return leido;
}

// Cards kept to be sorted: their student records copied, one after another,
// in the order of the cards that have one.
struct Elegidas {
  std::vector<unsigned char> alumnos;
  std::vector<Tarjeta> tarjetas;
};

void guardar(Elegidas& e, const Tarjeta& t) {
  e.tarjetas.push_back(t);
  if (t.alumno) e.alumnos.insert(e.alumnos.end(), t.alumno, t.alumno + ALUMNOS.tamano);
}

// Each card with a student pointed at its copy, once every one is kept.
void apuntarCopias(Elegidas& e) {
  const unsigned char* copia = e.alumnos.data();
  for (Tarjeta& t : e.tarjetas) {
    if (!t.alumno) continue;
    t.alumno = copia;
    t.codigo = textoDe(ALUMNOS.campos[ALUMNO_CODIGO], copia);
    copia += ALUMNOS.tamano;
  }
}

Persona personaDe(const Tarjeta& t) {
  if (!t.alumno) return {false, {}, {}, t.codigo};
  return {true, textoDe(ALUMNOS.campos[ALUMNO_APELLIDO], t.alumno), textoDe(ALUMNOS.campos[ALUMNO_NOMBRE], t.alumno),
          t.codigo};
}

void imprimirEnOrden(Impresion& impresion, std::vector<Tarjeta>& tarjetas, bool porApellido) {
  impresion.total = tarjetas.size();
  if (porApellido)
    std::stable_sort(tarjetas.begin(), tarjetas.end(),
                     [](const Tarjeta& a, const Tarjeta& b) { return antesPorApellido(personaDe(a), personaDe(b)); });
  for (const Tarjeta& t : tarjetas) imprimirTarjeta(impresion, t);
}

// --todos or --curso: printed as read, unless they are to be sorted.
bool imprimirPorAlumnos(Impresion& impresion, NotasPorAlumno& n, const Opciones& opciones) {
  if (opciones.todos && !opciones.porApellido) {
    if (impresion.formato == Formato::Html && !contarTodas(n, impresion.total)) return false;
    return elegirPorAlumnos(n, true, [&](const Tarjeta& t) { imprimirTarjeta(impresion, t); });
  }
  Elegidas e;
  if (opciones.todos) {  // room made once: every student's card, and those of the codes with none
    const std::uint64_t alumnos = registrosEn(archivos.alumnos, ALUMNOS);
    e.alumnos.reserve(alumnos * ALUMNOS.tamano);
    e.tarjetas.reserve(alumnos + n.codigos.size());
  }
  if (!elegirPorAlumnos(n, opciones.todos, [&](const Tarjeta& t) { guardar(e, t); })) return false;
  apuntarCopias(e);
  imprimirEnOrden(impresion, e.tarjetas, opciones.porApellido);
  return true;
}

// The codes given, each with the first student record that carries it, and
// whether a student's code is a given one in capitals instead.
struct Dados {
  std::vector<std::string> codigos;    // in the register's bytes, in the order given
  TablaCodigos distintos;              // code -> its place among the distinct ones
  std::vector<std::uint32_t> lugar;    // each given code's place
  std::vector<unsigned char> alumnos;  // by place: the student record, when found
  std::vector<bool> hallado;
  TablaCodigos capitales;                // a code in capitals, when it differs -> its place among those
  std::vector<std::uint32_t> capitalDe;  // by place: the place of its capitals, or NINGUNA
  std::vector<bool> capitalGuardada;
};
constexpr std::uint32_t NINGUNA = UINT32_MAX;

// Its place, or NINGUNA for a code longer than a stored one can be.
std::uint32_t lugarEn(TablaCodigos& tabla, std::string_view codigo, std::uint32_t& cuantos) {
  if (codigo.size() > MAXIMO_CODIGO) return NINGUNA;
  if (const std::uint32_t* ya = agregarCodigo(tabla, codigo, cuantos)) return *ya;
  return cuantos++;
}

Dados dadosDe(const Opciones& opciones) {
  Dados d;
  std::uint32_t distintos = 0, capitales = 0;
  for (const std::string& argumento : opciones.argumentos) {
    d.codigos.push_back(latin1DeArgumento(argumento));
    const std::uint32_t antes = distintos;
    d.lugar.push_back(lugarEn(d.distintos, d.codigos.back(), distintos));
    if (distintos == antes) continue;  // given before, or never stored
    const std::string enCapitales = enMayusculas(d.codigos.back());
    d.capitalDe.push_back(enCapitales == d.codigos.back() ? NINGUNA : lugarEn(d.capitales, enCapitales, capitales));
  }
  d.alumnos.resize(std::size_t{distintos} * ALUMNOS.tamano);
  d.hallado.assign(distintos, false);
  d.capitalGuardada.assign(capitales, false);
  return d;
}

bool leerAlumnosDados(Dados& d) {
  const Campo& campo = ALUMNOS.campos[ALUMNO_CODIGO];
  return recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    const std::string_view codigo = textoDe(campo, r);
    if (const std::uint32_t* c = buscarCodigoEn(d.capitales, codigo)) d.capitalGuardada[*c] = true;
    const std::uint32_t* lugar = buscarCodigoEn(d.distintos, codigo);
    if (!lugar || d.hallado[*lugar]) return;
    std::memcpy(d.alumnos.data() + std::size_t{*lugar} * ALUMNOS.tamano, r, ALUMNOS.tamano);
    d.hallado[*lugar] = true;
  });
}

// "no hay alumno ni notas con el codigo X", with the capitals' hint.
void avisarNoHallado(const Dados& d, std::uint32_t lugar, const std::string& dado) {
  const std::uint32_t c = lugar == NINGUNA ? NINGUNA : d.capitalDe[lugar];
  avisar("no hay alumno ni notas con el codigo " + dado +
         pistaMayusculas(enMayusculas(dado), c != NINGUNA && d.capitalGuardada[c]));
}

// The codes given: a card for each that has a student or grades; the place
// in the order given of each other in `faltan`.
bool imprimirDados(Impresion& impresion, const NotasPorAlumno& n, Dados& d, bool porApellido,
                   std::vector<std::size_t>& faltan) {
  if (!leerAlumnosDados(d)) return false;
  std::vector<Tarjeta> tarjetas;
  for (std::size_t i = 0; i < d.codigos.size(); ++i) {
    const std::uint32_t lugar = d.lugar[i];
    const unsigned char* alumno =
        lugar != NINGUNA && d.hallado[lugar] ? d.alumnos.data() + std::size_t{lugar} * ALUMNOS.tamano : nullptr;
    const Tarjeta t = tarjetaDe(n, d.codigos[i], alumno);
    if (t.alumno || t.cuantas > 0)
      tarjetas.push_back(t);
    else
      faltan.push_back(i);
  }
  imprimirEnOrden(impresion, tarjetas, porApellido);
  return true;
}

// Whose grades are read: every student's, the course's students' or the
// codes given.
bool leerNotasElegidas(NotasPorAlumno& notas, const Opciones& opciones, const Dados& dados) {
  if (opciones.todos) return leerNotas(notas, nullptr);
  if (!opciones.curso) return leerNotas(notas, &dados.distintos);
  TablaCodigos delCurso;
  return leerAlumnosDelCurso(delCurso, latin1DeArgumento(*opciones.curso)) && leerNotas(notas, &delCurso);
}

// What is said when no card was printed of --todos or --curso.
std::string nadaQueImprimir(const Opciones& opciones) {
  if (opciones.todos) return "no hay alumnos ni notas";
  return "no hay notas del curso " + *opciones.curso;
}

int imprimir(const Opciones& opciones, const Ajustes& ajustes) {
  CursosLeidos cursos;
  NotasPorAlumno notas;
  Dados dados = opciones.todos || opciones.curso ? Dados{} : dadosDe(opciones);
  if (!leerCursos(cursos) || !leerNotasElegidas(notas, opciones, dados)) return FALLO;
  salida.separador = opciones.separador;
  salida.decimal = ajustes.decimal;
  Impresion impresion{salida, opciones.formato, cursos, ajustes};
  std::vector<std::size_t> faltan;
  const bool leido = opciones.todos || opciones.curso ? imprimirPorAlumnos(impresion, notas, opciones)
                                                      : imprimirDados(impresion, notas, dados, opciones.porApellido, faltan);
  terminarBoletines(impresion);
  if (!terminarSalida(salida) || !leido) return FALLO;
  for (std::size_t i : faltan) avisarNoHallado(dados, dados.lugar[i], opciones.argumentos[i]);
  if (!faltan.empty()) return PROBLEMAS;
  if (impresion.impresas > 0) return HECHO;
  avisar(nadaQueImprimir(opciones));
  return PROBLEMAS;
}

}  // namespace

int boletin(const Opciones& opciones) {
  Ajustes ajustes;
  if (!entrarAlDirectorio(opciones) || !leerAjustes(ajustes) || !abrirLosTres(archivos)) return FALLO;
  const int estado = imprimir(opciones, ajustes);
  cerrarLosTres(archivos);
  return estado;
}
