#!/usr/bin/env bash
# Builds the program (tools/build.sh) and packs its install into a Debian
# package, out/pelandrovium_<version>_<arch>.deb; install it with
#   sudo apt-get install ./out/pelandrovium_4.50_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Every time stamp in the program and the package is the last commit's
# (SOURCE_DATE_EPOCH, tools/build-env.sh), so two packages of one commit are
# the same file.
source "$root/tools/build-env.sh"
bash "$root/tools/build.sh"
cd "$root/build"
rm -f ./*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
mkdir -p "$root/out"
deb=$(ls ./*.deb)
mv "$deb" "$root/out/"
echo "Package: $root/out/$(basename "$deb")"
