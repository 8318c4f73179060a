// The foreground check every part of the terminal layer makes before it
// touches the terminal: from the background a mode change or a write would
// land on the shell's terminal, or stop the program.
#pragma once

namespace consola {

// Whether the program's process group has the terminal open on `descriptor`
// in the foreground; true as well when that terminal is not the program's
// controlling one (no job control applies). Async-signal-safe.
bool enPrimerPlano(int descriptor);

}  // namespace consola
