// lista: the class list of one course. Each file is read once, whole: the
// course record, the course's grade records (whose student codes go into a
// table), then the students, each looked up in that table. The work grows
// with students plus grades; the sort with the course's records only.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "argumentos.h"
#include "alumno.h"
#include "fin_de_salida.h"
#include "codigos.h"
#include "lectura.h"
#include "lista.h"
#include "mensajes.h"
#include "ordenes.h"
#include "por_apellido.h"

namespace {

TresArchivos archivos;  // held together, as one moment of the register
Salida salida;

struct Leido {
  Lista lista;
  std::vector<unsigned char> notas;        // the course's grade records, one after another
  TablaCodigos alumnos;                    // student code -> its number, as first seen
  std::vector<std::uint32_t> primeraFila;  // by that number: the code's first row
  std::vector<std::uint32_t> otraFila;     // row -> the next row of the same code, or NINGUNA
};
constexpr std::uint32_t NINGUNA = UINT32_MAX;

// A bit per hash of a code's first 8 bytes, set for the course's students:
// a clear bit tells a student record out without a lookup, which keeps the
// pass over the students close to the cost of reading them. Useless (all
// pass) when a code is shorter than 8 bytes, whose record holds whatever
// follows its end.
struct Filtro {
  bool util = true;
  std::uint64_t bits[1024] = {};
};
constexpr int BITS_FILTRO = 16;  // 2^16 bits: 8 KiB
static_assert(sizeof(Alumno::codigo) >= 8, "the filter reads a code's first 8 bytes");

unsigned bitDe(const unsigned char* codigo) {
  std::uint64_t primeros;
  std::memcpy(&primeros, codigo, 8);
  return static_cast<unsigned>((primeros * 0x9E3779B97F4A7C15ull) >> (64 - BITS_FILTRO));
}

Filtro filtroDe(const TablaCodigos& tabla) {
  Filtro filtro;
  for (const Entrada& e : tabla.entradas) {
    if (!ocupada(e)) continue;
    if (largoDe(e.clave) < 8) {
      filtro.util = false;
      break;
    }
    const unsigned bit = bitDe(e.clave.bytes);
    filtro.bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return filtro;
}

bool puedeEstar(const Filtro& filtro, const unsigned char* codigo) {
  const unsigned bit = bitDe(codigo);
  return !filtro.util || (filtro.bits[bit / 64] >> (bit % 64) & 1);
}

bool leerCurso(Lista& l) {
  return recorrer(archivos.cursos, CURSOS, [&](const unsigned char* r, std::uint64_t) {
    if (l.hayCurso || !textoEs(CURSOS.campos[CURSO_CODIGO], r, l.codigo)) return;
    l.hayCurso = true;
    l.nombre = textoDe(CURSOS.campos[CURSO_NOMBRE], r);
    l.creditos = numeroDe(CURSOS.campos[CURSO_CREDITOS], r);
  });
}

bool leerNotas(Leido& d) {
  std::vector<std::uint32_t> ultima;  // by student number: the code's last row so far
  const bool leido = recorrer(archivos.notas, NOTAS, [&](const unsigned char* r, std::uint64_t) {
    if (!textoEs(NOTAS.campos[NOTA_CURSO], r, d.lista.codigo)) return;
    const auto fila = static_cast<std::uint32_t>(d.otraFila.size());
    d.notas.insert(d.notas.end(), r, r + NOTAS.tamano);
    d.otraFila.push_back(NINGUNA);
    const std::uint32_t* estudiante =
        agregarCodigo(d.alumnos, textoDe(NOTAS.campos[NOTA_ALUMNO], r), static_cast<std::uint32_t>(ultima.size()));
    if (!estudiante) {
      d.primeraFila.push_back(fila);
      ultima.push_back(fila);
    } else {
      d.otraFila[ultima[*estudiante]] = fila;
      ultima[*estudiante] = fila;
    }
  });
  d.lista.filas.resize(d.otraFila.size());
  for (std::size_t i = 0; i < d.lista.filas.size(); ++i) d.lista.filas[i].nota = d.notas.data() + i * NOTAS.tamano;
  return leido;
}

// Each row's student: the first student record of its code.
bool leerAlumnos(Leido& d) {
  const std::vector<std::uint32_t>& primera = d.primeraFila;
  const Filtro filtro = filtroDe(d.alumnos);
  return recorrer(archivos.alumnos, ALUMNOS, [&](const unsigned char* r, std::uint64_t) {
    if (!puedeEstar(filtro, r + ALUMNOS.campos[ALUMNO_CODIGO].desplazamiento)) return;
    const std::uint32_t* estudiante = buscarCodigoEn(d.alumnos, textoDe(ALUMNOS.campos[ALUMNO_CODIGO], r));
    if (!estudiante || d.lista.filas[primera[*estudiante]].conAlumno) return;
    for (std::uint32_t f = primera[*estudiante]; f != NINGUNA; f = d.otraFila[f]) {
      FilaLista& fila = d.lista.filas[f];
      fila.conAlumno = true;
      fila.apellido = textoDe(ALUMNOS.campos[ALUMNO_APELLIDO], r);
      fila.nombre = textoDe(ALUMNOS.campos[ALUMNO_NOMBRE], r);
    }
  });
}

// The class list's order (por_apellido.h); records that tie keep their
// stored order.
void ordenar(Lista& l) {
  std::stable_sort(l.filas.begin(), l.filas.end(), [](const FilaLista& a, const FilaLista& b) {
    return antesPorApellido({a.conAlumno, a.apellido, a.nombre, textoDe(NOTAS.campos[NOTA_ALUMNO], a.nota)},
                            {b.conAlumno, b.apellido, b.nombre, textoDe(NOTAS.campos[NOTA_ALUMNO], b.nota)});
  });
}

// A record of the extreme's average names its pupil, once: the records of a
// code lie together in the list's order.
void nombrar(Extremo& e, const FilaLista& f) {
  const std::string_view codigo = textoDe(NOTAS.campos[NOTA_ALUMNO], f.nota);
  if (e.alumnos > 0 && e.ultimo == codigo) return;
  e.ultimo = codigo;
  if (e.nombrados.size() < NOMBRADOS) e.nombrados.push_back(&f);
  ++e.alumnos;
}

void calcular(Lista& l, const Ajustes& ajustes) {
  for (std::size_t i = 0; i < l.filas.size(); ++i) {
    const std::int64_t suma = sumaNotas(l.filas[i].nota);
    sumar(l.media, suma, 1);
    const std::int64_t promedio = centesimasDeSuma(suma);
    l.aprobados += aprueba(ajustes, promedio);
    if (i == 0 || promedio < l.bajo.promedio) l.bajo.promedio = promedio;
    if (i == 0 || promedio > l.alto.promedio) l.alto.promedio = promedio;
  }
  for (const FilaLista& f : l.filas) {
    const std::int64_t promedio = centesimasDeSuma(sumaNotas(f.nota));
    for (Extremo* e : {&l.bajo, &l.alto})
      if (promedio == e->promedio) nombrar(*e, f);
  }
}

int imprimir(Leido& d, const Opciones& opciones, const Ajustes& ajustes) {
  if (!leerCurso(d.lista) || !leerNotas(d) || !leerAlumnos(d)) return FALLO;
  if (!d.lista.hayCurso && d.lista.filas.empty()) {
    avisar("no hay curso ni notas con el codigo " + opciones.argumentos[0]);
    return PROBLEMAS;
  }
  ordenar(d.lista);
  d.lista.alumnos = d.primeraFila.size();
  calcular(d.lista, ajustes);
  salida.separador = opciones.separador;
  salida.decimal = ajustes.decimal;
  imprimirLista(salida, opciones.formato, d.lista, ajustes);
  return terminarSalida(salida) ? HECHO : FALLO;
}

}  // namespace

int lista(const Opciones& opciones) {
  Leido d;
  d.lista.codigo = latin1DeArgumento(opciones.argumentos[0]);
  Ajustes ajustes;
  if (!entrarAlDirectorio(opciones) || !leerAjustes(ajustes) || !abrirLosTres(archivos)) return FALLO;
  const int estado = imprimir(d, opciones, ajustes);
  cerrarLosTres(archivos);
  return estado;
}
