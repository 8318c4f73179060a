// The whole command line of registro: options before or after the order,
// the order's help, and the order run.
#pragma once

// Returns the exit status (estados.h).
int ejecutar(int argc, char** argv);
