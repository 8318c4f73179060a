#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time, starting
# from its seed inputs. Fails on the first crash, sanitizer report or broken
# property; the input that caused it is left in the build directory.
#
#   tests/hostil/fuzz.sh [build directory]       (default build-fuzz)
#   FUZZ_SEGUNDOS=600 tests/hostil/fuzz.sh       (longer runs by hand)
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
destino="$(mkdir -p "${1:-build-fuzz}" && cd "${1:-build-fuzz}" && pwd)"
segundos="${FUZZ_SEGUNDOS:-60}"
hostil="$raiz/tests/hostil"

banderas=(-std=c++20 -g -O1 -Wall -Wextra
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
          -I"$raiz/datos" -I"$raiz/consola")

compilar() {  # target, sources...
  local objetivo=$1; shift
  clang++ "${banderas[@]}" "$@" -o "$destino/$objetivo"
}

compilar teclas_fuzz "$hostil/teclas_fuzz.cpp" "$raiz/consola/teclas.cpp" "$raiz/consola/editor.cpp" \
  "$raiz/datos/codificacion.cpp"
# The field rules are pure: their target links them alone, no terminal.
compilar validado_fuzz "$hostil/validado_fuzz.cpp" "$raiz/datos/reglas.cpp"

# importar's CSV and JSON Lines readers, with the JSON reader and the UTF-8
# decoding they use.
compilar lectores_fuzz -I"$raiz/registro" "$hostil/lectores_fuzz.cpp" "$raiz/registro/lectores.cpp" \
  "$raiz/datos/json.cpp" "$raiz/datos/codificacion.cpp"

correr() {  # target, seed directory, extra options...
  local objetivo=$1 semillas=$2; shift 2
  local corpus="$destino/corpus-$objetivo"
  mkdir -p "$corpus"
  echo "== $objetivo: ${segundos} s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$destino/$objetivo" -max_total_time="$segundos" -max_len=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$destino/$objetivo-" "$@" "$corpus" "$semillas"
}

correr teclas_fuzz "$hostil/semillas/teclas" -dict="$hostil/teclas.dict"
correr validado_fuzz "$hostil/semillas/validado"
# Rows up to past the longest a row may be (4 KiB), so the cut is reached.
correr lectores_fuzz "$hostil/semillas/lectores" -max_len=12000
