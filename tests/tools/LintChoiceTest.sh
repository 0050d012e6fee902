#!/usr/bin/env bash
# tools/lint.sh's choice of sources, on a small repository of its own (it
# lists them, PV_LINT_LIST=1, and lints nothing): with no commit known to lint
# clean it takes every source; after the commit tools/lint-clean.txt records,
# or a later one noted on the machine, only what changed since; a changed
# test or benchmark build file adds nothing, a folder's build file adds that
# folder, and a change of compile flags or of the top build file adds
# everything.
set -euo pipefail
root="${1:?usage: LintChoiceTest.sh SOURCE_DIR}"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo="$work/repo" build="$work/build" stamps="$work/stamps"
mkdir -p "$repo/tools" "$repo/engine" "$repo/effects" "$repo/tests" "$build" "$stamps"
cp "$root/tools/lint.sh" "$root/tools/setup.sh" "$root/tools/build-env.sh" "$repo/tools/"
printf '[style]\n' >"$work/packages.txt"
echo '[]' >"$build/compile_commands.json"
cd "$repo"
git init -q
git config user.email test@example.invalid
git config user.name test
echo 'int a() { return 1; }' >engine/a.cpp
echo 'int b() { return 2; }' >effects/b.cpp
echo 'add_library(pv_engine a.cpp)' >engine/CMakeLists.txt
echo 'add_library(pv_effects b.cpp)' >effects/CMakeLists.txt
echo 'add_subdirectory(engine)' >CMakeLists.txt
echo '# tests' >tests/CMakeLists.txt
git add -A
git commit -qm base

commit_change() { # file, line to append
  echo "$2" >>"$1"
  git commit -qam "$1"
}
# The first line (why) and the regex of the sources, on one line.
choice() {
  PV_LINT_LIST=1 PV_LINT_STAMPS="$stamps" PV_PACKAGES_LIST="$work/packages.txt" bash tools/lint.sh "$build" | paste -sd ' '
}
lints() { [[ "$1" =~ ^lint:.*\ (\^.*)$ ]] && [[ "$2" =~ ${BASH_REMATCH[1]} ]]; }

commit_change engine/a.cpp '// changed'
got=$(choice)
[[ "$got" == "lint: every source (no commit among the last 500"* ]] || fail "nothing known clean: $got"

# The recorded commit is the base.
git rev-parse HEAD >tools/lint-clean.txt
git add tools/lint-clean.txt
git commit -qm recorded
recorded=$(git rev-parse HEAD)
got=$(choice)
[[ "$got" == "lint: no program source changed since"* ]] || fail "only the record changed: $got"

cases=(
  # file | appended line | sources it must lint | sources it must not
  "engine/a.cpp|// again|engine/a.cpp|effects/b.cpp"
  "tests/CMakeLists.txt|add_test(NAME x COMMAND y)||engine/a.cpp effects/b.cpp"
  "effects/CMakeLists.txt|target_sources(pv_effects PRIVATE c.cpp)|effects/b.cpp|engine/a.cpp"
  "effects/CMakeLists.txt|target_compile_options(pv_effects PRIVATE -O1)|effects/b.cpp engine/a.cpp|"
  "CMakeLists.txt|add_subdirectory(effects)|effects/b.cpp engine/a.cpp|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line yes no <<<"$c"
  git checkout -q -B "case" "$recorded"
  commit_change "$file" "$line"
  got=$(choice)
  for f in $yes; do lints "$got" "$repo/$f" || fail "$file + '$line' does not lint $f: $got"; done
  for f in $no; do
    if lints "$got" "$repo/$f"; then fail "$file + '$line' lints $f: $got"; fi
  done
done

# A later commit noted clean on this machine is nearer than the record.
git checkout -q -B later "$recorded"
commit_change engine/a.cpp '// noted clean'
: >"$stamps/$(git rev-parse HEAD)"
commit_change effects/b.cpp '// after it'
got=$(choice)
lints "$got" "$repo/effects/b.cpp" || fail "the change after the noted commit: $got"
if lints "$got" "$repo/engine/a.cpp"; then fail "a change before the noted commit: $got"; fi
echo "ok"
