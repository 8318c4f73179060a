// HISTORIAL.txt, the history of every change registro makes: one JSON
// object per line, only ever appended to, under its write lock.
//
// A change is written twice. Before any file is replaced, a line marked
// "pendiente" with every entry and, for each file, the scratch file that
// will replace it (name and inode, already synced) and the file as it was
// (inode and size); it is synced. After the last rename, a line that marks
// that change "hecho" (or "no hecho"), synced too. Only a change marked
// "hecho" is shown. A pending line with no mark after it is the last line of
// the file, and the next order that changes the register settles it first
// (cambios.h): a scratch file still under its name did not land.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

inline constexpr const char* ARCHIVO_HISTORIAL = "HISTORIAL.txt";

// One file replaced by a change, as the pending line records it.
struct Reemplazo {
  std::string archivo;       // ALUMNO.txt, CURSO.txt or NOTAALUMNO.txt
  std::string destino;       // the path renamed over (the file behind a link)
  std::string temporal;      // the scratch file's path
  std::string inodo;         // the scratch file's "dev:ino"
  std::string original;      // the replaced file's "dev:ino"
  std::uint64_t tamano = 0;  // the replaced file's size when it was read
  // The scratch file's size as the change wrote it; -1 when the line does
  // not say (written before it was recorded).
  std::int64_t tamanoTemporal = -1;
};

// A line written by pieces, out through big writes at the end of the file.
struct LineaHistorial {
  int descriptor = -1;
  std::int64_t posicion = 0;  // where the next byte goes
  std::string pendiente;
  int error = 0;
};

// Starts a line at the end of the history open on `descriptor`.
bool empezarLinea(LineaHistorial& linea, int descriptor);
void agregar(LineaHistorial& linea, const std::string& texto);
// Ends the line and syncs the file. False (errno set) when any write failed.
bool terminarLinea(LineaHistorial& linea);

// The head of a pending line, up to the comma before its "cambios".
std::string cabeceraPendiente(std::int64_t id, const std::string& fecha, const std::string& usuario,
                              const std::vector<std::string>& orden, const std::vector<Reemplazo>& reemplazos);

// A line that settles the change `id`: "hecho", "no hecho"; `nota` when not empty.
bool anotarEstado(int descriptor, std::int64_t id, const char* estado, const std::string& nota = "");

// The head of the last whole line of the history (its first 64 KiB, which
// hold all but the entries of a change), when it is a pending change, in
// `linea`; a line cut short at the end (a write that did not finish) is
// ended with a line end first when `reparar`, so the next line starts clean.
// False when the file cannot be read.
bool ultimoPendiente(int descriptor, std::string& linea, bool reparar);

// What ends a change line's head: its entries follow.
inline constexpr std::string_view SEPARADOR_DE_CAMBIOS = ",\"cambios\":[";

// Whether a line (or its first bytes) is a change's: a change is written
// marked "pendiente" and settled by a later line, and only this program
// writes the history, so its lines start so.
bool esLineaPendiente(std::string_view linea);

// A change line's head: `cabeza` holds its text up to SEPARADOR_DE_CAMBIOS
// (not included); it is closed as an object and parsed into `valor`, which
// views it. False when it is not one JSON object.
bool leerCabezaDeCambio(std::string& cabeza, ValorJson& valor);

// The order of a change's head as typed, its words joined by blanks.
std::string ordenDe(const ValorJson& cabeza);

// Now, UTC, ISO 8601 with Z; the real user's login name, or the number.
std::string fechaAhora();

// A date as fechaAhora writes it, in the local time zone (TZ) with its
// offset: "2026-01-01 14:35:39 +0100". Any other text is returned as it is.
std::string fechaLocal(const std::string& utc);
std::string usuarioReal();

// "dev:ino" of a stat.
std::string inodoDe(const struct stat& datos);
