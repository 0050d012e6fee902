#!/usr/bin/env bash
# Shows that a change meant only to make effects faster paints the same
# pictures: builds the output-hash tool at a base revision (main unless
# given) and in this tree, runs both on the same photograph at two seeds and
# on 1 and 8 workers, and prints the lines that differ.
#
#   bench/compare-hashes.sh [BASE_REV] [-- tool options, e.g. --effects 500,502 --cases preview,small,large]
#
# Exit status 0 when every hash matches the base and no result depends on
# the worker count; 1 otherwise.
#
# Without a base revision to build, the same check against the hashes kept in
# the tree (bench/hashes/stored.txt: the preview cases at the box's 100, 50
# and 25 % and the small case of every effect on the program's default
# picture, seeds 1 and 77, 1 and 8 workers), then again held to four and to
# two processors (seed 1, 8 workers; the counts below what the process may
# use), as a smaller machine paints them,
# which CI runs so that no change of picture lands unseen:
#   bench/compare-hashes.sh --stored   exit 1 and the lines that differ when a
#                                      picture is not the stored one
#   bench/compare-hashes.sh --store    writes them anew, in the commit that
#                                      changes a picture on purpose
# Both use build/ when it has the benchmarks (tools/build.sh --tests).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/build-env.sh"
pv_use_ccache
work=${PV_HASHES_DIR:-$here/build/hashes-compare}
mkdir -p "$work"

# Names every effect whose lines differ between two hash lists, one line each:
# "  101 Pencil Sketch 2: preview, small".
name_differences() { # tool, expected list, actual list
    echo "effects whose pictures differ:" >&2
    diff <(grep -v '^#' "$2") <(grep -v '^#' "$3") |
        awk 'NR == FNR { n = $1; $1 = ""; name[n] = substr($0, 2); next }
             /^[<>] [0-9]+ / && !seen[$2 " " $3]++ { cases[$2] = cases[$2] (cases[$2] == "" ? "" : ", ") $3 }
             END { for (n in cases) printf "  %s %s: %s\n", n, name[n], cases[n] }' <("$1" --names 2>/dev/null) - |
        sort -n -k1,1 >&2
}

build_tool() { # source dir, build dir
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_BUILD_TESTS=OFF \
        -DPV_BENCH_PHOTO="$photo" "${pv_launcher[@]}" >/dev/null
    cmake --build "$2" --target pv_effect_hashes --parallel "$(pv_jobs)" >/dev/null
}

if [[ ${1:-} == --stored || ${1:-} == --store ]]; then
    mode=$1
    stored=$here/bench/hashes/stored.txt
    photo=$here/resources/images/DefaultImage.jpg
    if grep -qx 'PV_BUILD_BENCH:BOOL=ON' "$here/build/CMakeCache.txt" 2>/dev/null; then
        cmake --build "$here/build" --target pv_effect_hashes --parallel "$(pv_jobs)" >/dev/null
        tool=$here/build/bench/hashes/pv_effect_hashes
    else
        build_tool "$here" "$work/build-here"
        tool=$work/build-here/bench/hashes/pv_effect_hashes
    fi
    cases=preview,preview50,preview25,small
    start=$SECONDS
    status=0
    checked=()
    [[ $mode == --stored ]] && checked=(--stored "$stored")
    "$tool" --photo "$photo" --cases "$cases" --seeds 1,77 --workers 1,8 "${checked[@]}" >"$work/here.txt" || status=$?
    if [[ $mode == --store ]]; then
        ((status == 0)) || { echo "some results depend on the worker count; nothing stored" >&2; exit 1; }
        {
            echo "# Output hashes of every effect on resources/images/DefaultImage.jpg (cases $cases,"
            echo "# seeds 1 and 77, 1 and 8 workers); bench/compare-hashes.sh --store writes them,"
            echo "# --stored checks them."
            cat "$work/here.txt"
        } >"$stored"
        echo "stored $(wc -l <"$work/here.txt") effect cases in $stored" >&2
        exit 0
    fi
    if ! diff <(grep -v '^#' "$stored") "$work/here.txt"; then
        name_differences "$tool" "$stored" "$work/here.txt"
        echo "the pictures above (< stored, > this tree) are not the stored ones; if the change is meant," >&2
        echo "'bench/compare-hashes.sh --store' keeps the new ones in the same commit" >&2
        status=1
    fi
    # A picture that follows the machine's processor count passes on the
    # machine its hashes were stored on and fails on every other.
    held=""
    for processors in 4 2; do
        (($(nproc) > processors)) || continue
        echo "held to $processors processors" >&2
        "$tool" --processors "$processors" --photo "$photo" --cases "$cases" --seeds 1 --workers 8 \
            --stored "$stored" >/dev/null || status=1
        held+=", held to $processors processors"
    done
    ((status == 0)) && echo "output hashes: the $(wc -l <"$work/here.txt") stored effect cases, identical on $(nproc) processors$held ($((SECONDS - start)) s)" >&2
    exit $status
fi

base=main
if [[ $# -gt 0 && $1 != -- ]]; then
    base=$1
    shift
fi
[[ ${1:-} == -- ]] && shift
photo=${PV_BENCH_PHOTO:-$here/../shared/assets/bench-12mp.jpg}
[[ -f $photo ]] || photo=/work/shared/assets/bench-12mp.jpg

# The base tree, with this tree's hash tool when the base predates it.
basetree=$work/base
git -C "$here" worktree remove --force "$basetree" 2>/dev/null || rm -rf "$basetree"
git -C "$here" worktree add --detach "$basetree" "$base" >/dev/null
trap 'git -C "$here" worktree remove --force "$basetree" >/dev/null 2>&1 || true' EXIT
if [[ ! -d $basetree/bench/hashes ]]; then
    cp -r "$here/bench/hashes" "$basetree/bench/"
    echo 'add_subdirectory(hashes)' >>"$basetree/bench/CMakeLists.txt"
fi

echo "building the hash tool at $base and in $here" >&2
build_tool "$basetree" "$work/build-base"
build_tool "$here" "$work/build-here"

status=0
echo "running at $base" >&2
"$work/build-base/bench/hashes/pv_effect_hashes" --photo "$photo" "$@" >"$work/base.txt" 2>/dev/null || true
echo "running in this tree" >&2
"$work/build-here/bench/hashes/pv_effect_hashes" --photo "$photo" "$@" >"$work/here.txt" 2>/dev/null || status=1
if ! diff "$work/base.txt" "$work/here.txt"; then
    name_differences "$work/build-here/bench/hashes/pv_effect_hashes" "$work/base.txt" "$work/here.txt"
    status=1
fi
if grep -q '!' "$work/here.txt"; then
    echo "results that depend on the worker count are marked !" >&2
    status=1
fi
[[ $status == 0 ]] && echo "identical: $(wc -l <"$work/here.txt") effect cases" >&2
exit $status
