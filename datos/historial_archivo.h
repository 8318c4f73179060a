// HISTORIAL.txt, the history of every change: one JSON object per line,
// only ever appended to, under its write lock. It is also the journal that
// makes a change whole.
//
// A change is written twice. Before any record file is touched, a line
// marked "pendiente" with, for each file it changes, how (in place,
// rewritten through a scratch file, or replaced whole by new content
// already in its scratch file) and its size before and after;
// then every entry; then the bytes each record changed in place held
// before ("deshacer"). It is synced. After the last write, a line that marks
// that change "hecho" (or "no hecho"), synced too. Only a change marked
// "hecho" is shown. A pending line with no mark after it is the last line of
// the file, and the next program that changes the register settles it first
// (pendiente.h), from the register's own files and what the line holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clases.h"
#include "json.h"

inline constexpr const char* ARCHIVO_HISTORIAL = "HISTORIAL.txt";

// How a change writes one of its files.
enum class Forma : unsigned char {
  EnSitio,      // records changed where they are and new ones appended, the file never moved
  Reescritura,  // records removed: the file copied without them and the copy renamed over it
  Reemplazo,    // the file's whole new content (a restore) written into its scratch file before the
                // pending line, which records that content's SHA-256, and renamed over it; no record listed
};

// One file a change writes, as its pending line records it.
struct ArchivoCambiado {
  std::string archivo;  // ALUMNO.txt, CURSO.txt or NOTAALUMNO.txt
  Forma forma = Forma::EnSitio;
  std::uint64_t tamano = 0;         // bytes before the change
  std::uint64_t tamanoDespues = 0;  // bytes after it
  std::string sha256;               // Reemplazo: the digest of its content after, as hexSha256 writes it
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
// Ends the line and syncs the file (unless not `sincronizar`). False (errno
// set) when any write failed.
bool terminarLinea(LineaHistorial& linea, bool sincronizar = true);

// The head of a pending line, up to the comma before its "cambios". With
// `anterior` (not -1), the number of the change whose mark "hecho" is the
// line before it: that mark is written without a sync, and a power cut
// that keeps this line may lose it, so this line says it again. `nota`,
// when not empty, says for people what the change is ("nota").
std::string cabeceraPendiente(std::int64_t id, const std::string& fecha, const std::string& usuario,
                              const std::vector<std::string>& orden, const std::vector<ArchivoCambiado>& archivos,
                              std::int64_t anterior = -1, const std::string& nota = "");

// The entry of a file a change replaces whole, in place of one per record:
// {"archivo":...,"reemplazo":{"registrosAntes":N,"registrosDespues":M,"sha256":...}}.
std::string entradaReemplazo(const ArchivoCambiado& archivo, std::size_t tamanoRegistro);

// Whether `texto` is a SHA-256 digest as hexSha256 writes it.
bool esResumenHex(std::string_view texto);

// The number of the change the last whole line of the history marks
// "hecho", or -1 when it is no such mark. False when it cannot be read.
bool ultimaMarcaHecha(int descriptor, std::int64_t& id);

// The files of a change's head; false when any of them cannot be read.
bool leerArchivosCambiados(const ValorJson& cabeza, std::vector<ArchivoCambiado>& archivos);

// What follows a change's entries: the bytes of each record it changes in
// place or removes, before and after, for a settle to take the change back
// or finish it from the register's own files. One object each of "archivo",
// "registro" (from 1), "antes" and "despues" (the record's bytes in hex, or
// null where there is none); then "]}".
inline constexpr std::string_view SEPARADOR_DE_CRUDOS = ",\"crudos\":[";
std::string entradaCruda(const char* archivo, std::uint64_t numero, const unsigned char* antes,
                         const unsigned char* despues, std::size_t tamano);

// One record's bytes before and after as a change line's "crudos" hold them.
struct Crudo {
  int archivo = -1;          // its file, by its place in CLASES_EN_ORDEN (cambio.h)
  std::uint64_t numero = 0;  // from 0
  bool hayAntes = false, hayDespues = false;
  unsigned char antes[MAXIMO_REGISTRO], despues[MAXIMO_REGISTRO];
};

// Each of the "crudos" of the change line that starts at byte `inicio` of
// the history open on `historial`, in turn, read as a stream past its
// entries whatever their length. False when the line is not as a change
// writes it there (a file not the register's, bytes not hex, ...), or
// `cada` returned false.
bool recorrerCrudos(int historial, std::int64_t inicio, const std::function<bool(const Crudo&)>& cada);

// A whole number as a line holds it (digits only); false for anything else.
bool numeroJson(const ValorJson* valor, std::uint64_t& numero);


// A line that settles the change `id`: "hecho", "no hecho"; `nota` when not
// empty. Synced unless not `sincronizar`.
bool anotarEstado(int descriptor, std::int64_t id, const char* estado, const std::string& nota = "",
                  bool sincronizar = true);

// The head of the last whole line of the history (its first 64 KiB, which
// hold all but the entries of a change), when it is a pending change, in
// `linea`; a line cut short at the end (a write that did not finish) is
// ended with a line end first when `reparar`, so the next line starts clean.
// `inicio`, when given, gets where that line starts. False when the file
// cannot be read. A line end that cannot be written (a full disk) leaves the
// cut line as it is, the line before it found all the same, and sets
// `sinReparar` when given (nothing may be appended then: it would join the
// cut line).
bool ultimoPendiente(int descriptor, std::string& linea, bool reparar, std::int64_t* inicio = nullptr,
                     bool* sinReparar = nullptr);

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

