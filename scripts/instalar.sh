# Sourced by the test scripts: installs with apt-get (as root) those of the
# Debian packages named that are not installed yet; nothing when all are.
instalar_faltantes() {  # paquete...
  local faltan=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || faltan+=("$p")
  done
  [ ${#faltan[@]} -gt 0 ] || return 0
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${faltan[@]}"
}
