#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the program's own sources
# (platform, engine, effects, scripts, shell, overlays, workspace, tools and the
# entry files; not the tests, benchmarks, fuzz targets or the build's generated
# files) as the build in BUILD_DIR compiles them, and their headers. Every
# finding fails; fix it, or silence one line with NOLINT(check) and a reason.
#   tools/lint.sh [BUILD_DIR]        the sources changed since the last commit
#                                    that linted clean, and those that include
#                                    a changed header (default BUILD_DIR:
#                                    build/, configured by tools/build.sh)
#   tools/lint.sh --all [BUILD_DIR]  every source
#   tools/lint.sh BUILD_DIR FILE_REGEX   only the sources matching the regex
# Commits known to lint clean: the one tools/lint-clean.txt names (linted in
# full and recorded in the repository, so a fresh clone on a new machine
# lints only what changed since), and those noted on this machine in
# ~/.cache/pelandrovium/lint-clean/ (the folder of PV_LINT_STAMPS when set).
# The nearest one before HEAD counts. A changed folder's CMakeLists.txt lints
# that folder's sources, or every source when the change touches compile
# flags; with no clean commit known, a change of the top build files or of
# .clang-tidy, or without the build's record of which sources include which
# headers, every source is linted. PV_LINT_LIST=1 prints which sources it
# would lint, and why, without linting them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all=0
if [[ "${1:-}" == --all ]]; then
  all=1
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
bash "$root/tools/setup.sh" style
source "$root/tools/build-env.sh"
[[ -f "$build/compile_commands.json" ]] ||
  { echo "lint: no $build/compile_commands.json; configure the build first (tools/build.sh)" >&2; exit 2; }
dirs='platform|engine|effects|scripts|shell|overlays|workspace|tools'
everything="^$root/(($dirs)/|HeadlessRunner\.cpp|main\.cpp)"
stamps="${PV_LINT_STAMPS:-${XDG_CACHE_HOME:-$HOME/.cache}/pelandrovium/lint-clean}"
cd "$root"
# Outside a git checkout (a source archive) there is no commit to note.
head=$(git rev-parse --verify --quiet HEAD 2>/dev/null || true)
[[ -n "$head" ]] || all=1

# Whether the sources are exactly HEAD's: only then may a clean lint be noted.
committed()
{
  [[ -n "$head" ]] && git diff --quiet HEAD -- &&
    [[ -z "$(git ls-files --others --exclude-standard -- '*.cpp' '*.h')" ]]
}

# Sets files to the regex of the sources to lint (empty when none changed)
# and why to say which they are.
files=""
why=""
choose_files()
{
  local base="" commit
  if ((all)); then
    files="$everything" why="every source (--all)"
    return
  fi
  local recorded=""
  [[ -f "$root/tools/lint-clean.txt" ]] &&
    recorded=$(grep -oE '^[0-9a-f]{40}$' "$root/tools/lint-clean.txt" | tail -1 || true)
  for commit in $(git rev-list --max-count=500 HEAD); do
    [[ -e "$stamps/$commit" || "$commit" == "$recorded" ]] && { base=$commit; break; }
  done
  # The recorded commit may lie further back than the walk looked.
  if [[ -z "$base" && -n "$recorded" ]] && git merge-base --is-ancestor "$recorded" HEAD 2>/dev/null; then
    base=$recorded
  fi
  if [[ -z "$base" ]]; then
    files="$everything" why="every source (no commit among the last 500 linted clean here, nor tools/lint-clean.txt's)"
    return
  fi
  local changed
  mapfile -t changed < <({ git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u)
  local f sources=() headers=() folders=()
  for f in "${changed[@]}"; do
    case $f in
    tests/* | bench/* | fuzz/*)
      # They compile none of the program's sources.
      continue
      ;;
    CMakeLists.txt | *.cmake | CMakePresets.json | .clang-tidy)
      files="$everything" why="every source ($f changed since ${base:0:12} linted clean)"
      return
      ;;
    */CMakeLists.txt)
      # A library's flags reach the libraries above it; its list of sources
      # reaches only its own folder.
      if git diff -U0 "$base" -- "$f" |
          grep -qE '^[-+][^-+].*(compile_(options|definitions|features)|include_directories|set\(CMAKE_|set_(target|source|directory)_properties|add_compile|add_definitions)'; then
        files="$everything" why="every source ($f changed its compile flags since ${base:0:12} linted clean)"
        return
      fi
      folders+=("$root/${f%/CMakeLists.txt}/")
      continue
      ;;
    esac
    [[ -f "$f" ]] || continue
    if [[ "$f" =~ ^(($dirs)/.*\.cpp|HeadlessRunner\.cpp|main\.cpp)$ ]]; then
      sources+=("$root/$f")
    elif [[ "$f" == *.h ]]; then
      headers+=("$f")
    fi
  done
  if ((${#headers[@]})); then
    # The build's record of the headers each object was compiled with (its
    # first entry is the source itself).
    local deps
    if ! deps=$(ninja -C "$build" -t deps 2>/dev/null) || [[ -z "$deps" ]]; then
      files="$everything" why="every source (headers changed, and $build has no record of who includes them)"
      return
    fi
    local includers
    includers=$(awk -v list="$(printf '%s\n' "${headers[@]}")" '
      BEGIN { n = split(list, h, "\n") }
      /^[^ ].*: #deps/ { first = 1; next }
      /^    / {
        p = $1
        if (first) { source = p; first = 0 }
        for (i = 1; i <= n; ++i)
          if (h[i] != "" && (p == h[i] || substr(p, length(p) - length(h[i])) == "/" h[i])) print source
      }' <<<"$deps" | sort -u)
    while read -r f; do
      [[ -n "$f" ]] || continue
      [[ "$f" == /* ]] || f="$build/$f"
      f=$(realpath -m "$f")
      [[ "$f" =~ $everything ]] && sources+=("$f")
    done <<<"$includers"
  fi
  if ((${#sources[@]} == 0 && ${#folders[@]} == 0)); then
    why="no program source changed since ${base:0:12} linted clean"
    return
  fi
  local escape='s/[][\.*^$+?(){}|]/\\&/g' alternatives=()
  ((${#sources[@]})) && mapfile -t alternatives < <(printf '%s\n' "${sources[@]}" | sort -u | sed "$escape")
  ((${#folders[@]})) && mapfile -t -O "${#alternatives[@]}" alternatives < <(printf '%s\n' "${folders[@]}" | sort -u | sed "$escape; s/\$/.*/")
  files="^($(printf '%s\n' "${alternatives[@]}" | paste -sd '|'))\$"
  why="${#sources[@]} sources changed since ${base:0:12} linted clean, or including a changed header"
  ((${#folders[@]} == 0)) || why+=", and the sources of ${#folders[@]} folders whose CMakeLists.txt changed"
}

note=1
if (($# >= 2)); then
  files="$2" why="the sources matching $2"
  note=0
else
  choose_files
fi
echo "lint: $why"
if [[ -n "${PV_LINT_LIST:-}" ]]; then
  [[ -z "$files" ]] || printf '%s\n' "$files"
  exit 0
fi
if [[ -z "$files" ]]; then
  if committed; then mkdir -p "$stamps" && : >"$stamps/$head"; fi
  exit 0
fi

# Run it after a build: the sources include files the build generates.
start=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy-14 -p "$build" -j "$(pv_jobs)" -quiet -header-filter="^$root/($dirs)/" "$files" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log" || status=$?
findings=$(grep -cE ': (warning|error): ' "$log" || true)
if ((status)) || ((findings)); then
  grep -vE '^(clang-tidy-14 |Running clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' "$log" || true
  echo "lint: $findings findings (exit $status) in $((SECONDS - start)) s"
  exit 1
fi
linted=$(grep -c '^clang-tidy-14 ' "$log" || true)
echo "lint: no findings in $linted of the program's sources ($((SECONDS - start)) s)"
if ((note)) && committed; then
  mkdir -p "$stamps" && : >"$stamps/$head"
fi
