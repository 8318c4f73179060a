/*
 * Helpers that turn command-line words into what the orders work with, reporting a bad one on
 * standard error and leaving the caller to stop.
 */
#include "argumentos.h"

#include <unistd.h>
#include <cerrno>

#include "codificacion.h"
#include "estados.h"
#include "mensajes.h"

bool entrarAlDirectorio(const Opciones& opciones) {
  // Entered one after another, so a relative directory starts from the one before: "a" then "b"
  // ends in a/b.
  for (const std::string& directorio : opciones.directorios) {
    if (chdir(directorio.c_str()) != 0) {
      avisar("no se puede entrar en el directorio " + directorio + ": " + enPalabras(errno));
      return false;
    }
  }
  return true;
}

int malUso(const std::string& texto) {
  avisar(texto);
  avisar("pruebe 'registro --help'");
  return FALLO;
}

const Clase* claseDeArgumento(const std::string& palabra) {
  const Clase* clase = claseDe(palabra);
  if (!clase) malUso("tipo de registro desconocido: " + palabra + " (alumnos, cursos o notas)");
  return clase;
}

std::string latin1DeArgumento(const std::string& argumento) {
  std::string texto;
  if (utf8ALatin1(argumento, texto) == nullptr) return texto;
  return argumento;  // not UTF-8: taken as the register's own bytes
}
