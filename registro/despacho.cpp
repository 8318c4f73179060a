/*
 * Turns the words of a command line into one call of an order's function and returns its status.
 * Two constant tables drive it: one says, for each order, its function, how many arguments it
 * takes and which options, as a mask of bits; the other says, for each option, the bit it needs
 * and whether it reads a value or sets a flag. The words before the order are walked first, and
 * those that cannot be judged until the order is known are put aside, then joined to the words
 * after it and read in a single pass. That pass fills one Opciones, which the checks between
 * options and the count of arguments look at before the function gets it. A wrong use ends the
 * reading at once with its message and status, so no order runs on a line half understood.
 */
#include "despacho.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "argumentos.h"
#include "codificacion.h"
#include "mensajes.h"
#include "notificacion.h"
#include "ordenes.h"

namespace {

// Goes to stdout with HECHO when --help comes before any order, and to stderr with FALLO when the
// line names no order. It is plain text that nothing derives from the tables below: an order or an
// option added to them has to be written here too.
constexpr const char* USO =
    "uso: registro [-C DIR] ORDEN [OPCIONES] [ARGUMENTOS]\n"
    "\n"
    "Ordenes:\n"
    "  buscar TEXTO                        alumnos cuyo codigo, apellido o nombre tiene cada palabra\n"
    "  boletin CODIGO...|--curso CURSO|--todos\n"
    "                                      boletines de notas de los alumnos dados, de los de un\n"
    "                                      curso o de todos, con sus promedios\n"
    "  lista CURSO                         lista de clase de un curso, con sus promedios\n"
    "  exportar alumnos|cursos|notas       el archivo entero\n"
    "  importar alumnos|cursos|notas ARCHIVO\n"
    "                                      agrega las filas de ARCHIVO ('-': la entrada estandar),\n"
    "                                      todas o ninguna\n"
    "  corregir alumnos|cursos CODIGO CAMPO=VALOR...\n"
    "  corregir notas CODIGOALUMNO CODIGOCURSO CAMPO=VALOR...\n"
    "                                      da nuevos valores a campos de un registro\n"
    "  borrar alumnos|cursos CODIGO        quita un registro (--con-notas: y sus notas)\n"
    "  borrar notas CODIGOALUMNO CODIGOCURSO\n"
    "  deshacer N                          vuelve atras el cambio N del historial\n"
    "  historial [CODIGO]                  los cambios hechos, cada uno con su numero\n"
    "  verificar                           revisa los tres archivos del registro\n"
    "  respaldo ARCHIVO                    copia el registro entero en un archivo tar ('-': la\n"
    "                                      salida estandar)\n"
    "  restaurar ARCHIVO                   vuelve el registro a una copia de respaldo ('-': la\n"
    "                                      entrada estandar)\n"
    "  ajustes [CLAVE=VALOR...]            muestra o cambia los ajustes de la escuela (AJUSTES.txt)\n"
    "\n"
    "Opciones (antes o despues de la orden):\n"
    "  -C DIR            trabaja sobre el registro del directorio DIR (el ARCHIVO de\n"
    "                    importar, respaldo y restaurar se busca igual desde el\n"
    "                    directorio actual)\n"
    "  --formato FORMA   texto (por omision), csv o json; boletin y lista tambien html (una\n"
    "                    pagina para imprimir); importar lee csv (por omision) o json\n"
    "  --separador S     csv: ',' (por omision) o ';', que lleva ademas la coma decimal (11,20)\n"
    "                    para hojas de calculo en espanol; importar lee los dos\n"
    "  --todos           boletin: el de cada alumno, en lugar de un CODIGO\n"
    "  --curso CURSO     boletin: el de cada alumno con notas del curso, en lugar de un CODIGO\n"
    "  --orden apellido  boletin de varios: por apellido, nombre y codigo, como la lista\n"
    "  --simular         importar, corregir, borrar, deshacer, restaurar: muestra lo que haria sin\n"
    "                    guardar nada\n"
    "  --reemplazar      importar: una fila cuyo codigo (o par) esta guardado reemplaza ese registro\n"
    "  --con-notas       borrar alumnos|cursos: borra tambien sus registros de notas\n"
    "  --registro N      corregir, borrar: el registro N de un par de notas guardado mas de una vez\n"
    "  --help            esta ayuda; 'registro ORDEN --help' da la de una orden\n"
    "  --version         la version del programa\n"
    "\n"
    "Estado de salida: 0 hecho; 1 datos con problemas, filas rechazadas o nada encontrado;\n"
    "2 uso incorrecto o un archivo que no se puede leer o escribir.\n";

using FuncionOrden = int (*)(const Opciones&);

// The options an order may take besides -C and --help, one bit each.
enum : unsigned {
  // Each of these must stay a distinct power of two, since an order's set is their union and
  // leerOpcion tests one bit of it. importar, for example, takes 1 + 2 + 4 + 256 + 512 = 775, so
  // 775 & 64 is 0 and --registro is unknown to it.
  CON_FORMATO = 1,
  CON_SEPARADOR = 2,
  CON_SIMULAR = 4,
  CON_TODOS = 8,
  CON_CURSO = 16,
  CON_ORDEN = 32,
  CON_REGISTRO = 64,
  CON_NOTAS = 128,
  CON_REEMPLAZAR = 256,
  CON_DESCONOCIDOS = 512,
  // From here on these are unions and not new bits: DE_SALIDA is 3, DE_CAMBIO is 7 and
  // DE_BOLETINES is 8 + 16 + 32 = 56. They are for the orders' masks; an option's own bit is one
  // of those above.
  DE_SALIDA = CON_FORMATO | CON_SEPARADOR,  // an order that writes records in a form
  DE_CAMBIO = DE_SALIDA | CON_SIMULAR,
  DE_BOLETINES = CON_TODOS | CON_CURSO | CON_ORDEN,
};
// Used as a count of further arguments and added to the required ones, so boletin, which needs 1,
// takes up to 1 + 1000 = 1001. It has to stay small enough for that sum not to overflow.
constexpr std::size_t SIN_LIMITE = 1000;

// One row of the table of orders. argumentos is the least number accepted and masArgumentos what
// may be added to it. The rows name their fields, and C++ wants such names in the order of
// declaration, so moving a field here means moving it in every row that gives it. What a row
// leaves out keeps its default: verificar names no options and so takes just -C and --help.
struct Orden {
  const char* palabra;
  FuncionOrden funcion;
  std::size_t argumentos = 0;  // how many it takes
  unsigned opciones = 0;       // which it takes (CON_...)
  bool conHtml = false;        // takes --formato html: a printable page
  const char* ayuda;
  std::size_t masArgumentos = 0;  // how many more it may take
  bool formatoDeEntrada = false;  // its --formato names what it reads, so --separador is not for it
};

// ordenDe looks a word up here from the top and stops at the first match, so the words must
// differ. The counts cover all the shapes of an order together: borrar takes 2 arguments for a
// student or a course and 3 for a pair of grades, hence 2 with 1 more, and the count does not tell
// which shape was meant. An ayuda is printed as it stands by --help after the order's word.
constexpr Orden ORDENES[] = {
    {.palabra = "buscar",
     .funcion = buscar,
     .argumentos = 1,
     .opciones = DE_SALIDA,
     .ayuda = "uso: registro buscar [--formato texto|csv|json] [--separador ,|;] TEXTO\n"
     "\n"
     "Muestra cada alumno cuyo codigo, apellido o nombre contiene cada palabra de\n"
     "TEXTO (cada una en cualquiera de los tres; han de estar todas), las letras sin\n"
     "distinguir mayusculas, minusculas ni acentos (la enye es una letra aparte), en\n"
     "el orden guardado: codigo, apellido, nombre y edad. Estado 1 cuando no hay\n"
     "ninguno.\n"},
    {.palabra = "boletin",
     .funcion = boletin,
     .argumentos = 1,
     .opciones = DE_SALIDA | DE_BOLETINES,
     .conHtml = true,
     .ayuda = "uso: registro boletin [--formato texto|csv|json|html] [--separador ,|;] CODIGO|--todos\n"
     "       registro boletin [...] [--orden apellido] CODIGO...|--curso CURSO|--todos\n"
     "\n"
     "El boletin de cada CODIGO, en el orden dado (uno sin alumno ni notas se avisa y\n"
     "los demas salen igual); con --curso, el de cada alumno con notas del curso, uno\n"
     "por alumno; con --todos, el de cada alumno. Estos dos, en el orden guardado de\n"
     "los alumnos y luego el de cada codigo con notas y sin alumno, en el de sus notas.\n"
     "--orden apellido los pone en el orden de la lista de clase: por apellido, nombre\n"
     "y codigo, sin distinguir mayusculas, minusculas ni acentos, y al final los\n"
     "codigos sin alumno, por codigo. Cada boletin: la escuela y el periodo si\n"
     "'registro ajustes' los da; codigo, apellido y nombre; cada registro de notas de\n"
     "ese codigo en el orden ingresado, con el codigo, el nombre y los creditos del\n"
     "curso, las cinco notas, su promedio y si aprueba (Aprobado o Desaprobado, segun\n"
     "la nota aprobatoria); y al final el promedio simple de los promedios y el\n"
     "ponderado por los creditos (sin los cursos no registrados), con dos decimales,\n"
     "redondeados hacia arriba desde la mitad, cada uno con su condicion, y las lineas\n"
     "de firma del tutor y del padre, madre o apoderado. En texto, un salto de pagina\n"
     "separa dos boletines. En csv y json cada fila lleva ademas la edad,\n"
     "promedioSimple y promedioPonderado del alumno. html: una pagina para imprimir,\n"
     "un boletin por hoja numerada (Pagina N de M), con un grafico de los promedios\n"
     "por nombre de curso.\n"
     "Estado 1 cuando un CODIGO no tiene alumno ni notas, o no hay ningun boletin.\n",
     .masArgumentos = SIN_LIMITE},
    {.palabra = "lista",
     .funcion = lista,
     .argumentos = 1,
     .opciones = DE_SALIDA,
     .conHtml = true,
     .ayuda = "uso: registro lista [--formato texto|csv|json|html] [--separador ,|;] CURSO\n"
     "\n"
     "La lista de clase de un curso: su codigo, nombre y creditos; cada registro de\n"
     "notas del curso con el codigo, apellido y nombre del alumno, las cinco notas y\n"
     "su promedio, por apellido, nombre y codigo (sin distinguir mayusculas de\n"
     "minusculas); luego cuantos son, el promedio de la clase y los promedios mas\n"
     "bajo y mas alto. html: una pagina para imprimir, con cuantos promedios caen en\n"
     "cada tramo de dos puntos. Estado 1 cuando el curso no tiene registro ni notas.\n"},
    {.palabra = "exportar",
     .funcion = exportar,
     .argumentos = 1,
     .opciones = DE_SALIDA,
     .ayuda = "uso: registro exportar [--formato texto|csv|json] [--separador ,|;] alumnos|cursos|notas\n"
     "\n"
     "Escribe el archivo entero: en CSV (RFC 4180, una fila de nombres de campo) o en\n"
     "JSON Lines (un objeto por registro), en UTF-8, sin perder ni cambiar nada guardado.\n"
     "Un registro incompleto al final se omite y se avisa (estado 1).\n"},
    {.palabra = "importar",
     .funcion = importar,
     .argumentos = 2,
     .opciones = DE_CAMBIO | CON_REEMPLAZAR | CON_DESCONOCIDOS,
     .ayuda = "uso: registro importar [--formato csv|json] [--simular] alumnos|cursos|notas ARCHIVO\n"
     "\n"
     "Agrega las filas de ARCHIVO ('-': la entrada estandar), en CSV con fila de nombres\n"
     "(columnas en cualquier orden) o en JSON Lines. Cada fila pasa las mismas reglas que\n"
     "las pantallas de ingreso; un codigo de alumno o de curso ya guardado o repetido se\n"
     "rechaza, y en notas tambien un par de codigos ya guardado o repetido y un codigo\n"
     "de alumno o de curso que no esta en ALUMNO.txt o CURSO.txt (con el guardado que\n"
     "difiere en un caracter, si lo hay). Si alguna fila se rechaza no se guarda nada y\n"
     "se listan las 100 primeras con su numero de linea y el motivo, y se cuentan las\n"
     "demas (estado 1); si no, se guardan todas, en orden. Un CSV de hoja de calculo\n"
     "vale: separado por ';', con nombres en mayusculas o lineas vacias al final; uno\n"
     "que no es UTF-8 se rechaza con la linea y como convertirlo.\n"
     "--simular solo revisa. Con --reemplazar, una fila cuyo codigo (en notas, el par)\n"
     "esta guardado reemplaza ese registro en su lugar; un par guardado mas de una vez se\n"
     "rechaza. --permitir-desconocidos guarda notas de alumnos o cursos no registrados\n"
     "(importadas antes que ellos). Cada registro agregado o cambiado se anota en\n"
     "HISTORIAL.txt.\n",
     .formatoDeEntrada = true},
    {.palabra = "corregir",
     .funcion = corregir,
     .argumentos = 3,
     .opciones = DE_CAMBIO | CON_REGISTRO | CON_DESCONOCIDOS,
     .ayuda = "uso: registro corregir [--formato texto|csv|json] [--separador ,|;] [--simular] alumnos|cursos CODIGO\n"
              "       CAMPO=VALOR...\n"
              "       registro corregir [...] notas CODIGOALUMNO CODIGOCURSO CAMPO=VALOR... [--registro N]\n"
              "\n"
              "Da nuevos valores a los campos nombrados de un registro guardado, que queda en su\n"
              "lugar. Cada valor pasa las mismas reglas que las pantallas de ingreso (las de\n"
              "importar). Campos: codigo, apellido, nombre, edad; codigo, nombre, creditos;\n"
              "codigoAlumno, codigoCurso, practica1, practica2, practica3, examenParcial,\n"
              "examenFinal. Un codigo nuevo de alumno o de curso lleva consigo sus registros de\n"
              "notas, y no puede estar ya guardado. En notas, un codigoAlumno o codigoCurso\n"
              "nuevo ha de estar en ALUMNO.txt o CURSO.txt (se nombra el guardado que difiere en\n"
              "un caracter, si lo hay), salvo con --permitir-desconocidos, y el par nuevo no\n"
              "puede estar ya guardado. Un par de notas guardado mas de una vez se rechaza con\n"
              "sus numeros de registro, salvo que --registro N elija uno. Muestra cada registro\n"
              "cambiado con los campos que cambian (campo: antes -> despues) y lo anota en\n"
              "HISTORIAL.txt. --simular solo muestra. Estado 1 si no se encuentra, un valor se\n"
              "rechaza o el par esta repetido.\n",
     .masArgumentos = SIN_LIMITE,
},
    {.palabra = "borrar",
     .funcion = borrar,
     .argumentos = 2,
     .opciones = DE_CAMBIO | CON_REGISTRO | CON_NOTAS,
     .ayuda = "uso: registro borrar [--formato texto|csv|json] [--separador ,|;] [--simular] alumnos|cursos CODIGO\n"
              "       [--con-notas]\n"
              "       registro borrar [...] notas CODIGOALUMNO CODIGOCURSO [--registro N]\n"
              "\n"
              "Quita un registro; los demas quedan en su orden. Un alumno o un curso que tiene\n"
              "registros de notas se rechaza, salvo con --con-notas, que los quita tambien. Un\n"
              "par de notas guardado mas de una vez se rechaza salvo que --registro N elija uno.\n"
              "Muestra cada registro quitado y lo anota en HISTORIAL.txt. --simular solo muestra.\n",
     .masArgumentos = 1,
},
    {.palabra = "deshacer",
     .funcion = deshacer,
     .argumentos = 1,
     .opciones = DE_CAMBIO,
     .ayuda = "uso: registro deshacer [--formato texto|csv|json] [--separador ,|;] [--simular] N\n"
              "\n"
              "Vuelve atras el cambio N (el numero que le da historial): quita cada registro que\n"
              "agrego, pone en su lugar cada registro que quito (los demas quedan en su orden) y\n"
              "devuelve a cada registro que cambio su valor de antes. Es un cambio mas, anotado en\n"
              "HISTORIAL.txt: deshacerlo hace otra vez el cambio N. Se rechaza sin cambiar nada\n"
              "(estado 1) si un cambio posterior cambio alguno de esos registros (se nombra: hay\n"
              "que deshacerlo antes), si un registro ya no tiene lo que dejo el cambio, o si un\n"
              "registro que vuelve repite un codigo o un par de notas guardado despues. Muestra\n"
              "cada registro cambiado; --simular solo muestra.\n"},
    {.palabra = "historial",
     .funcion = historial,
     .argumentos = 0,
     .opciones = DE_SALIDA,
     .ayuda = "uso: registro historial [--formato texto|csv|json] [--separador ,|;] [CODIGO]\n"
              "\n"
              "Los cambios hechos por importar, corregir y borrar, del mas antiguo al mas nuevo:\n"
              "fecha en la hora local (TZ) con su diferencia con UTC, usuario, la orden tal\n"
              "como se escribio y, de cada registro cambiado, los campos que cambian (campo:\n"
              "antes -> despues; todos los de uno agregado o quitado). CSV y JSON dan la fecha\n"
              "en UTC. Con CODIGO, solo los cambios de registros que lo llevan (como alumno,\n"
              "curso o en un registro de notas). Estado 1 cuando no hay ninguno.\n",
     .masArgumentos = 1},
    {.palabra = "verificar",
     .funcion = verificar,
     .argumentos = 0,
     .ayuda = "uso: registro verificar\n"
     "\n"
     "Lee los tres archivos y escribe una linea por problema, con el archivo, el numero\n"
     "de registro y su posicion en bytes, y un resumen al final. Solo lee: espera a quien\n"
     "este cambiando el registro, no cambia nada. Estado 0 sin problemas, 1 con alguno.\n"},
    {.palabra = "respaldo",
     .funcion = respaldo,
     .argumentos = 1,
     .ayuda = "uso: registro respaldo ARCHIVO\n"
              "\n"
              "Copia el registro entero (ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt e HISTORIAL.txt,\n"
              "leidos como un solo momento) en ARCHIVO ('-': la salida estandar), un archivo tar\n"
              "que tar lista y extrae, con MANIFIESTO.txt: el tamano y el SHA-256 de cada uno\n"
              "(se comprueban con 'sha256sum -c MANIFIESTO.txt'). Un archivo que no esta se copia\n"
              "vacio; un cambio que quedo a medias se asienta antes. ARCHIVO se escribe entero o\n"
              "no se escribe, con permisos 0600: guarda todos los registros. Estado 1 si un\n"
              "archivo termina en bytes que no forman un registro entero (no se copian).\n"},
    {.palabra = "restaurar",
     .funcion = restaurar,
     .argumentos = 1,
     .opciones = CON_SIMULAR,
     .ayuda = "uso: registro restaurar [--simular] ARCHIVO\n"
              "\n"
              "Vuelve ALUMNO.txt, CURSO.txt y NOTAALUMNO.txt a como estan en ARCHIVO ('-': la\n"
              "entrada estandar), una copia hecha por 'registro respaldo', en un solo cambio que\n"
              "se anota en HISTORIAL.txt: todo o nada. Antes revisa la copia entera (sus\n"
              "entradas, el tamano y el SHA-256 de cada archivo segun su manifiesto, registros\n"
              "enteros); una copia danada se rechaza con el motivo (estado 1) y no se cambia\n"
              "nada. El historial no se restaura: el de la copia queda en la copia. Muestra\n"
              "cuantos registros tiene cada archivo antes y despues; --simular solo muestra.\n"},
    {.palabra = "ajustes",
     .funcion = ajustes,
     .argumentos = 0,
     .ayuda = "uso: registro ajustes [CLAVE=VALOR...]\n"
              "\n"
              "Sin argumentos, muestra cada ajuste de la escuela como CLAVE=VALOR, uno por linea,\n"
              "y '(por omision)' tras el que AJUSTES.txt no fija. Con argumentos, los guarda en\n"
              "AJUSTES.txt, junto al registro (texto UTF-8, una CLAVE=VALOR por linea, '#' para\n"
              "comentarios), todos o ninguno; un VALOR vacio vuelve la clave a su valor por\n"
              "omision. Claves:\n"
              "  escuela      nombre de la escuela, hasta 60 caracteres (por omision, ninguno)\n"
              "  periodo      periodo o ano lectivo, igual que escuela\n"
              "  aprobatoria  nota minima para aprobar, de 0 a 20 con a lo sumo dos decimales\n"
              "               (10.5 o 10,5); por omision 11\n"
              "  decimal      punto o coma: la marca decimal de los promedios en texto y csv;\n"
              "               por omision punto\n"
              "  papel        A4 o carta, el de las paginas html; por omision A4\n"
              "Un valor rechazado se dice con el motivo (estado 2) y no se guarda nada.\n",
     .masArgumentos = SIN_LIMITE},
};


// The option is shown as it was typed, so the callers pass argv[i], which valorDe leaves on the
// option itself when its value is missing.
int faltaValor(const char* opcion) { return malUso(std::string("falta el valor de la opcion ") + opcion); }

// stdout may be buffered, so a full disk or a broken output can go unnoticed by fputs and show
// only when the text is flushed. Flushing here lets the exit status tell it.
int imprimir(const char* texto) {
  std::fputs(texto, stdout);
  return std::fflush(stdout) == 0 ? HECHO : FALLO;
}

// The match is exact, with no abbreviations and with upper and lower case told apart. The pointer
// is into the constant table, so it stays good for the whole run; it is null for a word that is no
// order.
const Orden* ordenDe(std::string_view palabra) {
  for (const Orden& orden : ORDENES)
    if (palabra == orden.palabra) return &orden;
  return nullptr;
}

// The value of an option given as "--opcion VALOR", "--opcion=VALOR" or,
// for a one-letter one, "-CVALOR"; nullptr when it is not this option.
const char* valorDe(int argc, char** argv, int& i, std::string_view opcion, bool& falta) {
  // Three outcomes must be kept apart: a value, not this option (nullptr with falta false) and
  // this option with nothing after it (nullptr with falta true). That is why callers look at falta
  // as well as at the pointer. The value is not copied: it points into the words of argv.
  const std::string_view arg = argv[i];
  falta = false;
  if (arg == opcion) {
    if (i + 1 >= argc) {
      falta = true;
      return nullptr;
    }
    // Just this form moves i, onto the value, so that the caller's own ++i then passes both words.
    // The next word is taken whatever it looks like: in "--formato --simular" the form asked for
    // is "--simular", which leerFormato then refuses.
    return argv[++i];
  }
  // The '=' right after the name keeps a longer word that merely begins with it from matching.
  // "--curso=" gives an empty value and not a missing one, so it still reaches its reader.
  if (opcion.size() > 2 && arg.size() > opcion.size() && arg.substr(0, opcion.size()) == opcion &&
      arg[opcion.size()] == '=')
    return argv[i] + opcion.size() + 1;
  // A two-character option takes the rest of the word as it is: "-Cnotas" gives "notas", and
  // "-C=notas" gives "=notas", since '=' has no meaning here.
  if (opcion.size() == 2 && arg.size() > 2 && arg.substr(0, 2) == opcion) return argv[i] + 2;
  return nullptr;
}

// Each option's reader, given its value (an option without one is a flag):
// HECHO, or the status of the wrong use it said.
using LeerOpcion = int (*)(const Orden& orden, const char* valor, Opciones& opciones);

// Adds to a list where the other readers overwrite, so every -C is kept, in the order of the line,
// while a second --formato or --curso replaces the first.
int leerDirectorio(const Orden&, const char* valor, Opciones& opciones) {
  opciones.directorios.emplace_back(valor);
  return HECHO;
}

int leerFormato(const Orden& orden, const char* valor, Opciones& opciones) {
  constexpr std::pair<std::string_view, Formato> FORMATOS[] = {
      {"html", Formato::Html}, {"texto", Formato::Texto}, {"csv", Formato::Csv}, {"json", Formato::Json}};
  // The elements are string_views, so this compares the characters and not the pointers, and the
  // spelling must be exact: "CSV" is an unknown form.
  const auto* forma = std::find_if(std::begin(FORMATOS), std::end(FORMATOS),
                                   [&](const auto& f) { return f.first == valor; });
  if (forma == std::end(FORMATOS)) return malUso(std::string("formato desconocido: ") + valor);
  opciones.formato = forma->second;
  // formato has a value even when no --formato is given; this tells a form that was asked for from
  // the one that was there already.
  opciones.formatoDado = true;
  // Html is the one form checked against the order here. Any other known form passes for every
  // order that takes --formato, so "importar --formato texto" gets through this reader.
  if (opciones.formato == Formato::Html && !orden.conHtml)
    return malUso(std::string("el formato html es solo para boletin y lista, no para ") + orden.palabra);
  return HECHO;
}

int leerSeparador(const Orden&, const char* valor, Opciones& opciones) {
  const std::string_view texto = valor;
  // The length is checked first, so texto[0] is read only when there is exactly one character; an
  // empty value or ";;" is refused before it.
  if (texto.size() != 1 || SEPARADORES_CSV.find(texto[0]) == std::string_view::npos)
    return malUso(std::string("separador desconocido: '") + valor + "' (se admiten ',' y ';')");
  opciones.separador = texto[0];
  opciones.separadorDado = true;
  return HECHO;
}

int leerNumeroDeRegistro(const Orden&, const char* valor, Opciones& opciones) {
  char* fin = nullptr;
  // strtoull sets errno to ERANGE on overflow but never clears it, so an error left by an earlier
  // call would make a good number look too large.
  errno = 0;
  const unsigned long long n = std::strtoull(valor, &fin, 10);
  // strtoull alone is too lenient: it skips leading spaces and takes a sign, turning "-1" into the
  // largest value, so the first character must be a digit. *fin refuses a tail, as in "12x", errno
  // a number that does not fit, and n == 0 the "0" that no record has, since they are counted from
  // 1.
  if (*valor < '0' || *valor > '9' || *fin != '\0' || errno != 0 || n == 0)
    return malUso(std::string("--registro lleva un numero de registro desde 1, no ") + valor);
  opciones.numeroDeRegistro = n;
  return HECHO;
}

int leerCurso(const Orden&, const char* valor, Opciones& opciones) {
  opciones.curso = valor;
  return HECHO;
}

int leerOrdenDeBoletines(const Orden&, const char* valor, Opciones& opciones) {
  // There is a single order to ask for, so it is kept as a flag; without the option the flag stays
  // as it was.
  if (std::string_view(valor) != "apellido")
    return malUso(std::string("orden de los boletines desconocido: ") + valor + " (solo apellido)");
  opciones.porApellido = true;
  return HECHO;
}

// No bit at all, so masking it with an order's options gives 0 as if the order lacked it.
// leerOpcion therefore compares with it before it looks at the mask.
constexpr unsigned PARA_TODAS = 0;

// Every option after --help and --: an option with a reader takes a value,
// one with a flag sets it.
struct Opcion {
  std::string_view nombre;
  unsigned cual;  // the orders that have this bit take it; PARA_TODAS, every order
  // Each row sets exactly one of these two. leerOpcion looks at bandera first and otherwise calls
  // leer with no check for null, and conValor takes a non-null leer to mean that a value follows.
  LeerOpcion leer = nullptr;
  bool Opciones::*bandera = nullptr;
};

// Read both by leerOpcion and by conValor, so an option added here is understood on either side of
// the order's word. The length of the name decides how a value may be attached: by '=' for the
// long ones, directly for the two characters of "-C".
constexpr Opcion OPCIONES[] = {
    {.nombre = "-C", .cual = PARA_TODAS, .leer = leerDirectorio},
    {.nombre = "--formato", .cual = CON_FORMATO, .leer = leerFormato},
    {.nombre = "--separador", .cual = CON_SEPARADOR, .leer = leerSeparador},
    {.nombre = "--con-notas", .cual = CON_NOTAS, .bandera = &Opciones::conNotas},
    {.nombre = "--reemplazar", .cual = CON_REEMPLAZAR, .bandera = &Opciones::reemplazar},
    {.nombre = "--permitir-desconocidos", .cual = CON_DESCONOCIDOS, .bandera = &Opciones::permitirDesconocidos},
    {.nombre = "--registro", .cual = CON_REGISTRO, .leer = leerNumeroDeRegistro},
    {.nombre = "--simular", .cual = CON_SIMULAR, .bandera = &Opciones::simular},
    {.nombre = "--todos", .cual = CON_TODOS, .bandera = &Opciones::todos},
    {.nombre = "--curso", .cual = CON_CURSO, .leer = leerCurso},
    {.nombre = "--orden", .cual = CON_ORDEN, .leer = leerOrdenDeBoletines},
};

// Reads the option at argv[i] (and its value, moving i past it): HECHO, or
// the status of the wrong use said.
int leerOpcion(const Orden& orden, int argc, char** argv, int& i, Opciones& opciones) {
  for (const Opcion& opcion : OPCIONES) {
    // An option the order does not take is passed over and not refused here, so it ends in the
    // same message as a word that is no option: "lista --simular X" says that --simular is unknown
    // for lista.
    if (opcion.cual != PARA_TODAS && !(orden.opciones & opcion.cual)) continue;
    if (opcion.bandera) {
      // A flag must match whole. "--simular=1" matches no row and is refused as unknown, instead
      // of being taken as set with its value ignored.
      if (argv[i] != opcion.nombre) continue;
      opciones.*opcion.bandera = true;
      return HECHO;
    }
    bool falta = false;
    const char* valor = valorDe(argc, argv, i, opcion.nombre, falta);
    // This comes before the test of valor, which is also null when the option is a different one:
    // without it a last "--formato" would be called unknown instead of lacking its value.
    if (falta) return faltaValor(argv[i]);
    if (valor) return opcion.leer(orden, valor, opciones);
  }
  return malUso(std::string("opcion desconocida para ") + orden.palabra + ": " + argv[i]);
}

// --separador, once every option is read: it shapes CSV output only.
int separadorSinCsv(const Orden& orden, const Opciones& opciones) {
  if (!opciones.separadorDado) return HECHO;
  // Tested before the form, because an order that reads its input can have Formato::Csv and would
  // pass the next check. Waiting until all options are read also lets "--separador ; --formato
  // csv" work in either order.
  if (orden.formatoDeEntrada)
    return malUso(std::string(orden.palabra) + " no lleva --separador: lee ',' o ';' segun su fila de nombres");
  if (opciones.formato != Formato::Csv) return malUso("--separador es solo para --formato csv");
  return HECHO;
}

// Options and arguments after the order's word.
int ejecutarOrden(const Orden& orden, int argc, char** argv, int i, Opciones& opciones) {
  bool soloArgumentos = false;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is an argument, the name that importar, respaldo and restaurar give to a standard
    // stream. An empty word is one too, and is tested before arg[0] is looked at. After "--"
    // everything is an argument, so a text that begins with '-' can be given.
    if (soloArgumentos || arg == "-" || arg.empty() || arg[0] != '-') {
      opciones.argumentos.emplace_back(arg);
    } else if (arg == "--") {
      soloArgumentos = true;
    } else if (arg == "--help") {
      // Ends the reading here, before the count of arguments, so the help needs none of them. An
      // option found wrong earlier in the line has already returned: "lista --simular --help"
      // gives the refusal and not the help.
      return imprimir(orden.ayuda);
    } else if (const int dicho = leerOpcion(orden, argc, argv, i, opciones); dicho != HECHO) {
      return dicho;
    }
  }
  if (const int dicho = separadorSinCsv(orden, opciones); dicho != HECHO) return dicho;
  // Checked before the count below, which would see either one as standing for the codes and let
  // both through.
  if (opciones.todos && opciones.curso) return malUso("boletin lleva --todos o --curso, no los dos");
  // --todos and --curso stand in for the codes they name.
  const char* enLugar = opciones.todos ? " --todos" : opciones.curso ? " --curso" : "";
  const std::size_t esperados = *enLugar ? orden.argumentos - 1 : orden.argumentos;
  const std::size_t mas = *enLugar ? 0 : orden.masArgumentos;
  // The orders rely on this count: deshacer, for one, reads argumentos[0] without looking at the
  // size. The message names the least number, even for an order that may take more.
  if (opciones.argumentos.size() < esperados || opciones.argumentos.size() > esperados + mas)
    return malUso(std::string(orden.palabra) + enLugar + " lleva " + cantidad(esperados, "argumento", "argumentos") +
                  ", no " + std::to_string(opciones.argumentos.size()));
  return orden.funcion(opciones);
}

// Whether an option before the order takes the next word as its value.
bool conValor(std::string_view arg) {
  // The order is not known yet, so this asks whether the option takes a value for any order.
  // Without it "csv" in "--formato csv exportar cursos" would be taken for the order. Only the
  // bare name matches, since "--formato=csv" carries its value and must not swallow the next word.
  for (const Opcion& opcion : OPCIONES)
    if (opcion.leer && arg == opcion.nombre) return true;
  return false;
}

}  // namespace

int ejecutar(int argc, char** argv) {
  // What the data layer tells (a change settled, a file it could not write) goes where every message goes.
  alNotificar(avisar);
  Opciones opciones;
  // The whole line without the program's name, copied before any word is read, so it keeps the
  // order in which the words were typed, which the regrouping in `antes` does not.
  opciones.orden.assign(argv + 1, argv + argc);
  // An order's options given before its word are read with those after it,
  // once the order is known: "registro --formato csv exportar cursos".
  std::vector<char*> antes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool falta = false;
    if (arg == "--help") return imprimir(USO);
    if (arg == "--version") return imprimir("registro " VERSION_REGISTRO "\n");
    // -C is the same for every order, so it is read at once and never put aside. Those after the
    // order are read later, which leaves the directories in the order of the line.
    if (const char* dir = valorDe(argc, argv, i, "-C", falta)) {
      opciones.directorios.emplace_back(dir);
      continue;
    }
    // This has to come before the words with '-' are put aside: a final "-C" would otherwise join
    // them and be told as a missing order instead of a missing value.
    if (falta) return faltaValor(argv[i]);
    if (!arg.empty() && arg[0] == '-') {
      antes.push_back(argv[i]);
      // When nothing follows, the option is put aside alone and the loop ends, so "registro
      // --formato" is answered with the missing order. Whether the value is a good one is left to
      // the option's reader.
      if (conValor(arg) && i + 1 < argc)
        antes.push_back(argv[++i]);
      continue;
    }
    // The first word that neither begins with '-' nor is the value of an option is the order. An
    // empty word gets here too, and is refused as an unknown one.
    const Orden* orden = ordenDe(arg);
    if (!orden) return malUso(std::string("orden desconocida: ") + argv[i]);
    // i + 1 leaves out the order's own word. The words put aside stay in front, so of an option
    // given on both sides the later one, after the order, is the one that holds.
    antes.insert(antes.end(), argv + i + 1, argv + argc);
    // Reading starts at 0 because `antes`, unlike argv, has no program name in front. It must not
    // grow after data() is taken; its pointers are to the words of argv, which outlive the call.
    return ejecutarOrden(*orden, static_cast<int>(antes.size()), antes.data(), 0, opciones);
  }
  // Options with no order get a message that names the first of them; a line with no words, or
  // with nothing but -C and its directory, gets the whole usage instead.
  if (!antes.empty()) return malUso(std::string("falta la orden tras la opcion ") + antes.front());
  std::fputs(USO, stderr);
  return FALLO;
}
