// verificar: one line per problem in the register's three files, found in
// one pass over each, all three locked together for reading so the grades
// are checked against the students and courses of the same moment; changes
// nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "argumentos.h"
#include "codigos.h"
#include "fin_de_salida.h"
#include "historial_archivo.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"
#include "pendiente.h"
#include "reescritura.h"

namespace {

Salida salida;

// The files in the order they are read: students and courses first, as the
// grades are checked against them.
const auto& CLASES = CLASES_EN_ORDEN;
const char* const SINGULARES[ARCHIVOS] = {"alumno", "curso", "nota"};  // for counts of one
Flujo flujos[ARCHIVOS];

struct Revision {
  std::uint64_t problemas = 0;
  std::uint64_t registros[ARCHIVOS] = {};
  bool ilegible = false;
  TablaCodigos codigos[ARCHIVOS];  // each file's unique code -> number of its first record
  TablaCodigos pares;              // a grade record's pair of codes -> number of its first record
};

void problema(Revision& rev, const std::string& texto) {
  agregar(salida, texto);
  agregar(salida, "\n");
  ++rev.problemas;
}

std::string lugar(const Clase& clase, std::uint64_t numero) {
  return std::string(clase.archivo) + ": registro " + std::to_string(numero + 1) + ", byte " +
         std::to_string(numero * clase.tamano) + ": ";
}

bool deCeros(const unsigned char* registro, std::size_t tamano) {
  for (std::size_t i = 0; i < tamano; ++i)
    if (registro[i] != 0) return false;
  return true;
}

// A code stored more than once: named at each record after the first.
void unico(Revision& rev, TablaCodigos& tabla, const Clase& clase, const unsigned char* r, std::uint64_t numero) {
  const std::string_view codigo = codigoUnicoDe(clase, r);
  if (const std::uint32_t* primero = agregarCodigo(tabla, codigo, static_cast<std::uint32_t>(numero + 1)))
    problema(rev, lugar(clase, numero) + "codigo " + visible(latin1Citable(codigo)) + " repetido (ya en el registro " +
                      std::to_string(*primero) + ")");
}

// Grades name a student and a course that must be stored.
void registrados(Revision& rev, const unsigned char* r, std::uint64_t numero) {
  const std::string_view alumno = textoDe(NOTAS.campos[NOTA_ALUMNO], r);
  const std::string_view curso = textoDe(NOTAS.campos[NOTA_CURSO], r);
  if (!buscarCodigoEn(rev.codigos[DE_ALUMNOS], alumno))
    problema(rev, lugar(NOTAS, numero) + "notas de un alumno no registrado: " + visible(latin1Citable(alumno)));
  if (!buscarCodigoEn(rev.codigos[DE_CURSOS], curso))
    problema(rev, lugar(NOTAS, numero) + "notas de un curso no registrado: " + visible(latin1Citable(curso)));
}

// A grade pair stored more than once (corregir and borrar name one of them
// with --registro): named at each record after the first.
void parUnico(Revision& rev, const unsigned char* r, std::uint64_t numero) {
  const Campo& alumno = NOTAS.campos[NOTA_ALUMNO];
  if (const std::uint32_t* primero =
          agregarCodigo(rev.pares, llaveDeRegistro(NOTAS, r), static_cast<std::uint32_t>(numero + 1)))
    problema(rev, lugar(NOTAS, numero) + "notas de " + visible(std::string(textoDe(alumno, r))) + " en " +
                      visible(std::string(textoDe(NOTAS.campos[NOTA_CURSO], r))) + " repetidas (ya en el registro " +
                      std::to_string(*primero) + ")");
}

// Records of the open file as it stands: the scan holds its lock, so no
// more can come while it runs.
std::size_t registrosEn(Archivo archivo) {
  struct stat datos;
  if (flujos[archivo].descriptor < 0 || fstat(flujos[archivo].descriptor, &datos) != 0) return 0;
  return static_cast<std::size_t>(datos.st_size) / CLASES[archivo]->tamano;
}

// Each table of codes sized once for every record it may take, so it holds
// no more slots than its codes need and is never rebuilt on the way.
void reservarTablas(Revision& rev) {
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo)
    if (CLASES[archivo]->campoUnico >= 0)
      reservarCodigos(rev.codigos[archivo], registrosEn(static_cast<Archivo>(archivo)));
  reservarCodigos(rev.pares, registrosEn(DE_NOTAS));
}

std::string modoOctal(mode_t modo) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%04o", static_cast<unsigned>(modo & 07777));
  return texto;
}

// The history holds every record a change touched: it must not be readable
// by anyone a record file hides its records from (read bits it has and a
// record file has not, or its group's read bit for a group that file does
// not name).
void revisarDerechosDelHistorial(Revision& rev) {
  struct stat historial;
  if (lstat(ARCHIVO_HISTORIAL, &historial) != 0 || !S_ISREG(historial.st_mode)) return;
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo) {
    struct stat datos;
    if (flujos[archivo].descriptor < 0 || fstat(flujos[archivo].descriptor, &datos) != 0) continue;
    const bool masBits = (historial.st_mode & 0444 & ~datos.st_mode) != 0;
    const bool otroGrupo = historial.st_gid != datos.st_gid && (historial.st_mode & 040);
    if (!masBits && !otroGrupo) continue;
    return problema(rev, std::string(ARCHIVO_HISTORIAL) + ": lo puede leer quien no puede leer " +
                             CLASES[archivo]->archivo + " (permisos " + modoOctal(historial.st_mode) + " y " +
                             modoOctal(datos.st_mode) + (otroGrupo ? ", otro grupo" : "") +
                             "); el historial muestra sus registros");
  }
}

// A change an earlier order left half done: its order, or empty, and
// whether the next order will only mark it not done.
struct Pendiente {
  std::string orden;
  Asiento asiento = Asiento::Ninguno;
  std::string ajeno;  // Ajeno: the file this user may not replace; Alterado: the file whose copy is off
};

// The history's last line judged against the record files, open for
// reading. The history is opened as every order opens it: a link under its
// name that they do not follow stops every change, and is named.
Pendiente pendienteEnHistorial(Revision& rev) {
  Pendiente p;
  Flujo historial;
  if (!abrirLectura(historial, ARCHIVO_HISTORIAL)) {
    if (errno != ENOENT)
      problema(rev, std::string(ARCHIVO_HISTORIAL) + ": " + motivoDeApertura(errno) +
                        "; ninguna orden puede cambiar el registro");
    return p;
  }
  if (!cambioPendiente(flujos, historial.descriptor, p.orden, p.asiento, &p.ajeno)) p = {};
  cerrar(historial, false);
  return p;
}

// What the next changing order will do with it.
void revisarPendiente(Revision& rev, const Pendiente& p) {
  const std::string cambio = std::string(ARCHIVO_HISTORIAL) + ": un cambio quedo a medias (" + visible(p.orden) +
                             "); la proxima orden que cambie el registro ";
  switch (p.asiento) {
    case Asiento::Ninguno: return;
    case Asiento::SinTocar:
      return problema(rev, std::string(ARCHIVO_HISTORIAL) +
                               ": la ultima linea es un cambio pendiente que no se puede asentar (" + visible(p.orden) +
                               "); la proxima orden que cambie el registro la anotara como no hecha sin tocar "
                               "ningun archivo");
    case Asiento::Llegado: return problema(rev, cambio + "lo anotara como hecho: ya esta entero en los archivos");
    case Asiento::Completado: return problema(rev, cambio + "lo completara");
    case Asiento::Deshecho: return problema(rev, cambio + "lo deshara");
    case Asiento::Alterado:
      return problema(rev, cambio + "lo anotara como no hecho sin tocar ningun archivo: la copia de " + p.ajeno +
                               " (" + temporalDeCambio(p.ajeno) + ") que iba a ponerse en su lugar falta o no es la "
                               "anotada");
    case Asiento::Ajeno:
      return problema(rev, cambio + "del dueno de " + p.ajeno +
                               " o de root lo completara; las de este usuario se detienen hasta entonces (el "
                               "directorio tiene el bit sticky)");
  }
}

void revisarRegistro(Revision& rev, Archivo archivo, const unsigned char* r, std::uint64_t numero) {
  const Clase& clase = *CLASES[archivo];
  if (deCeros(r, clase.tamano)) return problema(rev, lugar(clase, numero) + "registro de ceros");
  for (std::size_t k = 0; k < clase.cuantos; ++k) {
    const std::string motivo = motivoGuardado(clase.campos[k], r);
    if (!motivo.empty()) problema(rev, lugar(clase, numero) + clase.campos[k].nombre + ": " + motivo);
  }
  if (clase.campoUnico >= 0) unico(rev, rev.codigos[archivo], clase, r, numero);
  if (archivo == DE_NOTAS) registrados(rev, r, numero);
  if (archivo == DE_NOTAS) parUnico(rev, r, numero);
}

// A file that does not exist holds no records and no problem.
void revisarArchivo(Revision& rev, Archivo archivo) {
  const Clase& clase = *CLASES[archivo];
  Flujo& flujo = flujos[archivo];
  std::uint64_t& cuantos = rev.registros[archivo];
  if (!recorrer(flujo, clase, [&](const unsigned char* r, std::uint64_t numero) {
        revisarRegistro(rev, archivo, r, numero);
        cuantos = numero + 1;
      }))
    rev.ilegible = true;
  if (const std::uint64_t sobran = bytesSobrantes(flujo))
    problema(rev, lugar(clase, cuantos) + "el largo del archivo no es un numero entero de registros (" +
                      (sobran == 1 ? "sobra " : "sobran ") + cantidad(sobran, "byte", "bytes") + ")");
}

// Scratch files that a rewrite killed midway left beside the register. One
// that a running rewrite holds is its work, not a leftover; anything but a
// regular file under such a name is no rewrite's.
// Those of a change ("TEMPORAL.ALUMNO.txt", ...) count only when no change is
// pending: a pending change's are what the next order settles it with.
bool esSobrante(const char* nombre, bool hayPendiente) {
  if (esNombreDeTemporal(nombre)) return true;
  if (hayPendiente) return false;
  for (const Clase* clase : CLASES)
    if (esNombreDeTemporal(nombre, temporalDeCambio(clase->archivo))) return true;
  return false;
}

void revisarSobrantes(Revision& rev, bool hayPendiente) {
  DIR* directorio = opendir(".");
  if (!directorio) return;
  std::vector<std::string> nombres;
  while (const dirent* entrada = readdir(directorio))
    if (esSobrante(entrada->d_name, hayPendiente)) nombres.emplace_back(entrada->d_name);
  closedir(directorio);
  std::sort(nombres.begin(), nombres.end());
  for (const std::string& nombre : nombres) {
    struct stat datos;
    if (lstat(nombre.c_str(), &datos) != 0 || !S_ISREG(datos.st_mode) || temporalEnUso(nombre.c_str())) continue;
    problema(rev, visible(nombre) + ": copia de una reescritura que no termino (" +
                      cantidad(static_cast<std::uint64_t>(datos.st_size), "byte", "bytes") + "); puede borrarse");
  }
}

// A file with other hard links is never rewritten: every changing order
// refuses it.
void revisarEnlaces(Revision& rev, Archivo archivo) {
  struct stat datos;
  if (flujos[archivo].descriptor < 0 || fstat(flujos[archivo].descriptor, &datos) != 0 || datos.st_nlink <= 1) return;
  problema(rev, std::string(CLASES[archivo]->archivo) + ": tiene " +
                    cantidad(datos.st_nlink - 1, "enlace duro mas", "enlaces duros mas") +
                    " (otro nombre del mismo archivo); las ordenes que cambian el registro no lo tocan");
}

bool hayAlgunArchivo() {
  struct stat datos;
  for (const Clase* clase : CLASES)
    if (lstat(clase->archivo, &datos) == 0) return true;
  return false;
}

}  // namespace

int verificar(const Opciones& opciones) {
  if (!entrarAlDirectorio(opciones)) return FALLO;
  if (!hayAlgunArchivo()) {
    avisar(std::string("aqui no hay registro: no esta ninguno de sus archivos (") + ALUMNOS.archivo + ", " +
           CURSOS.archivo + ", " + NOTAS.archivo + ")");
    return FALLO;
  }
  Revision rev;
  // In the order of the register's locks, each held until every file is checked.
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo)
    if (!abrirParaLeer(flujos[archivo], *CLASES[archivo], SiNoExiste::Vacio)) rev.ilegible = true;
  reservarTablas(rev);
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo) {
    revisarArchivo(rev, static_cast<Archivo>(archivo));
    revisarEnlaces(rev, static_cast<Archivo>(archivo));
  }
  revisarDerechosDelHistorial(rev);
  const Pendiente pendiente = pendienteEnHistorial(rev);
  revisarSobrantes(rev, !pendiente.orden.empty());
  for (Flujo& flujo : flujos) cerrar(flujo, false);
  revisarPendiente(rev, pendiente);
  std::string cuenta;  // "2 alumnos, 0 cursos, 5 notas"
  for (std::size_t archivo = 0; archivo < ARCHIVOS; ++archivo) {
    if (archivo > 0) cuenta += ", ";
    cuenta += cantidad(rev.registros[archivo], SINGULARES[archivo], CLASES[archivo]->palabra);
  }
  if (rev.problemas == 0)
    agregar(salida, "sin problemas: " + cuenta + "\n");
  else
    agregar(salida, cantidad(rev.problemas, "problema", "problemas") + " en " + cuenta + "\n");
  if (!terminarSalida(salida) || rev.ilegible) return FALLO;
  return rev.problemas == 0 ? HECHO : PROBLEMAS;
}
