#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, as many tests at a time as
# the cores and the memory allow (tools/build-env.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh" --tests
source "$root/tools/build-env.sh"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(pv_jobs)" --timeout 300
