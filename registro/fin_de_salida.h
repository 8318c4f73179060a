// The end of an order's output.
#pragma once

#include "salida.h"

// The order's last write: writes out what is gathered and, when any write of
// the output failed, says so on standard error and returns false.
bool terminarSalida(Salida& salida);
