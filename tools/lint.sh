#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the program's own sources
# (platform, engine, effects, scripts, shell, overlays, workspace, tools and the
# entry files; not the tests, benchmarks, fuzz targets or the build's generated
# files) as the build in BUILD_DIR compiles them, and their headers. Every
# finding fails; fix it, or silence one line with NOLINT(check) and a reason.
#   tools/lint.sh [BUILD_DIR]     (default: build/, configured by tools/build.sh)
#   tools/lint.sh BUILD_DIR FILE_REGEX   only the sources matching the regex
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
bash "$root/tools/setup.sh" style
[[ -f "$build/compile_commands.json" ]] ||
  { echo "lint: no $build/compile_commands.json; configure the build first (tools/build.sh)" >&2; exit 2; }
dirs='platform|engine|effects|scripts|shell|overlays|workspace|tools'
files="${2:-^$root/(($dirs)/|HeadlessRunner\.cpp|main\.cpp)}"
# Run it after a build: the sources include files the build generates.
start=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy-14 -p "$build" -j "$(nproc)" -quiet -header-filter="^$root/($dirs)/" "$files" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log" || status=$?
findings=$(grep -cE ': (warning|error): ' "$log" || true)
if ((status)) || ((findings)); then
  grep -vE '^(clang-tidy-14 |Running clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' "$log" || true
  echo "lint: $findings findings (exit $status) in $((SECONDS - start)) s"
  exit 1
fi
echo "lint: no findings in the program's sources ($((SECONDS - start)) s)"
