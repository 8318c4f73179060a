// Validated input read from a pipe: what a line keeps, its verdict, and the
// count of rejected lines that ends the program at the fourth of a field,
// seen as the user sees it: by the line that ends the program.
#include "validado.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// A read that ends the program where the test expects it to return would end
// the whole test binary with status 0, its failures unseen: while a test
// runs, that end is turned into a failed one.
bool enLaPrueba = false;

void finEnLaPrueba() {
  if (!enLaPrueba) return;
  const char aviso[] = "validado_test: the program ended where the test expected a read to return\n";
  [[maybe_unused]] const ssize_t escrito = write(STDERR_FILENO, aviso, sizeof aviso - 1);
  std::_Exit(1);
}

class Validado : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool anotado = std::atexit(finEnLaPrueba) == 0;
    ASSERT_TRUE(anotado);
    enLaPrueba = true;
    guardada_ = dup(STDIN_FILENO);
  }
  void TearDown() override {
    enLaPrueba = false;
    dup2(guardada_, STDIN_FILENO);
    close(guardada_);
  }

  // In the child of a death test, where the program is meant to end: its
  // closing screen goes to standard error, where the check reads it.
  static void comoElPrograma() {
    enLaPrueba = false;
    dup2(STDERR_FILENO, STDOUT_FILENO);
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

  // Once `leer` has read its lines (typed as `tecleo`) with `errores` of them
  // counted as rejected, 3 - errores more rejected lines are taken, and the
  // next one ends the program with its closing screen, status 0. A count
  // higher than `errores` ends it before the mark below is written; a lower
  // one reaches the _Exit.
  static void laCuentaEs(int errores, const std::string& tecleo, const std::function<void()>& leer) {
    std::string rechazadas;
    for (int k = errores; k < LIMITE_ERRORES; ++k) rechazadas += "x\n";
    EXPECT_EXIT(
        {
          comoElPrograma();
          teclear(tecleo + rechazadas);
          leer();
          for (int k = errores; k < LIMITE_ERRORES - 1; ++k) leerValidado('d');
          const char marca[] = "[la ultima]\n";
          if (write(STDERR_FILENO, marca, sizeof marca - 1) < 0) std::_Exit(4);
          leerValidado('d');
          std::_Exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "\\[la ultima\\].*Paso el numero maximo de errores");
  }

 private:
  int guardada_ = -1;
};

// The lines of one field, in order: each row's count of rejected lines is the
// one after it.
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
  }
  for (std::size_t fila = 0; fila < std::size(casos); ++fila) {
    SCOPED_TRACE(testing::Message() << "after \"" << casos[fila].tecleada << '"');
    std::string hasta;
    for (std::size_t i = 0; i <= fila; ++i) hasta += casos[i].tecleada + "\n";
    laCuentaEs(casos[fila].errores, hasta, [&] {
      empezarCampo();
      for (std::size_t i = 0; i <= fila; ++i) leerValidado(casos[i].tipo);
    });
  }
}

// Six rejected lines in two fields: three count, not six.
TEST_F(Validado, CadaCampoEmpiezaLaCuentaDeNuevo) {
  laCuentaEs(3, "a\nb\nc\nd\ne\nf\n", [] {
    empezarCampo();
    for (int i = 0; i < 3; ++i) leerValidado('d');
    empezarCampo();
    for (int i = 0; i < 3; ++i) leerValidado('d');
  });
}

// Without a reset between them (as at the menu), rejected lines of several
// reads add up, and the fourth ends the program with status 0 after the
// closing screen and one key.
TEST_F(Validado, LaCuartaLineaRechazadaTerminaElPrograma) {
  EXPECT_EXIT(
      {
        comoElPrograma();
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
