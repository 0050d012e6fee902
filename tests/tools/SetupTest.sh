#!/usr/bin/env bash
# tools/setup.sh: every package it names exists in the distribution's lists,
# a machine that has every package of the asked sections runs no apt and
# prints nothing, and a missing package is installed alone.
set -euo pipefail
root="${1:?usage: SetupTest.sh SOURCE_DIR}"
list="$root/tools/packages.txt"
fail() { echo "FAIL: $*"; exit 1; }
sections=(run test sanitize style package)

# 1. Names apt knows as real packages (a virtual or unknown name would make
# every run install again). Skipped where this machine has no package lists.
if command -v apt-cache >/dev/null && [[ $(apt-cache pkgnames 2>/dev/null | head -1000 | wc -l) -ge 1000 ]]; then
  mapfile -t names < <(awk '/^\[/ { next } !/^[[:space:]]*(#|$)/ { print $1 }' "$list")
  known=$(apt-cache show --no-all-versions "${names[@]}" 2>/dev/null || true)
  for p in "${names[@]}"; do
    grep -qx "Package: $p" <<<"$known" || fail "no Debian package named $p"
  done
else
  echo "no apt package lists here: names not checked"
fi

# 2. and 3. With dpkg-query and apt-get stood in for.
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
grep -qx "${@: -1}" "$MISSING" && exit 1
printf 'install ok installed'
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$APT_CALLS"
STUB
printf '#!/usr/bin/env bash\n"$@"\n' >"$stubs/sudo"
chmod +x "$stubs"/*
export MISSING="$stubs/missing" APT_CALLS="$stubs/apt-calls"
run_setup() { PATH="$stubs:$PATH" bash "$root/tools/setup.sh" "$@"; }

: >"$MISSING"
out=$(run_setup "${sections[@]}")
[[ -z "$out" && ! -e "$APT_CALLS" ]] || fail "a set-up machine ran apt or printed: $out $(cat "$APT_CALLS" 2>/dev/null)"

echo libgtest-dev >"$MISSING"
run_setup run >/dev/null
[[ ! -e "$APT_CALLS" ]] || fail "the run section asked for the test libraries: $(cat "$APT_CALLS")"
run_setup run test >/dev/null
grep -q 'install .*libgtest-dev$' "$APT_CALLS" || fail "the missing package was not installed: $(cat "$APT_CALLS")"
[[ $(grep -c '^install' "$APT_CALLS") -eq 1 && $(grep '^install' "$APT_CALLS" | wc -w) -le 8 ]] ||
  fail "more than the missing package installed: $(cat "$APT_CALLS")"

if run_setup nosuch 2>/dev/null; then fail "an unknown section was accepted"; fi
echo "setup.sh: all passed"
