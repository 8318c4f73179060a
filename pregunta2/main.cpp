// Report over the student register.
#include "terminal.h"

int main() {
  iniciarTerminal();
  return 0;
}
