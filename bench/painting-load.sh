#!/usr/bin/env bash
# How the painting effects bear a busy machine: each effect paints the
# 12-megapixel photograph at its default parameters, seed 1 and the default
# workers (the output-hash tool's "large" case, as the desktop's Apply paints
# it) once with the machine as it is ("quiet") and once beside one busy loop
# per processor ("loaded"). The table gives the wall times, their ratio, the
# CPU seconds each run used and the picture's hash, which must be the same
# quiet and loaded (and the same as another build's when a change must keep
# the pictures). On a busy machine a run that shares the processors fairly
# takes about twice as long loaded; a run whose threads spin while they wait
# takes much longer and burns CPU doing so.
#
#   bench/painting-load.sh [--tool PATH] [--runs N] [--effects 307,306,...] [--photo FILE] [--apart]
#
#   --tool     the hash tool to run (build/bench/hashes/pv_effect_hashes, made
#              by tools/build.sh --tests); another build's to compare with it
#   --runs     runs of each effect and condition; the table shows medians (1)
#   --effects  effect numbers (307,306,308,303,502: Stochastic painting,
#              Smooth painting, Gouache, Watercolor splashes, Circles)
#   --photo    the picture (../shared/assets/bench-12mp.jpg beside the repository)
#   --apart    the busy loops run in a session of their own, as another program
#              beside the desktop's does (a terminal's jobs, a build): the
#              system then shares each processor between the two sessions.
#              Without it the loops share the script's session and the system
#              shares each processor between threads, the harder case for a
#              run whose threads wait for each other.
#
# The busy loops run at normal priority and end with the script. The load
# average before the first run is printed: on a shared machine the quiet
# times are only as quiet as the machine.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tool=$here/build/bench/hashes/pv_effect_hashes
runs=1
effects=307,306,308,303,502
photo=$here/../shared/assets/bench-12mp.jpg
apart=0
while (($#)); do
    case $1 in
    --tool) tool=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --effects) effects=$2; shift 2 ;;
    --photo) photo=$2; shift 2 ;;
    --apart) apart=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -x $tool ]] || { echo "no hash tool at $tool" >&2; exit 2; }
[[ -f $photo ]] || { echo "no picture at $photo" >&2; exit 2; }

work=$(mktemp -d)
loops=()
stop_loops() {
    local pid
    # A session of loops ends as a whole: its leader heads their group.
    for pid in "${loops[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null || true; done
    loops=()
}
trap 'stop_loops; rm -rf "$work"' EXIT

# One run: prints "wall cpu hash" (seconds; the picture's hash).
run_once() { # effect
    /usr/bin/time -f '%e %U %S' -o "$work/time" env QT_QPA_PLATFORM=offscreen \
        "$tool" --photo "$photo" --cases large --effects "$1" --seeds 1 --workers 0 >"$work/out" 2>/dev/null
    printf '%s %s\n' "$(awk '{ printf "%.2f %.2f", $1, $2 + $3 }' "$work/time")" \
        "$(sed -n 's/.*=\([0-9a-f]*\).*/\1/p' "$work/out")"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; $runs run(s) each;" \
    "busy loops $( ((apart)) && echo 'in a session of their own' || echo 'in this session')"
printf '%-7s %9s %9s %9s %9s %7s  %s\n' effect quiet_s cpu_s loaded_s cpu_s ratio picture
for e in ${effects//,/ }; do
    : >"$work/q"
    : >"$work/l"
    for ((r = 0; r < runs; ++r)); do run_once "$e" >>"$work/q"; done
    if ((apart)); then
        setsid bash -c 'for ((i = 0; i < $1; ++i)); do (while :; do :; done) & done; wait' loops "$(nproc)" &
        loops+=($!)
    else
        for ((i = 0; i < $(nproc); ++i)); do
            (while :; do :; done) &
            loops+=($!)
        done
    fi
    for ((r = 0; r < runs; ++r)); do run_once "$e" >>"$work/l"; done
    stop_loops
    qw=$(cut -d' ' -f1 "$work/q" | median)
    qc=$(cut -d' ' -f2 "$work/q" | median)
    lw=$(cut -d' ' -f1 "$work/l" | median)
    lc=$(cut -d' ' -f2 "$work/l" | median)
    # Every run's picture, quiet or loaded, is the same one.
    hashes=$(cut -d' ' -f3 "$work/q" "$work/l" | sort -u)
    picture=$hashes
    [[ $(wc -l <<<"$hashes") == 1 ]] || picture="DIFFERS: $(tr '\n' ' ' <<<"$hashes")"
    printf '%-7s %9s %9s %9s %9s %7.2f  %s\n' "$e" "$qw" "$qc" "$lw" "$lc" "$(echo "$lw / $qw" | bc -l)" "$picture"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
