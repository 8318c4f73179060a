#include "descriptores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool asegurarDescriptoresEstandar() {
  for (int estandar = 0; estandar <= 2; ++estandar) {
    if (fcntl(estandar, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, since those below are open by now.
    const int nulo = open("/dev/null", O_RDWR | O_NOCTTY);
    if (nulo < 0) return false;
    if (nulo != estandar) {
      const int error = dup2(nulo, estandar) < 0 ? errno : 0;
      close(nulo);
      if (error != 0) {
        errno = error;
        return false;
      }
    }
  }
  return true;
}
