# Shared by the scripts that build, test, lint or package (sourced): how many
# jobs a machine can afford, the compiler cache every build goes through, and
# the time every build stamps into what it makes.
#
# pv_jobs [MIB_PER_JOB]   prints the number of parallel jobs: the cores, but
#   no more than the available memory over MIB_PER_JOB (default 1536, what
#   one optimising compile of the larger sources or one clang-tidy takes),
#   and at least 1, so a machine with few cores and little memory does not
#   swap. PV_JOBS in the environment overrides it.
# pv_use_ccache   sets pv_launcher to the cmake option that compiles through
#   ccache (empty when it is not installed) and sets ccache up so that a fresh clone in
#   another folder hits what an earlier build compiled: paths under the
#   source tree are hashed relative to it and the working folder is left out
#   of the hash. The cache is ccache's own (~/.cache/ccache, or CCACHE_DIR),
#   so it survives between runs.
pv_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# SOURCE_DATE_EPOCH (unless set already) is the last commit's time: Qt's
# resource compiler stores it as every embedded file's time, instead of when
# the file was checked out, and cpack gives it to every file of the package,
# so two clones of one commit build the same program and package, byte for
# byte. Outside a git checkout it stays unset.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && pv_epoch=$(git -C "$pv_root" log -1 --format=%ct 2>/dev/null) &&
    [[ -n "$pv_epoch" ]]; then
    export SOURCE_DATE_EPOCH="$pv_epoch"
fi

pv_jobs()
{
    if [[ -n "${PV_JOBS:-}" ]]; then
        echo "$PV_JOBS"
        return
    fi
    local perJob="${1:-1536}" cores availMib
    cores=$(nproc)
    availMib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
    local jobs=$cores
    if [[ -n "$availMib" ]] && ((availMib / perJob < jobs)); then
        jobs=$((availMib / perJob))
    fi
    ((jobs >= 1)) || jobs=1
    echo "$jobs"
}

pv_launcher=()
pv_use_ccache()
{
    pv_launcher=()
    command -v ccache >/dev/null || return 0
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$pv_root}"
    export CCACHE_NOHASHDIR=1
    pv_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
