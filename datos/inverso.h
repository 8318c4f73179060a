// Taking a recorded change back: each record it wrote, as its history line's
// raw bytes hold it (historial_archivo.h), followed through every later
// change to where it stands now, so that what puts it back lands on it. A
// later change that touched one of those records stops it: that one has to
// be taken back first.
//
// A line's raw records name their places so: a record changed, by its place
// before the change; one removed, by its place before the change; one added
// (appended or put in among the others), by its place after it.
#pragma once

#include <cstdint>
#include <vector>

#include "clases.h"
#include "historial_archivo.h"

// One record of the change being taken back, at its place now.
struct Rastro {
  Crudo crudo;         // what the change did to it: its bytes before and after
  bool existe = true;  // in the file now
  // In the file: its place now. Not: where it goes back, before the record
  // now at that place (the file's count: at its end).
  std::uint64_t lugar = 0;
  unsigned char ahora[MAXIMO_REGISTRO] = {};  // in the file: what it holds now; not: what it held last
  std::size_t orden = 0;  // its place in the change's line, which orders records put back at one place
  // The last later change that left it otherwise than the change did (changed,
  // removed, or put back in); 0 while it is as the change left it.
  std::uint64_t tocadoPor = 0;
  bool reemplazado = false;  // its file replaced whole since
  // Not in the file, where a later change removed the record right after
  // it: that record, which it stays before if it is put back there.
  bool haySiguiente = false;
  unsigned char siguiente[MAXIMO_REGISTRO] = {};
};

// The records of a change from its raw records, each at its place right
// after the change.
std::vector<Rastro> rastrosDe(const std::vector<Crudo>& crudos);

// Carries every record through the later change number `numero`, given its
// raw records and the files it replaced whole (a restore, whose line lists
// no record): a record it changed, removed or put back in is marked touched
// by it, and one that it leaves as the change left it again (a later
// change taken back) no longer is.
void seguirRastros(std::vector<Rastro>& rastros, std::uint64_t numero, const std::vector<Crudo>& posterior,
                   const bool (&reemplazados)[ARCHIVOS]);

// The latest later change that left one of the records otherwise than the
// change did, which has to be taken back first; 0 for none.
std::uint64_t tocadoPor(const std::vector<Rastro>& rastros);

// What takes one record back.
enum class Vuelta : unsigned char {
  Devolver,  // a record the change changed gets its bytes before
  Quitar,    // a record the change added goes
  Reponer    // a record the change removed comes back
};

struct Deshecho {
  int archivo = -1;
  Vuelta vuelta = Vuelta::Devolver;
  // Devolver, Quitar: the record's place now. Reponer: its place in the file
  // after the take-back, the others keeping their order.
  std::uint64_t lugar = 0;
  const unsigned char* ahora = nullptr;  // what the record holds now (Devolver, Quitar): the change's bytes after
  const unsigned char* poner = nullptr;  // what it holds after (Devolver, Reponer): the change's bytes before
};

// The take-back of the records followed to now, file by file in the one
// order of the register's files, and in each: the records changed back and
// removed by their places now, then those put back by their places after.
// Only for records none touched since (tocadoPor); points into `rastros`,
// which must outlive it.
std::vector<Deshecho> deshacerRastros(const std::vector<Rastro>& rastros);
