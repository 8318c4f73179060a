// Validated input read from a pipe: what a line keeps, its verdict, and the
// count of rejected lines that ends the program at the fourth of a field.
#include "validado.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class Validado : public ::testing::Test {
 protected:
  void SetUp() override { guardada_ = dup(STDIN_FILENO); }
  void TearDown() override {
    dup2(guardada_, STDIN_FILENO);
    close(guardada_);
  }

  // Standard input becomes a pipe that holds `bytes` and then ends.
  static void teclear(const std::string& bytes) {
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    ASSERT_EQ(write(tubo[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(tubo[1]);
    dup2(tubo[0], STDIN_FILENO);
    close(tubo[0]);
  }

 private:
  int guardada_ = -1;
};

// The lines of one field, in order: each row's count is the one after it.
TEST_F(Validado, LineasDeUnCampo) {
  const struct {
    std::string tecleada;
    char tipo;
    std::string guardada;
    bool valida;
    int errores;
  } casos[] = {
      {"12345678901234", 'd', "1234567890", true, 0},  // kept to ten characters
      {"123456789012ab", 'd', "1234567890", true, 0},  // what is dropped is not checked
      {"ab\rc", 'l', "abc", true, 0},                  // carriage returns dropped
      {std::string("ab\0cd", 5), 'l', "ab", true, 0},  // the line ends at a NUL
      {"", 'd', "", true, 0},
      {"", 'l', "", true, 0},
      {"Ana Maria", 'l', "Ana Maria", false, 1},
      {"Nu\xf1"
       "ez",
       'l',
       "Nu\xf1"
       "ez",
       false, 2},
      {"5 ", 'd', "5 ", false, 3},
      {"60", 'd', "60", true, 3},  // a good line after three bad ones: the count stays
  };
  std::string entrada;
  for (const auto& c : casos) entrada += c.tecleada + "\n";
  teclear(entrada);
  empezarCampo();
  for (const auto& c : casos) {
    const LineaLeida linea = leerValidado(c.tipo);
    EXPECT_EQ(std::string(linea.texto), c.guardada) << c.tecleada;
    EXPECT_EQ(linea.largo, c.guardada.size()) << c.tecleada;
    EXPECT_EQ(linea.valida, c.valida) << c.tecleada;
    EXPECT_EQ(erroresContados(), c.errores) << c.tecleada;
  }
}

TEST_F(Validado, CadaCampoEmpiezaLaCuentaDeNuevo) {
  teclear("a\nb\nc\nd\ne\nf\n");
  empezarCampo();
  for (int i = 0; i < 3; ++i) leerValidado('d');
  empezarCampo();
  for (int i = 0; i < 3; ++i) leerValidado('d');
  EXPECT_EQ(erroresContados(), 3);
}

// Without a reset between them (as at the menu), rejected lines of several
// reads add up, and the fourth ends the program with status 0 after the
// closing screen and one key.
TEST_F(Validado, LaCuartaLineaRechazadaTerminaElPrograma) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the closing screen, where the check can read it
        teclear("1\nx\n2\n7\nz\nw\nk");
        empezarCampo();
        leerValidado('d');
        leerValidado('d');
        leerValidado('d');
        leerValidado('l');
        leerValidado('d');
        leerValidado('d');  // the fourth rejected line
        std::_Exit(3);      // not reached
      },
      ::testing::ExitedWithCode(0), "Paso el numero maximo de errores\\.\\.\\.\\.\\.Vuelva otro dia");
}

}  // namespace
