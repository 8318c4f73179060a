#!/usr/bin/env bash
# Installs what the tests need (as root, with apt-get), builds the project
# twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer), runs
# the whole suite on both builds, runs the stress run on GlusterFS (as root
# with /dev/fuse), checks the Debian package, and runs the fuzz targets for a
# bounded time. Every build asks for its tests, and a build in which ctest
# finds none fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

paquetes=(cmake g++ make pkg-config libgtest-dev libvterm-dev)
# The fuzz targets: clang with its sanitizer runtimes, and llvm for the
# symbolizer, so that a crash comes with a readable stack.
paquetes+=(clang libclang-rt-14-dev llvm)
# setfacl, for the test of a deletion that keeps the register's ACL.
paquetes+=(acl)
# Building and checking the Debian package and its manual pages (man-db: how
# `man` shows them with no locale and with a UTF-8 one; lintian: Debian's
# policy checks of the whole package).
paquetes+=(dpkg-dev file groff-base mandoc man-db lintian)
# The printable pages, checked in a real browser: headless Chromium prints
# them to PDF, and poppler reads the PDF back (pages, text, a rendered image).
paquetes+=(chromium poppler-utils)
source scripts/instalar.sh
instalar_faltantes "${paquetes[@]}"

trabajos=$(nproc)

# A build directory left by the README's first command (or by hand) may say
# PRUEBAS=OFF in its cache: ask for the tests explicitly every time.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRUEBAS=ON
cmake --build build -j"$trabajos"
ctest --test-dir build --output-on-failure --no-tests=error -j"$trabajos"

# The several-terminal stress run on GlusterFS volumes mounted twice (one
# brick; a replica with a brick killed halfway), as root where /dev/fuse
# exists; elsewhere it says why it was skipped.
bash tests/gluster/gluster.sh build

# The Debian package, built from the plain build and checked; as root on a
# machine without it, also installed with dpkg -i and removed with dpkg -r.
bash tests/paquete/paquete.sh build

# libFuzzer targets (clang++, ASan + UBSan) over the key decoder and the
# validated line check, each for a bounded time; a crash fails the script.
simbolizador="$(command -v llvm-symbolizer || true)"
if [ -n "$simbolizador" ]; then
  export ASAN_SYMBOLIZER_PATH="$simbolizador"
fi
bash tests/hostil/fuzz.sh build-fuzz

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DSANITIZAR=ON -DPRUEBAS=ON
cmake --build build-san -j"$trabajos"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure --no-tests=error -j"$trabajos"
