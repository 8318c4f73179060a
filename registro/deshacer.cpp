// deshacer: a recorded change taken back, as a change of its own: each
// record it added goes, each it removed comes back in its place, each it
// changed gets its bytes before. Refused while a later change touched one
// of those records (that one is taken back first), while a record does not
// hold what the change left, and where a record put back would repeat a
// code or a grade pair stored since.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "argumentos.h"
#include "cambios.h"
#include "cambios_del_historial.h"
#include "filas_importadas.h"
#include "historial_archivo.h"
#include "inverso.h"
#include "mensajes.h"
#include "ordenes.h"
#include "sistema.h"

namespace {

// What the history says of the change asked for and of every later one.
struct Buscado {
  std::uint64_t numero = 0;
  bool hallado = false, hecho = false, reemplaza = false;
  std::int64_t inicio = 0;
  std::uint64_t ultimo = 0;  // the last change's number
  struct Posterior {
    std::uint64_t numero;
    std::int64_t inicio;
    bool reemplazados[ARCHIVOS];
    bool reemplaza;  // any of them: a restore
  };
  std::vector<Posterior> posteriores;  // the later changes done, in order
};

// The files a change's head says it replaced whole (a restore).
bool reemplazadosPor(const ValorJson* cabeza, bool (&reemplazados)[ARCHIVOS]) {
  std::fill(std::begin(reemplazados), std::end(reemplazados), false);
  std::vector<ArchivoCambiado> archivos;
  if (!cabeza || !leerArchivosCambiados(*cabeza, archivos)) return false;
  bool alguno = false;
  for (const ArchivoCambiado& a : archivos)
    if (const Archivo i = archivoLlamado(a.archivo); i != ARCHIVOS && a.forma == Forma::Reemplazo)
      reemplazados[i] = alguno = true;
  return alguno;
}

bool buscar(int historial, std::uint64_t numero, Buscado& b) {
  std::set<std::int64_t> hechos;
  if (!cambiosHechos(historial, hechos)) return false;
  b.numero = numero;
  return recorrerCambios(historial, hechos, [&](const CambioDelHistorial& c) {
    b.ultimo = c.numero;
    if (c.numero == numero) {
      b.hallado = true;
      b.hecho = c.hecho;
      b.inicio = c.inicio;
      bool reemplazados[ARCHIVOS];
      b.reemplaza = reemplazadosPor(c.cabeza, reemplazados);
    } else if (c.numero > numero && c.hecho) {
      Buscado::Posterior p{c.numero, c.inicio, {}, false};
      p.reemplaza = reemplazadosPor(c.cabeza, p.reemplazados);
      b.posteriores.push_back(p);
    }
    return true;
  });
}

bool crudosDe(int historial, std::int64_t inicio, std::vector<Crudo>& crudos) {
  crudos.clear();
  return recorrerCrudos(historial, inicio, [&](const Crudo& c) {
    crudos.push_back(c);
    return true;
  });
}

std::string cambioN(std::uint64_t n) { return "el cambio " + std::to_string(n); }

// The records of change N carried to now; PROBLEMAS, said, while a later
// change leaves one otherwise than N did.
int seguir(int historial, const Buscado& b, std::vector<Rastro>& rastros) {
  std::vector<Crudo> crudos;
  if (!crudosDe(historial, b.inicio, crudos)) {
    avisarIlegible(ARCHIVO_HISTORIAL, "no se pueden leer los registros de " + cambioN(b.numero));
    return FALLO;
  }
  rastros = rastrosDe(crudos);
  std::vector<Crudo>().swap(crudos);  // a million of them are not kept beside their records followed
  for (const Buscado::Posterior& p : b.posteriores) {
    if (!crudosDe(historial, p.inicio, crudos)) {
      avisarIlegible(ARCHIVO_HISTORIAL, "no se pueden leer los registros de " + cambioN(p.numero));
      return FALLO;
    }
    seguirRastros(rastros, p.numero, crudos, p.reemplazados);
  }
  const std::uint64_t ultimo = tocadoPor(rastros);
  if (ultimo == 0) return HECHO;
  // A restore is not taken back: what it put in place stays.
  for (const Buscado::Posterior& p : b.posteriores)
    if (p.numero == ultimo && p.reemplaza) {
      avisar(cambioN(ultimo) + " puso despues archivos enteros (restaurar): " + cambioN(b.numero) +
             " ya no se puede deshacer");
      return PROBLEMAS;
    }
  avisar(cambioN(ultimo) + " cambio despues registros de " + cambioN(b.numero) + "; deshaga primero " +
         cambioN(ultimo));
  return PROBLEMAS;
}

// Every record to change back or remove holds what the change left there.
int comprobarAhora(ArchivosTomados& tomados, const Buscado& b, const std::vector<Deshecho>& vueltas) {
  unsigned char leido[MAXIMO_REGISTRO];
  for (const Deshecho& d : vueltas) {
    if (d.vuelta == Vuelta::Reponer) continue;
    const Clase& clase = *CLASES_EN_ORDEN[d.archivo];
    const int descriptor = tomados.flujos[d.archivo].descriptor;
    if (descriptor < 0 || !leerTodo(descriptor, leido, clase.tamano, static_cast<off_t>(d.lugar * clase.tamano)) ||
        std::memcmp(leido, d.ahora, clase.tamano) != 0) {
      avisar("el registro " + std::to_string(d.lugar + 1) + " de " + clase.archivo + " no es el que dejo " +
             cambioN(b.numero) + "; no se deshace");
      return PROBLEMAS;
    }
  }
  return HECHO;
}

constexpr std::size_t POCAS_LLAVES = 16;

// No record put back, or changed back, repeats the key of one stored since.
int comprobarLlaves(ArchivosTomados& tomados, const Buscado& b, const std::vector<Deshecho>& vueltas) {
  for (std::size_t a = 0; a < ARCHIVOS; ++a) {
    const Clase& clase = *CLASES_EN_ORDEN[a];
    std::unordered_set<std::uint64_t> tocados;
    std::vector<const Deshecho*> puestos;
    for (const Deshecho& d : vueltas) {
      if (d.archivo != static_cast<int>(a)) continue;
      if (d.vuelta != Vuelta::Reponer) tocados.insert(d.lugar);
      if (d.poner && (d.vuelta == Vuelta::Reponer || llaveDeRegistro(clase, d.poner) != llaveDeRegistro(clase, d.ahora)))
        puestos.push_back(&d);
    }
    if (puestos.empty()) continue;
    // A few keys are compared in place, record by record, as the scans for a
    // key are; many, through a table of them.
    std::unordered_set<std::string> llaves;
    if (puestos.size() > POCAS_LLAVES)
      for (const Deshecho* d : puestos) llaves.insert(llaveDeRegistro(clase, d->poner));
    const auto repite = [&](const unsigned char* r) {
      if (puestos.size() > POCAS_LLAVES) return llaves.count(llaveDeRegistro(clase, r)) > 0;
      return std::any_of(puestos.begin(), puestos.end(), [&](const Deshecho* d) { return mismaLlaveDeRegistro(clase, r, d->poner); });
    };
    std::uint64_t repetido = 0;
    std::string cual;
    const bool leido = recorrerBloqueado(tomados, static_cast<Archivo>(a), [&](const unsigned char* r, std::uint64_t n) {
      if (repetido || !repite(r) || tocados.count(n)) return;
      repetido = n + 1, cual = "el " + visible(nombreDeLlave(clase, r));
    });
    if (!leido) return FALLO;
    if (repetido) {
      avisar(cual + " ya esta guardado en " + clase.archivo + " (registro " + std::to_string(repetido) + "): " +
             cambioN(b.numero) + " no se deshace");
      return PROBLEMAS;
    }
  }
  return HECHO;
}

void ponerEn(Cambio& cambio, const std::vector<Deshecho>& vueltas) {
  for (const Deshecho& d : vueltas) {
    Ediciones& ed = cambio.ediciones[d.archivo];
    switch (d.vuelta) {
      case Vuelta::Devolver: editar(ed, d.lugar, Accion::Cambia, d.ahora, d.poner); break;
      case Vuelta::Quitar: editar(ed, d.lugar, Accion::Quita, d.ahora, nullptr); break;
      case Vuelta::Reponer: editar(ed, d.lugar, Accion::Inserta, nullptr, d.poner); break;
    }
  }
}

// The history, read under a shared lock when the order only simulates.
int historialDe(ArchivosTomados& tomados, Flujo& propio) {
  if (tomados.historial.descriptor >= 0) return tomados.historial.descriptor;
  if (abrirLectura(propio, ARCHIVO_HISTORIAL) && bloquearParaLeer(propio)) return propio.descriptor;
  return -1;
}

int planificar(ArchivosTomados& tomados, std::uint64_t numero, Cambio& cambio) {
  Flujo propio;
  const int historial = historialDe(tomados, propio);
  Buscado b;
  if (historial < 0 || !buscar(historial, numero, b)) {
    avisarIlegible(ARCHIVO_HISTORIAL, enPalabras(errno));
    cerrar(propio, false);
    return FALLO;
  }
  int estado = HECHO;
  std::vector<Rastro> rastros;
  if (!b.hallado) {
    avisar("no hay cambio " + std::to_string(numero) + " en " + ARCHIVO_HISTORIAL + " (" +
           (b.ultimo ? "el ultimo es el " + std::to_string(b.ultimo) : std::string("no hay ninguno")) + ")");
    estado = PROBLEMAS;
  } else if (!b.hecho) {
    avisar(cambioN(numero) + " no se hizo: no hay nada que deshacer");
    estado = PROBLEMAS;
  } else if (b.reemplaza) {
    avisar(cambioN(numero) + " puso archivos enteros (restaurar) y no se deshace; restaure una copia anterior");
    estado = PROBLEMAS;
  } else {
    estado = seguir(historial, b, rastros);
  }
  cerrar(propio, false);
  if (estado != HECHO) return estado;
  const std::vector<Deshecho> vueltas = deshacerRastros(rastros);
  if ((estado = comprobarAhora(tomados, b, vueltas)) != HECHO) return estado;
  if ((estado = comprobarLlaves(tomados, b, vueltas)) != HECHO) return estado;
  ponerEn(cambio, vueltas);
  return HECHO;
}

bool numeroDeCambio(const std::string& texto, std::uint64_t& numero) {
  if (texto.empty() || texto.size() > 18 || texto.find_first_not_of("0123456789") != std::string::npos) return false;
  numero = std::stoull(texto);
  return numero > 0;
}

}  // namespace

int deshacer(const Opciones& opciones) {
  std::uint64_t numero = 0;
  if (!numeroDeCambio(opciones.argumentos[0], numero))
    return malUso("deshacer lleva el numero de un cambio desde 1, como lo muestra historial, no " +
                  visible(opciones.argumentos[0]));
  if (!entrarAlDirectorio(opciones)) return FALLO;
  return cambiar(opciones, [&](ArchivosTomados& tomados, Cambio& cambio) {
    return planificar(tomados, numero, cambio);
  });
}
