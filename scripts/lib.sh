# Shared by the scripts: installing what is missing and building a preset.
# shellcheck shell=bash

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# Installs every package named in scripts/deps/*.txt that is not installed yet (idempotent).
install_missing_packages() {
  local root; root=$(repo_root)
  local wanted=() missing=() pkg
  mapfile -t wanted < <(cat "$root"/scripts/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_preset() {
  local root; root=$(repo_root)
  cmake --preset "$1" -S "$root" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
}
