# What every benchmark script does first, sourced by them: with RAIZ (the
# checkout), OBRA (the scratch directory) and JOBS set, builds the programs
# (Release, without tests) into $OBRA/programas unless BINARIOS names them,
# and the tools of bench/ into $OBRA/herramientas; OBRA and BINARIOS are
# left as absolute paths, H as the tools' directory.
compilar_banco() {
  mkdir -p "$OBRA"
  OBRA=$(cd "$OBRA" && pwd)
  echo "== Compilando (Release) en $OBRA"
  if [ -z "${BINARIOS:-}" ]; then
    cmake -S "$RAIZ" -B "$OBRA/programas" -DCMAKE_BUILD_TYPE=Release -DPRUEBAS=OFF >/dev/null
    cmake --build "$OBRA/programas" -j"$JOBS" >/dev/null
    BINARIOS=$OBRA/programas/bin
  fi
  BINARIOS=$(cd "$BINARIOS" && pwd)
  cmake -S "$RAIZ/bench" -B "$OBRA/herramientas" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$OBRA/herramientas" -j"$JOBS" >/dev/null
  H=$OBRA/herramientas
}
