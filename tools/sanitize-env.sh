# Shared by tools/sanitize.sh and tools/fuzz.sh (sourced): the sanitizer build
# in build-sanitize/ (clang, AddressSanitizer + UndefinedBehaviorSanitizer,
# every finding fatal, fuzz targets included; PV_SANITIZE_BUILD names another
# folder) and the run-time options that make every finding end the process
# with a report and a failing status.
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
pv_sanitize_build="${PV_SANITIZE_BUILD:-$pv_root/build-sanitize}"
# Dynamic TLS is not tracked: with glibc 2.36 the tracked ranges of some
# libraries Qt loads come out bogus and LeakSanitizer's tracer crashes on them.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Configures (preset sanitize of CMakePresets.json) and builds the given
# targets, or everything, through ccache and as many compiles at a time as
# the machine affords; pv_sanitize_preset=fuzz builds the fuzz targets. The
# build runs the picture generators and lists the tests of every test program;
# leaks of those short runs are not looked for (the tests themselves are
# checked when they run).
pv_sanitize_preset=sanitize
pv_sanitize_make()
{
  local build=(--preset "$pv_sanitize_preset")
  pv_use_ccache
  (cd "$pv_root" && cmake --preset "$pv_sanitize_preset" -B "$pv_sanitize_build" "${pv_launcher[@]}" >/dev/null)
  # A build preset builds in the preset's folder; another folder is built as it is.
  [[ "$pv_sanitize_build" -ef "$pv_root/build-sanitize" ]] || build=("$pv_sanitize_build")
  local targets=()
  (($#)) && targets=(--target "$@")
  (cd "$pv_root" && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" cmake --build "${build[@]}" --parallel "$(pv_jobs)" "${targets[@]}")
}

# LeakSanitizer's own thread-stopping tracer sometimes crashes at process exit
# while worker threads are ending ("Tracer caught signal 11"); that is no
# finding about the program. Prints the names of the tests in ctest's last log
# whose only failure was that crash.
pv_tracer_crashes()
{
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; other[name] = 0 }
       /LeakSanitizer has encountered a fatal error/ { tracer[name] = 1 }
       /runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected|Failure$|FAILED  \]/ { other[name] = 1 }
       END { for (n in tracer) if (!other[n]) print n }' "$pv_sanitize_build/Testing/Temporary/LastTest.log" | sort
}
