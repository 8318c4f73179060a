// importar: rows of CSV or JSON Lines checked by the entry screens' rules
// and stored all together or not at all.
//
// The rows are read and checked first, with no lock held, however slowly
// they arrive. Then, as one change of the register (cambios.h: its write
// locks, the stored records looked at under them, the rewrite through a
// scratch file renamed over the register, the history around it), the new
// rows are appended after the stored records, or with --reemplazar a row
// whose key is stored takes that record's place (filas_importadas.h); a
// grade's student and course must be stored (desconocidos.h). Until
// that rename the register is as it was; after it, it holds every row. The
// lock keeps every other terminal's append and every deletion out
// meanwhile, and their appends afterwards find the new file (archivo.h), so
// nothing they store is lost and no code is stored by both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include "argumentos.h"
#include "cambios.h"
#include "codificacion.h"
#include "codigos.h"
#include "desconocidos.h"
#include "filas_importadas.h"
#include "fin_de_salida.h"
#include "lectores.h"
#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

constexpr std::size_t TAMANO_LECTURA = 1 << 20;
constexpr std::size_t SIN_COLUMNA = static_cast<std::size_t>(-1);

// Refused rows listed one by one; past them only counted, so neither memory
// nor the messages grow with the number of bad rows.
constexpr std::size_t LISTADOS = 100;

char bufer[TAMANO_LECTURA];

struct Rechazo {
  std::uint64_t linea;
  std::string motivo;
};

struct Importacion {
  const Clase& clase;
  bool json;
  std::string entrada;   // its name, for messages
  bool llavesAlLeer;     // each row's key checked against the rows above it as it is read (a grade's
                         // pair with --reemplazar is left to the plan, which tells two rows of it apart)
  bool conDesconocidos;  // a grade's student and course looked up among the stored ones
  bool cabeceraLeida = false;
  std::size_t columnasCabecera = 0;
  std::size_t columna[MAXIMO_CAMPOS] = {};             // CSV: the column of each field
  std::uint64_t filas = 0;                             // rows read, the header included, empty lines not
  std::vector<unsigned char> nuevos = {};              // the records of the rows that passed
  std::vector<std::uint64_t> lineas = {};              // the input line of each of them
  std::vector<Rechazo> rechazos = {};                  // the LISTADOS refused rows of the lowest lines, in order
  std::uint64_t rechazadas = 0;                        // refused rows, listed or not
  std::unordered_set<std::uint64_t> yaGuardadas = {};  // lines refused for a stored key
  std::vector<bool> desconocida = {};                  // each row that passed: refused for a code not stored
  std::uint64_t desconocidas = 0;                      // how many rows were refused for one
  std::uint64_t vaciaDesde = 0, vacias = 0;            // empty lines not followed by a row yet
  bool detenida = false;                               // nothing more is read
  std::string parada = {};                             // why, when something in the input says so
  TablaCodigos llaves = {};                            // each row's key -> line of its row
};

// Kept in line order: rows come in order, and a stored code found later
// may refuse a row above the last one listed.
void rechazar(Importacion& im, std::uint64_t linea, const std::string& motivo) {
  ++im.rechazadas;
  if (im.rechazos.size() == LISTADOS && linea >= im.rechazos.back().linea) return;
  const auto lugar = std::upper_bound(im.rechazos.begin(), im.rechazos.end(), linea,
                                      [](std::uint64_t l, const Rechazo& r) { return l < r.linea; });
  im.rechazos.insert(lugar, {linea, motivo});
  if (im.rechazos.size() > LISTADOS) im.rechazos.pop_back();
}

// Whether a row refused now at `linea` would be listed.
bool seLista(const Importacion& im, std::uint64_t linea) {
  return im.rechazos.size() < LISTADOS || linea < im.rechazos.back().linea;
}

// A row refused for what the register holds, which may already be refused
// for a student or course not stored: counted once, its reasons together.
void rechazarGuardada(Importacion& im, std::uint64_t linea, const std::string& motivo) {
  const auto fila = std::lower_bound(im.lineas.begin(), im.lineas.end(), linea);
  if (im.desconocida.empty() || fila == im.lineas.end() || *fila != linea || !im.desconocida[fila - im.lineas.begin()])
    return rechazar(im, linea, motivo);
  const auto lugar = std::lower_bound(im.rechazos.begin(), im.rechazos.end(), linea,
                                      [](const Rechazo& r, std::uint64_t l) { return r.linea < l; });
  if (lugar != im.rechazos.end() && lugar->linea == linea) lugar->motivo += "; " + motivo;
}

// The header row: every field's column, each name once, no other name.
// Nothing after a bad header can be read, so reading stops there.
void leerCabecera(Importacion& im, const Fila& fila) {
  im.cabeceraLeida = true;
  std::fill(std::begin(im.columna), std::end(im.columna), SIN_COLUMNA);
  std::string motivo = fila.error;
  for (std::size_t c = 0; motivo.empty() && c < fila.valores.size(); ++c) {
    const std::string& nombre = fila.valores[c].texto;
    const Campo* campo = campoSinMayusculas(im.clase, nombre);
    std::size_t* columna = campo ? &im.columna[campo - im.clase.campos] : nullptr;
    if (!columna)
      motivo = nombreDesconocido("columna desconocida", latin1Citable(nombre), im.clase);
    else if (*columna != SIN_COLUMNA)
      motivo = "columna repetida: " + latin1Citable(nombre);
    else
      *columna = c;
  }
  for (std::size_t k = 0; motivo.empty() && k < im.clase.cuantos; ++k)
    if (im.columna[k] == SIN_COLUMNA) motivo = std::string("falta la columna ") + im.clase.campos[k].nombre;
  im.columnasCabecera = fila.valores.size();
  if (motivo.empty()) return;
  im.detenida = true;
  rechazar(im, fila.linea, "cabecera: " + motivo);
}

// The texts of a row in field order; empty on success, else why not.
std::string textosDeFila(const Importacion& im, const Fila& fila, const std::string* textos[]) {
  if (!im.json) {
    if (fila.valores.size() != im.columnasCabecera)
      return cantidad(fila.valores.size(), "campo", "campos") + "; la cabecera tiene " +
             std::to_string(im.columnasCabecera);
    for (std::size_t k = 0; k < im.clase.cuantos; ++k) textos[k] = &fila.valores[im.columna[k]].texto;
    return {};
  }
  for (std::size_t k = 0; k < im.clase.cuantos; ++k) textos[k] = nullptr;
  for (std::size_t v = 0; v < fila.valores.size(); ++v) {
    const Campo* campo = campoDe(im.clase, fila.nombres[v]);
    if (!campo) return nombreDesconocido("nombre desconocido", latin1Citable(fila.nombres[v]), im.clase);
    if (campo->regla != Regla::Numero && !fila.valores[v].cadena)
      return valorRechazado(*campo, fila.valores[v].texto, "debe ser un texto entre comillas");
    textos[campo - im.clase.campos] = &fila.valores[v].texto;
  }
  for (std::size_t k = 0; k < im.clase.cuantos; ++k)
    if (!textos[k]) return std::string("falta ") + im.clase.campos[k].nombre;
  return {};
}

// One data row: checked field by field, and kept when every field passes.
void leerFila(Importacion& im, const Fila& fila) {
  if (!fila.error.empty()) return rechazar(im, fila.linea, fila.error);
  const std::string* textos[MAXIMO_CAMPOS];
  const std::string forma = textosDeFila(im, fila, textos);
  if (!forma.empty()) return rechazar(im, fila.linea, forma);
  std::string motivos;
  for (std::size_t k = 0; k < im.clase.cuantos; ++k) {
    const std::string motivo = motivoTexto(im.clase.campos[k], *textos[k]);
    if (!motivo.empty())
      motivos += (motivos.empty() ? "" : "; ") + valorRechazado(im.clase.campos[k], *textos[k], motivo);
  }
  if (!motivos.empty()) return rechazar(im, fila.linea, motivos);
  unsigned char registro[MAXIMO_REGISTRO] = {};
  for (std::size_t k = 0; k < im.clase.cuantos; ++k) ponerTexto(im.clase.campos[k], *textos[k], registro);
  if (im.llavesAlLeer) {
    const auto linea = static_cast<std::uint32_t>(std::min<std::uint64_t>(fila.linea, UINT32_MAX));
    if (const std::uint32_t* antes = agregarCodigo(im.llaves, llaveDeRegistro(im.clase, registro), linea))
      return rechazar(im, fila.linea,
                      nombreDeLlave(im.clase, registro) + " repetido: ya esta en la linea " + std::to_string(*antes));
  }
  im.nuevos.insert(im.nuevos.end(), registro, registro + im.clase.tamano);
  im.lineas.push_back(fila.linea);
}

// The encoding that bytes which are not UTF-8 are likely in, as iconv
// names it; nullptr for a corte of another kind.
const char* codificacionDe(const char* corte) {
  if (corte == NO_UTF8_WINDOWS_1252) return "windows-1252";
  return corte == UTF8_INVALIDO ? "latin1" : nullptr;
}

// A row past which the input cannot be read as meant: refused, and the
// reading stops there, said with the reason in words.
void detener(Importacion& im, const Fila& fila) {
  rechazar(im, fila.linea, fila.error.empty() ? fila.corte : fila.error);
  im.detenida = true;
  const std::string linea = std::to_string(fila.linea);
  if (fila.corte == HOJA_DE_CALCULO)
    im.parada = im.entrada + " " + HOJA_DE_CALCULO;
  else if (const char* desde = codificacionDe(fila.corte))
    im.parada = im.entrada + " no es UTF-8 (linea " + linea + "): conviertalo, por ejemplo con iconv -f " + desde +
                " -t utf-8; no se leyo mas";
  else
    im.parada = "se dejo de leer en la linea " + linea + ": " + fila.corte;
}

// A CSV row of empty fields only (";;;") is what a spreadsheet writes for
// an empty line of its table.
bool sinValores(const Importacion& im, const Fila& fila) {
  return !im.json &&
         std::all_of(fila.valores.begin(), fila.valores.end(), [](const Valor& v) { return v.texto.empty(); });
}

// Empty lines, and rows of empty fields, count only when a row follows
// them: spreadsheets and editors leave them at the end.
bool lineaVacia(Importacion& im, const Fila& fila) {
  if (fila.error.empty() && (!fila.conTexto || sinValores(im, fila))) {
    if (im.vacias++ == 0) im.vaciaDesde = fila.linea;
    return true;
  }
  for (std::uint64_t i = 0; i < im.vacias; ++i) rechazar(im, im.vaciaDesde + i, "linea vacia");
  im.vacias = 0;
  return false;
}

void alLeer(Importacion& im, const Fila& fila) {
  if (im.detenida || lineaVacia(im, fila)) return;
  ++im.filas;
  if (fila.corte) return detener(im, fila);
  if (!im.json && !im.cabeceraLeida) return leerCabecera(im, fila);
  leerFila(im, fila);
}

// The input: standard input for "-", else a regular file. Never blocks on
// the open of a FIFO. -1, said on standard error, when it cannot be read.
int abrirEntrada(const std::string& nombre) {
  int descriptor = nombre == "-" ? STDIN_FILENO : open(nombre.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    avisarIlegible(nombre, enPalabras(errno));
    return -1;
  }
  struct stat datos;
  std::string motivo;
  if (fstat(descriptor, &datos) != 0)
    motivo = enPalabras(errno);
  else if (S_ISDIR(datos.st_mode))
    motivo = "es un directorio";
  else if (nombre != "-" && !S_ISREG(datos.st_mode))
    motivo = "no es un archivo regular (FIFO, dispositivo o socket)";
  else if (nombre != "-" && fcntl(descriptor, F_SETFL, O_RDONLY) != 0)
    motivo = enPalabras(errno);
  if (motivo.empty()) return descriptor;
  avisarIlegible(nombre, motivo);
  if (descriptor != STDIN_FILENO) close(descriptor);
  return -1;
}

// Reads the input through the reader, to its end or to where it cannot be
// read on: a row that has already shown that (a NUL, past the size cap)
// stops it before its end, which may never come (/dev/zero). False, said,
// on a read error.
bool leerEntrada(Importacion& im, int descriptor, const std::string& nombre) {
  Lector lector;
  empezarLector(lector, im.json);
  const AlLeerFila cadaFila = [&](const Fila& fila) { alLeer(im, fila); };
  while (!im.detenida) {
    const ssize_t leidos = read(descriptor, bufer, sizeof bufer);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) {
      avisar("no se pudo leer " + nombre + ": " + enPalabras(errno));
      return false;
    }
    if (leidos == 0) break;
    leerBytes(lector, std::string_view(bufer, static_cast<std::size_t>(leidos)), cadaFila);
    if (lector.filaEmpezada && lector.fila.corte) alLeer(im, lector.fila);
  }
  if (!im.detenida) terminarLector(lector, cadaFila);
  return true;
}

// The field a kind's key begins with: its code, or a grade's student.
const Campo& campoDeLlave(const Clase& clase) {
  return clase.campos[clase.campoUnico >= 0 ? static_cast<std::size_t>(clase.campoUnico) : NOTA_ALUMNO];
}

// A stored record whose key a row brings refuses that row, once however
// often the register holds the key. A grade of a pair stored may be meant
// to take its place: the refusal names the option that does so.
void cotejar(Importacion& im, const unsigned char* guardado) {
  if (!quizasEsta(im.llaves, guardado + campoDeLlave(im.clase).desplazamiento)) return;
  const std::uint32_t* linea = buscarCodigoEn(im.llaves, llaveDeRegistro(im.clase, guardado));
  if (!linea || !im.yaGuardadas.insert(*linea).second) return;
  rechazarGuardada(im, *linea,
                   nombreDeLlave(im.clase, guardado) + " ya guardado en " + im.clase.archivo +
                       (im.clase.campoUnico < 0 ? "; --reemplazar lo reemplaza" : ""));
}

// Each row's student and course looked up among the stored ones (from
// `flujos`, open on the register): a row that names one not stored is
// refused, the nearest stored code worked out only for a row listed.
bool rechazarDesconocidos(Importacion& im, Flujo (&flujos)[ARCHIVOS]) {
  Registrados registrados;
  if (!leerRegistrados(flujos, registrados)) return false;
  im.desconocida.assign(im.lineas.size(), false);
  for (std::size_t i = 0; i < im.lineas.size(); ++i) {
    const std::uint64_t linea = im.lineas[i];
    const std::string motivo =
        motivoNoRegistrados(registrados, im.nuevos.data() + i * im.clase.tamano, seLista(im, linea));
    if (motivo.empty()) continue;
    im.desconocida[i] = true;
    ++im.desconocidas;
    rechazar(im, linea, motivo);
  }
  return true;
}

// Without the write locks, for the list of refused rows or a simulation:
// the rows checked against the register as one moment, under the shared
// locks of the files they are checked against: a grade's student and
// course, then, without --reemplazar, the stored keys.
bool cotejarSinGuardar(Importacion& im, bool reemplazar) {
  static Flujo flujos[ARCHIVOS];
  const Archivo propio = archivoDe(im.clase);
  Lectura lecturas[ARCHIVOS];
  std::size_t cuantas = 0;
  if (im.conDesconocidos) {
    lecturas[cuantas++] = {&flujos[DE_ALUMNOS], &ALUMNOS};
    lecturas[cuantas++] = {&flujos[DE_CURSOS], &CURSOS};
  }
  if (!reemplazar) lecturas[cuantas++] = {&flujos[propio], &im.clase};
  if (cuantas == 0) return true;
  if (!abrirJuntos(lecturas, cuantas, SiNoExiste::Vacio)) return false;
  bool leido = !im.conDesconocidos || rechazarDesconocidos(im, flujos);
  if (leido && !reemplazar)
    leido = recorrer(flujos[propio], im.clase, [&](const unsigned char* r, std::uint64_t) { cotejar(im, r); });
  for (std::size_t i = 0; i < cuantas; ++i) cerrar(*lecturas[i].flujo, false);
  return leido;
}

// Lists the first refused rows in input order, then counts them all, with
// where and why the reading stopped; PROBLEMAS.
int informarRechazos(Importacion& im) {
  for (const Rechazo& r : im.rechazos) avisar("linea " + std::to_string(r.linea) + ": " + r.motivo);
  if (im.rechazadas > im.rechazos.size())
    avisar("y " + cantidad(im.rechazadas - im.rechazos.size(), "fila rechazada mas", "filas rechazadas mas") +
           ", que no se listan");
  if (!im.parada.empty()) avisar(im.parada);
  if (im.desconocidas > 0) avisar(CON_PERMITIR_DESCONOCIDOS);
  avisar(cantidad(im.rechazadas, "fila rechazada", "filas rechazadas") + "; no se guardo nada en " + im.clase.archivo);
  return PROBLEMAS;
}

// As one change of the register: a grade's student and course not stored
// and the stored keys refuse rows (with --reemplazar, a row takes the place
// of its key's record) and the other rows are appended; nothing is stored
// when a row is refused.
int guardar(Importacion& im, const Opciones& opciones, Cuentas& cuentas) {
  Filas filas{im.clase, im.nuevos, im.lineas};
  const auto alGuardado = [&](const unsigned char* r) {
    if (!opciones.reemplazar) cotejar(im, r);
  };
  const RechazarFila rechazarFila = [&](std::uint64_t linea, const std::string& motivo) {
    rechazarGuardada(im, linea, motivo);
  };
  const Planificar planificar = [&](ArchivosTomados& tomados, Cambio& cambio) {
    if (im.conDesconocidos && !rechazarDesconocidos(im, tomados.flujos)) return FALLO;
    if (!planificarFilas(tomados, filas, opciones.reemplazar, alGuardado, rechazarFila, cambio, cuentas)) return FALLO;
    return im.rechazadas > 0 ? informarRechazos(im) : HECHO;
  };
  return cambiar(opciones, planificar, &im.clase, false);
}

// The import's one line of output, through the output every order writes,
// so a line that cannot be written is the order's failure (status 2).
int informarCuenta(const std::string& linea) {
  static Salida salida;
  agregar(salida, linea);
  return terminarSalida(salida) ? HECHO : FALLO;
}

}  // namespace

int importar(const Opciones& opciones) {
  const Clase* clase = claseDeArgumento(opciones.argumentos[0]);
  if (!clase) return FALLO;
  if (opciones.formatoDado && opciones.formato == Formato::Texto)
    return malUso("importar lee csv (por omision) o json");
  if (const int dicho = permitirDesconocidosEn(*clase, opciones); dicho != HECHO) return dicho;
  const std::string& nombre = opciones.argumentos[1];
  // The input is named from where the command was given, before -C.
  const int entrada = abrirEntrada(nombre);
  if (entrada < 0) return FALLO;
  if (!entrarAlDirectorio(opciones)) return FALLO;
  Importacion im{*clase, opciones.formato == Formato::Json, nombre == "-" ? "la entrada" : nombre,
                 clase->campoUnico >= 0 || !opciones.reemplazar, clase == &NOTAS && !opciones.permitirDesconocidos};
  if (!leerEntrada(im, entrada, nombre)) return FALLO;
  if (entrada != STDIN_FILENO) close(entrada);
  if (im.filas == 0) {
    avisar(nombre + ": archivo vacio; no se guardo nada");
    return PROBLEMAS;
  }

  const std::uint64_t cuantos = im.nuevos.size() / clase->tamano;
  // A simulated replacement is planned as the real one (keys repeated in the
  // input or stored twice are refused there), only not written.
  if (!im.rechazos.empty() || (opciones.simular && !opciones.reemplazar)) {
    if (!cotejarSinGuardar(im, opciones.reemplazar)) return FALLO;
    if (!im.rechazos.empty()) return informarRechazos(im);
    return informarCuenta(std::string(clase->archivo) + ": " + cantidad(cuantos, "registro pasa", "registros pasan") +
                  "; simulacion: no se guardo nada\n");
  }
  Cuentas cuentas;
  const int estado = guardar(im, opciones, cuentas);
  if (estado != HECHO) return estado;
  if (!opciones.reemplazar)
    return informarCuenta(std::string(clase->archivo) + ": " +
                  cantidad(cuantos, "registro importado", "registros importados") + "\n");
  return informarCuenta(std::string(clase->archivo) + ": " +
                cantidad(cuentas.agregados, "registro agregado", "registros agregados") + ", " +
                cantidad(cuentas.reemplazados, "reemplazado", "reemplazados") + ", " +
                cantidad(cuentas.iguales, "igual al guardado", "iguales a los guardados") +
                (opciones.simular ? "; simulacion: no se guardo nada" : "") + "\n");
}
