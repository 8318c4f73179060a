/*
 * Opens the register's files for reading under shared locks and puts failures into words.
 * abrirLosTres leads through abrirJuntos and abrirParaLeer to bloquearLectura, and errno carries
 * the reason for a failure back from the lock to abrirParaLeer. The checks for a read error or
 * leftover bytes look at the stream's state, so they mean something only after the read.
 */
#include "lectura.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "cerrojo.h"
#include "mensajes.h"

namespace {

// The waiting notice takes no arguments, so the file's name reaches it through this pointer, set
// before each lock is tried.
const char* archivoEsperado = "";

// A reader waiting behind a writer: a script's user sees why nothing moves,
// and the read goes on by itself once the writer is done.
void avisarEsperaDeLectura() {
  avisar(std::string("otro programa esta cambiando ") + archivoEsperado + "; se espera a que termine...");
}

// False with errno ENOENT, said by no one, when the file was removed while
// waited for; otherwise false once said, with the stream closed.
bool bloquearLectura(Flujo& flujo, const Clase& clase) {
  archivoEsperado = clase.archivo;
  alEsperarCerrojo(avisarEsperaDeLectura, nullptr);
  if (bloquearParaLeer(flujo) || errno == ENOLCK) return true;
  // Kept because closing and printing may change errno, which abrirParaLeer still tests after a
  // false.
  const int error = errno;
  cerrar(flujo, false);
  if (error != ENOENT)
    avisar(std::string("no se pudo bloquear ") + clase.archivo + " para leerlo: " + motivoDeApertura(error));
  errno = error;
  return false;
}

}  // namespace

bool abrirParaLeer(Flujo& flujo, const Clase& clase, SiNoExiste siNoExiste) {
  if (abrirLectura(flujo, clase.archivo)) {
    if (bloquearLectura(flujo, clase)) return true;
    // A file removed during the wait goes on to the branches below like one that was never there:
    // under Vacio it reads as empty.
    if (errno != ENOENT) return false;
  }
  if (errno != ENOENT)
    avisarIlegible(clase.archivo, motivoDeApertura(errno));
  else if (siNoExiste == SiNoExiste::Falla)
    avisar(std::string(clase.archivo) + " no existe");
  else
    return true;
  return false;
}

bool abrirJuntos(const Lectura* lecturas, std::size_t cuantas, SiNoExiste siNoExiste) {
  std::size_t abiertas = 0;
  bool bien = true;
  for (const Clase* clase : CLASES_EN_ORDEN)
    for (std::size_t i = 0; bien && i < cuantas; ++i)
      if (lecturas[i].clase == clase) {
        bien = abrirParaLeer(*lecturas[i].flujo, *clase, siNoExiste);
        abiertas += bien;
      }
  // The count falls short when an entry's clase is not in CLASES_EN_ORDEN, since no pass opens it;
  // a missing file taken as empty counts as opened.
  if (bien && abiertas == cuantas) return true;
  for (std::size_t i = 0; i < cuantas; ++i) cerrar(*lecturas[i].flujo, false);
  return false;
}

std::string motivoDeApertura(int error) {
  if (error == ELOOP) return "es un enlace simbolico de otro usuario: no se sigue";
  return enPalabras(error);
}

bool avisarSiNoLeido(const Flujo& flujo, const Clase& clase) {
  if (!huboError(flujo)) return false;
  avisar(std::string("no se pudo leer ") + clase.archivo + " hasta el final: " + std::strerror(flujo.error));
  return true;
}

// After a failed read the bytes left over may belong to a whole record cut short, so they are not
// counted.
std::uint64_t bytesSobrantes(const Flujo& flujo) { return huboError(flujo) ? 0 : bytesSinLeer(flujo); }

bool avisarSobrante(const Flujo& flujo, const Clase& clase) {
  const std::uint64_t sobran = bytesSobrantes(flujo);
  if (sobran == 0) return false;
  avisar(std::string(clase.archivo) + ": " +
         cantidad(sobran, "byte al final no forma un registro entero; se omite",
                  "bytes al final no forman un registro entero; se omiten"));
  return true;
}

bool abrirLosTres(TresArchivos& tres) {
  const Lectura lecturas[] = {{&tres.alumnos, &ALUMNOS}, {&tres.cursos, &CURSOS}, {&tres.notas, &NOTAS}};
  return abrirJuntos(lecturas, std::size(lecturas), SiNoExiste::Vacio);
}

void cerrarLosTres(TresArchivos& tres) {
  for (Flujo* flujo : {&tres.alumnos, &tres.cursos, &tres.notas}) cerrar(*flujo, false);
}
