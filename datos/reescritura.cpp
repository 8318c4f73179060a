#include "reescritura.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "cerrojo.h"
#include "sistema.h"

namespace {

void reiniciar(Temporal& temporal, int descriptor) {
  temporal.descriptor = descriptor;
  temporal.error = 0;
  temporal.fin = 0;
  temporal.desplazamiento = 0;
}

bool abierto(const Temporal& temporal) { return temporal.descriptor >= 0; }

// Writes out the pending records.
bool vaciar(Temporal& temporal) {
  if (temporal.error != 0) return false;
  if (temporal.fin == 0) return true;
  if (!escribirTodo(temporal.descriptor, temporal.datos, temporal.fin, temporal.desplazamiento)) {
    temporal.error = errno;
    return false;
  }
  temporal.desplazamiento += static_cast<int64_t>(temporal.fin);
  temporal.fin = 0;
  return true;
}

// Whether the scratch file's name, not followed if it is a link, still
// refers to the file open.
bool sigueBajoSuNombre(const Temporal& temporal) {
  struct stat nombrado, abierto;
  return fstat(temporal.descriptor, &abierto) == 0 && lstat(temporal.nombre.c_str(), &nombrado) == 0 &&
         mismoArchivo(nombrado, abierto);
}

// Removes a leftover scratch file, only when it is a regular file of this
// user with no other link that no rewrite holds (a running rewrite keeps
// its scratch file locked: a read lock is refused).
bool quitarSobrante(const char* nombre) {
  struct stat datos;
  if (lstat(nombre, &datos) != 0) return errno == ENOENT;
  int error = 0;
  if (S_ISLNK(datos.st_mode))
    error = ELOOP;
  else if (S_ISDIR(datos.st_mode))
    error = EISDIR;
  else if (!S_ISREG(datos.st_mode))
    error = EINVAL;
  else if (datos.st_nlink > 1)
    error = EMLINK;
  else if (datos.st_uid != geteuid())
    error = EPERM;
  if (error != 0) {
    errno = error;
    return false;
  }
  int descriptor = open(nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat abierto;
  if (fstat(descriptor, &abierto) != 0 || !mismoArchivo(abierto, datos)) {
    error = EBUSY;  // changed under our eyes: someone is at work on it
  } else if (!intentarBloquear(descriptor, false)) {
    error = errno == EAGAIN ? EBUSY : errno;
  } else {
    if (unlink(nombre) != 0) error = errno;
    desbloquearArchivo(descriptor);
  }
  close(descriptor);
  errno = error;
  return error == 0;
}

constexpr const char* ACL_DE_ACCESO = "system.posix_acl_access";

// The value of the extended attribute `nombre` of `descriptor`; false (errno
// set, ENODATA when it has none) when it cannot be read.
bool leerAtributo(int descriptor, const char* nombre, std::vector<char>& valor) {
  for (;;) {
    const ssize_t largo = fgetxattr(descriptor, nombre, nullptr, 0);
    if (largo < 0) return false;
    valor.resize(static_cast<size_t>(largo));
    const ssize_t leido = fgetxattr(descriptor, nombre, valor.data(), valor.size());
    if (leido >= 0) {
      valor.resize(static_cast<size_t>(leido));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
}

// The access ACL of `modelo` on `descriptor`, or none when `modelo` has
// none (a default ACL of the directory may have given the new file one).
bool copiarAcl(int modelo, int descriptor) {
  std::vector<char> acl;
  if (leerAtributo(modelo, ACL_DE_ACCESO, acl))
    return fsetxattr(descriptor, ACL_DE_ACCESO, acl.data(), acl.size(), 0) == 0;
  if (errno == ENOTSUP) return true;  // a file system without ACLs
  if (errno != ENODATA) return false;
  return fremovexattr(descriptor, ACL_DE_ACCESO) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Every user.* attribute of `modelo`, by name and value.
bool copiarAtributosDeUsuario(int modelo, int descriptor) {
  std::vector<char> nombres;
  for (;;) {
    const ssize_t largo = flistxattr(modelo, nullptr, 0);
    if (largo < 0) return errno == ENOTSUP;
    nombres.resize(static_cast<size_t>(largo));
    const ssize_t leido = flistxattr(modelo, nombres.data(), nombres.size());
    if (leido >= 0) {
      nombres.resize(static_cast<size_t>(leido));
      break;
    }
    if (errno != ERANGE) return false;
  }
  std::vector<char> valor;
  for (size_t i = 0; i < nombres.size(); i += std::strlen(&nombres[i]) + 1) {
    const char* nombre = &nombres[i];
    if (std::strncmp(nombre, "user.", 5) != 0) continue;
    if (!leerAtributo(modelo, nombre, valor)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (fsetxattr(descriptor, nombre, valor.data(), valor.size(), 0) != 0) return false;
  }
  return true;
}

// What `modelo` is besides its records: its owner and group where the
// system allows (the group alone for a member of it), its access ACL, its
// permission bits and its user attributes. A register's ACL and attributes
// are the office's decisions on who may read it: a copy that dropped them
// would be a looser file, so a failure to copy them fails the rewrite.
bool copiarDuenoYPermisos(int descriptor, int modelo) {
  struct stat datos;
  if (fstat(modelo, &datos) != 0) return false;
  if (fchown(descriptor, datos.st_uid, datos.st_gid) != 0 &&
      fchown(descriptor, static_cast<uid_t>(-1), datos.st_gid) != 0) {
    // Neither: the file keeps this user's own group.
  }
  // The ACL first: the mode's group bits then set its mask, as they stand in the model.
  return copiarAcl(modelo, descriptor) && fchmod(descriptor, datos.st_mode & 07777) == 0 &&
         copiarAtributosDeUsuario(modelo, descriptor);
}

}  // namespace

bool permisosMasEstrictos(int descriptor, const int* modelos, std::size_t cuantos) {
  int estricto = -1;
  int bitsMenos = 010000;
  mode_t comunes = 07777;
  bool conAcl = false;
  for (std::size_t i = 0; i < cuantos; ++i) {
    struct stat datos;
    if (modelos[i] < 0 || fstat(modelos[i], &datos) != 0) continue;
    // A file with an access ACL may deny someone its bits would let in: its
    // ACL comes first, whatever its bits.
    std::vector<char> acl;
    const bool tieneAcl = leerAtributo(modelos[i], ACL_DE_ACCESO, acl);
    const int bits = std::popcount(static_cast<unsigned>(datos.st_mode & 0777));
    if ((tieneAcl && !conAcl) || (tieneAcl == conAcl && bits < bitsMenos)) {
      conAcl = tieneAcl;
      bitsMenos = bits;
      estricto = modelos[i];
    }
    comunes &= datos.st_mode;
  }
  if (estricto < 0) return true;
  struct stat datos;
  if (fstat(estricto, &datos) != 0) return false;
  if (fchown(descriptor, datos.st_uid, datos.st_gid) != 0 &&
      fchown(descriptor, static_cast<uid_t>(-1), datos.st_gid) != 0)
    comunes &= ~static_cast<mode_t>(070);  // it keeps this user's group, which the models do not name
  return copiarAcl(estricto, descriptor) && fchmod(descriptor, comunes & 07777) == 0;
}

namespace {

// Renames `temporal` over `destino` in one step and syncs the directory (or
// its file system, through `abierto`, the scratch file's descriptor). True
// once the rename is made, even if that sync failed (its errno in
// `errorSincronia`, else 0).
bool reemplazarArchivo(const char* temporal, const char* destino, int abierto, int& errorSincronia) {
  errorSincronia = 0;
  if (rename(temporal, destino) != 0) return false;
  // Made: a failed sync does not undo it.
  if (!sincronizarDirectorio(directorioDe(destino), abierto)) errorSincronia = errno;
  return true;
}

// The leftovers of killed rewrites beside `nombre` under names of their own
// ("<nombre>.XXXXXX"), each removed when quitarSobrante allows.
void quitarSobrantesPropios(const char* nombre) {
  const char* barra = std::strrchr(nombre, '/');
  const std::string prefijo = barra ? std::string(nombre, barra + 1) : std::string();  // up to the last '/'
  DIR* entradas = opendir(prefijo.empty() ? "." : prefijo.c_str());
  if (!entradas) return;
  std::vector<std::string> sobrantes;
  const std::string_view base = std::string_view(nombre).substr(prefijo.size());
  while (const dirent* entrada = readdir(entradas)) {
    const std::string_view visto = entrada->d_name;
    if (visto.size() > base.size() + 1 && visto.substr(0, base.size()) == base && visto[base.size()] == '.')
      sobrantes.push_back(prefijo + entrada->d_name);
  }
  closedir(entradas);
  const int error = errno;
  for (const std::string& sobrante : sobrantes) quitarSobrante(sobrante.c_str());
  errno = error;
}

// Whether a name that quitarSobrante refused stays taken for good by someone
// else's doing: a link, something not plain, a file with other names, of
// another user or held by another.
bool nombreAjeno(int error) {
  return error == ELOOP || error == EISDIR || error == EINVAL || error == EMLINK || error == EPERM || error == EBUSY ||
         error == EEXIST;
}

// A scratch file of its own beside `nombre`: "<nombre>.XXXXXX", made
// exclusively under a name nobody could have chosen beforehand.
int crearPropio(const char* nombre, std::string& propio) {
  std::vector<char> plantilla(nombre, nombre + std::strlen(nombre));
  const char sufijo[] = ".XXXXXX";
  plantilla.insert(plantilla.end(), sufijo, sufijo + sizeof sufijo);  // with its NUL
  const int descriptor = mkstemp(plantilla.data());
  if (descriptor < 0) return -1;
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  propio = plantilla.data();
  return descriptor;
}

}  // namespace

std::string temporalDeCambio(std::string_view archivo) { return "TEMPORAL." + std::string(archivo); }

bool esNombreDeTemporal(std::string_view entrada, std::string_view base) {
  if (entrada.substr(0, base.size()) != base || entrada.find('/') != std::string_view::npos) return false;
  return entrada.size() == base.size() || (entrada[base.size()] == '.' && entrada.size() > base.size() + 1);
}

bool temporalEnUso(const char* ruta) {
  const int descriptor = open(ruta, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return false;
  bool enUso = false;
  if (intentarBloquear(descriptor, false))
    desbloquearArchivo(descriptor);
  else
    enUso = errno == EAGAIN;
  close(descriptor);
  return enUso;
}

bool crearTemporal(Temporal& temporal, const char* nombre, int modelo) {
  cerrar(temporal);
  ignorarLimiteDeTamano();
  quitarSobrantesPropios(nombre);
  std::string creado = nombre;
  // Exclusive: a file that someone put under the name since is never used.
  int descriptor = -1;
  if (quitarSobrante(nombre)) descriptor = open(nombre, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A name that another user (or a killed rewrite of another) has taken
  // must not block every deletion: one of its own instead.
  if (descriptor < 0 && nombreAjeno(errno)) descriptor = crearPropio(nombre, creado);
  if (descriptor < 0) return false;
  int error = 0;
  if (!intentarBloquear(descriptor, true))
    error = errno;
  else if (modelo >= 0 && !copiarDuenoYPermisos(descriptor, modelo))
    error = errno;
  if (error != 0) {
    desbloquearArchivo(descriptor);
    unlink(creado.c_str());  // made just now by this open, exclusively
    close(descriptor);
    errno = error;
    return false;
  }
  reiniciar(temporal, descriptor);
  temporal.nombre = creado;
  return true;
}

void quitarSobrantes(const char* nombre) {
  const int error = errno;
  quitarSobrantesPropios(nombre);
  quitarSobrante(nombre);
  errno = error;
}

bool escribirRegistro(Temporal& temporal, const void* registro, size_t tamano) {
  if (!abierto(temporal)) {
    errno = EBADF;
    return false;
  }
  if (temporal.error != 0) {
    errno = temporal.error;
    return false;
  }
  if (tamano > sizeof temporal.datos - temporal.fin && !vaciar(temporal)) return false;
  if (tamano > sizeof temporal.datos) {
    if (escribirTodo(temporal.descriptor, static_cast<const unsigned char*>(registro), tamano,
                     temporal.desplazamiento)) {
      temporal.desplazamiento += static_cast<int64_t>(tamano);
      return true;
    }
    temporal.error = errno;
    return false;
  }
  std::memcpy(temporal.datos + temporal.fin, registro, tamano);
  temporal.fin += tamano;
  return true;
}

bool sincronizarTemporal(Temporal& temporal) {
  if (!abierto(temporal)) {
    errno = EBADF;
    return false;
  }
  if (!vaciar(temporal)) {
    errno = temporal.error;
    return false;
  }
  return fsync(temporal.descriptor) == 0;
}

void descartarTemporal(Temporal& temporal) {
  if (!abierto(temporal)) return;
  if (sigueBajoSuNombre(temporal)) unlink(temporal.nombre.c_str());
  temporal.fin = 0;
  cerrar(temporal);
}

bool ponerEnLugarDe(const Temporal& temporal, const char* destino, int* errorSincronia) {
  if (!sigueBajoSuNombre(temporal)) {
    errno = ESTALE;
    return false;
  }
  int error = 0;
  const bool hecho = reemplazarArchivo(temporal.nombre.c_str(), destino, temporal.descriptor, error);
  if (errorSincronia) *errorSincronia = error;
  return hecho;
}

bool rutasDeReescritura(const char* nombre, const char* base, std::string& ruta, std::string& temporal) {
  struct stat datos;
  if (lstat(nombre, &datos) != 0) return false;
  ruta = nombre;
  if (S_ISLNK(datos.st_mode)) {
    char real[PATH_MAX];
    if (!realpath(nombre, real)) return false;
    ruta = real;
  }
  const std::string directorio = directorioDe(ruta);
  temporal = directorio == "." && !S_ISLNK(datos.st_mode) ? std::string(base) : directorio + "/" + base;
  return true;
}

bool cerrar(Temporal& temporal) {
  if (!abierto(temporal)) return true;
  int error = 0;
  if (!vaciar(temporal)) error = temporal.error;
  desbloquearArchivo(temporal.descriptor);  // locked while open
  if (close(temporal.descriptor) != 0 && error == 0) error = errno;
  reiniciar(temporal, -1);
  if (error != 0) errno = error;
  return error == 0;
}
