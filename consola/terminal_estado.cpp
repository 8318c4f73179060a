#include "terminal_estado.h"

namespace consola {

EstadoTerminal terminal;

}  // namespace consola
