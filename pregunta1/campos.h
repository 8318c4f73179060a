// Pieces that the entry screens share: a fixed-shape code typed key by key,
// the validated text and number fields, the S/N question, and storing a
// record or telling the user why it could not be stored.
#pragma once
#include <cstddef>
#include <cstdint>

#include "alta.h"
#include "archivo.h"
#include "clases.h"

// Writes `prompt` at (columna, fila) on a cleared row and reads one key per
// letter of the code field's shape ('d' a digit, 'l' a letter), echoing each
// as typed. Every key counts, Enter and Backspace included. Asks again,
// without limit and without counting errors, until the shape holds.
// `destino` gets the keys and a terminating NUL.
void leerCodigoTeclas(int columna, int fila, const char* prompt, const Campo& codigo, char* destino);

// A letters-only field through the validated input: resets the error count,
// asks until a line passes, and puts it NUL-terminated into the field of
// `registro`.
void leerLetras(int columna, int fila, const char* prompt, const Campo& campo, void* registro);

// A number field: resets the error count and asks until a line of digits
// passes and its value lies in the field's range. A value out of range asks
// again without counting an error.
std::int32_t leerNumero(int columna, int fila, const char* prompt, const Campo& campo);

// Writes the question at (columna, fila) and reads key presses, each turned
// to upper case and echoed, until the answer is 'S' or 'N', which it returns.
// A special key is one press, shown as a blank; it never answers.
char preguntarSiNo(int columna, int fila, const char* pregunta);

// Appends one record to the file the visit's stream `flujo` reads, as a
// change of the register recorded in its history, after looking for
// `codigo` with `conCodigo` in every record stored since the visit's scan
// (alta.h). When it cannot be stored, says so on the screen and waits for a
// key; the caller then ends its visit. A clash is left to the caller, which
// takes the path of a duplicate found by its scan.
Agregado guardarRegistro(Flujo& flujo, const void* registro, std::size_t tamano, ConCodigo conCodigo = nullptr,
                         const char* codigo = nullptr);

// Tells, by errno, why a record file could be neither opened nor created (a
// link of another user, not a plain file, or anything else), waits for a key.
void avisarSinArchivo(const char* nombre);
