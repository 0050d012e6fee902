#!/usr/bin/env bash
# Installs the Debian packages of the named sections of tools/packages.txt
# (default: run) that are missing; does nothing when every one is installed.
#   tools/setup.sh [run] [test] [sanitize] [style] [package]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${PV_PACKAGES_LIST:-$here/packages.txt}"
(($#)) || set -- run
wanted=()
for section in "$@"; do
  grep -qx "\[$section\]" "$list" || { echo "setup.sh: no section [$section] in $list" >&2; exit 2; }
  mapfile -t -O "${#wanted[@]}" wanted < <(awk -v want="[$section]" '
    /^\[/ { on = ($0 == want); next }
    on && !/^[[:space:]]*(#|$)/ { print $1 }' "$list")
done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
