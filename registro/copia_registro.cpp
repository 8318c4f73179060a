#include "copia_registro.h"

#include <thread>
#include <vector>

#include "historial_archivo.h"
#include "sha256.h"

const char* const NOMBRES_COPIADOS[COPIADOS] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", ARCHIVO_HISTORIAL};

namespace {

constexpr std::string_view CABECERA =
    "# Copia de un registro, hecha por 'registro respaldo'.\n"
    "# Compruebe los archivos extraidos con: sha256sum -c MANIFIESTO.txt\n";
constexpr std::string_view FALTABA = " (no estaba en el registro: copiado vacio)";

// A whole number as the manifest writes it: digits only, no leading zero.
bool numeroDe(std::string_view texto, std::uint64_t& numero) {
  if (texto.empty() || texto.size() > 19 || (texto.size() > 1 && texto[0] == '0')) return false;
  numero = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return false;
    numero = numero * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// The line at `desde` (without its end), `desde` moved past it; false when none is left.
bool linea(std::string_view texto, std::size_t& desde, std::string_view& una) {
  const std::size_t fin = texto.find('\n', desde);
  if (fin == std::string_view::npos) return false;
  una = texto.substr(desde, fin - desde);
  desde = fin + 1;
  return true;
}

}  // namespace

std::string textoDeManifiesto(const Manifiesto& m) {
  std::string texto(CABECERA);
  for (std::size_t i = 0; i < COPIADOS; ++i)
    texto += "# " + std::string(NOMBRES_COPIADOS[i]) + ": " + std::to_string(m[i].tamano) + " bytes" +
             (m[i].faltaba ? std::string(FALTABA) : "") + "\n";
  for (std::size_t i = 0; i < COPIADOS; ++i) texto += m[i].sha256 + "  " + NOMBRES_COPIADOS[i] + "\n";
  return texto;
}

// Each line is taken apart by the one shape it may have, and the whole is
// then written again and compared: anything but what respaldo writes is
// refused, whatever it is.
std::string leerManifiesto(std::string_view texto, Manifiesto& m) {
  constexpr const char* MAL = "el manifiesto no es como lo escribe registro respaldo";
  std::size_t desde = CABECERA.size();
  std::string_view una;
  for (std::size_t i = 0; i < COPIADOS; ++i) {
    const std::string nombre = std::string("# ") + NOMBRES_COPIADOS[i] + ": ";
    if (!linea(texto, desde, una) || una.substr(0, nombre.size()) != nombre) return MAL;
    una.remove_prefix(nombre.size());
    m[i].faltaba = una.size() > FALTABA.size() && una.substr(una.size() - FALTABA.size()) == FALTABA;
    if (m[i].faltaba) una.remove_suffix(FALTABA.size());
    if (una.size() < 6 || una.substr(una.size() - 6) != " bytes" || !numeroDe(una.substr(0, una.size() - 6), m[i].tamano))
      return MAL;
  }
  for (std::size_t i = 0; i < COPIADOS; ++i) {
    if (!linea(texto, desde, una) || una.size() < 64 || !esResumenHex(una.substr(0, 64))) return MAL;
    m[i].sha256 = std::string(una.substr(0, 64));
  }
  if (textoDeManifiesto(m) != texto) return MAL;
  for (const ArchivoCopiado& a : m)
    if (a.faltaba && a.tamano != 0) return MAL;
  return {};
}

void resumenesALaVez(const std::string_view* datos, std::string* resumenes, std::size_t cuantos) {
  std::vector<std::thread> hilos;
  for (std::size_t i = 1; i < cuantos; ++i)
    hilos.emplace_back([=] { resumenes[i] = hexSha256(sha256De(datos[i])); });
  if (cuantos > 0) resumenes[0] = hexSha256(sha256De(datos[0]));
  for (std::thread& hilo : hilos) hilo.join();
}
