/*
 * Parses the command line and runs the order it names. ejecutar() reads the options before the
 * order's word, finds the word in ORDENES and hands the rest to ejecutarOrden(), which adds to the
 * same Opciones and calls the order's function once the argument count matches. Usage errors found
 * while parsing go through malUso() and return FALLO before an order runs. Parsing just collects
 * the -C directories; entrarAlRegistro() enters them when called, so paths opened before that call
 * are still relative to the starting directory.
 */
#include "ordenes.h"

#include "codificacion.h"
#include "mensajes.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Goes to standard output when asked for with --help, and to standard error when the command line
// names no order.
constexpr const char* USO =
    "uso: registro [-C DIR] ORDEN [OPCIONES] [ARGUMENTOS]\n"
    "\n"
    "Ordenes:\n"
    "  buscar TEXTO                        alumnos cuyo codigo, apellido o nombre contiene TEXTO\n"
    "  boletin CODIGO                      datos y notas de un alumno, con su promedio\n"
    "  exportar alumnos|cursos|notas       el archivo entero\n"
    "  importar alumnos|cursos|notas ARCHIVO\n"
    "                                      agrega las filas de ARCHIVO ('-': la entrada estandar),\n"
    "                                      todas o ninguna\n"
    "  verificar                           revisa los tres archivos del registro\n"
    "\n"
    "Opciones:\n"
    "  -C DIR            trabaja sobre el registro del directorio DIR (el ARCHIVO de\n"
    "                    importar se busca igual desde el directorio actual)\n"
    "  --formato FORMA   texto (por omision), csv o json; importar lee csv (por omision) o json\n"
    "  --simular         importar: revisa las filas sin guardar nada\n"
    "  --help            esta ayuda; 'registro ORDEN --help' da la de una orden\n"
    "  --version         la version del programa\n"
    "\n"
    "Estado de salida: 0 hecho; 1 datos con problemas, filas rechazadas o nada encontrado;\n"
    "2 uso incorrecto o un archivo que no se puede leer o escribir.\n";

using FuncionOrden = int (*)(const Opciones&);

// One row of the command table. `argumentos` is an exact count, and an option whose flag is false
// is refused as unknown for that order.
struct Orden {
  const char* palabra;
  FuncionOrden funcion;
  std::size_t argumentos;  // how many it takes
  bool conFormato;
  bool conSimular;
  const char* ayuda;
};

// ordenDe() finds an order only through its row here. USO is a separate text, so a change to an
// order's options or arguments touches both, besides its own help.
constexpr Orden ORDENES[] = {
    {"buscar", buscar, 1, true, false,
     "uso: registro buscar [--formato texto|csv|json] TEXTO\n"
     "\n"
     "Muestra cada alumno cuyo codigo, apellido o nombre contiene TEXTO (las letras\n"
     "sin distinguir mayusculas de minusculas), en el orden guardado: codigo, apellido,\n"
     "nombre y edad. Estado 1 cuando no hay ninguno.\n"},
    {"boletin", boletin, 1, true, false,
     "uso: registro boletin [--formato texto|csv|json] CODIGO\n"
     "\n"
     "El boletin de un alumno: codigo, apellido, nombre y edad; luego cada registro de\n"
     "notas de ese codigo en el orden ingresado, con el codigo, el nombre y los creditos\n"
     "del curso, las cinco notas y su promedio simple con dos decimales. Las notas de un\n"
     "codigo sin alumno se muestran igual, como de un alumno no registrado. Estado 1\n"
     "cuando el codigo no tiene alumno ni notas.\n"},
    {"exportar", exportar, 1, true, false,
     "uso: registro exportar [--formato texto|csv|json] alumnos|cursos|notas\n"
     "\n"
     "Escribe el archivo entero: en CSV (RFC 4180, una fila de nombres de campo) o en\n"
     "JSON Lines (un objeto por registro), en UTF-8, sin perder ni cambiar nada guardado.\n"
     "Un registro incompleto al final se omite y se avisa (estado 1).\n"},
    {"importar", importar, 2, true, true,
     "uso: registro importar [--formato csv|json] [--simular] alumnos|cursos|notas ARCHIVO\n"
     "\n"
     "Agrega las filas de ARCHIVO ('-': la entrada estandar), en CSV con fila de nombres\n"
     "(columnas en cualquier orden) o en JSON Lines. Cada fila pasa las mismas reglas que\n"
     "las pantallas de ingreso; un codigo de alumno o de curso ya guardado o repetido se\n"
     "rechaza. Si alguna fila se rechaza no se guarda nada y se lista cada fila rechazada\n"
     "con su numero de linea y el motivo (estado 1); si no, se guardan todas, en orden.\n"
     "--simular solo revisa.\n"},
    {"verificar", verificar, 0, false, false,
     "uso: registro verificar\n"
     "\n"
     "Lee los tres archivos y escribe una linea por problema, con el archivo, el numero\n"
     "de registro y su posicion en bytes, y un resumen al final. Solo lee: no bloquea ni\n"
     "cambia nada. Estado 0 sin problemas, 1 con alguno.\n"},
};

}  // namespace

// Returns FALLO so that a caller can report and leave in one statement; claseDeArgumento() wants
// just the message and drops the status.
int malUso(const std::string& texto) {
  avisar(texto);
  avisar("pruebe 'registro --help'");
  return FALLO;
}

namespace {

int faltaValor(const char* opcion) { return malUso(std::string("falta el valor de la opcion ") + opcion); }

int imprimir(const char* texto) {
  std::fputs(texto, stdout);
  // The text may still be in the buffer after fputs(); flushing here lets a write that fails now
  // become FALLO instead of passing unnoticed at exit.
  return std::fflush(stdout) == 0 ? HECHO : FALLO;
}

const Orden* ordenDe(std::string_view palabra) {
  for (const Orden& orden : ORDENES)
    if (palabra == orden.palabra) return &orden;
  return nullptr;
}

bool leerFormato(std::string_view texto, Opciones& opciones) {
  if (texto == "texto")
    opciones.formato = Formato::Texto;
  else if (texto == "csv")
    opciones.formato = Formato::Csv;
  else if (texto == "json")
    opciones.formato = Formato::Json;
  else
    return false;
  // Tells an explicit "--formato texto" from the default, which leaves the same value in
  // `formato`. A refused text returns earlier and changes nothing.
  opciones.formatoDado = true;
  return true;
}

// The value of an option given as "--opcion VALOR", "--opcion=VALOR" or,
// for a one-letter one, "-CVALOR"; nullptr when it is not this option.
const char* valorDe(int argc, char** argv, int& i, std::string_view opcion, bool& falta) {
  const std::string_view arg = argv[i];
  // Cleared on each call, so after a nullptr the caller can tell a missing value (true) from an
  // argument that is not this option (false).
  falta = false;
  if (arg == opcion) {
    if (i + 1 >= argc) {
      // `i` stays on the option, so the caller's message can name it with argv[i].
      falta = true;
      return nullptr;
    }
    // Moves the caller's `i` onto the value, and the loop's own ++i then passes it. The value is
    // taken whatever it looks like, even with a leading '-'.
    return argv[++i];
  }
  // With "--formato=csv" the name is 9 characters and the value starts at 10. "--formato=" gives
  // an empty value, not nullptr, and leerFormato() then refuses it.
  if (opcion.size() > 2 && arg.size() > opcion.size() && arg.substr(0, opcion.size()) == opcion &&
      arg[opcion.size()] == '=')
    return argv[i] + opcion.size() + 1;
  // The rest of the word is the value as it stands: "-Cdatos" gives "datos", and "-C=datos" gives
  // "=datos".
  if (opcion.size() == 2 && arg.size() > 2 && arg.substr(0, 2) == opcion) return argv[i] + 2;
  return nullptr;
}

// Options and arguments after the order's word.
int ejecutarOrden(const Orden& orden, int argc, char** argv, int i, Opciones& opciones) {
  bool soloArgumentos = false;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is an argument because importar takes it for the standard input. An empty word is
    // kept too, and counts as an argument.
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
      // Joins the same list as any -C before the order's word: "-C a buscar -C b X" enters a, then
      // b.
      opciones.directorios.emplace_back(dir);
    } else if (falta) {
      return faltaValor(argv[i]);
    } else if (const char* forma = orden.conFormato ? valorDe(argc, argv, i, "--formato", falta) : nullptr) {
      if (!leerFormato(forma, opciones)) return malUso(std::string("formato desconocido: ") + forma);
    } else if (falta) {
      // For an order without formats valorDe() is not called and `falta` stays false, so
      // "verificar --formato" ends below as an unknown option.
      return faltaValor(argv[i]);
    } else if (orden.conSimular && arg == "--simular") {
      opciones.simular = true;
    } else {
      return malUso(std::string("opcion desconocida para ") + orden.palabra + ": " + argv[i]);
    }
  }
  // Checked after the whole line is read, so --help works without the arguments. "buscar ana luz"
  // gives "buscar lleva 1 argumento, no 2".
  if (opciones.argumentos.size() != orden.argumentos)
    return malUso(std::string(orden.palabra) + " lleva " + cantidad(orden.argumentos, "argumento", "argumentos") +
                  ", no " + std::to_string(opciones.argumentos.size()));
  return orden.funcion(opciones);
}

}  // namespace

const Clase* claseDeArgumento(const std::string& palabra) {
  const Clase* clase = claseDe(palabra);
  // The message is already out when the caller gets nullptr, so it need not print another.
  if (!clase) malUso("tipo de registro desconocido: " + palabra + " (alumnos, cursos o notas)");
  return clase;
}

std::string latin1DeArgumento(const std::string& argumento) {
  std::string texto;
  // Here nullptr means the conversion succeeded; on any other result `texto` is dropped and the
  // argument's bytes are returned untouched.
  if (utf8ALatin1(argumento, texto) == nullptr) return texto;
  return argumento;  // not UTF-8: taken as the register's own bytes
}

bool entrarAlRegistro(const Opciones& opciones) {
  // Each relative directory is resolved from the one entered before it, so a second call would
  // apply them again from there. With no -C the process stays where it is; after a failure it
  // stays in the last directory entered.
  for (const std::string& directorio : opciones.directorios) {
    if (chdir(directorio.c_str()) != 0) {
      avisar("no se puede entrar en el directorio " + directorio + ": " + std::strerror(errno));
      return false;
    }
  }
  return true;
}

int ejecutar(int argc, char** argv) {
  Opciones opciones;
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
    // A lone "-" is refused here as an option, while an empty word goes on to ordenDe() and is
    // refused as an unknown order.
    if (!arg.empty() && arg[0] == '-') return malUso(std::string("opcion desconocida: ") + argv[i]);
    const Orden* orden = ordenDe(arg);
    if (!orden) return malUso(std::string("orden desconocida: ") + argv[i]);
    // The order's word ends this loop: what follows is read by that order's rules, so --help after
    // it prints the order's own help.
    return ejecutarOrden(*orden, argc, argv, i + 1, opciones);
  }
  // Reached with no words at all, or with nothing but -C options.
  std::fputs(USO, stderr);
  return FALLO;
}
