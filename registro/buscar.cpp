// buscar: the students whose code, surname or name holds a text, letters
// compared without regard to case, in one pass over the student file.
#include <array>
#include <string>
#include <string_view>

#include "lectura.h"
#include "mensajes.h"
#include "ordenes.h"

namespace {

Flujo flujo;
Salida salida;

// Each Latin-1 byte folded to lower case: A-Z and the accented capitals
// (but the multiplication sign).
constexpr std::array<unsigned char, 256> PLIEGUE = [] {
  std::array<unsigned char, 256> tabla{};
  for (int c = 0; c < 256; ++c) {
    const bool mayuscula = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    tabla[c] = static_cast<unsigned char>(mayuscula ? c + 0x20 : c);
  }
  return tabla;
}();

std::string plegado(std::string_view texto) {
  std::string resultado(texto);
  for (char& c : resultado) c = static_cast<char>(PLIEGUE[static_cast<unsigned char>(c)]);
  return resultado;
}

bool contiene(std::string_view campo, std::string_view buscado) {
  char plegadoCampo[MAXIMO_REGISTRO];
  const std::size_t largo = campo.size() < sizeof plegadoCampo ? campo.size() : sizeof plegadoCampo;
  for (std::size_t i = 0; i < largo; ++i)
    plegadoCampo[i] = static_cast<char>(PLIEGUE[static_cast<unsigned char>(campo[i])]);
  return std::string_view(plegadoCampo, largo).find(buscado) != std::string_view::npos;
}

bool coincide(const unsigned char* registro, std::string_view buscado) {
  for (std::size_t i = 0; i < ALUMNOS.cuantos; ++i) {
    const Campo& campo = ALUMNOS.campos[i];
    if (campo.regla != Regla::Numero && contiene(textoDe(campo, registro), buscado)) return true;
  }
  return false;
}

}  // namespace

int buscar(const Opciones& opciones) {
  const std::string buscado = plegado(latin1DeArgumento(opciones.argumentos[0]));
  if (!entrarAlRegistro(opciones)) return FALLO;
  if (!abrirParaLeer(flujo, ALUMNOS, SiNoExiste::Falla)) return FALLO;
  // A CSV reader wants the header even over no rows; a person does not.
  if (opciones.formato == Formato::Csv) imprimirCabecera(salida, opciones.formato, ALUMNOS);
  std::uint64_t encontrados = 0;
  const bool leido = recorrer(flujo, ALUMNOS, [&](const unsigned char* registro, std::uint64_t) {
    if (!coincide(registro, buscado)) return;
    if (encontrados == 0 && opciones.formato == Formato::Texto) imprimirCabecera(salida, opciones.formato, ALUMNOS);
    imprimirRegistro(salida, opciones.formato, ALUMNOS, registro);
    ++encontrados;
  });
  cerrar(flujo, false);
  if (!terminarSalida(salida) || !leido) return FALLO;
  if (encontrados == 0) {
    avisar("ningun alumno contiene \"" + opciones.argumentos[0] + "\"");
    return PROBLEMAS;
  }
  return HECHO;
}
