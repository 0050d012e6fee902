#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ with the
# presets of CMakePresets.json:
#   tools/build.sh           the program and what installing it needs (release)
#   tools/build.sh --tests   also the test suite and the benchmarks (tests)
# Further arguments go to cmake --build (e.g. --target pelandrovium). A
# build/ configured with the tests keeps them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ "${1:-}" == --tests ]]; then
  shift
  bash "$root/tools/setup.sh" run test
  cmake --preset tests
  cmake --build --preset tests --parallel "$@"
else
  bash "$root/tools/setup.sh" run
  [[ -f "$root/build/CMakeCache.txt" ]] || cmake --preset release
  cmake --build --preset release --parallel "$@"
fi
