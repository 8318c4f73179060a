// What the orders make of their command-line arguments: the register's
// directory, a kind named by a word, a text in the register's bytes, and
// how a wrong use is told.
#pragma once

#include <string>

#include "clases.h"
#include "opciones.h"

// Goes to the register's directory (-C); says why not and returns false.
bool entrarAlDirectorio(const Opciones& opciones);

// Says what is wrong on standard error, with a pointer to the help; FALLO.
int malUso(const std::string& texto);

// The kind named by an argument; nullptr, said by malUso, for another word.
const Clase* claseDeArgumento(const std::string& palabra);

// A command-line text in the register's bytes: from UTF-8 when it is UTF-8.
std::string latin1DeArgumento(const std::string& argumento);
