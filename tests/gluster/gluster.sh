#!/usr/bin/env bash
# The several-terminal stress run on a real distributed file system: a
# GlusterFS volume mounted twice, as two offices would mount one share, with
# processes on both mounts at once over one register.
#
#   1. one brick: every invariant of the stress run holds across the mounts;
#   2. a two-brick replica, one brick's process killed halfway through the
#      run: every record reported stored is still there, and once the brick
#      is started again and healed both bricks hold the same bytes, those the
#      mounts showed at the end of the run.
#
# The volume has the client caches that outlive a lock switched off (see
# VOLUMEN_OPCIONES and MONTAJE_OPCIONES): with Gluster's defaults each
# client keeps serving the sizes and data it cached while it holds the lock,
# and records are lost.
#
# glusterd runs in a network namespace of its own (only lo, on 127.0.0.2)
# with a working directory under a scratch directory; everything it started,
# its mounts, the namespace and what it wrote under /var/run/gluster,
# /var/log/glusterfs and /var/lib/glusterd are gone when the script ends,
# however it ends.
#
# Usage: tests/gluster/gluster.sh BUILD_DIR [--cifras]
#   Needs root and /dev/fuse; elsewhere it says why it was skipped and
#   exits 0. Where a namespace can be made but not entered (a chroot whose
#   root is no mount point) it fails, saying what to do. Installs
#   glusterfs-server and glusterfs-client (and iproute2) with apt-get when
#   missing. --cifras prints the operations per second of
#   the stress run on a local directory, on the one brick and on the replica.
#   GLUSTER_OPERACIONES: operations per process on the volumes (default 150).
set -euo pipefail
# The daemons this starts (glusterd, its bricks, the FUSE clients) take the
# lowest free descriptors for their own files, then point 0, 1 and 2 at
# /dev/null as they detach: started with standard input closed (as under CI),
# glusterd's event loop would be descriptor 0, closed under it.
exec </dev/null

VOLUMEN_OPCIONES=(write-behind read-ahead io-cache quick-read stat-prefetch open-behind readdir-ahead)
MONTAJE_OPCIONES="attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable"
ANFITRION=127.0.0.2

decir() { echo "gluster: $*"; }
saltar() {
  decir "skipped: $*"
  exit 0
}

[ "$(id -u)" = 0 ] || saltar "needs root (a network namespace, FUSE mounts, a server's files)"
[ -c /dev/fuse ] || saltar "no /dev/fuse on this machine (FUSE mounts impossible)"
unshare --net true 2>/dev/null || saltar "network namespaces are not allowed here"

construccion="$(cd "${1:?usage: gluster.sh BUILD_DIR [--cifras]}" && pwd)"
cifras=false
[ "${2:-}" = --cifras ] && cifras=true
prueba="$construccion/bin/pruebas_concurrencia"
operaciones="${GLUSTER_OPERACIONES:-150}"
[ -x "$prueba" ] || {
  decir "no stress test at $prueba: build the tests first"
  exit 1
}

paquetes=(glusterfs-server glusterfs-client iproute2)
source "$(dirname "$0")/../../scripts/instalar.sh"
instalar_faltantes "${paquetes[@]}"

# --- Scratch directory, namespace, and what was there before ---------------
W="$(mktemp -d /tmp/gluster-registro.XXXXXX)"
NS="gluster-registro-$$"
# glusterd's socket for the command line lives in the scratch directory, not
# at its default /var/run/glusterd.socket, which it would leave behind.
SOCKET="$W/glusterd.socket"
G=(timeout 60 nsenter --net="/var/run/netns/$NS" gluster --mode=script --glusterd-sock="$SOCKET")
SISTEMA=(/var/run/gluster /var/log/glusterfs /var/lib/glusterd)
# Each folder itself is listed too: one that the run made goes at the end.
for d in "${SISTEMA[@]}"; do
  if [ -e "$d" ]; then find "$d"; fi
done | sort >"$W/antes"
netnsPrevio=false
[ -d /var/run/netns ] && netnsPrevio=true
montajeNetnsPrevio=false
findmnt /var/run/netns >/dev/null 2>&1 && montajeNetnsPrevio=true
volumen=""
montados=()

# Waits up to $1 seconds for the command that follows to succeed.
hasta() {
  local plazo=$1
  shift
  local fin=$((SECONDS + plazo))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $fin ] || return 1
    sleep 0.5
  done
}

# The processes inside the namespace: glusterd, its bricks, its self-heal
# daemon and the FUSE clients, all started by this script.
procesosNs() { ip netns pids "$NS" 2>/dev/null || true; }
sinProcesosNs() { [ -z "$(procesosNs)" ]; }

desmontar() {
  local m
  for m in "${montados[@]}"; do
    mountpoint -q "$m" || continue
    timeout 20 umount "$m" 2>/dev/null || timeout 20 umount -l "$m" || true
  done
  montados=()
}

quitarVolumen() {
  [ -n "$volumen" ] || return 0
  "${G[@]}" volume stop "$volumen" force >/dev/null 2>&1 || true
  "${G[@]}" volume delete "$volumen" >/dev/null 2>&1 || true
  volumen=""
}

limpiar() {
  local estado=$?
  set +e
  desmontar
  if [ -e "/var/run/netns/$NS" ]; then
    quitarVolumen
    local p
    for p in $(procesosNs); do kill "$p" 2>/dev/null; done
    if ! hasta 15 sinProcesosNs; then
      for p in $(procesosNs); do kill -9 "$p" 2>/dev/null; done
      hasta 10 sinProcesosNs || decir "processes left in the namespace: $(procesosNs)"
    fi
    ip netns del "$NS"
  fi
  if ! $montajeNetnsPrevio && findmnt /var/run/netns >/dev/null 2>&1; then umount /var/run/netns; fi
  if ! $netnsPrevio; then rmdir /var/run/netns 2>/dev/null; fi
  # Gluster's files outside the working directory: only those it made now.
  for d in "${SISTEMA[@]}"; do
    if [ -e "$d" ]; then find "$d"; fi
  done | sort >"$W/despues"
  comm -13 "$W/antes" "$W/despues" | sort -r | while IFS= read -r f; do rm -rf -- "$f"; done
  if [ $estado -ne 0 ] && [ -d "$W/gd/log" ]; then
    decir "failed; the end of the logs:"
    tail -n 15 "$W"/gd/log/*.log 2>/dev/null
  fi
  rm -rf -- "$W"
  exit $estado
}
trap limpiar EXIT
trap 'exit 130' INT TERM

# --- glusterd, bound to 127.0.0.2 in its own namespace ---------------------
# Namespaces can be made here (checked above), yet making a named one or
# entering it may still fail: 'ip netns exec' first makes / a slave mount,
# which the kernel refuses ("Invalid argument") where / is no mount point,
# as in a chroot made on a plain directory. Say so; never pass without the run.
if ! fallo="$({ ip netns add "$NS" && ip netns exec "$NS" ip link set lo up; } 2>&1)"; then
  decir "cannot set up the network namespace glusterd needs: $fallo"
  if [ ! -r /proc/self/mountinfo ]; then
    decir "/proc is not mounted here: mount it (mount -t proc proc /proc) and run again"
  elif ! awk '$5 == "/" { f = 1 } END { exit !f }' /proc/self/mountinfo; then
    decir "the root directory is not a mount point (a chroot?), so no namespace can be entered from it." \
      "Bind-mount the chroot's root onto itself before entering it, e.g. mount --bind /path/to/chroot /path/to/chroot" \
      "(or --rbind once /proc, /dev and the rest are mounted inside), then enter it again"
  fi
  exit 1
fi
mkdir -p "$W/gd/wd" "$W/gd/log"
cp -a /var/lib/glusterd/groups /var/lib/glusterd/hooks "$W/gd/wd/"
sed -e "s|option working-directory .*|option working-directory $W/gd/wd|" \
  -e "/option transport-type/a\\    option transport.socket.bind-address $ANFITRION" \
  -e "/option transport-type/a\\    option glusterd-sockfile $SOCKET" \
  /etc/glusterfs/glusterd.vol >"$W/gd/glusterd.vol"
nsenter --net="/var/run/netns/$NS" /usr/sbin/glusterd -f "$W/gd/glusterd.vol" \
  -l "$W/gd/log/glusterd.log" -p "$W/gd/glusterd.pid"
hasta 30 "${G[@]}" peer status || {
  decir "glusterd does not answer"
  exit 1
}

# Creates volume $1 from the bricks that follow ("replica 2" and the like
# may come first), caches off, started, and mounts it on $W/m1 and $W/m2.
levantar() {
  local nombre=$1
  shift
  "${G[@]}" volume create "$nombre" "$@" force >/dev/null
  volumen=$nombre
  local o
  for o in "${VOLUMEN_OPCIONES[@]}"; do "${G[@]}" volume set "$nombre" "performance.$o" off >/dev/null; done
  "${G[@]}" volume start "$nombre" >/dev/null
  local m
  for m in m1 m2; do
    mkdir -p "$W/$m"
    timeout 60 nsenter --net="/var/run/netns/$NS" mount -t glusterfs \
      -o "log-file=$W/gd/log/$nombre-$m.log,$MONTAJE_OPCIONES" "$ANFITRION:/$nombre" "$W/$m"
    montados+=("$W/$m")
    hasta 30 mountpoint -q "$W/$m" || {
      decir "$W/$m not mounted"
      exit 1
    }
  done
}

bajar() {
  desmontar
  quitarVolumen
}

# The stress run over both mounts; its output goes to $W/$1.out, and its
# operations per second to cifra_$1.
estres() {
  local nombre=$1
  shift
  decir "stress run on $nombre: 4 processes x $operaciones operations, readers on both mounts"
  if ! env CONCURRENCIA_OPERACIONES="$operaciones" ESTRES_DIRECTORIOS="$W/m1:$W/m2" ESTRES_PLAZO=240 "$@" \
    "$prueba" --gtest_filter='Estres.*' >"$W/$nombre.out" 2>&1; then
    cat "$W/$nombre.out"
    decir "the stress run failed on $nombre"
    exit 1
  fi
  grep '^\[ estres' "$W/$nombre.out"
  printf -v "cifra_$nombre" '%s' "$(sed -n 's/.*s: \([0-9.]*\) operations per second.*/\1/p' "$W/$nombre.out")"
}

# The pid of a brick's process, from the volume status.
pidDeLadrillo() {
  "${G[@]}" volume status "$1" "$ANFITRION:$2" --xml | sed -n 's:.*<pid>\([0-9]*\)</pid>.*:\1:p' | head -n 1
}

ladrillosEnLinea() {
  [ "$("${G[@]}" volume status "$1" --xml | grep -c '<status>1</status>')" -ge "$2" ]
}

# What is left to heal is told by glfsheal, which the command line runs for
# 'volume heal VOL info' without passing it the socket it was given: it is
# run here itself, with the socket.
GLFSHEAL=""
for f in /usr/lib/*/glusterfs/glfsheal /usr/libexec/glusterfs/glfsheal; do
  if [ -x "$f" ]; then GLFSHEAL="$f"; fi
done
[ -n "$GLFSHEAL" ] || {
  decir "glfsheal not found (glusterfs-server installed?)"
  exit 1
}
porSanar() { timeout 60 nsenter --net="/var/run/netns/$NS" "$GLFSHEAL" "$1" glusterd-sock "$SOCKET"; }

# Asks for a heal (refused while the self-heal daemon has not yet reached
# the brick that came back) and whether nothing is left to heal.
sanado() {
  "${G[@]}" volume heal "$1" >/dev/null 2>&1 || true
  local info
  info="$(porSanar "$1")" || return 1
  [ "$(grep -c '^Number of entries: 0$' <<<"$info")" -eq 2 ]
}

# --- One brick -------------------------------------------------------------
mkdir -p "$W/b1" "$W/b2" "$W/b3"
inicio=$SECONDS
levantar regvol "$ANFITRION:$W/b1/brick"
decir "one brick mounted twice in $((SECONDS - inicio)) s"
estres uno
bajar

# --- Two-brick replica, one brick killed halfway -----------------------------
levantar repvol replica 2 "$ANFITRION:$W/b2/r" "$ANFITRION:$W/b3/r"
victima="$(pidDeLadrillo repvol "$W/b2/r")"
[ -n "$victima" ] || {
  decir "no pid for the first brick of repvol"
  exit 1
}
estres replica ESTRES_A_MITAD="kill -9 $victima"
# The brick, killed, stays a zombie until PID 1 reaps it, which on some
# machines takes a second or more; kill -0 still succeeds on a zombie, and
# glusterd takes a brick whose pid is still there for a running one ("already
# running") and starts none at 'volume start force'. So wait until its pid
# is gone from /proc altogether.
sinProceso() { [ ! -e "/proc/$1" ]; }
hasta 60 sinProceso "$victima" || {
  decir "the brick process $victima was not killed: $(grep -s '^State:' "/proc/$victima/status")"
  exit 1
}
mkdir -p "$W/final"
for f in ALUMNO.txt CURSO.txt NOTAALUMNO.txt; do cp "$W/m1/$f" "$W/final/$f"; done
inicio=$SECONDS
"${G[@]}" volume start repvol force >/dev/null
hasta 60 ladrillosEnLinea repvol 2 || {
  decir "the killed brick did not come back"
  exit 1
}
hasta 120 sanado repvol || {
  porSanar repvol
  decir "not healed within 120 s"
  exit 1
}
decir "brick back and healed in $((SECONDS - inicio)) s"
nombres() { (cd "$1" && find . -path ./.glusterfs -prune -o -type f -print | sort); }
if [ "$(nombres "$W/b2/r")" != "$(nombres "$W/b3/r")" ]; then
  diff <(nombres "$W/b2/r") <(nombres "$W/b3/r")
  decir "the bricks hold different files"
  exit 1
fi
for f in ALUMNO.txt CURSO.txt NOTAALUMNO.txt; do
  cmp "$W/b2/r/$f" "$W/b3/r/$f" && cmp "$W/final/$f" "$W/b2/r/$f" || {
    decir "$f: the bricks' copies differ, or differ from what the mounts showed"
    exit 1
  }
done
decir "both bricks hold the bytes the mounts showed: $(nombres "$W/b2/r" | tr '\n' ' ')"
bajar

if $cifras; then
  CONCURRENCIA_OPERACIONES="$operaciones" "$prueba" --gtest_filter='Estres.*' >"$W/local.out" 2>&1 || {
    cat "$W/local.out"
    exit 1
  }
  cifra_local="$(sed -n 's/.*s: \([0-9.]*\) operations per second.*/\1/p' "$W/local.out")"
  echo "Operations per second, 4 processes x $operaciones operations and 2 readers:"
  printf '  %-36s %s\n' "local directory ($(df --output=fstype /tmp | tail -n 1 | tr -d ' '))" "$cifra_local" \
    "GlusterFS, one brick, two mounts" "$cifra_uno" \
    "GlusterFS, replica 2, brick killed" "$cifra_replica"
fi
decir "passed"
