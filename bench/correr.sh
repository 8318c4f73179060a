#!/usr/bin/env bash
# Benchmarks of both programs against the cost floor of the same work.
#
#   bash bench/correr.sh
#
# Builds the programs (Release, without tests) and the tools of bench/, writes
# registers of 10,000, 100,000 and 1,000,000 random students (fixed seed), and
# prints the median of several runs of:
#   1. pregunta2 end to end (load, four screens, four keys) against
#      `cat ALUMNO.txt > /dev/null` and bench/piso.cpp (load into heap nodes,
#      one walk, the same screen bytes in one write; checked with cmp): wall
#      time, CPU time and peak memory;
#   2. one student entry in pregunta1 against the million-record register, and
#      `cat` of the same file;
#   3. one deletion from the million-record register, and `cp` of the file
#      followed by `sync` of the copy;
#   4. the write system calls of a full pregunta2 run on 100,000 students, per
#      screen;
#   5. the cost of the register locks: one entry and one deletion on the
#      million-record register by the programs with the locks and by programs
#      built from a commit without them (SIN_CERROJOS), in alternating rounds;
#   6. entries per second that several pregunta1 at once (4 by default) store
#      together on one register, empty and of GRANDE students: fed through
#      pipes (appends synced at each visit's close) and through terminals (each
#      append synced before the program goes on; `script` gives each its own
#      pseudo-terminal); with SIN_CERROJOS, the programs without locks through
#      pipes as well, with the records they lost;
#   7. registro exportar of each kind, CSV and JSON, on GRANDE students, CURSOS
#      courses and NOTAS grades, against bench/piso_exportar.cpp (reads the
#      file and writes the same bytes in the plainest loop), with the peak
#      memory on MEDIO and GRANDE students (flat memory);
#   8. registro buscar and boletin on the same register against `cat` of the
#      files they need (one read);
#   9. registro verificar on each size of TAMANOS (students; a hundredth as
#      many courses, as many grades), per record;
#  10. registro importar of MEDIO and GRANDE student rows (CSV) into an empty
#      register and into one of GRANDE students, and of GRANDE grade rows into
#      an empty register (--permitir-desconocidos), per row plus stored record;
#  11. registro importar of MEDIO and 100 x MEDIO refused rows (flat memory:
#      the first 100 listed, the rest counted), and of /dev/zero (reading
#      stops at the row that can never be valid);
#  12. registro boletin --todos (text, CSV, HTML) and lista of one course on
#      the register of sections 7 to 10 and on one of MEDIO students, MEDIO
#      grades and CURSOS / 10 courses (time per student plus grade at both
#      sizes: linear), with peak memory, against `cat` of the three files.
# Every program gets its keys already waiting in a pipe on standard input and
# writes its screens to /dev/null. Entry and deletion start each run from a
# fresh copy of the register, made and synced to disk before the clock starts.
# The register is in the page cache for every run (it was just written).
#
# Settings (environment):
#   OBRA     scratch directory for builds and data (default ${TMPDIR:-/tmp}/registro-bench);
#            it must be on a real disk, not tmpfs, for the synced writes to mean anything
#   VECES    timed runs per figure (default 7), after one untimed run
#   TAMANOS  register sizes for section 1 (default "10000 100000 1000000")
#   GRANDE   register size for sections 2 and 3 (default 1000000)
#   MEDIO    register size for section 4 (default 100000)
#   JOBS     parallel build jobs (default 2)
#   BINARIOS directory holding already built pregunta1 and pregunta2 to measure instead
#            of building them (e.g. to compare a change against the same data)
#   SECCIONES sections to run (default "1 2 3 4 5 6")
#   SIN_CERROJOS directory holding pregunta1 built from a commit without the locks,
#            for sections 5 and 6; section 5 is skipped without it. E.g.
#              git worktree add /tmp/sin-cerrojos ffffe50^
#              cmake -S /tmp/sin-cerrojos -B /tmp/sin-cerrojos/b -DCMAKE_BUILD_TYPE=Release -DPRUEBAS=OFF
#              cmake --build /tmp/sin-cerrojos/b -j2
#              SIN_CERROJOS=/tmp/sin-cerrojos/b/bin SECCIONES="5 6" bash bench/correr.sh
#              git worktree remove /tmp/sin-cerrojos
#   RONDAS   alternating rounds of section 5 (default 3), VECES runs of each program per round
#   PROCESOS programs at once in section 6 (default 4)
#   ALTAS    students each of them enters on the empty register (default 250)
#   ALTAS_GRANDE students each enters on the GRANDE register (default 25)
#   CURSOS   courses of the register of sections 7 to 10 (default 10000)
#   NOTAS    grades of that register (default GRANDE)
#   VECES_IMPORTAR timed runs per figure in section 10 (default 3): each run
#            stores and syncs up to 120 MB
#
# Each figure is given as wall time and as CPU time (user + system of the
# child): on a busy machine the wall time grows with the load, the CPU time
# much less, so the CPU ratios are the steadier comparison.
set -euo pipefail

RAIZ=$(cd "$(dirname "$0")/.." && pwd)
OBRA=${OBRA:-${TMPDIR:-/tmp}/registro-bench}
VECES=${VECES:-7}
TAMANOS=${TAMANOS:-"10000 100000 1000000"}
GRANDE=${GRANDE:-1000000}
MEDIO=${MEDIO:-100000}
JOBS=${JOBS:-2}
SECCIONES=${SECCIONES:-"1 2 3 4 5 6 7 8 9 10 11 12"}
RONDAS=${RONDAS:-3}
PROCESOS=${PROCESOS:-4}
ALTAS=${ALTAS:-250}
ALTAS_GRANDE=${ALTAS_GRANDE:-25}
CURSOS=${CURSOS:-10000}
NOTAS=${NOTAS:-$GRANDE}
VECES_IMPORTAR=${VECES_IMPORTAR:-3}

quiere() { [[ " $SECCIONES " == *" $1 "* ]]; }

necesarias=(cmake)
quiere 4 && necesarias+=(strace)
quiere 6 && necesarias+=(script)
for herramienta in "${necesarias[@]}"; do
  command -v "$herramienta" >/dev/null || { echo "falta $herramienta (apt-get install $herramienta)" >&2; exit 1; }
done
if [ -n "${SIN_CERROJOS:-}" ]; then
  SIN_CERROJOS=$(cd "$SIN_CERROJOS" && pwd)
  [ -x "$SIN_CERROJOS/pregunta1" ] || { echo "no hay pregunta1 en $SIN_CERROJOS" >&2; exit 1; }
fi

source "$RAIZ/bench/compilar.sh"
compilar_banco
P1=$BINARIOS/pregunta1
P2=$BINARIOS/pregunta2
R=$BINARIOS/registro
# Sections 7 to 11 need registro; BINARIOS from an older commit lacks it.
if [ ! -x "$R" ]; then
  for s in 7 8 9 10 11 12; do
    quiere $s && echo "(no hay registro en $BINARIOS: la seccion $s no se mide)" >&2
  done
  SECCIONES=$(tr ' ' '\n' <<<"$SECCIONES" | grep -vxE '7|8|9|10|11|12' | tr '\n' ' ')
fi
PISO_EXPORTAR=$OBRA/herramientas/piso_exportar
GENERAR=$OBRA/herramientas/generar
PISO=$OBRA/herramientas/piso
MEDIR=$OBRA/herramientas/medir

echo "== Maquina"
echo "fecha:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "programas: $BINARIOS"
echo "commit:   $(git -C "$RAIZ" rev-parse --short HEAD 2>/dev/null || echo '?')$(git -C "$RAIZ" diff --quiet HEAD -- datos consola pregunta1 pregunta2 registro 2>/dev/null || echo ' (con cambios sin confirmar en el codigo)')"
echo "nproc:    $(nproc)"
echo "cpu:      $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "memoria:  $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "disco:    $(findmnt -no SOURCE,FSTYPE -T "$OBRA" | tr -s ' ')"
echo "carga:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "compilador: $(c++ --version | head -1)"
echo "nucleo:   $(uname -r)"
# The commit a binary was built from, when its directory lies in a checkout.
commitDe() { git -C "$1" rev-parse --short HEAD 2>/dev/null || echo '?'; }
echo "commit de los programas: $(commitDe "$BINARIOS")"
[ -n "${SIN_CERROJOS:-}" ] && echo "sin cerrojos: $SIN_CERROJOS (commit $(commitDe "$SIN_CERROJOS"))"

# Registers, each in its own directory under the fixed name the programs use.
declare -A CODIGO_MEDIO CODIGO_NUEVO
for n in $(printf '%s\n' $TAMANOS "$GRANDE" "$MEDIO" | sort -nu); do
  d=$OBRA/datos/$n
  mkdir -p "$d"
  codigos=$("$GENERAR" "$n" "$d/ALUMNO.txt")
  CODIGO_MEDIO[$n]=$(sed -n 1p <<<"$codigos")
  CODIGO_NUEVO[$n]=$(sed -n 2p <<<"$codigos")
done

# medir prints: median_ms median_peak_kib min_ms max_ms median_cpu_ms
medir() { "$MEDIR" -n "$VECES" -c 1 "$@"; }
ms() { cut -d' ' -f1 <<<"$1"; }
cpu() { cut -d' ' -f5 <<<"$1"; }
mib() { awk '{printf "%.1f", $2 / 1024}' <<<"$1"; }
rango() { awk '{printf "%s-%s", $3, $4}' <<<"$1"; }
encabezado() { printf '%-24s %9s %9s  %s\n' '' 'pared ms' 'CPU ms' 'pared min-max'; }
fila() { printf '%-24s %9s %9s  %s\n' "$1" "$(ms "$2")" "$(cpu "$2")" "$(rango "$2")"; }
razon() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

if quiere 1; then
echo
echo "== 1. pregunta2 de punta a punta contra el piso (mediana de $VECES)"
printf '%9s | %-33s | %-33s | %s\n' '' 'pared, ms' 'CPU (usuario + sistema), ms' 'pico de memoria, MiB'
printf '%9s | %9s %7s %7s %7s | %9s %7s %7s %7s | %9s %7s %7s\n' \
  alumnos pregunta2 cat piso p2/piso pregunta2 cat piso p2/piso pregunta2 piso p2/piso
for n in $TAMANOS; do
  d=$OBRA/datos/$n
  # The run must really load and report: the count screen shows n.
  printf 'abcd' | (cd "$d" && "$P2") >"$OBRA/salida-p2.txt"
  grep -q "Numero de nodos que tiene la lista : $(printf '%g' "$n")" "$OBRA/salida-p2.txt" ||
    { echo "pregunta2 no mostro $n nodos" >&2; exit 1; }
  # The floor must write the very bytes pregunta2 writes for the same keys.
  printf 'abcd' | (cd "$d" && "$PISO") >"$OBRA/salida-piso.txt"
  cmp -s "$OBRA/salida-p2.txt" "$OBRA/salida-piso.txt" || { echo "piso y pregunta2 no escriben lo mismo en $n" >&2; exit 1; }
  p2=$(medir -d "$d" -e 'abcd' -- "$P2")
  gato=$(medir -d "$d" -- cat ALUMNO.txt)
  piso=$(medir -d "$d" -e 'abcd' -- "$PISO")
  printf '%9s | %9s %7s %7s %7s | %9s %7s %7s %7s | %9s %7s %7s\n' "$n" \
    "$(ms "$p2")" "$(ms "$gato")" "$(ms "$piso")" "$(razon "$(ms "$p2")" "$(ms "$piso")")" \
    "$(cpu "$p2")" "$(cpu "$gato")" "$(cpu "$piso")" "$(razon "$(cpu "$p2")" "$(cpu "$piso")")" \
    "$(mib "$p2")" "$(mib "$piso")" "$(razon "$(cut -d' ' -f2 <<<"$p2")" "$(cut -d' ' -f2 <<<"$piso")")"
  echo "            pared min-max, ms: pregunta2 $(rango "$p2"), cat $(rango "$gato"), piso $(rango "$piso")"
done
fi

ORIGEN=$OBRA/datos/$GRANDE/ALUMNO.txt
TRABAJO=$OBRA/trabajo
mkdir -p "$TRABAJO"
FRESCO="cp '$ORIGEN' ALUMNO.txt && rm -f copia TEMPORAL.txt CURSO.txt NOTAALUMNO.txt && sync"
TAMANO=$((GRANDE * 59))

ALTA="1\n${CODIGO_NUEVO[$GRANDE]}Perez\nAna\n30\nNx0\n"
BAJA="5\n${CODIGO_MEDIO[$GRANDE]}\nSabc0\n"

# Each program measured must really have done the work: the entry made the
# register one record longer with the new code last; the deletion made it
# one record shorter and left no TEMPORAL.txt.
comprobarAlta() {
  (cd "$TRABAJO" && sh -c "$FRESCO" && printf "$ALTA" | "$1" >/dev/null)
  [ "$(stat -c %s "$TRABAJO/ALUMNO.txt")" -eq $((TAMANO + 59)) ] &&
    [ "$(tail -c 59 "$TRABAJO/ALUMNO.txt" | head -c 9)" = "${CODIGO_NUEVO[$GRANDE]}" ] ||
    { echo "el alta de $1 no agrego el alumno" >&2; exit 1; }
}
comprobarBaja() {
  (cd "$TRABAJO" && sh -c "$FRESCO" && printf "$BAJA" | "$1" >/dev/null)
  [ "$(stat -c %s "$TRABAJO/ALUMNO.txt")" -eq $((TAMANO - 59)) ] && [ ! -e "$TRABAJO/TEMPORAL.txt" ] ||
    { echo "la baja de $1 no quito el alumno" >&2; exit 1; }
}
mediana() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

if quiere 2; then
echo
echo "== 2. Un alta en pregunta1 sobre $GRANDE alumnos (mediana de $VECES)"
encabezado
comprobarAlta "$P1"
alta=$(medir -d "$TRABAJO" -a "$FRESCO" -e "$ALTA" -- "$P1")
gato=$(medir -d "$TRABAJO" -a "$FRESCO" -- cat ALUMNO.txt)
fila 'alta (pregunta1)' "$alta"
fila 'cat ALUMNO.txt' "$gato"
printf '%-24s %9s %9s\n' 'alta / cat' "$(razon "$(ms "$alta")" "$(ms "$gato")")" "$(razon "$(cpu "$alta")" "$(cpu "$gato")")"
fi

if quiere 3; then
echo
echo "== 3. Una baja en pregunta1 sobre $GRANDE alumnos (mediana de $VECES)"
encabezado
comprobarBaja "$P1"
baja=$(medir -d "$TRABAJO" -a "$FRESCO" -e "$BAJA" -- "$P1")
copia=$(medir -d "$TRABAJO" -a "$FRESCO" -- sh -c 'cp ALUMNO.txt copia && sync copia')
fila 'baja (pregunta1)' "$baja"
fila 'cp + sync de la copia' "$copia"
printf '%-24s %9s %9s\n' 'baja / (cp + sync)' "$(razon "$(ms "$baja")" "$(ms "$copia")")" "$(razon "$(cpu "$baja")" "$(cpu "$copia")")"
fi

if quiere 4; then
echo
echo "== 4. Llamadas write de pregunta2 sobre $MEDIO alumnos"
d=$OBRA/datos/$MEDIO
(cd "$d" && printf 'abcd' | strace -c -f -e trace=write -o "$OBRA/strace-resumen.txt" "$P2" >/dev/null)
cat "$OBRA/strace-resumen.txt"
# Per screen: the keys come one at a time, so each read of standard input
# returns one key and closes one screen; the writes before it are that screen's.
(cd "$d" && { for k in a b c d; do sleep 0.5; printf "$k"; done; } |
  strace -f -e trace=read,write -o "$OBRA/strace-pantallas.txt" "$P2" >/dev/null)
awk '
  BEGIN { pantalla = 0 }
  / read\(0, / { lecturas++; if ($NF != 1) mal = 1; pantalla++; next }
  / write\(1, / { llamadas[pantalla]++; bytes[pantalla] += $NF }
  END {
    split("conteo|edades 20-40|mayor edad|promedio|al salir (eco de la ultima tecla)", nombre, "|")
    printf "%-36s %8s %10s %12s\n", "pantalla", "write", "bytes", "bytes/write"
    for (i = 0; i <= 4; i++)
      printf "%-36s %8d %10d %12.0f\n", nombre[i + 1], llamadas[i], bytes[i], llamadas[i] ? bytes[i] / llamadas[i] : 0
    if (lecturas != 4 || mal) print "AVISO: las teclas no llegaron una a una; el reparto por pantalla no vale"
  }' "$OBRA/strace-pantallas.txt"
fi

if quiere 5 && [ -z "${SIN_CERROJOS:-}" ]; then
  echo
  echo "== 5. (sin SIN_CERROJOS: no hay con que comparar; ver el encabezado)"
elif quiere 5; then
  echo
  echo "== 5. Costo de los cerrojos sobre $GRANDE alumnos: $RONDAS rondas alternadas, mediana de $VECES en cada una"
  for operacion in alta baja; do
    if [ "$operacion" = alta ]; then teclas=$ALTA; comprobar=comprobarAlta; else teclas=$BAJA; comprobar=comprobarBaja; fi
    "$comprobar" "$SIN_CERROJOS/pregunta1"
    "$comprobar" "$P1"
    printf '%-6s %7s | %9s %9s | %9s %9s | %11s %11s\n' "$operacion" ronda \
      'sin ms' 'sin CPU' 'con ms' 'con CPU' 'con/sin ms' 'con/sin CPU'
    razonesPared=() razonesCpu=()
    for ronda in $(seq 1 "$RONDAS"); do
      sin=$(medir -d "$TRABAJO" -a "$FRESCO" -e "$teclas" -- "$SIN_CERROJOS/pregunta1")
      con=$(medir -d "$TRABAJO" -a "$FRESCO" -e "$teclas" -- "$P1")
      razonesPared+=("$(razon "$(ms "$con")" "$(ms "$sin")")")
      razonesCpu+=("$(razon "$(cpu "$con")" "$(cpu "$sin")")")
      printf '%-6s %7s | %9s %9s | %9s %9s | %11s %11s\n' '' "$ronda" "$(ms "$sin")" "$(cpu "$sin")" \
        "$(ms "$con")" "$(cpu "$con")" "${razonesPared[-1]}" "${razonesCpu[-1]}"
    done
    printf '%-6s %7s | %9s %9s | %9s %9s | %11s %11s\n' '' mediana '' '' '' '' \
      "$(printf '%s\n' "${razonesPared[@]}" | mediana)" "$(printf '%s\n' "${razonesCpu[@]}" | mediana)"
  done
fi

if quiere 6; then
  echo
  echo "== 6. Altas por segundo de $PROCESOS pregunta1 a la vez sobre un registro (mediana de $VECES)"
  CONCURRENTES=$OBRA/concurrentes
  mkdir -p "$CONCURRENTES"
  # Process p enters students pp000000Q, pp000001Q...: codes of its own,
  # checked below against the register they are entered into.
  teclasConcurrentes() {
    local cuantas=$1 p i
    rm -f "$CONCURRENTES"/teclas* "$CONCURRENTES/codigos"
    for p in $(seq 1 "$PROCESOS"); do
      awk -v p="$p" -v n="$cuantas" -v codigos="$CONCURRENTES/codigos" 'BEGIN {
        printf "1\n"
        for (i = 0; i < n; i++) {
          codigo = sprintf("%02d%06dQ", p, i)
          print codigo >> codigos
          printf "%s%sApellido\nNombre\n%d\n", (i ? "S" : ""), codigo, i % 61
        }
        printf "Nx0\n"
      }' >"$CONCURRENTES/teclas$p"
    done
  }
  # Codes found in the register: each entered code once, none twice.
  contarCodigos() { grep -aoFf "$CONCURRENTES/codigos" "$TRABAJO/ALUMNO.txt" | sort -u | wc -l; }
  enPipas() { printf 'for p in $(seq 1 %s); do "%s" <"%s/teclas$p" >/dev/null & done; wait' "$PROCESOS" "$1" "$CONCURRENTES"; }
  enTerminales() {
    printf 'for p in $(seq 1 %s); do script -qec "%s" /dev/null <"%s/teclas$p" >/dev/null & done; wait' \
      "$PROCESOS" "$1" "$CONCURRENTES"
  }
  printf '%-10s %-28s %7s %9s %9s %11s %9s\n' registro entrada altas 'pared ms' 'CPU ms' 'altas/s' perdidas
  for base in 0 "$GRANDE"; do
    if [ "$base" -eq 0 ]; then
      cuantas=$ALTAS
      preparar="rm -f ALUMNO.txt TEMPORAL.txt CURSO.txt NOTAALUMNO.txt && sync"
    else
      cuantas=$ALTAS_GRANDE
      preparar=$FRESCO
    fi
    total=$((PROCESOS * cuantas))
    teclasConcurrentes "$cuantas"
    [ "$base" -eq 0 ] || ! grep -qaFf "$CONCURRENTES/codigos" "$ORIGEN" ||
      { echo "un codigo de las altas ya esta en el registro de $base" >&2; exit 1; }
    casos=("$P1|pipas|$(enPipas "$P1")" "$P1|terminales|$(enTerminales "$P1")")
    [ -n "${SIN_CERROJOS:-}" ] && casos+=("$SIN_CERROJOS/pregunta1|pipas, sin cerrojos|$(enPipas "$SIN_CERROJOS/pregunta1")")
    for caso in "${casos[@]}"; do
      IFS='|' read -r programa entrada orden <<<"$caso"
      # One untimed run, checked: with the locks nothing may be lost.
      (cd "$TRABAJO" && sh -c "$preparar" && sh -c "$orden")
      hallados=$(contarCodigos)
      largo=$(stat -c %s "$TRABAJO/ALUMNO.txt")
      if [ "$programa" = "$P1" ] && { [ "$hallados" -ne "$total" ] || [ "$largo" -ne $(((base + total) * 59)) ]; }; then
        echo "las altas a la vez perdieron registros: $hallados de $total, $largo bytes" >&2
        exit 1
      fi
      medida=$(medir -d "$TRABAJO" -a "$preparar" -- sh -c "$orden")
      printf '%-10s %-28s %7s %9s %9s %11s %9s\n' "$base" "$entrada" "$total" "$(ms "$medida")" "$(cpu "$medida")" \
        "$(awk -v n="$total" -v t="$(ms "$medida")" 'BEGIN {printf "%.0f", n * 1000 / t}')" "$((total - hallados))"
    done
  done
fi

# ------------------------------------------------------------------ registro
# A whole register for sections 7 to 10: the GRANDE students, CURSOS courses
# and NOTAS grades of those students and courses.
COMPLETO=$OBRA/datos/completo-$GRANDE
if quiere 7 || quiere 8 || quiere 9 || quiere 10 || quiere 12; then
  mkdir -p "$COMPLETO"
  cp "$ORIGEN" "$COMPLETO/ALUMNO.txt"
  "$GENERAR" cursos "$CURSOS" "$COMPLETO/CURSO.txt"
  "$GENERAR" notas "$NOTAS" "$COMPLETO/NOTAALUMNO.txt" "$COMPLETO/ALUMNO.txt" "$COMPLETO/CURSO.txt"
fi
# Peak memory in MiB, from a medir line.
pico() { mib "$1"; }
filaRegistro() {  # label, measure, floor measure (or "")
  if [ -n "$3" ]; then
    printf '%-30s %9s %9s %7s | %9s %9s %7s | %8s %8s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$(razon "$(ms "$2")" "$(ms "$3")")" \
      "$(cpu "$2")" "$(cpu "$3")" "$(razon "$(cpu "$2")" "$(cpu "$3")")" "$(pico "$2")" "$(pico "$3")"
  else
    printf '%-30s %9s %9s %7s | %9s %9s %7s | %8s %8s\n' "$1" "$(ms "$2")" '' '' "$(cpu "$2")" '' '' "$(pico "$2")" ''
  fi
}
encabezadoRegistro() {  # floor's name
  printf '%-30s %9s %9s %7s | %9s %9s %7s | %8s %8s\n' '' 'pared ms' "$1" razon 'CPU ms' "$1" razon 'MiB' "$1"
}

if quiere 7; then
  echo
  echo "== 7. registro exportar contra piso_exportar (mediana de $VECES; $GRANDE alumnos, $CURSOS cursos, $NOTAS notas)"
  encabezadoRegistro piso
  for tipo in alumnos cursos notas; do
    for formato in csv json; do
      # Both must write the same bytes, whole.
      (cd "$COMPLETO" && "$R" exportar --formato "$formato" "$tipo" >"$OBRA/exportado" &&
        "$PISO_EXPORTAR" "$tipo" "$formato" >"$OBRA/piso-exportado")
      cmp -s "$OBRA/exportado" "$OBRA/piso-exportado" ||
        { echo "registro exportar $tipo $formato y piso_exportar no escriben lo mismo" >&2; exit 1; }
      exportar=$(medir -d "$COMPLETO" -- "$R" exportar --formato "$formato" "$tipo")
      piso=$(medir -d "$COMPLETO" -- "$PISO_EXPORTAR" "$tipo" "$formato")
      filaRegistro "exportar $tipo $formato" "$exportar" "$piso"
    done
  done
  # Plain I/O of the last output (notas json) for scale.
  gato=$(medir -d "$OBRA" -- cat exportado)
  filaRegistro "cat de la salida notas json" "$gato" ""
  # Flat memory: the peak does not grow with the file.
  for n in $(printf '%s\n' "$MEDIO" "$GRANDE" | sort -nu); do
    m=$(medir -d "$OBRA/datos/$n" -- "$R" exportar --formato csv alumnos)
    filaRegistro "exportar alumnos csv, $n" "$m" ""
  done
fi

if quiere 8; then
  echo
  echo "== 8. registro buscar y boletin contra una lectura de sus archivos (mediana de $VECES)"
  encabezadoRegistro cat
  # A code in the middle of the register (one student) and two letters found
  # in many surnames and names.
  codigo=${CODIGO_MEDIO[$GRANDE]}
  (cd "$COMPLETO" && "$R" buscar "$codigo" | grep -qF "$codigo") || { echo "buscar no hallo $codigo" >&2; exit 1; }
  gato=$(medir -d "$COMPLETO" -- cat ALUMNO.txt)
  for texto in "$codigo" Ab; do
    (cd "$COMPLETO" && "$R" buscar "$texto" >"$OBRA/hallados") || { echo "buscar $texto no hallo nada" >&2; exit 1; }
    buscar=$(medir -d "$COMPLETO" -- "$R" buscar "$texto")
    filaRegistro "buscar $texto ($(wc -l <"$OBRA/hallados") lineas)" "$buscar" "$gato"
  done
  # A student with grades: the first grade record's student.
  conNotas=$(head -c 9 "$COMPLETO/NOTAALUMNO.txt")
  (cd "$COMPLETO" && "$R" boletin "$conNotas" >"$OBRA/boletin") || { echo "boletin $conNotas fallo" >&2; exit 1; }
  gato=$(medir -d "$COMPLETO" -- cat ALUMNO.txt CURSO.txt NOTAALUMNO.txt)
  boletin=$(medir -d "$COMPLETO" -- "$R" boletin "$conNotas")
  filaRegistro "boletin $conNotas ($(wc -l <"$OBRA/boletin") lineas)" "$boletin" "$gato"
fi

if quiere 9; then
  echo
  echo "== 9. registro verificar por tamano (mediana de $VECES; cursos = alumnos / 100, notas = alumnos)"
  printf '%9s %9s %9s %9s %12s %9s\n' alumnos registros 'pared ms' 'CPU ms' 'CPU ns/reg' 'MiB'
  for n in $TAMANOS; do
    d=$OBRA/datos/verificar-$n
    mkdir -p "$d"
    cp "$OBRA/datos/$n/ALUMNO.txt" "$d/ALUMNO.txt"
    cursos=$((n / 100 > 0 ? n / 100 : 1))
    "$GENERAR" cursos "$cursos" "$d/CURSO.txt"
    "$GENERAR" notas "$n" "$d/NOTAALUMNO.txt" "$d/ALUMNO.txt" "$d/CURSO.txt"
    (cd "$d" && "$R" verificar >"$OBRA/verificado") || { echo "verificar hallo problemas en $d:" >&2; head "$OBRA/verificado" >&2; exit 1; }
    m=$(medir -d "$d" -- "$R" verificar)
    registros=$((n + cursos + n))
    printf '%9s %9s %9s %9s %12s %9s\n' "$n" "$registros" "$(ms "$m")" "$(cpu "$m")" \
      "$(awk -v t="$(cpu "$m")" -v r="$registros" 'BEGIN {printf "%.0f", t * 1e6 / r}')" "$(pico "$m")"
  done
fi

if quiere 10; then
  echo
  echo "== 10. registro importar (mediana de $VECES_IMPORTAR; cada corrida parte de un registro copiado y sincronizado)"
  # Rows whose codes no stored student has: students DESDE = GRANDE onwards.
  for filas in $(printf '%s\n' "$MEDIO" "$GRANDE" | sort -nu); do
    d=$OBRA/datos/nuevos-$filas
    mkdir -p "$d"
    "$GENERAR" "$filas" "$d/ALUMNO.txt" "$GRANDE" >/dev/null
    (cd "$d" && "$R" exportar --formato csv alumnos >"$OBRA/nuevos-$filas.csv")
  done
  (cd "$COMPLETO" && "$R" exportar --formato csv notas >"$OBRA/notas.csv")
  IMPORTA=$OBRA/importa
  mkdir -p "$IMPORTA"
  printf '%-10s %-9s %9s %9s %9s %12s %9s\n' registro filas tipo 'pared ms' 'CPU ms' 'CPU ns/fila+reg' 'MiB'
  for caso in "0 $MEDIO alumnos" "0 $GRANDE alumnos" "$GRANDE $MEDIO alumnos" "$GRANDE $GRANDE alumnos" "0 $NOTAS notas"; do
    read -r base filas tipo <<<"$caso"
    # Grades into an empty register name no stored student or course: loaded
    # before their students, as --permitir-desconocidos lets them.
    if [ "$tipo" = alumnos ]; then entrada=$OBRA/nuevos-$filas.csv; archivo=ALUMNO.txt; tamano=59; opcion=(); else
      entrada=$OBRA/notas.csv; archivo=NOTAALUMNO.txt; tamano=35; opcion=(--permitir-desconocidos); fi
    if [ "$base" -eq 0 ]; then preparar="rm -f ALUMNO.txt CURSO.txt NOTAALUMNO.txt TEMPORAL.txt && sync"; else
      preparar="rm -f CURSO.txt NOTAALUMNO.txt TEMPORAL.txt && cp '$ORIGEN' ALUMNO.txt && sync"; fi
    # Checked once: every row stored after the records that were there.
    (cd "$IMPORTA" && sh -c "$preparar" && "$R" importar "${opcion[@]}" "$tipo" "$entrada" >/dev/null) ||
      { echo "importar $tipo de $filas filas sobre $base fallo" >&2; exit 1; }
    [ "$(stat -c %s "$IMPORTA/$archivo")" -eq $(((base + filas) * tamano)) ] ||
      { echo "importar $tipo de $filas filas sobre $base no dejo $((base + filas)) registros" >&2; exit 1; }
    m=$("$MEDIR" -n "$VECES_IMPORTAR" -c 0 -d "$IMPORTA" -a "$preparar" -- "$R" importar "${opcion[@]}" "$tipo" "$entrada")
    printf '%-10s %-9s %9s %9s %9s %12s %9s\n' "$base" "$filas" "$tipo" "$(ms "$m")" "$(cpu "$m")" \
      "$(awk -v t="$(cpu "$m")" -v r="$((base + filas))" 'BEGIN {printf "%.0f", t * 1e6 / r}')" "$(pico "$m")"
  done
fi

if quiere 11; then
  echo
  echo "== 11. registro importar de filas rechazadas (mediana de $VECES_IMPORTAR): la memoria no crece con ellas"
  RECHAZA=$OBRA/rechaza
  mkdir -p "$RECHAZA"
  printf '%-12s %9s %9s %9s\n' filas 'pared ms' 'CPU ms' 'MiB'
  for filas in "$MEDIO" "$((MEDIO * 100))" zero; do
    if [ "$filas" = zero ]; then malas=/dev/zero; else
      malas=$OBRA/malas-$filas.csv
      awk -v n="$filas" 'BEGIN { print "codigo,nombre,creditos"; for (i = 0; i < n; i++) print "x" }' >"$malas"
    fi
    # Every row refused (status 1), the messages thrown away.
    m=$("$MEDIR" -n "$VECES_IMPORTAR" -d "$RECHAZA" -- sh -c '"$0" importar cursos - <"$1" 2>/dev/null; [ $? -eq 1 ]' \
      "$R" "$malas")
    printf '%-12s %9s %9s %9s\n' "$filas" "$(ms "$m")" "$(cpu "$m")" "$(mib "$m")"
  done
fi

if quiere 12; then
  echo
  echo "== 12. registro boletin --todos y lista contra cat de los tres archivos (mediana de $VECES)"
  # A register of MEDIO students and grades beside the GRANDE one: the time
  # per student plus grade record must stay the same (linear).
  MEDIANO=$OBRA/datos/completo-$MEDIO
  mkdir -p "$MEDIANO"
  cp "$OBRA/datos/$MEDIO/ALUMNO.txt" "$MEDIANO/ALUMNO.txt"
  "$GENERAR" cursos $((CURSOS / 10 > 0 ? CURSOS / 10 : 1)) "$MEDIANO/CURSO.txt"
  "$GENERAR" notas "$MEDIO" "$MEDIANO/NOTAALUMNO.txt" "$MEDIANO/ALUMNO.txt" "$MEDIANO/CURSO.txt"
  encabezadoRegistro cat
  for d in "$MEDIANO" "$COMPLETO"; do
    alumnos=$(($(stat -c %s "$d/ALUMNO.txt") / 59))
    notas=$(($(stat -c %s "$d/NOTAALUMNO.txt") / 35))
    echo "-- $alumnos alumnos, $(($(stat -c %s "$d/CURSO.txt") / 50)) cursos, $notas notas"
    gato=$(medir -d "$d" -- cat ALUMNO.txt CURSO.txt NOTAALUMNO.txt)
    filaRegistro "cat de los tres archivos" "$gato" ""
    # The course of the first grade record; checked: its list holds them all.
    curso=$(head -c 15 "$d/NOTAALUMNO.txt" | tail -c 6)
    (cd "$d" && "$R" lista --formato csv "$curso" >"$OBRA/lista") || { echo "lista $curso fallo" >&2; exit 1; }
    m=$(medir -d "$d" -- "$R" lista "$curso")
    filaRegistro "lista $curso ($(($(wc -l <"$OBRA/lista") - 1)) notas)" "$m" "$gato"
    for formato in texto csv html; do
      # Checked: a card for every student (each generated grade names one).
      (cd "$d" && "$R" boletin --todos --formato "$formato" >"$OBRA/boletines") ||
        { echo "boletin --todos --formato $formato fallo" >&2; exit 1; }
      if [ "$formato" != csv ]; then
        tarjetas=$(grep -ac 'Bolet.*n de notas' "$OBRA/boletines")
        [ "$tarjetas" -eq "$alumnos" ] || { echo "boletin --todos $formato: $tarjetas boletines, no $alumnos" >&2; exit 1; }
      fi
      m=$(medir -d "$d" -- "$R" boletin --todos --formato "$formato")
      filaRegistro "boletin --todos $formato ($(($(stat -c %s "$OBRA/boletines") / 1048576)) MiB)" "$m" "$gato"
      echo "   CPU por alumno + nota: $(awk -v t="$(cpu "$m")" -v r="$((alumnos + notas))" 'BEGIN {printf "%.0f", t * 1e6 / r}') ns"
    done
  done
fi

echo
echo "carga al terminar: $(cut -d' ' -f1-3 /proc/loadavg)"
