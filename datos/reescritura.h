// The scratch file of a rewrite: a new copy of a record file, written
// forward through a buffer, synced, and then put in the place of the file it
// replaces in one rename. Until that rename the old file is exactly as it
// was; after it, the new one is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The scratch file's name, beside the register it replaces: every rewrite
// uses it (a taken name gets one of its own, crearTemporal), and a leftover
// under it is a rewrite that did not finish.
inline constexpr const char* ARCHIVO_TEMPORAL = "TEMPORAL.txt";

// The scratch file's name of a change of the record file `archivo`:
// "TEMPORAL.<archivo>", beside it, as ARCHIVO_TEMPORAL is.
std::string temporalDeCambio(std::string_view archivo);

// Whether `entrada`, a name in a directory, is a scratch file's name: `base`
// (ARCHIVO_TEMPORAL unless given, or a change's "TEMPORAL.<file>"), or it
// followed by "." and anything (one of its own).
bool esNombreDeTemporal(std::string_view entrada, std::string_view base = ARCHIVO_TEMPORAL);

// Whether a rewrite that is running holds the scratch file `ruta` (it keeps
// it locked from its creation to its close); false for a leftover of one
// that was killed, or when it cannot be told (the user may not read it).
bool temporalEnUso(const char* ruta);

// Large enough that a million records cost a few hundred writes.
inline constexpr size_t TAMANO_BUFER_TEMPORAL = 256 * 1024;

// A scratch file open for writing; its buffer holds records not yet written.
struct Temporal {
  int descriptor = -1;
  std::string nombre;          // the name it was created under
  int error = 0;               // errno of the first failed write; 0 if none
  size_t fin = 0;              // end of the pending bytes in datos
  int64_t desplazamiento = 0;  // file offset where datos[0] goes
  unsigned char datos[TAMANO_BUFER_TEMPORAL];
};

// Creates the scratch file anew and exclusively (mode 0600, never through a
// link), so that no other rewrite can be writing it. A leftover under the
// name (a rewrite cut short) is removed first only when it is a regular file
// of this user with no other link and no rewrite holds it. When the name is
// taken by anything else (a link, something not plain, a file with other
// names, another user's or one in use), the scratch file gets a name of its
// own beside it, "<nombre>.XXXXXX", in temporal.nombre: nobody blocks a
// rewrite by planting a file. Every leftover scratch file of this user
// beside it ("<nombre>.*" too) that no rewrite holds is removed as well, so
// killed rewrites do not pile up copies of the register. When `modelo` (an open descriptor) is given,
// the new file takes its owner and group where the system allows, its
// access ACL, its permission bits and its user.* attributes, before anything
// is written; false if the ACL or an attribute could not be copied. The
// scratch file stays locked until it is closed.
bool crearTemporal(Temporal& temporal, const char* nombre, int modelo = -1);

// Gives a file just made (open on `descriptor`) rights no wider than any of
// the files open on `modelos` (-1 for one that is not there): the owner
// where the system allows, the group and the access ACL of the one that
// grants the fewest permission bits (of those with an access ACL, when any
// has one: an ACL may deny someone its bits let in), and only the
// permission bits that every one of them grants. For a file that shows what
// they hold. False when the ACL or the bits could not be set.
bool permisosMasEstrictos(int descriptor, const int* modelos, std::size_t cuantos);

// Removes what killed rewrites left under `nombre` and under names of its
// own beside it, as crearTemporal does before it creates one: each only when
// it is a regular file of this user with no other link that no rewrite
// holds. For a rewrite that uses a scratch file of another name.
void quitarSobrantes(const char* nombre);

// Adds one record through the buffer. False once any write has failed.
bool escribirRegistro(Temporal& temporal, const void* registro, size_t tamano);

// Writes out and syncs the scratch file, which stays open (and locked).
// False if any write or the sync failed: then it must not replace anything.
bool sincronizarTemporal(Temporal& temporal);

// Removes a scratch file that must not replace anything (when its name still
// refers to it) and closes it, its pending records dropped.
void descartarTemporal(Temporal& temporal);

// Renames the open scratch file over `destino` in one step, after checking
// that its name still refers to it (errno ESTALE otherwise: nothing renamed),
// and syncs the directory of `destino` (its file system where the directory
// cannot be opened). True once the rename is made, even if the directory
// could not be synced: then `errorSincronia`, when given, gets that sync's
// errno (0 when synced), for the caller to say the data is in place but may
// not survive a power cut. False when the rename failed (`destino`
// untouched, the records still in the scratch file).
bool ponerEnLugarDe(const Temporal& temporal, const char* destino, int* errorSincronia = nullptr);

// The path of the file named `nombre` (the file behind it when the name is a
// symbolic link) in `ruta`, and the path of a scratch file called `base`
// beside that file in `temporal`. False (errno set) when the name cannot be
// followed.
bool rutasDeReescritura(const char* nombre, const char* base, std::string& ruta, std::string& temporal);

// Writes out what is pending and closes (and so unlocks) the scratch file,
// leaving it under its name. False if any step failed. Safe when closed.
bool cerrar(Temporal& temporal);
