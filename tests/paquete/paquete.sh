#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as an
# administrator meets it: its control data, its files, programs that run from
# any directory on a small register, manual pages that lint clean and read
# well in `man` with no locale and with a UTF-8 one, and the bash completion
# of registro.
#
# Run as root on a machine that has neither the package nor
# /usr/bin/pregunta1, pregunta2 and registro (CI's throwaway machine), it also
# installs the package with dpkg -i, runs the installed programs through PATH,
# removes it with dpkg -r and checks that every file it installed is gone.
# PAQUETE_SIN_DPKG_I=1 leaves the system's packages alone even then.
#
#   tests/paquete/paquete.sh <build directory>
set -euo pipefail

construccion="$(cd "${1:?build directory}" && pwd)"
cache="$construccion/CMakeCache.txt"
valor_cache() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
fuentes="$(valor_cache CMAKE_HOME_DIRECTORY)"
version="$(valor_cache CMAKE_PROJECT_VERSION)"
paquete=registro-alumnos
arquitectura="$(dpkg --print-architecture)"

trabajo="$(mktemp -d)"
# What the tools below keep in a scratch file (lintian leaves some behind)
# goes into this run's own directory, removed at the end.
export TMPDIR="$trabajo"
instalado_aqui=0
limpiar() {
  # A failure between dpkg -i and dpkg -r must not leave the package behind.
  if [ "$instalado_aqui" = 1 ]; then dpkg -r "$paquete" >/dev/null 2>&1 || true; fi
  rm -rf "$trabajo"
}
trap limpiar EXIT

fallos=0
falla() { echo "FALLA: $*" >&2; fallos=$((fallos + 1)); }
bien() { echo "ok: $*"; }
# Checks that `texto` holds a line equal to `linea`.
tiene_linea() {  # descripción, texto, línea
  if grep -qxF -- "$3" <<<"$2"; then bien "$1"; else falla "$1: no hay una línea «$3»"; fi
}

# ---------------------------------------------------------------- the package
echo "== cpack -G DEB en $construccion"
(cd "$construccion" && cpack -G DEB -B "$trabajo/cpack" >"$trabajo/cpack.log" 2>&1) || {
  cat "$trabajo/cpack.log" >&2
  echo "FALLA: cpack -G DEB" >&2
  exit 1
}
deb="$trabajo/cpack/${paquete}_${version}-1_${arquitectura}.deb"
paquetes_hechos=("$trabajo"/cpack/*.deb)
if [ ! -f "$deb" ] || [ ${#paquetes_hechos[@]} -ne 1 ]; then
  echo "FALLA: se esperaba solo $(basename "$deb"); cpack hizo: ${paquetes_hechos[*]##*/}" >&2
  exit 1
fi
bien "nombre del paquete $(basename "$deb")"

# ---------------------------------------------------------------- control data
campo() { dpkg-deb -f "$deb" "$1"; }
tiene_linea "Package" "$(campo Package)" "$paquete"
tiene_linea "Version del proyecto" "$(campo Version)" "${version}-1"
tiene_linea "Architecture" "$(campo Architecture)" "$arquitectura"
if grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(campo Maintainer)"; then
  bien "Maintainer: $(campo Maintainer)"
else
  falla "Maintainer sin nombre y dirección: «$(campo Maintainer)»"
fi

descripcion="$(campo Description)"
sinopsis="$(head -n 1 <<<"$descripcion")"
if [ -n "$sinopsis" ] && [ ${#sinopsis} -le 79 ]; then bien "sinopsis: $sinopsis"; else falla "sinopsis vacía o de más de 79 caracteres"; fi
# The long description holds a Spanish and an English paragraph.
cuerpo="$(tail -n +2 <<<"$descripcion")"
tiene_linea "separador de párrafos en la descripción" "$cuerpo" " ."
for palabra in alumnos eliminación students deletion; do
  if grep -qw "$palabra" <<<"$cuerpo"; then bien "descripción dice «$palabra»"; else falla "la descripción no dice «$palabra»"; fi
done

# registro's completion works only where bash-completion loads it.
tiene_linea "Recommends" "$(campo Recommends)" "bash-completion"

# Depends, computed by dpkg-shlibdeps, names the package of every shared
# library the programs need, with a version.
dpkg -x "$deb" "$trabajo/raiz"
depende="$(campo Depends)"
for programa in pregunta1 pregunta2 registro; do
  while read -r biblioteca ruta; do
    [ -n "$ruta" ] || { falla "$programa: $biblioteca no se encuentra"; continue; }
    duenio="$(dpkg -S "$ruta" 2>/dev/null || dpkg -S "$(readlink -f "$ruta")" 2>/dev/null || true)"
    duenio="${duenio%%:*}"
    if [ -z "$duenio" ]; then
      falla "$programa: ningún paquete tiene $ruta"
    elif tr ',' '\n' <<<"$depende" | awk -v p="$duenio (>= " '{ sub(/^ +/, "") } index($0, p) == 1 { f = 1 } END { exit !f }'; then
      bien "$programa: $biblioteca -> Depends $duenio"
    else
      falla "$programa: $biblioteca es de $duenio, que Depends no nombra con versión: «$depende»"
    fi
  done < <(ldd "$trabajo/raiz/usr/bin/$programa" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3} $2 == "=>" && $3 !~ /^\// {print $1}')
done

# ---------------------------------------------------------------- files
# Exactly the three programs, their manual pages, the completion and the
# package's copyright and changelog, owned by root.
esperados="./usr/bin/pregunta1 -rwxr-xr-x root/root
./usr/bin/pregunta2 -rwxr-xr-x root/root
./usr/bin/registro -rwxr-xr-x root/root
./usr/share/bash-completion/completions/registro -rw-r--r-- root/root
./usr/share/doc/$paquete/changelog.Debian.gz -rw-r--r-- root/root
./usr/share/doc/$paquete/copyright -rw-r--r-- root/root
./usr/share/man/man1/pregunta1.1.gz -rw-r--r-- root/root
./usr/share/man/man1/pregunta2.1.gz -rw-r--r-- root/root
./usr/share/man/man1/registro.1.gz -rw-r--r-- root/root"
hallados="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6, $1, $2}' | sort)"
if [ "$hallados" = "$esperados" ]; then
  bien "archivos del paquete: programas, páginas de manual, completado, copyright y changelog, de root"
else
  falla "archivos del paquete:"$'\n'"$hallados"$'\n'"se esperaba:"$'\n'"$esperados"
fi
for programa in pregunta1 pregunta2 registro; do
  tipo="$(file -b "$trabajo/raiz/usr/bin/$programa")"
  case "$tipo" in
    ELF*executable*", stripped"*) bien "$programa: ELF sin símbolos de depuración" ;;
    *) falla "$programa: $tipo" ;;
  esac
done

# ---------------------------------------------------------------- copyright, changelog
# The copyright file in the machine-readable format, as written in paquete/.
documentos="$trabajo/raiz/usr/share/doc/$paquete"
tiene_linea "copyright: cabecera DEP-5" "$(head -n 1 "$documentos/copyright")" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
if cmp -s "$documentos/copyright" "$fuentes/paquete/copyright"; then bien "copyright del paquete = paquete/copyright"; else
  falla "el copyright del paquete difiere de paquete/copyright"; fi
# The changelog compressed with gzip -9n (no name or time inside: the same
# text gives the same bytes), its last entry for this version and maintainer.
if cmp -s "$documentos/changelog.Debian.gz" <(gzip -9nc "$fuentes/paquete/changelog"); then
  bien "changelog.Debian.gz = gzip -9n de paquete/changelog"
else
  falla "changelog.Debian.gz no es gzip -9n de paquete/changelog"
fi
gzip -dc "$documentos/changelog.Debian.gz" >"$trabajo/changelog" 2>/dev/null || true
entrada() { dpkg-parsechangelog -l "$trabajo/changelog" -S "$1" 2>&1; }
tiene_linea "changelog: Source" "$(entrada Source)" "$paquete"
tiene_linea "changelog: Version" "$(entrada Version)" "${version}-1"
tiene_linea "changelog: Maintainer" "$(entrada Maintainer)" "$(campo Maintainer)"

# ---------------------------------------------------------------- lintian
# Lintian at every level, the experimental one too; each tag it may still give
# is listed here with why it stays, and any other fails the check.
declare -A aceptadas=(
  [initial-upload-closes-no-bugs]="the package is not uploaded to Debian: there is no bug asking for it to close"
)
if ! command -v lintian >/dev/null; then
  falla "lintian no está: el paquete no se revisa (apt-get install -y lintian)"
elif ! (cd "$trabajo" && lintian -I -E --pedantic --fail-on none --tag-display-limit 0 "$deb" \
        >"$trabajo/lintian.out" 2>"$trabajo/lintian.err"); then
  falla "lintian no terminó: $(cat "$trabajo/lintian.err")"
else
  # Lines such as "W: registro-alumnos: tag-name [context]".
  etiquetas="$(awk '$1 ~ /^[EWIPX]:$/ {print $3}' "$trabajo/lintian.out" | sort -u)"
  otras="$(grep -vxF -f <(printf '%s\n' "${!aceptadas[@]}") <<<"$etiquetas" || true)"
  if [ -n "$otras" ]; then
    falla "lintian:"$'\n'"$(grep -wF -f <(printf '%s\n' "$otras") "$trabajo/lintian.out")"
  else
    bien "lintian: solo las etiquetas aceptadas${etiquetas:+ ($(tr '\n' ' ' <<<"$etiquetas" | sed 's/ $//'))}"
  fi
fi

# ---------------------------------------------------------------- manual pages
# The sections each page must have.
declare -A secciones=(
  [pregunta1]='NOMBRE|SINOPSIS|DESCRIPCIÓN|TERMINAL|VARIAS TERMINALES|ARCHIVOS|ESTADO DE SALIDA|VÉASE TAMBIÉN'
  [pregunta2]='NOMBRE|SINOPSIS|DESCRIPCIÓN|TERMINAL|VARIAS TERMINALES|ARCHIVOS|ESTADO DE SALIDA|VÉASE TAMBIÉN'
  [registro]='NOMBRE|SINOPSIS|DESCRIPCIÓN|ÓRDENES|OPCIONES|FORMATOS|VARIAS TERMINALES|ARCHIVOS|ESTADO DE SALIDA|EJEMPLOS|VÉASE TAMBIÉN'
)
# Each page names the other two programs.
declare -A vease=(
  [pregunta1]='pregunta2(1), registro(1)'
  [pregunta2]='pregunta1(1), registro(1)'
  [registro]='pregunta1(1), pregunta2(1)'
)
for programa in pregunta1 pregunta2 registro; do
  comprimida="$trabajo/raiz/usr/share/man/man1/$programa.1.gz"
  pagina="$trabajo/$programa.1"
  if ! gzip -dc "$comprimida" >"$pagina"; then falla "$programa.1.gz no es gzip"; continue; fi
  if cmp -s "$pagina" "$fuentes/man/$programa.1"; then bien "$programa.1 del paquete = man/$programa.1"; else falla "$programa.1 del paquete difiere de man/$programa.1"; fi
  if avisos="$(groff -man -ww -z "$pagina" 2>&1)" && [ -z "$avisos" ]; then
    bien "groff -man -ww -z $programa.1"
  else
    falla "groff -man -ww -z $programa.1: $avisos"
  fi
  if avisos="$(mandoc -Tlint "$pagina" 2>&1)" && [ -z "$avisos" ]; then
    bien "mandoc -Tlint $programa.1"
  else
    falla "mandoc -Tlint $programa.1: $avisos"
  fi
  # The footer names the package's version.
  titulo="$(grep -m1 '^\.TH ' "$pagina")"
  case "$titulo" in
    *"\"$paquete $version\""*) bien "$programa.1: .TH con la versión $version" ;;
    *) falla "$programa.1: .TH sin «$paquete $version»: $titulo" ;;
  esac
  texto="$(groff -man -Tutf8 -P-cbou "$pagina" 2>/dev/null)"
  IFS='|' read -ra esperadas <<<"${secciones[$programa]}"
  for seccion in "${esperadas[@]}"; do
    tiene_linea "$programa(1) tiene la sección $seccion" "$texto" "$seccion"
  done
  tiene_linea "$programa(1) nombra ${vease[$programa]}" "$(sed 's/^ *//' <<<"$texto")" "${vease[$programa]}"
done
# registro(1) shows an example of every order.
texto="$(groff -man -Tutf8 -P-cbou "$trabajo/registro.1" 2>/dev/null)"
ejemplos="$(sed -n '/^EJEMPLOS$/,/^[^ ]/p' <<<"$texto")"
for orden in buscar boletin exportar importar verificar; do
  if grep -qE "^ +registro .*\b$orden\b" <<<"$ejemplos"; then bien "registro(1): ejemplo de $orden"; else
    falla "registro(1): EJEMPLOS no tiene una línea de «registro ... $orden»"; fi
done

# What `man` shows (man-db, as a user reads the page): with no locale set, as
# on a minimal Debian, it formats for an ASCII terminal, which drops the
# accents and must show plain double quotes rather than << >>; with
# LANG=C.UTF-8 the accents are there. Neither may warn.
sin_tildes() { sed 's/Á/A/g; s/É/E/g; s/Í/I/g; s/Ó/O/g; s/Ú/U/g; s/Ñ/N/g'; }
leer_man() {  # page, LANG value ("" for no locale)
  env -i PATH="$PATH" MANWIDTH=80 ${2:+LANG="$2"} man -l "$1" 2>"$trabajo/man.err"
  [ ! -s "$trabajo/man.err" ] || { cat "$trabajo/man.err"; return 1; }
}
como_se_lee() { if [ -n "$1" ]; then echo "con LANG=$1"; else echo "sin locale"; fi; }
if ! command -v man >/dev/null; then
  falla "man no está: las páginas no se prueban como las lee un usuario (apt-get install -y man-db)"
else
  for programa in pregunta1 pregunta2 registro; do
    for idioma in "" C.UTF-8; do
      quien="man $programa $(como_se_lee "$idioma")"
      if ! texto="$(leer_man "$trabajo/$programa.1" "$idioma")"; then falla "$quien: $texto"; continue; fi
      IFS='|' read -ra esperadas <<<"${secciones[$programa]}"
      [ -n "$idioma" ] || IFS='|' read -ra esperadas <<<"$(sin_tildes <<<"${secciones[$programa]}")"
      for seccion in "${esperadas[@]}"; do tiene_linea "$quien: sección $seccion" "$texto" "$seccion"; done
      [ -z "$idioma" ] || continue
      if LC_ALL=C grep -q '[^ -~]' <<<"$texto"; then
        falla "$quien: bytes que no son ASCII imprimible: $(LC_ALL=C grep -m1 '[^ -~]' <<<"$texto")"
      else
        bien "$quien: solo ASCII"
      fi
      if grep -qE '<<|>>' <<<"$texto"; then falla "$quien: comillas como << >>: $(grep -m1 -E '<<|>>' <<<"$texto")"; else
        bien "$quien: sin << >>"; fi
    done
  done
  # The same words without a locale and with C.UTF-8, spaces and line breaks
  # taken as one space.
  while IFS='|' read -r programa ascii utf8; do
    for idioma in "" C.UTF-8; do
      esperado="$ascii"; [ -z "$idioma" ] || esperado="$utf8"
      quien="man $programa $(como_se_lee "$idioma")"
      if leer_man "$trabajo/$programa.1" "$idioma" | tr -s ' \n' '  ' | grep -qF -- "$esperado"; then
        bien "$quien: $esperado"
      else
        falla "$quien: no dice $esperado"
      fi
    done
  done <<'TABLA'
registro|empiezan con "registro: ".|empiezan con “registro: ”.
pregunta1|el interprete de ordenes muestra|el intérprete de órdenes muestra
pregunta2|"Numero de nodos que tiene la lista :"|“Numero de nodos que tiene la lista :”
TABLA
fi

# ---------------------------------------------------------------- completion
completado="$trabajo/raiz/usr/share/bash-completion/completions/registro"
if cmp -s "$completado" "$fuentes/completions/registro"; then bien "completado del paquete = completions/registro"; else
  falla "el completado del paquete difiere de completions/registro"; fi
# What bash offers after each line typed so far (the last word being
# completed), with the packaged file loaded as bash-completion loads it.
completar() {  # words...
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _registro
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' completar "$completado" "$@" 2>&1
}
while IFS='|' read -r linea esperado; do
  read -ra palabras <<<"$linea"
  [ "${linea: -1}" = " " ] && palabras+=("")
  obtenido="$(completar "${palabras[@]}")"
  if [ "${obtenido% }" = "$esperado" ]; then bien "completado de «$linea»: $esperado"; else
    falla "completado de «$linea»: «${obtenido% }», se esperaba «$esperado»"; fi
done <<'TABLA'
registro |ajustes boletin borrar buscar corregir deshacer exportar historial importar lista respaldo restaurar verificar
registro a|ajustes
registro -C /tmp ex|exportar
registro -|--formato --help --separador --simular --version -C
registro exportar --formato |csv json texto
registro importar --formato |csv json
registro lista --formato csv --separador |, \;
registro --separador ; --formato csv ex|exportar
registro importar -|--formato --help --permitir-desconocidos --reemplazar --simular -C
registro -C /tmp exportar --formato csv |alumnos cursos notas
registro importar c|cursos
registro importar alumnos --s|--simular
registro verificar -|--help -C
registro respaldo -|--help -C
registro restaurar -|--help --simular -C
registro ajustes -|--help -C
registro ajustes |aprobatoria= decimal= escuela= papel= periodo=
registro -C /tmp ajustes escuela=X p|papel= periodo=
registro deshacer -|--formato --help --separador --simular -C
registro corregir notas 12345678A AB123C ex|examenFinal= examenParcial=
registro borrar alumnos 12345678A --|--con-notas --formato --help --registro --separador --simular
registro boletin --|--curso --formato --help --orden --separador --todos
registro --curso AB123C boletin --orden |apellido
TABLA

# ---------------------------------------------------------------- the programs
# A small register of three students: aged 25, 41 and 19, in this order.
alumno_crudo() {  # código, apellido, nombre, edad (0..127)
  local campo ancho
  for campo in "$1:15" "$2:20" "$3:20"; do
    ancho="${campo##*:}"; campo="${campo%:*}"
    printf '%s' "$campo"
    head -c $((ancho - ${#campo})) /dev/zero
  done
  printf "\\$(printf '%03o' "$4")\\0\\0\\0"
}
datos="$trabajo/datos"
mkdir "$datos"
{
  alumno_crudo 12345678A Garcia Ana 25
  alumno_crudo 87654321b Lopez Luis 41
  alumno_crudo 11112222C Ruiz Eva 19
} >"$datos/ALUMNO.txt"
cp "$datos/ALUMNO.txt" "$trabajo/ALUMNO.antes"

# Screen text as lines: every cursor move or clear starts a new line.
como_texto() { sed 's/\x1b\[[0-9;?]*[A-Za-z]/\n/g' | tr '\r' '\n'; }

probar_programas() {  # directory of pregunta1 and pregunta2 ("" for PATH), label
  local dir="$1" quien="$2" salida estado
  local p1="${dir:+$dir/}pregunta1" p2="${dir:+$dir/}pregunta2" r="${dir:+$dir/}registro"

  estado=0
  salida="$(cd "$datos" && printf '\r\r\r\r' | "$p2" | como_texto)" || estado=$?
  [ "$estado" = 0 ] && bien "$quien pregunta2: estado 0" || falla "$quien pregunta2: estado $estado"
  tiene_linea "$quien pregunta2: cuenta" "$salida" "Numero de nodos que tiene la lista : 3"
  tiene_linea "$quien pregunta2: fila de 20 a 40" "$salida" "Garcia"
  tiene_linea "$quien pregunta2: mayor edad" "$salida" "* Maxima edad : 41"
  tiene_linea "$quien pregunta2: promedio de todos" "$salida" "Promedio de edades de alumnos : 28.3333"
  if grep -qxF "Ruiz" <<<"$salida"; then falla "$quien pregunta2: la alumna de 19 años salió en el informe de 20 a 40"; fi
  cmp -s "$datos/ALUMNO.txt" "$trabajo/ALUMNO.antes" && bien "$quien pregunta2: registro sin cambios" ||
    falla "$quien pregunta2 cambió ALUMNO.txt"

  mkdir -p "$trabajo/vacio"
  estado=0
  salida="$(cd "$trabajo/vacio" && printf '\r' | "$p2" | como_texto)" || estado=$?
  [ "$estado" = 0 ] && bien "$quien pregunta2 sin registro: estado 0" || falla "$quien pregunta2 sin registro: estado $estado"
  # The message is longer than a row: it goes on at column 1 of the next.
  mensaje="No existe ningun alumno en la base de datos....Tienes que crear la base en la pregunta 1"
  if tr -d '\n' <<<"$salida" | grep -qF -- "$mensaje"; then bien "$quien pregunta2 sin registro: mensaje"; else
    falla "$quien pregunta2 sin registro: no dice «$mensaje»"; fi
  [ ! -e "$trabajo/vacio/ALUMNO.txt" ] && bien "$quien pregunta2 sin registro: no lo crea" ||
    falla "$quien pregunta2 sin registro creó ALUMNO.txt"

  # The listing and then option 0, as the README shows.
  estado=0
  salida="$(cd "$datos" && printf '4\n\r\r0\n' | "$p1" | como_texto)" || estado=$?
  [ "$estado" = 0 ] && bien "$quien pregunta1: estado 0" || falla "$quien pregunta1: estado $estado"
  tiene_linea "$quien pregunta1: listado" "$salida" "LISTADO DE REGISTROS DE ALUMNOS "
  tiene_linea "$quien pregunta1: fila del listado" "$salida" "87654321b"

  estado=0
  salida="$("$r" --version)" || estado=$?
  [ "$estado" = 0 ] && grep -qF "$version" <<<"$salida" && bien "$quien registro --version: $salida" ||
    falla "$quien registro --version: estado $estado, «$salida» sin $version"
  # From another directory, on the register named by -C.
  estado=0
  salida="$(cd / && "$r" -C "$datos" buscar --formato csv gar | tr -d '\r')" || estado=$?
  [ "$estado" = 0 ] && bien "$quien registro buscar: estado 0" || falla "$quien registro buscar: estado $estado"
  tiene_linea "$quien registro buscar: cabecera" "$salida" "codigo,apellido,nombre,edad"
  tiene_linea "$quien registro buscar: Garcia" "$salida" "12345678A,Garcia,Ana,25"
  [ "$(wc -l <<<"$salida")" = 2 ] && bien "$quien registro buscar: solo Garcia" || falla "$quien registro buscar: «$salida»"
  estado=0
  "$r" -C "$datos" verificar >/dev/null || estado=$?
  [ "$estado" = 0 ] && bien "$quien registro verificar: estado 0" || falla "$quien registro verificar: estado $estado"
  cmp -s "$datos/ALUMNO.txt" "$trabajo/ALUMNO.antes" && bien "$quien registro: registro sin cambios" ||
    falla "$quien registro cambió ALUMNO.txt"
}

probar_programas "$trabajo/raiz/usr/bin" "dpkg -x:"

# ---------------------------------------------------------------- dpkg -i / -r
if [ "$(id -u)" != 0 ] || [ "${PAQUETE_SIN_DPKG_I:-0}" = 1 ]; then
  echo "== dpkg -i y dpkg -r no se prueban (hace falta root en una máquina desechable)"
elif dpkg-query -W -f='${db:Status-Status}' "$paquete" 2>/dev/null | grep -qv '^not-installed$' ||
     [ -e /usr/bin/pregunta1 ] || [ -e /usr/bin/pregunta2 ] || [ -e /usr/bin/registro ]; then
  echo "== dpkg -i y dpkg -r no se prueban: esta máquina ya tiene $paquete o /usr/bin/pregunta1|2|registro"
else
  echo "== dpkg -i $(basename "$deb")"
  instalado_aqui=1
  dpkg -i "$deb" >"$trabajo/dpkg.log" 2>&1 || { cat "$trabajo/dpkg.log" >&2; falla "dpkg -i"; }
  dpkg -L "$paquete" | sort >"$trabajo/lista"
  # A machine whose dpkg leaves out manual pages and documents (path-exclude,
  # as in minimal container images, which keep the copyright files with a
  # path-include) does not install those. dpkg reads dpkg.cfg.d/ in name
  # order, then dpkg.cfg; the last pattern that matches a path decides.
  # An empty dpkg.cfg.d/ (a fresh Debian) leaves the glob unexpanded: only
  # the files that are there are read.
  filtros="$(for f in /etc/dpkg/dpkg.cfg.d/* /etc/dpkg/dpkg.cfg; do if [ -f "$f" ]; then cat -- "$f"; fi; done |
    sed -nE 's/^(path-exclude|path-include)[= ]+([^ ]+).*/\1 \2/p')"
  excluido() {  # path
    local orden patron sale=1
    while read -r orden patron; do
      # The pattern unquoted: dpkg's globs match across slashes, as here.
      [ -n "$patron" ] && [[ "$1" == $patron ]] || continue
      if [ "$orden" = path-exclude ]; then sale=0; else sale=1; fi
    done <<<"$filtros"
    return $sale
  }
  instalados=()
  for ruta in /usr/bin/pregunta1 /usr/bin/pregunta2 /usr/bin/registro \
              /usr/share/man/man1/pregunta1.1.gz /usr/share/man/man1/pregunta2.1.gz /usr/share/man/man1/registro.1.gz \
              /usr/share/bash-completion/completions/registro \
              "/usr/share/doc/$paquete/copyright" "/usr/share/doc/$paquete/changelog.Debian.gz"; do
    if excluido "$ruta"; then
      echo "   (dpkg de esta máquina excluye $ruta: no se instala)"
      continue
    fi
    if [ -f "$ruta" ] && grep -qxF "$ruta" "$trabajo/lista"; then bien "instalado $ruta"; else falla "dpkg -i no instaló $ruta"; fi
    instalados+=("$ruta")
  done
  [ "$(command -v pregunta1)" = /usr/bin/pregunta1 ] && [ "$(command -v pregunta2)" = /usr/bin/pregunta2 ] &&
    [ "$(command -v registro)" = /usr/bin/registro ] &&
    bien "PATH halla pregunta1, pregunta2 y registro en /usr/bin" || falla "PATH no halla los programas instalados"
  probar_programas "" "dpkg -i:"
  if ! excluido /usr/share/man/man1/registro.1.gz && command -v man >/dev/null; then
    for programa in pregunta1 registro; do
      [ "$(man -w $programa)" = /usr/share/man/man1/$programa.1.gz ] && bien "man -w $programa" ||
        falla "man -w $programa: $(man -w $programa 2>&1)"
    done
  fi

  echo "== dpkg -r $paquete"
  dpkg -r "$paquete" >"$trabajo/dpkg.log" 2>&1 || { cat "$trabajo/dpkg.log" >&2; falla "dpkg -r"; }
  instalado_aqui=0
  estado_dpkg="$(dpkg-query -W -f='${db:Status-Status}' "$paquete" 2>/dev/null || true)"
  [ -z "$estado_dpkg" ] || [ "$estado_dpkg" = not-installed ] && bien "dpkg -r: paquete quitado" ||
    falla "dpkg -r: el paquete queda en estado $estado_dpkg"
  quedan=0
  while read -r ruta; do
    if [ -f "$ruta" ] || [ -L "$ruta" ]; then falla "dpkg -r dejó $ruta"; quedan=1; fi
  done <"$trabajo/lista"
  [ "$quedan" = 0 ] && bien "dpkg -r quitó los ${#instalados[@]} archivos que instaló"
fi

if [ "$fallos" -gt 0 ]; then
  echo "paquete: $fallos comprobaciones fallaron" >&2
  exit 1
fi
echo "paquete: todo bien"
