# Installs the Debian packages the project needs, only when something is missing.
# Sourced by scripts/dev; works as root or as a user with sudo.

NV_DEBIAN_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # client
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-charts-dev
  qt6-pdf-dev libqt6opengl6-dev qt6-l10n-tools qcoro-qt6-dev qtkeychain-qt6-dev
  libcurl4-openssl-dev libsimdjson-dev
  # the local store
  libsqlite3-dev
  # local backend
  libboost-dev libboost-system-dev libpq-dev libssl-dev nlohmann-json3-dev
  postgresql postgresql-contrib postgresql-15-pgtap libpq-dev python3-aiosmtpd python3-cryptography
  # tests, benchmarks, offscreen rendering
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
)

nv_sudo() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

nv_missing_packages() {
  local missing=() p
  for p in "${NV_DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] || printf '%s\n' "${missing[@]}"
}

nv_install_debian() {
  local missing
  mapfile -t missing < <(nv_missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "[dev] installing ${#missing[@]} Debian package(s): ${missing[*]}"
  nv_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  nv_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

nv_install_node() {
  if ! command -v node >/dev/null 2>&1; then
    nv_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
  fi
}
