// Option 5: the deletion of a student and the rewrite of the student file.
#pragma once

inline constexpr int LARGO_CODIGO_BORRAR = 9;  // a student code's length

// The code typed for the last deletion; kept until the next one.
extern char codigoBorrar[LARGO_CODIGO_BORRAR + 1];

// Rewrites the student file without every record whose code is codigoBorrar,
// through "TEMPORAL.txt" renamed over it in one step. True when the rename
// was made; otherwise the student file is as it was and the user was told.
bool depurarArchivo();
