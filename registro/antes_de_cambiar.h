// The check every order that changes a register's file makes first, with
// the file open and its write lock held: a file it could not change without
// losing something is left as it is.
#pragma once

#include "archivo.h"
#include "clases.h"

// Whether the kind's file open and write-locked on `flujo` may be changed:
// not when it ends in bytes that are no whole record (a change would drop
// them, or put the new records off the record grid), nor when it has other
// hard links (a rewrite would part those names from it). When not, says so
// on standard error, naming the bytes or the links and 'registro verificar';
// the order then changes nothing and ends with PROBLEMAS.
bool comprobarAntesDeCambiar(const Flujo& flujo, const Clase& clase);

// Says that a change of the kind's file is in place but its directory could
// not be synced (`error`): it may not survive a power cut. The order then
// ends with FALLO.
void avisarSinSincronizar(const char* archivo, int error);
