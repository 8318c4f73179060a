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
    "  historial [CODIGO]                  los cambios hechos por importar, corregir y borrar\n"
    "  verificar                           revisa los tres archivos del registro\n"
    "\n"
    "Opciones (antes o despues de la orden):\n"
    "  -C DIR            trabaja sobre el registro del directorio DIR (el ARCHIVO de\n"
    "                    importar se busca igual desde el directorio actual)\n"
    "  --formato FORMA   texto (por omision), csv o json; boletin y lista tambien html (una\n"
    "                    pagina para imprimir); importar lee csv (por omision) o json\n"
    "  --separador S     csv: ',' (por omision) o ';', que lleva ademas la coma decimal (11,20)\n"
    "                    para hojas de calculo en espanol; importar lee los dos\n"
    "  --todos           boletin: el de cada alumno, en lugar de un CODIGO\n"
    "  --curso CURSO     boletin: el de cada alumno con notas del curso, en lugar de un CODIGO\n"
    "  --orden apellido  boletin de varios: por apellido, nombre y codigo, como la lista\n"
    "  --simular         importar, corregir, borrar: muestra lo que haria sin guardar nada\n"
    "  --reemplazar      importar: una fila cuyo codigo (o par) esta guardado reemplaza ese registro\n"
    "  --con-notas       borrar alumnos|cursos: borra tambien sus registros de notas\n"
    "  --registro N      corregir, borrar: el registro N de un par de notas guardado mas de una vez\n"
    "  --help            esta ayuda; 'registro ORDEN --help' da la de una orden\n"
    "  --version         la version del programa\n"
    "\n"
    "Estado de salida: 0 hecho; 1 datos con problemas, filas rechazadas o nada encontrado;\n"
    "2 uso incorrecto o un archivo que no se puede leer o escribir.\n";

using FuncionOrden = int (*)(const Opciones&);

// The options of the orders that change the register.
enum : unsigned { CON_REGISTRO = 1, CON_NOTAS = 2, CON_REEMPLAZAR = 4 };
constexpr std::size_t SIN_LIMITE = 1000;

struct Orden {
  const char* palabra;
  FuncionOrden funcion;
  std::size_t argumentos = 0;  // how many it takes
  bool conFormato = false;
  bool conHtml = false;  // takes --formato html: a printable page
  // boletin's choice of cards: --todos, --curso and --orden.
  bool conTodos = false;
  bool conSimular = false;
  const char* ayuda;
  std::size_t masArgumentos = 0;  // how many more it may take
  unsigned deCambio = 0;          // which of the changing orders' options it takes
  bool formatoDeEntrada = false;  // its --formato names what it reads, so --separador is not for it
};

constexpr Orden ORDENES[] = {
    {.palabra = "buscar",
     .funcion = buscar,
     .argumentos = 1,
     .conFormato = true,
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
     .conFormato = true,
     .conHtml = true,
     .conTodos = true,
     .ayuda = "uso: registro boletin [--formato texto|csv|json|html] [--separador ,|;] CODIGO|--todos\n"
     "       registro boletin [...] [--orden apellido] CODIGO...|--curso CURSO|--todos\n"
     "\n"
     "El boletin de cada CODIGO, en el orden dado (uno sin alumno ni notas se avisa y\n"
     "los demas salen igual); con --curso, el de cada alumno con notas del curso, uno\n"
     "por alumno; con --todos, el de cada alumno. Estos dos, en el orden guardado de\n"
     "los alumnos y luego el de cada codigo con notas y sin alumno, en el de sus notas.\n"
     "--orden apellido los pone en el orden de la lista de clase: por apellido, nombre\n"
     "y codigo, sin distinguir mayusculas, minusculas ni acentos, y al final los\n"
     "codigos sin alumno, por codigo. Cada boletin: codigo, apellido, nombre y edad;\n"
     "cada registro de notas de ese codigo en el orden ingresado, con el codigo, el\n"
     "nombre y los creditos del curso, las cinco notas y su promedio; y al final el\n"
     "promedio simple de los promedios y el ponderado por los creditos (sin los cursos\n"
     "no registrados), con dos decimales, redondeados hacia arriba desde la mitad.\n"
     "En texto, un salto de pagina separa dos boletines. En csv y json cada fila lleva\n"
     "ademas promedioSimple y promedioPonderado del alumno. html: una pagina para\n"
     "imprimir, un boletin por hoja, con un grafico de los promedios.\n"
     "Estado 1 cuando un CODIGO no tiene alumno ni notas, o no hay ningun boletin.\n",
     .masArgumentos = SIN_LIMITE},
    {.palabra = "lista",
     .funcion = lista,
     .argumentos = 1,
     .conFormato = true,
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
     .conFormato = true,
     .ayuda = "uso: registro exportar [--formato texto|csv|json] [--separador ,|;] alumnos|cursos|notas\n"
     "\n"
     "Escribe el archivo entero: en CSV (RFC 4180, una fila de nombres de campo) o en\n"
     "JSON Lines (un objeto por registro), en UTF-8, sin perder ni cambiar nada guardado.\n"
     "Un registro incompleto al final se omite y se avisa (estado 1).\n"},
    {.palabra = "importar",
     .funcion = importar,
     .argumentos = 2,
     .conFormato = true,
     .conSimular = true,
     .ayuda = "uso: registro importar [--formato csv|json] [--simular] alumnos|cursos|notas ARCHIVO\n"
     "\n"
     "Agrega las filas de ARCHIVO ('-': la entrada estandar), en CSV con fila de nombres\n"
     "(columnas en cualquier orden) o en JSON Lines. Cada fila pasa las mismas reglas que\n"
     "las pantallas de ingreso; un codigo de alumno o de curso ya guardado o repetido se\n"
     "rechaza. Si alguna fila se rechaza no se guarda nada y se listan las 100 primeras\n"
     "con su numero de linea y el motivo, y se cuentan las demas (estado 1); si no, se\n"
     "guardan todas, en orden. Un CSV de hoja de calculo vale: separado por ';', con\n"
     "nombres en mayusculas o lineas vacias al final; uno que no es UTF-8 se rechaza con\n"
     "la linea y como convertirlo.\n"
     "--simular solo revisa. Con --reemplazar, una fila cuyo codigo (en notas, el par)\n"
     "esta guardado reemplaza ese registro en su lugar; un par guardado mas de una vez se\n"
     "rechaza. Cada registro agregado o cambiado se anota en HISTORIAL.txt.\n",
     .deCambio = CON_REEMPLAZAR,
     .formatoDeEntrada = true},
    {.palabra = "corregir",
     .funcion = corregir,
     .argumentos = 3,
     .conFormato = true,
     .conSimular = true,
     .ayuda = "uso: registro corregir [--formato texto|csv|json] [--separador ,|;] [--simular] alumnos|cursos CODIGO\n"
              "       CAMPO=VALOR...\n"
              "       registro corregir [...] notas CODIGOALUMNO CODIGOCURSO CAMPO=VALOR... [--registro N]\n"
              "\n"
              "Da nuevos valores a los campos nombrados de un registro guardado, que queda en su\n"
              "lugar. Cada valor pasa las mismas reglas que las pantallas de ingreso (las de\n"
              "importar). Campos: codigo, apellido, nombre, edad; codigo, nombre, creditos;\n"
              "codigoAlumno, codigoCurso, practica1, practica2, practica3, examenParcial,\n"
              "examenFinal. Un codigo nuevo de alumno o de curso lleva consigo sus registros de\n"
              "notas, y no puede estar ya guardado. Un par de notas guardado mas de una vez se\n"
              "rechaza con sus numeros de registro, salvo que --registro N elija uno. Muestra\n"
              "cada registro cambiado con los campos que cambian (campo: antes -> despues) y\n"
              "lo anota en HISTORIAL.txt. --simular solo muestra. Estado 1 si no se encuentra,\n"
              "un valor se rechaza o el par esta repetido.\n",
     .masArgumentos = SIN_LIMITE,
     .deCambio = CON_REGISTRO},
    {.palabra = "borrar",
     .funcion = borrar,
     .argumentos = 2,
     .conFormato = true,
     .conSimular = true,
     .ayuda = "uso: registro borrar [--formato texto|csv|json] [--separador ,|;] [--simular] alumnos|cursos CODIGO\n"
              "       [--con-notas]\n"
              "       registro borrar [...] notas CODIGOALUMNO CODIGOCURSO [--registro N]\n"
              "\n"
              "Quita un registro; los demas quedan en su orden. Un alumno o un curso que tiene\n"
              "registros de notas se rechaza, salvo con --con-notas, que los quita tambien. Un\n"
              "par de notas guardado mas de una vez se rechaza salvo que --registro N elija uno.\n"
              "Muestra cada registro quitado y lo anota en HISTORIAL.txt. --simular solo muestra.\n",
     .masArgumentos = 1,
     .deCambio = CON_REGISTRO | CON_NOTAS},
    {.palabra = "historial",
     .funcion = historial,
     .argumentos = 0,
     .conFormato = true,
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
};

}  // namespace


namespace {

int faltaValor(const char* opcion) { return malUso(std::string("falta el valor de la opcion ") + opcion); }

int imprimir(const char* texto) {
  std::fputs(texto, stdout);
  return std::fflush(stdout) == 0 ? HECHO : FALLO;
}

const Orden* ordenDe(std::string_view palabra) {
  for (const Orden& orden : ORDENES)
    if (palabra == orden.palabra) return &orden;
  return nullptr;
}

bool leerFormato(std::string_view texto, Opciones& opciones) {
  if (texto == "html")
    opciones.formato = Formato::Html;
  else if (texto == "texto")
    opciones.formato = Formato::Texto;
  else if (texto == "csv")
    opciones.formato = Formato::Csv;
  else if (texto == "json")
    opciones.formato = Formato::Json;
  else
    return false;
  opciones.formatoDado = true;
  return true;
}

// The value of an option given as "--opcion VALOR", "--opcion=VALOR" or,
// for a one-letter one, "-CVALOR"; nullptr when it is not this option.
const char* valorDe(int argc, char** argv, int& i, std::string_view opcion, bool& falta) {
  const std::string_view arg = argv[i];
  falta = false;
  if (arg == opcion) {
    if (i + 1 >= argc) {
      falta = true;
      return nullptr;
    }
    return argv[++i];
  }
  if (opcion.size() > 2 && arg.size() > opcion.size() && arg.substr(0, opcion.size()) == opcion &&
      arg[opcion.size()] == '=')
    return argv[i] + opcion.size() + 1;
  if (opcion.size() == 2 && arg.size() > 2 && arg.substr(0, 2) == opcion) return argv[i] + 2;
  return nullptr;
}

bool leerSeparador(std::string_view texto, Opciones& opciones) {
  if (texto.size() != 1 || SEPARADORES_CSV.find(texto[0]) == std::string_view::npos) return false;
  opciones.separador = texto[0];
  opciones.separadorDado = true;
  return true;
}

// --separador, once every option is read: it shapes CSV output only.
int separadorSinCsv(const Orden& orden, const Opciones& opciones) {
  if (!opciones.separadorDado) return HECHO;
  if (orden.formatoDeEntrada)
    return malUso(std::string(orden.palabra) + " no lleva --separador: lee ',' o ';' segun su fila de nombres");
  if (opciones.formato != Formato::Csv) return malUso("--separador es solo para --formato csv");
  return HECHO;
}

constexpr int NO_ES_DE_CAMBIO = -1;

// --registro N, --con-notas and --reemplazar, for the orders that take them:
// HECHO when read, FALLO (said) when wrong, NO_ES_DE_CAMBIO for another option.
int opcionDeCambio(const Orden& orden, int argc, char** argv, int& i, Opciones& opciones) {
  const std::string_view arg = argv[i];
  bool falta = false;
  if ((orden.deCambio & CON_NOTAS) && arg == "--con-notas") {
    opciones.conNotas = true;
    return HECHO;
  }
  if ((orden.deCambio & CON_REEMPLAZAR) && arg == "--reemplazar") {
    opciones.reemplazar = true;
    return HECHO;
  }
  const char* numero = (orden.deCambio & CON_REGISTRO) ? valorDe(argc, argv, i, "--registro", falta) : nullptr;
  if (falta) return faltaValor(argv[i]);
  if (!numero) return NO_ES_DE_CAMBIO;
  char* fin = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(numero, &fin, 10);
  if (*numero < '0' || *numero > '9' || *fin != '\0' || errno != 0 || n == 0)
    return malUso(std::string("--registro lleva un numero de registro desde 1, no ") + numero);
  opciones.registro = n;
  return HECHO;
}

// Options and arguments after the order's word.
int ejecutarOrden(const Orden& orden, int argc, char** argv, int i, Opciones& opciones) {
  bool soloArgumentos = false;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (soloArgumentos || arg == "-" || arg.empty() || arg[0] != '-') {
      opciones.argumentos.emplace_back(arg);
      continue;
    }
    bool falta = false;
    if (arg == "--")
      soloArgumentos = true;
    else if (arg == "--help")
      return imprimir(orden.ayuda);
    else if (const char* dir = valorDe(argc, argv, i, "-C", falta)) {
      opciones.directorios.emplace_back(dir);
    } else if (falta) {
      return faltaValor(argv[i]);
    } else if (const char* forma = orden.conFormato ? valorDe(argc, argv, i, "--formato", falta) : nullptr) {
      if (!leerFormato(forma, opciones)) return malUso(std::string("formato desconocido: ") + forma);
      if (opciones.formato == Formato::Html && !orden.conHtml)
        return malUso(std::string("el formato html es solo para boletin y lista, no para ") + orden.palabra);
    } else if (falta) {
      return faltaValor(argv[i]);
    } else if (const char* sep = orden.conFormato ? valorDe(argc, argv, i, "--separador", falta) : nullptr) {
      if (!leerSeparador(sep, opciones))
        return malUso(std::string("separador desconocido: '") + sep + "' (se admiten ',' y ';')");
    } else if (falta) {
      return faltaValor(argv[i]);
    } else if (const int dicho = opcionDeCambio(orden, argc, argv, i, opciones); dicho != NO_ES_DE_CAMBIO) {
      if (dicho != HECHO) return dicho;
    } else if (orden.conSimular && arg == "--simular") {
      opciones.simular = true;
    } else if (orden.conTodos && arg == "--todos") {
      opciones.todos = true;
    } else if (const char* curso = orden.conTodos ? valorDe(argc, argv, i, "--curso", falta) : nullptr) {
      opciones.curso = curso;
    } else if (falta) {
      return faltaValor(argv[i]);
    } else if (const char* como = orden.conTodos ? valorDe(argc, argv, i, "--orden", falta) : nullptr) {
      if (std::string_view(como) != "apellido")
        return malUso(std::string("orden de los boletines desconocido: ") + como + " (solo apellido)");
      opciones.porApellido = true;
    } else if (falta) {
      return faltaValor(argv[i]);
    } else {
      return malUso(std::string("opcion desconocida para ") + orden.palabra + ": " + argv[i]);
    }
  }
  if (const int dicho = separadorSinCsv(orden, opciones); dicho != HECHO) return dicho;
  if (opciones.todos && opciones.curso) return malUso("boletin lleva --todos o --curso, no los dos");
  // --todos and --curso stand in for the codes they name.
  const char* enLugar = opciones.todos ? " --todos" : opciones.curso ? " --curso" : "";
  const std::size_t esperados = *enLugar ? orden.argumentos - 1 : orden.argumentos;
  const std::size_t mas = *enLugar ? 0 : orden.masArgumentos;
  if (opciones.argumentos.size() < esperados || opciones.argumentos.size() > esperados + mas)
    return malUso(std::string(orden.palabra) + enLugar + " lleva " + cantidad(esperados, "argumento", "argumentos") +
                  ", no " + std::to_string(opciones.argumentos.size()));
  return orden.funcion(opciones);
}

}  // namespace




// The orders' options whose value may be the next word, read as a pair
// when given before the order.
constexpr std::string_view CON_VALOR[] = {"--formato", "--separador", "--curso", "--orden"};

int ejecutar(int argc, char** argv) {
  // What the data layer tells (a change settled, a file it could not write) goes where every message goes.
  alNotificar(avisar);
  Opciones opciones;
  opciones.orden.assign(argv + 1, argv + argc);
  // An order's options given before its word are read with those after it,
  // once the order is known: "registro --formato csv exportar cursos".
  std::vector<char*> antes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool falta = false;
    if (arg == "--help") return imprimir(USO);
    if (arg == "--version") return imprimir("registro " VERSION_REGISTRO "\n");
    if (const char* dir = valorDe(argc, argv, i, "-C", falta)) {
      opciones.directorios.emplace_back(dir);
      continue;
    }
    if (falta) return faltaValor(argv[i]);
    if (!arg.empty() && arg[0] == '-') {
      antes.push_back(argv[i]);
      if (std::find(std::begin(CON_VALOR), std::end(CON_VALOR), arg) != std::end(CON_VALOR) && i + 1 < argc)
        antes.push_back(argv[++i]);
      continue;
    }
    const Orden* orden = ordenDe(arg);
    if (!orden) return malUso(std::string("orden desconocida: ") + argv[i]);
    antes.insert(antes.end(), argv + i + 1, argv + argc);
    return ejecutarOrden(*orden, static_cast<int>(antes.size()), antes.data(), 0, opciones);
  }
  if (!antes.empty()) return malUso(std::string("falta la orden tras la opcion ") + antes.front());
  std::fputs(USO, stderr);
  return FALLO;
}
