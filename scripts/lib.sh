# Shared by the scripts: installing what is missing and building a preset.
# shellcheck shell=bash

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# Installs every package named in scripts/deps/*.txt that is not installed yet (idempotent). With
# arguments, only those of the lists named ("product package" reads product.txt and package.txt;
# "on-demand/bench" one that no default install reads).
install_missing_packages() {
  local root; root=$(repo_root)
  local wanted=() missing=() pkg list lists=()
  if [ $# -eq 0 ]; then
    lists=("$root"/scripts/deps/*.txt)
  else
    for list in "$@"; do lists+=("$root/scripts/deps/$list.txt"); done
  fi
  mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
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

# Whether `locale -a` lists a locale such as de_DE.UTF-8 (which it writes as de_DE.utf8).
locale_installed() {
  local codeset=${1#*.}
  codeset=${codeset,,} codeset=${codeset//-/}
  grep -qixF "${1%%.*}.$codeset" <<<"$(locale -a 2>/dev/null)"
}

# Generates each named locale ("de_DE.UTF-8") that is not installed yet (idempotent): it is enabled
# in /etc/locale.gen, so that the locales package keeps it on upgrades, and built by locale-gen.
ensure_locales() {
  local name line pattern missing=()
  for name in "$@"; do
    locale_installed "$name" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Generating locales: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for name in "${missing[@]}"; do
    line="$name ${name#*.}"
    pattern=${line//./\\.}
    if grep -qx "# *$pattern" /etc/locale.gen 2>/dev/null; then
      $sudo sed -i "s/^# *\($pattern\)\$/\1/" /etc/locale.gen
    elif ! grep -qx "$pattern" /etc/locale.gen 2>/dev/null; then
      echo "$line" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  done
  $sudo locale-gen
  for name in "${missing[@]}"; do
    locale_installed "$name" || { echo "locale $name is still missing after locale-gen" >&2; return 1; }
  done
}

build_preset() {
  local root; root=$(repo_root)
  cmake --preset "$1" -S "$root" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
}

# Names the tests of the last ctest run in the build folder $1 that needed more than one run, so
# that a repeat never hides a flaky test.
report_repeats() {
  local log="$1/Testing/Temporary/LastTest.log" repeated
  [ -f "$log" ] || return 0
  repeated=$(sed -n 's/^[0-9]*\/[0-9]* Testing: //p' "$log" | sort | uniq -d)
  if [ -n "$repeated" ]; then
    echo "tests that needed a second run in $1:"
    echo "$repeated" | sed 's/^/  /'
  else
    echo "no test needed a second run in $1"
  fi
}
