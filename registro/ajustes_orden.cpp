// ajustes: the school's settings shown, or set in AJUSTES.txt. Every value
// is checked before anything is opened; the file is then changed under its
// own write lock (taken again on the file a rename of another put in its
// place), its new text written whole into a scratch file beside it, synced
// and renamed over it, so a reader sees the old settings or the new ones and
// two orders at once each keep the other's keys. Comments and the order of
// the lines stay as they were.
#include <sys/stat.h>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "ajustes.h"
#include "antes_de_cambiar.h"
#include "argumentos.h"
#include "cerrojo.h"
#include "fin_de_salida.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"
#include "reescritura.h"

namespace {

// A key given on the command line: its new value as the file writes it, or
// none (an empty value: the key goes back to its default).
struct Asignacion {
  std::size_t clave;
  std::string linea;  // "clave=valor"; empty to drop the key's line
};

// The arguments as settings, each key once and each value valid. False,
// said, at the first that is not.
bool leerAsignaciones(const std::vector<std::string>& argumentos, std::vector<Asignacion>& asignaciones) {
  bool dada[CUANTAS_CLAVES] = {};
  for (const std::string& arg : argumentos) {
    const std::size_t igual = arg.find('=');
    if (igual == std::string::npos) return malUso("se esperaba CLAVE=VALOR: " + arg) == HECHO;
    const std::size_t clave = claveAjuste(arg.substr(0, igual));
    if (clave == CUANTAS_CLAVES) {
      std::string claves;
      for (const char* c : CLAVES_AJUSTES) claves += std::string(claves.empty() ? "" : ", ") + c;
      return malUso("clave desconocida: \"" + arg.substr(0, igual) + "\" (se esperan " + claves + ")") == HECHO;
    }
    if (dada[clave]) return malUso(std::string("clave repetida: ") + CLAVES_AJUSTES[clave]) == HECHO;
    dada[clave] = true;
    std::string_view valor = std::string_view(arg).substr(igual + 1);
    while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
    while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.remove_suffix(1);
    Ajustes nuevos;
    if (valor.empty()) {
      asignaciones.push_back({clave, ""});
    } else if (const char* motivo = fijarAjuste(nuevos, clave, valor)) {
      avisar(std::string(CLAVES_AJUSTES[clave]) + ": " + motivo + ": \"" + std::string(valor) + "\"");
      return false;
    } else {
      asignaciones.push_back({clave, std::string(CLAVES_AJUSTES[clave]) + "=" + valorAjuste(nuevos, clave)});
    }
  }
  return true;
}

// ---- Showing.

int mostrar() {
  ArchivoAjustes archivo;
  if (!leerArchivoAjustes(archivo)) return FALLO;
  static Salida salida;
  for (std::size_t c = 0; c < CUANTAS_CLAVES; ++c)
    agregar(salida, std::string(CLAVES_AJUSTES[c]) + "=" + valorAjuste(archivo.ajustes, c) +
                        (archivo.dada[c] ? "\n" : " (por omision)\n"));
  return terminarSalida(salida) ? HECHO : FALLO;
}

// ---- Setting.

constexpr const char* NADA_CAMBIADO = "; no se cambio nada";

void esperando() {
  avisar(std::string("otro programa esta cambiando ") + ARCHIVO_AJUSTES + "; se espera a que termine...");
}

// The new text: each key given in the place of its first line (its other
// lines dropped), or at the end when it had none; every other line kept.
std::string textoNuevo(const std::vector<std::string>& lineas, const std::vector<Asignacion>& asignaciones) {
  std::vector<std::string> nuevas = lineas;
  for (const Asignacion& a : asignaciones) {
    bool puesta = a.linea.empty();
    std::vector<std::string> quedan;
    for (std::string& linea : nuevas) {
      if (claveDeLinea(linea) != a.clave)
        quedan.push_back(std::move(linea));
      else if (!puesta)
        quedan.push_back(a.linea), puesta = true;
    }
    if (!puesta) quedan.push_back(a.linea);
    nuevas = std::move(quedan);
  }
  std::string texto;
  for (const std::string& linea : nuevas) texto += linea + "\n";
  return texto;
}

// AJUSTES.txt open (made when missing, as the register's files are) and
// write-locked on `flujo`, with no other hard link a rename would part
// from it: HECHO, or the status of what was said. A file with other links
// is left as it is, as the register's files are (PROBLEMAS).
int tomarAjustes(Flujo& flujo) {
  alEsperarCerrojo(esperando, nullptr);
  if (!abrirLecturaAgregado(flujo, ARCHIVO_AJUSTES)) {
    avisar(std::string("no se puede abrir ") + ARCHIVO_AJUSTES + ": " + motivoDeApertura(errno) + NADA_CAMBIADO);
    return FALLO;
  }
  if (!bloquearVigente(flujo)) {
    avisar(std::string("no se pudo bloquear ") + ARCHIVO_AJUSTES + ": " +
           (errno == ENOLCK ? "el sistema de archivos no tiene cerrojos" : enPalabras(errno)) + NADA_CAMBIADO);
    return FALLO;
  }
  struct stat datos;
  if (fstat(flujo.descriptor, &datos) != 0) {
    avisar(std::string("no se puede examinar ") + ARCHIVO_AJUSTES + ": " + enPalabras(errno) + NADA_CAMBIADO);
    return FALLO;
  }
  if (datos.st_nlink > 1) {
    avisar(std::string(ARCHIVO_AJUSTES) + " tiene " +
           cantidad(datos.st_nlink - 1, "enlace duro mas", "enlaces duros mas") +
           " (otro nombre del mismo archivo), que reescribirlo separaria" + NADA_CAMBIADO);
    return PROBLEMAS;
  }
  return HECHO;
}

// `texto` written whole in the place of the file open on `flujo`: a scratch
// file beside it with the file's rights, synced, renamed over it. False,
// said, when it is not in place or its directory could not be synced.
bool reemplazar(const Flujo& flujo, const std::string& texto) {
  std::string destino, ruta;
  if (!rutasDeReescritura(ARCHIVO_AJUSTES, temporalDeCambio(ARCHIVO_AJUSTES).c_str(), destino, ruta)) {
    avisar(std::string("no se puede seguir ") + ARCHIVO_AJUSTES + ": " + motivoDeApertura(errno) + NADA_CAMBIADO);
    return false;
  }
  auto temporal = std::make_unique<Temporal>();
  if (!crearTemporal(*temporal, ruta.c_str(), flujo.descriptor)) {
    avisar("no se puede escribir " + ruta + ": " + enPalabras(errno) + NADA_CAMBIADO);
    return false;
  }
  int errorSincronia = 0;
  std::string falla;
  if (!escribirRegistro(*temporal, texto.data(), texto.size()) || !sincronizarTemporal(*temporal))
    falla = "no se pudo escribir " + temporal->nombre + ": " + enPalabras(errno);
  else if (!ponerEnLugarDe(*temporal, destino.c_str(), &errorSincronia))
    falla = "no se pudo poner " + temporal->nombre + " en lugar de " + ARCHIVO_AJUSTES + ": " + enPalabras(errno);
  if (!falla.empty()) {
    avisar(falla + NADA_CAMBIADO);
    descartarTemporal(*temporal);
    return false;
  }
  cerrar(*temporal);
  if (errorSincronia == 0) return true;
  avisarSinSincronizar(ARCHIVO_AJUSTES, errorSincronia);
  return false;
}

// The settings changed under the lock of the file on `flujo`.
int cambiar(Flujo& flujo, const std::vector<Asignacion>& asignaciones) {
  if (const int tomado = tomarAjustes(flujo); tomado != HECHO) return tomado;
  std::string texto;
  if (!leerTextoAjustes(flujo, texto)) {
    avisarIlegible(ARCHIVO_AJUSTES, enPalabras(errno));
    return FALLO;
  }
  ArchivoAjustes archivo;
  // A line that is no setting is the user's to mend: it is not dropped.
  if (!entenderAjustes(archivo, texto)) return FALLO;
  const std::string nuevo = textoNuevo(archivo.lineas, asignaciones);
  return nuevo == texto || reemplazar(flujo, nuevo) ? HECHO : FALLO;
}

int guardar(const std::vector<Asignacion>& asignaciones) {
  auto flujo = std::make_unique<Flujo>();
  const int estado = cambiar(*flujo, asignaciones);
  // The lock goes with the old file, after the new one is in place.
  cerrar(*flujo, false);
  return estado;
}

}  // namespace

int ajustes(const Opciones& opciones) {
  std::vector<Asignacion> asignaciones;
  if (!leerAsignaciones(opciones.argumentos, asignaciones)) return FALLO;
  if (!entrarAlDirectorio(opciones)) return FALLO;
  return asignaciones.empty() ? mostrar() : guardar(asignaciones);
}
