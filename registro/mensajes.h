// What registro says on standard error: every message of every order, and
// of the files below them, goes out here, one line each after "registro: ".
// Nothing that came from a file, the input or the command line reaches the
// terminal as a control sequence: every line passes through visible().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "clases.h"

// One line on standard error, after "registro: ", shown through visible().
void avisar(const std::string& texto);

// "no se puede leer NOMBRE: MOTIVO": a file that could not be opened or
// taken for reading.
void avisarIlegible(std::string_view nombre, std::string_view motivo);

// A count and its noun, the plural when it is not 1: "1 problema",
// "3 filas rechazadas".
std::string cantidad(std::uint64_t cuantos, const char* singular, const char* plural);

// `bytes` as a terminal may show them: valid UTF-8 characters as they are;
// control characters (C0, DEL, U+0080 to U+009F) escaped as \t, \n, \r,
// \x1b or \u009b; each byte that is not valid UTF-8 as \xe9. Its result
// passes through it unchanged, so texts escaped once are never escaped twice.
std::string visible(std::string_view bytes);

// Stored (Latin-1) text as UTF-8, to be quoted in a message.
std::string latin1Citable(std::string_view latin1);

// A field's value refused, quoted so that a blank or an empty value shows:
// "edad: solo admite cifras 0-9: \"12 \"". The value is Latin-1.
std::string valorRechazado(const Campo& campo, std::string_view latin1, std::string_view motivo);

// A name that is none of the kind's fields, with the names it takes:
// "columna desconocida: \"DNI\" (se esperan codigo, apellido, nombre, edad)".
// `citable` is already UTF-8.
std::string nombreDesconocido(std::string_view que, std::string_view citable, const Clase& clase);

// A system error (errno) in words a user understands, in Spanish; the
// system's own text for one with no words of ours.
std::string enPalabras(int error);
