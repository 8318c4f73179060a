#!/usr/bin/env bash
# One change to the register against the floor of the same change and against
# the same change made in SQLite.
#
#   bash bench/cambios.sh
#
# Builds the programs (Release, without tests) unless BINARIOS names them, and
# the tools of bench/, sqlite_cambio among them (libsqlite3-dev: installed with
# apt-get when the script runs as root and it is missing; without it the SQLite
# rows are left out). Writes a register of GRANDE students, CURSOS courses and
# NOTAS grades (fixed seed) whose history holds one correction, as a register
# in use does, and prints the median of VECES runs of:
#   1. registro corregir alumnos CODIGO apellido=APELLIDO;
#   2. registro corregir alumnos CODIGO codigo=NUEVO, which moves the student's
#      grades (CODIGO is the student of the first grade record);
#   3. registro importar alumnos of a CSV of one row;
#   4. one entry in pregunta1 (its keys waiting in a pipe);
#   each beside bench/piso_cambio (the same change by the least a journaled
#   change must do: the record files it leaves are compared with the real
#   order's with cmp before timing) and bench/sqlite_cambio (the same data in
#   SQLite, an index on each key, synchronous=FULL, the rollback journal and
#   then WAL): wall time, CPU time, peak memory, and registro's over each;
#   5. registro historial, text and JSON, after an import of GRANDE rows into
#      an empty register, against bench/piso_historial (a streaming read that
#      writes the same bytes, compared with cmp);
#   6. registro importar of GRANDE rows into an empty register (medians of
#      VECES_IMPORTAR), beside the floor and SQLite: above all its peak memory;
#   7. a one-row import into registers of each size of CRECE (students), each
#      with a history of one correction: what registro spends beyond the
#      floor's scan of the same file, per million students;
#   8. registro deshacer of a one-record correction and of a one-student
#      deletion, each beside the change itself, and of imports of each size
#      of DESHACER_FILAS rows into an empty register: per million rows;
#   9. registro respaldo of the register beside tar -cf of its four files,
#      and registro restaurar of that copy beside tar -xf and sha256sum -c.
# Each run of a change starts from a fresh copy of the register (or of the
# database), made and synced before the clock starts; the register is in the
# page cache for every run (it was just written).
#
# Settings (environment):
#   OBRA     scratch directory for builds and data (default ${TMPDIR:-/tmp}/registro-cambios),
#            on a real disk (not tmpfs) and without blanks in its path
#   BINARIOS directory holding already built pregunta1 and registro to measure
#   VECES    timed runs per figure (default 7), after one untimed run
#   GRANDE   students of the register (default 1000000); also the rows of 5 and 6
#   CURSOS   courses (default 10000)
#   NOTAS    grades (default GRANDE)
#   CRECE    register sizes of section 7 (default "100000 1000000 10000000")
#   VECES_IMPORTAR timed runs per figure in sections 6 and 7 (default 3)
#   DESHACER_FILAS import sizes of section 8 (default "100000 1000000")
#   SECCIONES sections to run (default "1 2 3 4 5 6 7 8 9")
#   JOBS     parallel build jobs (default 2)
#
# Beside each change, the number of fsync and fdatasync calls it makes
# (counted under strace in one more run, when strace is installed).
# Each figure is given as wall time and as CPU time (user + system of the
# child): a synced write waits for the disk in wall time and costs little CPU,
# so the two tell different things here: the CPU is the work, the wall time
# the work plus the waits for the disk.
set -euo pipefail

RAIZ=$(cd "$(dirname "$0")/.." && pwd)
OBRA=${OBRA:-${TMPDIR:-/tmp}/registro-cambios}
VECES=${VECES:-7}
GRANDE=${GRANDE:-1000000}
CURSOS=${CURSOS:-10000}
NOTAS=${NOTAS:-$GRANDE}
CRECE=${CRECE:-"100000 1000000 10000000"}
VECES_IMPORTAR=${VECES_IMPORTAR:-3}
DESHACER_FILAS=${DESHACER_FILAS:-"100000 1000000"}
SECCIONES=${SECCIONES:-"1 2 3 4 5 6 7 8 9"}
JOBS=${JOBS:-2}
APELLIDO=Gomez

quiere() { [[ " $SECCIONES " == *" $1 "* ]]; }

[[ "$OBRA" != *[[:space:]]* ]] || { echo "OBRA no puede llevar blancos: $OBRA" >&2; exit 2; }
command -v cmake >/dev/null || { echo "falta cmake (apt-get install cmake)" >&2; exit 1; }
# SQLite's headers, for sqlite_cambio only: installed as the test scripts
# install what they need.
if [ "$(id -u)" -eq 0 ]; then
  source "$RAIZ/scripts/instalar.sh"
  instalar_faltantes libsqlite3-dev || echo "(no se pudo instalar libsqlite3-dev: sin filas de SQLite)" >&2
fi

source "$RAIZ/bench/compilar.sh"
compilar_banco
R=$BINARIOS/registro
P1=$BINARIOS/pregunta1
GENERAR=$H/generar
MEDIR=$H/medir
PISO=$H/piso_cambio
PISO_HISTORIAL=$H/piso_historial
SQLITE=$H/sqlite_cambio
[ -x "$SQLITE" ] || { SQLITE=; echo "(sin sqlite_cambio: falta libsqlite3-dev; las filas de SQLite no se miden)" >&2; }

# The checkout a binary was built from, and its commit; "+" when its code
# had changes not committed.
commitDe() {
  local arbol
  arbol=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) || { echo '?'; return; }
  echo "$(git -C "$arbol" rev-parse --short HEAD)$(git -C "$arbol" diff --quiet HEAD -- datos consola pregunta1 pregunta2 registro ||
    echo ' (con cambios sin confirmar en el codigo)')"
}
echo "== Maquina"
echo "fecha:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "programas: $BINARIOS (commit $(commitDe "$BINARIOS"))"
echo "banco:    $(git -C "$RAIZ" rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "nproc:    $(nproc)"
echo "cpu:      $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "memoria:  $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "disco:    $(findmnt -no SOURCE,FSTYPE -T "$OBRA" | tr -s ' ')"
echo "carga:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "compilador: $(c++ --version | head -1)"
echo "nucleo:   $(uname -r)"
[ -n "$SQLITE" ] && echo "sqlite:   $(dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null || echo '?')"

# medir prints: median_ms median_peak_kib min_ms max_ms median_cpu_ms
ms() { cut -d' ' -f1 <<<"$1"; }
cpu() { cut -d' ' -f5 <<<"$1"; }
mib() { awk '{printf "%.1f", $2 / 1024}' <<<"$1"; }
razon() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# A register with a history of one correction, as a register in use has one:
# every change below appends to it. Made by the registro measured.
conHistoria() {  # directory, a stored code
  (cd "$1" && rm -f HISTORIAL.txt && "$R" corregir alumnos "$2" nombre=Historia >/dev/null)
}

# ------------------------------------------------------------------ the register
DATOS=$OBRA/datos
REGISTRO=$DATOS/registro
mkdir -p "$REGISTRO"
codigos=$("$GENERAR" "$GRANDE" "$REGISTRO/ALUMNO.txt")
MEDIO=$(sed -n 1p <<<"$codigos")
NUEVO=$(sed -n 2p <<<"$codigos")
"$GENERAR" cursos "$CURSOS" "$REGISTRO/CURSO.txt"
"$GENERAR" notas "$NOTAS" "$REGISTRO/NOTAALUMNO.txt" "$REGISTRO/ALUMNO.txt" "$REGISTRO/CURSO.txt"
conHistoria "$REGISTRO" "$MEDIO"
# The student of the first grade record: one with grades to move.
CODIGO=$(head -c 9 "$REGISTRO/NOTAALUMNO.txt")
GRADOS=$( (cd "$REGISTRO" && "$R" exportar --formato csv notas) | grep -c "^$CODIGO,")
UNA=$OBRA/una-fila.csv
printf 'codigo,apellido,nombre,edad\r\n%s,Perez,Ana,30\r\n' "$NUEVO" >"$UNA"
ALTA="1\n${NUEVO}Perez\nAna\n30\nNx0\n"
echo "registro: $GRANDE alumnos, $CURSOS cursos, $NOTAS notas; alumno corregido $CODIGO ($GRADOS notas), codigo nuevo $NUEVO"

# The same data in SQLite, once per journal mode; loaded after the
# correction of the history, so both hold the same records.
declare -A BASES=()
if [ -n "$SQLITE" ]; then
  for modo in delete wal; do
    rm -f "$DATOS/$modo.db"
    (cd "$REGISTRO" && "$SQLITE" "$DATOS/$modo.db" cargar $([ $modo = wal ] && echo wal))
    BASES[$modo]=$DATOS/$modo.db
  done
fi

TRABAJO=$OBRA/trabajo
PISO_TRABAJO=$OBRA/trabajo-piso
SQL_TRABAJO=$OBRA/trabajo-sqlite
mkdir -p "$TRABAJO" "$PISO_TRABAJO" "$SQL_TRABAJO"
# The copy is made by the shell medir runs before each run: every file of the
# source register (there may be none), synced.
fresco() {
  echo "rm -f ALUMNO.txt CURSO.txt NOTAALUMNO.txt HISTORIAL.txt TEMPORAL* &&
    for f in $1/*; do [ ! -e \"\$f\" ] || cp \"\$f\" . || exit 1; done && sync"
}
frescaBase() { echo "rm -f base.db base.db-journal base.db-wal base.db-shm && cp $1 base.db && sync"; }

# One row of a table: the label, the program, its measure, and registro's
# over it (wall and CPU) when a measure of registro is given.
encabezado() {
  printf '%-34s %-16s %9s %9s %8s %8s %8s %6s\n' '' '' 'pared ms' 'CPU ms' 'MiB' 'pared x' 'CPU x' 'fsync'
}
fila() {  # label, program, measure, registro's measure (or ""), fsync calls (or "")
  local x='' y=''
  if [ -n "$4" ]; then x=$(razon "$(ms "$4")" "$(ms "$3")"); y=$(razon "$(cpu "$4")" "$(cpu "$3")"); fi
  printf '%-34s %-16s %9s %9s %8s %8s %8s %6s\n' "$1" "$2" "$(ms "$3")" "$(cpu "$3")" "$(mib "$3")" "$x" "$y" "${5:-}"
}

# How many times a run asks the disk to sync (fsync and fdatasync, of files
# and directories): on a disk slower to sync than this machine's, each is a
# wait of its own. Counted in one more run under strace, when there is one.
sincronias() {  # directory, preparation, keys, program and arguments...
  command -v strace >/dev/null || { echo '?'; return; }
  local dir=$1 preparar=$2 teclas=$3
  shift 3
  (cd "$dir" && sh -c "$preparar" && printf "$teclas" |
    strace -f -qq -e trace=fsync,fdatasync -o "$OBRA/sincronias" "$@" >/dev/null)
  grep -c 'sync(' "$OBRA/sincronias" || true
}

# Each floor must leave the record files as the real order leaves them.
compararArchivos() {  # what, directory of the real order, directory of the floor
  local f
  for f in ALUMNO.txt CURSO.txt NOTAALUMNO.txt; do
    [ -e "$2/$f" ] || [ -e "$3/$f" ] || continue
    cmp -s "$2/$f" "$3/$f" || { echo "$1: $f no queda igual con el piso que con registro" >&2; exit 1; }
  done
}

# The bytes a change added to the history of the register it was run on.
creceHistorial() {  # source register, directory after the change
  local antes=0 despues=0
  [ ! -e "$1/HISTORIAL.txt" ] || antes=$(stat -c %s "$1/HISTORIAL.txt")
  [ ! -e "$2/HISTORIAL.txt" ] || despues=$(stat -c %s "$2/HISTORIAL.txt")
  echo $((despues - antes))
}

# A change measured four ways, each run on a fresh copy: the real program,
# the floor, SQLite with each journal.
medirCambio() {  # label, source register, keys for the real program ("" for none), real | floor | sqlite order
  local etiqueta=$1 origen=$2 teclas=$3 real piso sql
  IFS='|' read -r real piso sql <<<"$4"
  local -a orden_real orden_piso orden_sql entrada=()
  read -ra orden_real <<<"$real"
  read -ra orden_piso <<<"$piso"
  read -ra orden_sql <<<"$sql"
  [ -n "$teclas" ] && entrada=(-e "$teclas")
  local veces=${5:-$VECES}
  # Checked once: the change was made, and the floor's files are the same bytes.
  (cd "$TRABAJO" && sh -c "$(fresco "$origen")" && printf "$teclas" | "${orden_real[@]}" >/dev/null) ||
    { echo "$etiqueta: ${orden_real[*]} fallo" >&2; exit 1; }
  ! cmp -s "$TRABAJO/ALUMNO.txt" "$origen/ALUMNO.txt" || { echo "$etiqueta: ALUMNO.txt no cambio" >&2; exit 1; }
  (cd "$PISO_TRABAJO" && sh -c "$(fresco "$origen")" && "${orden_piso[@]}") || { echo "$etiqueta: el piso fallo" >&2; exit 1; }
  compararArchivos "$etiqueta" "$TRABAJO" "$PISO_TRABAJO"
  local escrito_real escrito_piso
  escrito_real=$(creceHistorial "$origen" "$TRABAJO")
  escrito_piso=$(creceHistorial "$origen" "$PISO_TRABAJO")
  local m_real m_piso m
  m_real=$("$MEDIR" -n "$veces" -c 1 -d "$TRABAJO" -a "$(fresco "$origen")" "${entrada[@]}" -- "${orden_real[@]}")
  m_piso=$("$MEDIR" -n "$veces" -c 1 -d "$PISO_TRABAJO" -a "$(fresco "$origen")" -- "${orden_piso[@]}")
  fila "$etiqueta" "$(basename "${orden_real[0]}")" "$m_real" "" \
    "$(sincronias "$TRABAJO" "$(fresco "$origen")" "$teclas" "${orden_real[@]}")"
  fila '' piso_cambio "$m_piso" "$m_real" "$(sincronias "$PISO_TRABAJO" "$(fresco "$origen")" "" "${orden_piso[@]}")"
  printf '%-34s %s\n' '' "(HISTORIAL.txt: +$escrito_real bytes con ${orden_real[0]##*/}, +$escrito_piso con el piso)"
  [ -n "$SQLITE" ] && [ -n "$sql" ] || return 0
  local modo
  for modo in delete wal; do
    [ -n "${BASES[$modo]:-}" ] || continue
    m=$("$MEDIR" -n "$veces" -c 1 -d "$SQL_TRABAJO" -a "$(frescaBase "${BASES[$modo]}")" -- "$SQLITE" base.db "${orden_sql[@]}")
    fila '' "sqlite $modo" "$m" "$m_real" \
      "$(sincronias "$SQL_TRABAJO" "$(frescaBase "${BASES[$modo]}")" "" "$SQLITE" base.db "${orden_sql[@]}")"
  done
}

if quiere 1 || quiere 2 || quiere 3 || quiere 4; then
  echo
  echo "== 1-4. Un cambio sobre $GRANDE alumnos (mediana de $VECES; x: registro o pregunta1 sobre cada uno)"
  encabezado
  quiere 1 && medirCambio "1. corregir apellido" "$REGISTRO" "" \
    "$R corregir alumnos $CODIGO apellido=$APELLIDO|$PISO corregir $CODIGO apellido=$APELLIDO|corregir $CODIGO apellido=$APELLIDO"
  quiere 2 && medirCambio "2. corregir codigo ($GRADOS notas)" "$REGISTRO" "" \
    "$R corregir alumnos $CODIGO codigo=$NUEVO|$PISO codigo $CODIGO $NUEVO|codigo $CODIGO $NUEVO"
  quiere 3 && medirCambio "3. importar una fila" "$REGISTRO" "" \
    "$R importar alumnos $UNA|$PISO importar $UNA|importar $UNA"
  # pregunta1 writes no history: its floor writes one line all the same.
  quiere 4 && medirCambio "4. alta en pregunta1" "$REGISTRO" "$ALTA" \
    "$P1|$PISO alta $NUEVO Perez Ana 30|importar $UNA"
fi

# GRANDE rows whose codes no stored student has (students GRANDE onwards).
FILAS=$OBRA/filas-$GRANDE.csv
if quiere 5 || quiere 6; then
  d=$DATOS/nuevos-$GRANDE
  mkdir -p "$d"
  "$GENERAR" "$GRANDE" "$d/ALUMNO.txt" "$GRANDE" >/dev/null
  (cd "$d" && "$R" exportar --formato csv alumnos >"$FILAS")
fi

if quiere 5; then
  echo
  echo "== 5. registro historial tras importar $GRANDE filas en un registro vacio (mediana de $VECES)"
  HISTORIA=$DATOS/historia-$GRANDE
  rm -rf "$HISTORIA"
  mkdir -p "$HISTORIA"
  (cd "$HISTORIA" && "$R" importar alumnos "$FILAS" >/dev/null)
  echo "HISTORIAL.txt: $(stat -c %s "$HISTORIA/HISTORIAL.txt") bytes"
  encabezado
  for forma in texto json; do
    opciones=()
    [ "$forma" = json ] && opciones=(--formato json)
    (cd "$HISTORIA" && "$R" historial "${opciones[@]}" >"$OBRA/historial.$forma" && "$PISO_HISTORIAL" "$forma" >"$OBRA/piso-historial.$forma")
    cmp -s "$OBRA/historial.$forma" "$OBRA/piso-historial.$forma" ||
      { echo "registro historial y piso_historial no escriben lo mismo ($forma)" >&2; exit 1; }
    real=$("$MEDIR" -n "$VECES" -c 1 -d "$HISTORIA" -- "$R" historial "${opciones[@]}")
    piso=$("$MEDIR" -n "$VECES" -c 1 -d "$HISTORIA" -- "$PISO_HISTORIAL" "$forma")
    fila "historial $forma ($(($(stat -c %s "$OBRA/historial.$forma") / 1048576)) MiB)" registro "$real" ""
    fila '' piso_historial "$piso" "$real"
  done
  echo "(SQLite no lleva historial: sin fila)"
fi

if quiere 6; then
  echo
  echo "== 6. registro importar de $GRANDE filas en un registro vacio (mediana de $VECES_IMPORTAR)"
  VACIO=$DATOS/vacio
  rm -rf "$VACIO"
  mkdir -p "$VACIO"
  if [ -n "$SQLITE" ]; then
    for modo in delete wal; do
      rm -f "$DATOS/vacia-$modo.db"
      (cd "$VACIO" && "$SQLITE" "$DATOS/vacia-$modo.db" cargar $([ $modo = wal ] && echo wal))
      BASES[$modo]=$DATOS/vacia-$modo.db
    done
  fi
  encabezado
  medirCambio "importar $GRANDE filas" "$VACIO" "" \
    "$R importar alumnos $FILAS|$PISO importar $FILAS|importar $FILAS" "$VECES_IMPORTAR"
fi

if quiere 7; then
  echo
  echo "== 7. importar una fila segun el tamano del registro (mediana de $VECES_IMPORTAR)"
  printf '%10s %-16s %9s %9s %8s %12s %12s\n' alumnos programa 'pared ms' 'CPU ms' MiB 'pared - piso' 'CPU - piso'
  declare -A SOBRA_PARED=() SOBRA_CPU=()
  for n in $CRECE; do
    d=$DATOS/crece-$n
    mkdir -p "$d"
    rm -f "$d"/*
    codigos=$("$GENERAR" "$n" "$d/ALUMNO.txt")
    conHistoria "$d" "$(sed -n 1p <<<"$codigos")"
    printf 'codigo,apellido,nombre,edad\r\n%s,Perez,Ana,30\r\n' "$(sed -n 2p <<<"$codigos")" >"$OBRA/una-$n.csv"
    (cd "$TRABAJO" && sh -c "$(fresco "$d")" && "$R" importar alumnos "$OBRA/una-$n.csv" >/dev/null)
    (cd "$PISO_TRABAJO" && sh -c "$(fresco "$d")" && "$PISO" importar "$OBRA/una-$n.csv")
    compararArchivos "importar una fila en $n" "$TRABAJO" "$PISO_TRABAJO"
    real=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$TRABAJO" -a "$(fresco "$d")" -- "$R" importar alumnos "$OBRA/una-$n.csv")
    piso=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$PISO_TRABAJO" -a "$(fresco "$d")" -- "$PISO" importar "$OBRA/una-$n.csv")
    SOBRA_PARED[$n]=$(awk -v a="$(ms "$real")" -v b="$(ms "$piso")" 'BEGIN {printf "%.2f", a - b}')
    SOBRA_CPU[$n]=$(awk -v a="$(cpu "$real")" -v b="$(cpu "$piso")" 'BEGIN {printf "%.2f", a - b}')
    printf '%10s %-16s %9s %9s %8s %12s %12s\n' "$n" registro "$(ms "$real")" "$(cpu "$real")" "$(mib "$real")" \
      "${SOBRA_PARED[$n]}" "${SOBRA_CPU[$n]}"
    printf '%10s %-16s %9s %9s %8s\n' '' piso_cambio "$(ms "$piso")" "$(cpu "$piso")" "$(mib "$piso")"
    if [ -n "$SQLITE" ]; then
      rm -f "$DATOS/crece-$n.db"
      (cd "$d" && "$SQLITE" "$DATOS/crece-$n.db" cargar)
      m=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$SQL_TRABAJO" -a "$(frescaBase "$DATOS/crece-$n.db")" -- \
        "$SQLITE" base.db importar "$OBRA/una-$n.csv")
      printf '%10s %-16s %9s %9s %8s\n' '' 'sqlite delete' "$(ms "$m")" "$(cpu "$m")" "$(mib "$m")"
      rm -f "$DATOS/crece-$n.db"
    fi
  done
  # What registro spends beyond the floor, per million students, from the
  # smallest register to each larger one.
  primero=$(tr ' ' '\n' <<<"$CRECE" | grep . | head -1)
  for n in $CRECE; do
    [ "$n" = "$primero" ] && continue
    awk -v n="$n" -v p="$primero" -v pa="${SOBRA_PARED[$n]}" -v pp="${SOBRA_PARED[$primero]}" \
      -v ca="${SOBRA_CPU[$n]}" -v cp="${SOBRA_CPU[$primero]}" 'BEGIN {
        m = (n - p) / 1e6
        printf "de %d a %d alumnos, registro sobre el piso: +%.1f ms de pared y +%.1f ms de CPU por millon de alumnos\n",
          p, n, (pa - pp) / m, (ca - cp) / m }'
  done
fi

if quiere 8; then
  echo
  echo "== 8. registro deshacer (mediana de $VECES_IMPORTAR; x: deshacer sobre el cambio)"
  printf '%-34s %9s %9s %8s %8s %8s\n' '' 'pared ms' 'CPU ms' MiB 'pared x' 'CPU x'
  # The change measured on the register, and its take-back on a copy of the
  # register the change left (its number: the history's one correction is 1).
  deshacerJunto() {  # label, change order...
    local etiqueta=$1 hecho=$DATOS/deshacer-hecho
    shift
    rm -rf "$hecho" && mkdir -p "$hecho"
    (cd "$hecho" && sh -c "$(fresco "$REGISTRO")" && "$@" >/dev/null) || { echo "$etiqueta: $* fallo" >&2; exit 1; }
    (cd "$TRABAJO" && sh -c "$(fresco "$hecho")" && "$R" deshacer 2 >/dev/null) || { echo "$etiqueta: deshacer fallo" >&2; exit 1; }
    compararArchivos "$etiqueta deshecho" "$TRABAJO" "$REGISTRO"
    local cambio deshecho
    cambio=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$TRABAJO" -a "$(fresco "$REGISTRO")" -- "$@")
    deshecho=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$TRABAJO" -a "$(fresco "$hecho")" -- "$R" deshacer 2)
    printf '%-34s %9s %9s %8s\n' "$etiqueta" "$(ms "$cambio")" "$(cpu "$cambio")" "$(mib "$cambio")"
    printf '%-34s %9s %9s %8s %8s %8s\n' "  deshacer 2" "$(ms "$deshecho")" "$(cpu "$deshecho")" "$(mib "$deshecho")" \
      "$(razon "$(ms "$deshecho")" "$(ms "$cambio")")" "$(razon "$(cpu "$deshecho")" "$(cpu "$cambio")")"
  }
  deshacerJunto "corregir apellido" "$R" corregir alumnos "$CODIGO" apellido=$APELLIDO
  deshacerJunto "borrar un alumno con sus notas" "$R" borrar alumnos "$MEDIO" --con-notas
  for n in $DESHACER_FILAS; do
    d=$DATOS/deshacer-importado-$n
    rm -rf "$d" && mkdir -p "$d"
    "$GENERAR" "$n" "$OBRA/deshacer-$n.txt" >/dev/null
    (cd "$OBRA" && mkdir -p "origen-$n" && cp "deshacer-$n.txt" "origen-$n/ALUMNO.txt" &&
      cd "origen-$n" && "$R" exportar --formato csv alumnos >"$OBRA/deshacer-$n.csv")
    (cd "$d" && "$R" importar alumnos "$OBRA/deshacer-$n.csv" >/dev/null)
    m=$("$MEDIR" -n "$VECES_IMPORTAR" -c 1 -d "$TRABAJO" -a "$(fresco "$d")" -- "$R" deshacer 1)
    printf '%-34s %9s %9s %8s   %s ms de CPU por millon de filas\n' "deshacer importar $n filas" "$(ms "$m")" \
      "$(cpu "$m")" "$(mib "$m")" "$(awk -v c="$(cpu "$m")" -v n="$n" 'BEGIN {printf "%.0f", c * 1e6 / n}')"
  done
fi

if quiere 9; then
  echo
  echo "== 9. registro respaldo y restaurar (mediana de $VECES; x: registro sobre tar)"
  printf '%-34s %9s %9s %8s %8s %8s\n' '' 'pared ms' 'CPU ms' MiB 'pared x' 'CPU x'
  COPIAS=$OBRA/copias
  rm -rf "$COPIAS" && mkdir -p "$COPIAS"
  (cd "$REGISTRO" && "$R" respaldo "$COPIAS/copia.tar") || { echo "respaldo fallo" >&2; exit 1; }
  respaldo=$("$MEDIR" -n "$VECES" -c 1 -d "$REGISTRO" -a "rm -f $COPIAS/r.tar" -- "$R" respaldo "$COPIAS/r.tar")
  tarc=$("$MEDIR" -n "$VECES" -c 1 -d "$REGISTRO" -a "rm -f $COPIAS/t.tar" -- \
    tar -cf "$COPIAS/t.tar" ALUMNO.txt CURSO.txt NOTAALUMNO.txt HISTORIAL.txt)
  par() {  # label, registro's measure, tar's measure
    printf '%-34s %9s %9s %8s\n' "$1" "$(ms "$2")" "$(cpu "$2")" "$(mib "$2")"
    printf '%-34s %9s %9s %8s %8s %8s\n' "  ${4:-tar}" "$(ms "$3")" "$(cpu "$3")" "$(mib "$3")" \
      "$(razon "$(ms "$2")" "$(ms "$3")")" "$(razon "$(cpu "$2")" "$(cpu "$3")")"
  }
  # respaldo syncs its copy before it names it: tar with the same sync of what it wrote.
  tarcs=$("$MEDIR" -n "$VECES" -c 1 -d "$REGISTRO" -a "rm -f $COPIAS/t.tar" -- \
    sh -c "tar -cf $COPIAS/t.tar ALUMNO.txt CURSO.txt NOTAALUMNO.txt HISTORIAL.txt && sync $COPIAS/t.tar $COPIAS")
  par "respaldo ($(($(stat -c %s "$COPIAS/copia.tar") / 1048576)) MiB)" "$respaldo" "$tarc" "tar -cf"
  printf '%-34s %9s %9s %8s %8s %8s\n' "  tar -cf + sync" "$(ms "$tarcs")" "$(cpu "$tarcs")" "$(mib "$tarcs")" \
    "$(razon "$(ms "$respaldo")" "$(ms "$tarcs")")" "$(razon "$(cpu "$respaldo")" "$(cpu "$tarcs")")"
  # The restore on a fresh copy of the register; tar's on an empty directory,
  # then the check of what it wrote.
  restaurar=$("$MEDIR" -n "$VECES" -c 1 -d "$TRABAJO" -a "$(fresco "$REGISTRO")" -- "$R" restaurar "$COPIAS/copia.tar")
  mkdir -p "$COPIAS/x"
  tarx=$("$MEDIR" -n "$VECES" -c 1 -d "$COPIAS/x" -a "rm -f ./*" -- \
    sh -c "tar -xf $COPIAS/copia.tar && sha256sum --quiet -c MANIFIESTO.txt")
  par "restaurar" "$restaurar" "$tarx" "tar -xf + sha256sum -c"
fi

echo
echo "carga al terminar: $(cut -d' ' -f1-3 /proc/loadavg)"
