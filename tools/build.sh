#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
#   tools/build.sh           the program and what installing it needs
#   tools/build.sh --tests   also the test suite and the benchmarks
# Further arguments go to cmake --build (e.g. --target pelandrovium). A
# build/ configured with the tests keeps them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${1:-}" == --tests ]]; then
  shift
  bash "$root/tools/setup.sh" run test
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_BUILD_TESTS=ON -DPV_BUILD_BENCH=ON
else
  bash "$root/tools/setup.sh" run
  [[ -f "$root/build/CMakeCache.txt" ]] ||
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_BUILD_TESTS=OFF -DPV_BUILD_BENCH=OFF
fi
cmake --build "$root/build" --parallel "$@"
