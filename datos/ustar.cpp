#include "ustar.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::size_t BLOQUE = 512;

// A header field: where it starts in the block and how many bytes it holds.
struct Campo {
  std::size_t posicion, largo;
};
constexpr Campo NOMBRE{0, 100};
constexpr Campo MODO{100, 8};
constexpr Campo UID{108, 8};
constexpr Campo GID{116, 8};
constexpr Campo TAMANO{124, 12};
constexpr Campo FECHA{136, 12};
constexpr Campo SUMA{148, 8};
constexpr Campo TIPO{156, 1};
constexpr Campo MARCA{257, 8};  // the magic "ustar\0" and the version "00"
constexpr Campo DISPOSITIVO_MAYOR{329, 8};
constexpr Campo DISPOSITIVO_MENOR{337, 8};
constexpr Campo PREFIJO{345, 155};

constexpr std::string_view MARCA_USTAR{"ustar\0" "00", 8};
constexpr std::uint64_t MAXIMO_DE_12 = 077777777777;  // the largest value of an 11-digit field

// Zeros for padding and for the end blocks.
constexpr char CEROS[2 * BLOQUE] = {};

std::string_view campoDe(std::string_view bloque, Campo campo) { return bloque.substr(campo.posicion, campo.largo); }

// The header's checksum: the sum of its bytes taken unsigned, with the
// checksum's own field counted as spaces.
std::uint64_t sumaDe(std::string_view bloque) {
  std::uint64_t suma = ' ' * SUMA.largo;
  for (std::size_t i = 0; i < BLOQUE; ++i)
    if (i < SUMA.posicion || i >= SUMA.posicion + SUMA.largo) suma += static_cast<unsigned char>(bloque[i]);
  return suma;
}

bool esVacio(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// Why the reader refuses `nombre`, a name with its prefix joined; nullptr
// when it is a flat name.
const char* motivoDelNombre(std::string_view nombre) {
  if (nombre.empty()) return "nombre vacio";
  if (nombre.front() == '/') return "ruta absoluta";
  for (std::size_t desde = 0; desde <= nombre.size();) {
    const std::size_t hasta = std::min(nombre.find('/', desde), nombre.size());
    if (nombre.substr(desde, hasta - desde) == "..") return "nombre con '..'";
    desde = hasta + 1;
  }
  if (nombre.find('/') != std::string_view::npos) return "nombre con '/'";
  if (nombre == ".") return "nombre '.' no admitido";
  return nullptr;
}

// ---- Writing ----

// `valor` in octal, zero-filled to all but the field's last byte, which is NUL.
void escribirOctal(char* bloque, Campo campo, std::uint64_t valor) {
  char* fin = bloque + campo.posicion + campo.largo - 1;
  *fin = '\0';
  for (char* p = fin; p-- > bloque + campo.posicion; valor >>= 3) *p = static_cast<char>('0' + (valor & 7));
}

void rellenar(Salida& salida, std::size_t largo) { agregar(salida, std::string_view(CEROS, largo)); }

// ---- Reading ----

// A numeric field: octal digits from its first byte, then only spaces or
// NULs to its end. Nothing when it is anything else (empty, signed, leading
// spaces, GNU's base 256).
std::optional<std::uint64_t> octalDe(std::string_view campo) {
  std::uint64_t valor = 0;  // at most 12 digits: no overflow
  std::size_t i = 0;
  for (; i < campo.size() && campo[i] >= '0' && campo[i] <= '7'; ++i) valor = valor * 8 + (campo[i] - '0');
  if (i == 0) return std::nullopt;
  for (; i < campo.size(); ++i)
    if (campo[i] != '\0' && campo[i] != ' ') return std::nullopt;
  return valor;
}

// A text field up to its first NUL; nothing when a byte other than NUL
// follows that, something the name would otherwise hide.
std::optional<std::string_view> textoDe(std::string_view campo) {
  const std::string_view texto = campo.substr(0, campo.find('\0'));
  if (!esVacio(campo.substr(texto.size()))) return std::nullopt;
  return texto;
}

const char* leerNombre(std::string_view bloque, std::string& nombre) {
  const auto prefijo = textoDe(campoDe(bloque, PREFIJO));
  const auto propio = textoDe(campoDe(bloque, NOMBRE));
  if (!prefijo || !propio) return "nombre con bytes tras su final";
  nombre = prefijo->empty() ? std::string(*propio) : std::string(*prefijo) + "/" + std::string(*propio);
  return motivoDelNombre(nombre);
}

// The entry a non-zero header describes, and the size of its data; the
// reason it is refused otherwise.
const char* leerBloqueDeCabecera(std::string_view bloque, EntradaUstar& entrada, std::uint64_t& tamano) {
  const auto suma = octalDe(campoDe(bloque, SUMA));
  if (!suma || *suma != sumaDe(bloque)) return "cabecera con suma de control erronea";
  if (campoDe(bloque, MARCA) != MARCA_USTAR) return "cabecera sin la marca ustar";
  const char tipo = bloque[TIPO.posicion];
  if (tipo != '0' && tipo != '\0') return "tipo de entrada no admitido (solo archivos)";
  if (const char* motivo = leerNombre(bloque, entrada.nombre)) return motivo;
  const auto modo = octalDe(campoDe(bloque, MODO));
  if (!modo) return "modo no octal";
  if (*modo > 07777) return "modo con bits que no son permisos";
  const auto largo = octalDe(campoDe(bloque, TAMANO));
  if (!largo) return "tamano no octal";
  const auto fecha = octalDe(campoDe(bloque, FECHA));
  if (!fecha) return "fecha no octal";
  entrada.modo = static_cast<mode_t>(*modo);
  entrada.fecha = static_cast<std::int64_t>(*fecha);
  tamano = *largo;
  return nullptr;
}

LecturaUstar rechazo(const char* motivo, std::size_t posicion) { return LecturaUstar{{}, motivo, posicion}; }

// From the first zero block at `posicion` on: a second one, then nothing
// but zero blocks (tar pads an archive to its record size with them).
LecturaUstar leerFinal(std::string_view archivo, std::size_t posicion, LecturaUstar lectura) {
  const std::string_view tras = archivo.substr(posicion + BLOQUE);
  if (tras.empty()) return rechazo("falta el final del archivo", posicion + BLOQUE);
  if (tras.size() < BLOQUE) return rechazo("archivo cortado", posicion + BLOQUE);
  if (!esVacio(tras.substr(0, BLOQUE))) return rechazo("bloque vacio en medio del archivo", posicion);
  const std::string_view resto = tras.substr(BLOQUE);
  const std::size_t basura = std::min(resto.find_first_not_of('\0'), resto.size() / BLOQUE * BLOQUE);
  if (basura < resto.size())
    return rechazo("datos tras el final del archivo", posicion + 2 * BLOQUE + basura / BLOQUE * BLOQUE);
  return lectura;
}

}  // namespace

bool empezarArchivoUstar(EscritorUstar& escritor, const ArchivoUstar& archivo, std::uint64_t tamano) {
  const bool nombreLegible = archivo.nombre.size() <= NOMBRE.largo &&
                             archivo.nombre.find('\0') == std::string_view::npos && !motivoDelNombre(archivo.nombre);
  if (escritor.faltan > 0 || !nombreLegible || tamano > MAXIMO_DE_12) return false;
  char bloque[BLOQUE] = {};
  archivo.nombre.copy(bloque + NOMBRE.posicion, archivo.nombre.size());
  escribirOctal(bloque, MODO, archivo.modo & 07777);
  escribirOctal(bloque, UID, 0);
  escribirOctal(bloque, GID, 0);
  escribirOctal(bloque, TAMANO, tamano);
  escribirOctal(bloque, FECHA, static_cast<std::uint64_t>(std::clamp<std::int64_t>(archivo.fecha, 0, MAXIMO_DE_12)));
  bloque[TIPO.posicion] = '0';
  MARCA_USTAR.copy(bloque + MARCA.posicion, MARCA.largo);
  escribirOctal(bloque, DISPOSITIVO_MAYOR, 0);
  escribirOctal(bloque, DISPOSITIVO_MENOR, 0);
  // Six digits, a NUL and a space, as tar writes it.
  escribirOctal(bloque, {SUMA.posicion, SUMA.largo - 1}, sumaDe(std::string_view(bloque, BLOQUE)));
  bloque[SUMA.posicion + SUMA.largo - 1] = ' ';
  agregar(escritor.salida, std::string_view(bloque, BLOQUE));
  escritor.faltan = escritor.tamano = tamano;
  return true;
}

bool agregarDatosUstar(EscritorUstar& escritor, std::string_view parte) {
  if (parte.size() > escritor.faltan) return false;
  agregar(escritor.salida, parte);
  escritor.faltan -= parte.size();
  if (escritor.faltan == 0 && !parte.empty()) rellenar(escritor.salida, (BLOQUE - escritor.tamano % BLOQUE) % BLOQUE);
  return true;
}

bool escribirArchivoUstar(EscritorUstar& escritor, const ArchivoUstar& archivo, std::string_view datos) {
  return empezarArchivoUstar(escritor, archivo, datos.size()) && agregarDatosUstar(escritor, datos);
}

bool terminarUstar(EscritorUstar& escritor) {
  if (escritor.faltan > 0) return false;
  rellenar(escritor.salida, 2 * BLOQUE);
  return true;
}

LecturaUstar leerUstar(std::string_view archivo) {
  LecturaUstar lectura;
  std::unordered_set<std::string> vistos;
  for (std::size_t posicion = 0;;) {
    const std::string_view resto = archivo.substr(posicion);
    if (resto.empty()) return rechazo("falta el final del archivo", posicion);
    if (resto.size() < BLOQUE) return rechazo("archivo cortado", posicion);
    const std::string_view bloque = resto.substr(0, BLOQUE);
    if (esVacio(bloque)) return leerFinal(archivo, posicion, std::move(lectura));

    EntradaUstar entrada;
    std::uint64_t tamano = 0;
    if (const char* motivo = leerBloqueDeCabecera(bloque, entrada, tamano)) return rechazo(motivo, posicion);
    if (!vistos.insert(entrada.nombre).second) return rechazo("nombre repetido", posicion);
    const std::uint64_t relleno = (BLOQUE - tamano % BLOQUE) % BLOQUE;
    if (tamano + relleno > resto.size() - BLOQUE) return rechazo("archivo cortado", posicion);
    entrada.datos = resto.substr(BLOQUE, tamano);
    if (!esVacio(resto.substr(BLOQUE + tamano, relleno)))
      return rechazo("relleno no vacio tras los datos", posicion + BLOQUE + tamano / BLOQUE * BLOQUE);
    lectura.entradas.push_back(std::move(entrada));
    posicion += BLOQUE + tamano + relleno;
  }
}
