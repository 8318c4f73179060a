// How the orders that change the register (corregir, borrar, importar) run
// on the one engine of every change (diario.h): the locks, the look-up under
// them, the change written under the history, and then what was done printed.
#pragma once

#include <cstdint>
#include <functional>

#include "cambio.h"
#include "clases.h"
#include "diario.h"
#include "lectura.h"
#include "estados.h"
#include "opciones.h"

// Every whole record of one of the files as `registro` holds it now (under
// its lock) through alRegistro(registro, numero), numbered from 0; a missing
// file has none. False, said, when it could not be read to its end. A
// template, as recorrer is: a scan of a million records makes no call
// through a pointer for each.
template <typename F>
bool recorrerBloqueado(ArchivosTomados& tomados, Archivo archivo, F&& alRegistro) {
  Flujo& flujo = tomados.flujos[archivo];
  if (flujo.descriptor < 0) return true;
  rebobinar(flujo);
  return recorrer(flujo, *CLASES_EN_ORDEN[archivo], alRegistro);
}

// Looks the records up in the register held and fills the change; returns
// HECHO to make it, or (having said why) the exit status that refuses it.
using Planificar = std::function<int(ArchivosTomados& tomados, Cambio& cambio)>;

// Runs a changing order in the register's directory: takes the register
// (diario.h's tomarArchivos, `crear`'s file made when missing), plans, and
// writes the change; then prints each edit. A file that would lose
// something (antes_de_cambiar.h) is left as it is. With --simular nothing is
// locked for writing, settled or written: the register is read under the
// shared locks as every read does, and the edits printed as they would be
// made. `imprimir` false: the order tells what it did itself (importar's
// counts).
int cambiar(const Opciones& opciones, const Planificar& planificar, const Clase* crear = nullptr, bool imprimir = true);

// Takes the register and only settles a change left half done, releasing it
// again: for the orders that read the history. False, said, when it could not.
bool asentarHistorial();
