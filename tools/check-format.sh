#!/usr/bin/env bash
# Checks that every C++ line (.cpp, .h) changed since BASE, committed or not,
# follows the house style in .clang-format; prints clang-format's corrections
# and exits 1 when one does not.
#   tools/check-format.sh [BASE]
# BASE defaults to the last revision listed in .git-blame-ignore-revs (the
# one-time reformat of the whole tree, after which every line is formatted);
# while that file lists none, to the commit that added .clang-format, from
# which the style holds; until the reformat is listed the check only advises
# (prints the corrections, exits 0), as the tree is not formatted yet. Fix the
# lines it names with
#   git clang-format-14 BASE        (rewrites only the changed lines)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash "$root/tools/setup.sh" style

advisory=0
if (($#)); then
  base="$1"
  from="given"
else
  base=$(grep -oE '^[0-9a-f]{40}' .git-blame-ignore-revs 2>/dev/null | tail -n 1 || true)
  from="the last revision in .git-blame-ignore-revs"
  if [[ -z "$base" ]]; then
    base=$(git log --diff-filter=A --format=%H -1 -- .clang-format)
    from="the commit that added .clang-format"
    advisory=1
  fi
  if [[ -z "$base" ]]; then
    echo "check-format: .clang-format is not committed yet; nothing to check against"
    exit 0
  fi
fi
if (($# == 0)) && [[ $(git rev-parse --is-shallow-repository) == true ]]; then
  echo "check-format: a shallow clone, whose history may start after the base; 'git fetch --unshallow' for the full check"
fi
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "check-format: the base revision $base ($from) is not in this clone (a shallow clone?);"
  echo "check-format: fetch the history (git fetch --unshallow) or name a base: tools/check-format.sh BASE"
  (($#)) && exit 2
  echo "check-format: format not checked"
  exit 0
fi

# git clang-format (v14) exits 0 whether or not it has corrections: with none
# it says "no modified files to format" or "clang-format did not modify any
# files", with some it prints them as a diff; a failure exits non-zero.
start=$SECONDS
status=0
out=$(git clang-format-14 --binary "$(command -v clang-format-14 || command -v clang-format)" \
    --extensions cpp,h --diff "$base" -- 2>&1) || status=$?
if ((status)); then
  echo "$out"
  echo "check-format: git clang-format failed (exit $status)"
  status=2
elif grep -q '^diff --git' <<<"$out"; then
  echo "$out"
  echo "check-format: the lines above, changed since ${base:0:12} ($from), do not follow .clang-format;"
  echo "check-format: 'git clang-format-14 ${base:0:12}' rewrites them"
  status=1
  if ((advisory)); then
    echo "check-format: advice only until .git-blame-ignore-revs lists the whole-tree reformat"
    status=0
  fi
elif grep -qxE 'no modified files to format|clang-format did not modify any files' <<<"$out"; then
  echo "check-format: the C++ lines changed since ${base:0:12} ($from) are formatted ($((SECONDS - start)) s)"
else
  echo "$out"
  echo "check-format: unexpected output from git clang-format"
  status=2
fi
exit $status
