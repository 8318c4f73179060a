// The orders of registro, each run in the register's directory with the
// command line's options; each returns the exit status (estados.h).
#pragma once

#include "estados.h"
#include "opciones.h"

int buscar(const Opciones& opciones);
int boletin(const Opciones& opciones);
int lista(const Opciones& opciones);
int exportar(const Opciones& opciones);
int importar(const Opciones& opciones);
int corregir(const Opciones& opciones);
int borrar(const Opciones& opciones);
int deshacer(const Opciones& opciones);
int historial(const Opciones& opciones);
int verificar(const Opciones& opciones);
int respaldo(const Opciones& opciones);
int restaurar(const Opciones& opciones);
int ajustes(const Opciones& opciones);
