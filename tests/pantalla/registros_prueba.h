// What screen tests lay a register down with besides the records
// (registros_crudos.h): the students several tests share, and children
// started as an unprivileged user or with a file-size limit.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "registros_crudos.h"

namespace registros {

inline constexpr uid_t NADIE = 65534;  // the unprivileged user "nobody"

// Gives a directory back its owner's full access at the end of a scope, even
// after a failed assertion, so it can be removed when not run as root
// (arnes::DirectorioTemporal does so for its own by itself).
struct AccesoDevuelto {
  std::string ruta;
  ~AccesoDevuelto() { chmod(ruta.c_str(), 0700); }
};

// For Opciones::antesDeExec: when the tests run as root (which ignores file
// modes), the child becomes "nobody" so the modes of its directory hold.
inline void comoNadie() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(NADIE) != 0 || setuid(NADIE) != 0) _exit(126);
}

// For Opciones::antesDeExec: files may not grow past `limite` bytes, and a
// write past it fails with EFBIG instead of killing the child, as on a full disk.
inline std::function<void()> conLimiteArchivo(rlim_t limite) {
  return [limite] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit tope{limite, limite};
    if (setrlimit(RLIMIT_FSIZE, &tope) != 0) _exit(126);
  };
}

// The students that the tests of several programs on one register enter,
// look for and delete: each code of the entry's shape, and each other.
inline const Campos ANA{"12345678A", "Ana", "Rosa", 10};
inline const Campos BETO{"23456789b", "Perez", "Beto", 33};
inline const Campos CIRO{"34567890C", "Diaz", "Ciro", 26};
inline const Campos DANI{"45678901D", "Soto", "Dani", 41};
inline const Campos EVA{"56789012E", "Luna", "Eva", 20};
inline const Campos FIDEL{"67890123F", "Mora", "Fidel", 52};

}  // namespace registros
