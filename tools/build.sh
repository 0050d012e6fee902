#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ with the
# presets of CMakePresets.json:
#   tools/build.sh           the program and what installing it needs (release)
#   tools/build.sh --tests   also the test suite and the benchmarks (tests)
# Further arguments go to cmake --build (e.g. --target pelandrovium). A
# build/ configured with the tests keeps them. Compiles go through ccache and
# run as many at a time as the cores and the memory allow (tools/build-env.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source "$root/tools/build-env.sh"
if [[ "${1:-}" == --tests ]]; then
  shift
  bash "$root/tools/setup.sh" run test
  pv_use_ccache
  cmake --preset tests "${pv_launcher[@]}"
  cmake --build --preset tests --parallel "$(pv_jobs)" "$@"
else
  bash "$root/tools/setup.sh" run
  pv_use_ccache
  if [[ ! -f "$root/build/CMakeCache.txt" ]]; then
    cmake --preset release "${pv_launcher[@]}"
  elif ((${#pv_launcher[@]})) && ! grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:.*=ccache$' "$root/build/CMakeCache.txt"; then
    cmake -S "$root" -B "$root/build" "${pv_launcher[@]}"
  fi
  cmake --build --preset release --parallel "$(pv_jobs)" "$@"
fi
