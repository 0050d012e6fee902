#!/usr/bin/env bash
# The output-hash tool against stored hashes: the stored picture passes held
# to two processors, and one that differs is named by its effect's number and
# name, its case and the run that differs, and fails the check.
set -euo pipefail
tool="${1:?usage: HashToolTest.sh HASH_TOOL SOURCE_DIR}"
root="${2:?usage: HashToolTest.sh HASH_TOOL SOURCE_DIR}"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
check() { # stored file; the tool's error output goes to $work/err
    "$tool" --photo "$root/resources/images/DefaultImage.jpg" --effects 100 --cases small --seeds 1 \
        --workers 1,8 --processors 2 --stored "$1" >"$work/out" 2>"$work/err"
}

check "$root/bench/hashes/stored.txt" || fail "the stored picture failed: $(cat "$work/err")"

# The stored hash of one run changed: that run, and only it, is named.
sed -E 's#^(100 small .*s1/w8=)[0-9a-f]{16}#\10000000000000000#' "$root/bench/hashes/stored.txt" >"$work/stored.txt"
status=0
check "$work/stored.txt" || status=$?
((status == 1)) || fail "exit $status for a picture that is not the stored one"
grep -Eq '^100 Pencil Sketch 1, small: not the stored picture at s1/w8 \([12] processors\)$' "$work/err" ||
    fail "the differing case is not named: $(cat "$work/err")"
echo "ok"
