#!/usr/bin/env bash
# Whether every effect ends cleanly however little memory it may take: each
# effect paints the 12-megapixel photograph from the command line
# (`pelandrovium --wctest`, the effect's default parameters as the catalogue
# gives them) under each address-space limit (`prlimit --as`), as a cluster's
# or a shared server's limit holds it. A run may paint (exit 0, "ok ...") or
# be refused (exit 1, "ERROR ..."), both with their status line
# (wctest_status.txt beside the output); a run that ends by a signal, with
# another exit code, without its status line or past the time allowed is a
# fault, named below the table, and the script then exits 1.
#
#   bench/memory-sweep.sh [--program PATH] [--photo FILE] [--effects 307,303,...]
#                         [--limits 400,800,...] [--from MB --to MB --step MB]
#                         [-j N] [--timeout S]
#
#   --program  the program (build/pelandrovium)
#   --photo    the picture (../shared/assets/bench-12mp.jpg beside the repository)
#   --effects  effect numbers (every effect of the catalogue)
#   --limits   limits in MB (1 MB = 1,000,000 bytes); otherwise --from 400
#              --to 3000 --step 100
#   -j         runs at a time (1); each takes up to its limit
#   --timeout  seconds a run may take before it counts as hanging (900)
#
# A cell of the table: ok (painted), oom (refused as out of memory), err
# (refused otherwise), and for a fault sigN (ended by signal N), rcN (exit
# code N), nostatus or timeout.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=$here/build/pelandrovium
photo=$here/../shared/assets/bench-12mp.jpg
effects=100,101,102,103,200,201,202,203,300,301,302,303,304,305,306,307,308,400,401,402,403,404,500,501,502,503
limits=
from=400
to=3000
step=100
jobs=1
timeout_s=900
while (($#)); do
    case $1 in
    --program) program=$2; shift 2 ;;
    --photo) photo=$2; shift 2 ;;
    --effects) effects=$2; shift 2 ;;
    --limits) limits=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --to) to=$2; shift 2 ;;
    --step) step=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --timeout) timeout_s=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
[[ -f $photo ]] || { echo "no picture at $photo" >&2; exit 2; }
command -v prlimit >/dev/null || { echo "prlimit (util-linux) is missing" >&2; exit 2; }
if [[ -z $limits ]]; then
    limits=$(seq -s, "$from" "$step" "$to")
fi
effects=${effects//,/ }
limits=${limits//,/ }

# Each effect's five default parameters, from its catalogue row; 50 where
# the row cannot be read.
declare -A defaults
while read -r number p1 p2 p3 p4 p5; do
    defaults[$number]="$p1 $p2 $p3 $p4 $p5"
done < <(python3 - "$here/engine/EffectCatalogue.cpp" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
rows = list(re.finditer(r'\{(\d{3}), "', text))
for k, row in enumerate(rows):
    end = rows[k + 1].start() if k + 1 < len(rows) else len(text)
    values = re.findall(r'\{"[^"]*", (-?\d+),', text[row.end():end])[:5]
    if len(values) == 5:
        print(row.group(1), *values)
EOF
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run in a folder of its own; writes its cell and, for a fault, what
# the program said.
run_case() { # effect limitMB
    local e=$1 mb=$2 dir="$work/$1-$2" rc=0 cell status
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    (cd "$dir" && exec timeout -k 10 "$timeout_s" prlimit --as=$((mb * 1000000)) env QT_QPA_PLATFORM=offscreen \
        "$program" --wctest "$photo" out.png ${defaults[$e]:-50 50 50 50 50} "$e") \
        >"$dir/stdout" 2>"$dir/stderr" || rc=$?
    status=$(head -n 1 "$dir/wctest_status.txt" 2>/dev/null || true)
    if ((rc == 124)); then
        cell=timeout
    elif ((rc > 128)); then
        cell=sig$((rc - 128))
    elif ((rc != 0 && rc != 1)); then
        cell=rc$rc
    elif ((rc == 0)) && [[ $status == ok\ * ]]; then
        cell=ok
    elif ((rc == 1)) && [[ $status == "ERROR EOutOfMemory:"* ]]; then
        cell=oom
    elif ((rc == 1)) && [[ $status == ERROR\ * ]]; then
        cell=err
    else
        cell=nostatus
    fi
    echo "$cell" >"$dir/cell"
    rm -f "$dir/out.png"
}

echo "$(basename "$program") on $(basename "$photo"); $(nproc) processors, $jobs run(s) at a time;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for e in $effects; do
    for mb in $limits; do
        while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
        run_case "$e" "$mb" 2>/dev/null &
    done
done
wait

printf '%-6s' effect
for mb in $limits; do printf ' %8s' "${mb}MB"; done
printf '\n'
faults=()
for e in $effects; do
    printf '%-6s' "$e"
    for mb in $limits; do
        cell=$(cat "$work/$e-$mb/cell" 2>/dev/null || echo nostatus)
        printf ' %8s' "$cell"
        case $cell in
        ok | oom | err) ;;
        *) faults+=("$e $mb $cell") ;;
        esac
    done
    printf '\n'
done
((${#faults[@]} == 0)) && { echo "every run ended with exit 0 or 1 and its status line"; exit 0; }
echo
for fault in "${faults[@]}"; do
    read -r e mb cell <<<"$fault"
    echo "FAULT: effect $e (parameters ${defaults[$e]:-50 50 50 50 50}) under ${mb} MB: $cell"
    tail -n 3 "$work/$e-$mb/stderr" | sed 's/^/    /'
done
exit 1
