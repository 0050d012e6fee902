#!/usr/bin/env bash
# Runs the headless runner on an emulated x86-64 processor without SSE3,
# SSSE3, SSE4, POPCNT or AVX (QEMU's qemu64, the amd64 baseline), so that the
# program runs on every amd64 machine: a few effects that use vector kernels,
# on a small picture; each must exit 0 and write its picture.
#   tools/baseline-check.sh [PROGRAM]   (default: build/pelandrovium)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$root/build/pelandrovium}"
bash "$root/tools/setup.sh" package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 192 x 128 picture: two gradients, a dark disc and a little noise, as a
# 24-bit BMP (rows bottom-up in blue, green, red; 576 bytes a row, no padding).
printf 'BM\x36\x20\x01\x00\x00\x00\x00\x00\x36\x00\x00\x00' >"$work/in.bmp"
printf '\x28\x00\x00\x00\xc0\x00\x00\x00\x80\x00\x00\x00\x01\x00\x18\x00' >>"$work/in.bmp"
printf '\x00\x00\x00\x00\x00\x20\x01\x00\x13\x0b\x00\x00\x13\x0b\x00\x00' >>"$work/in.bmp"
printf '\x00\x00\x00\x00\x00\x00\x00\x00' >>"$work/in.bmp"
LC_ALL=C awk 'BEGIN {
  w = 192; h = 128
  for (y = h - 1; y >= 0; --y) for (x = 0; x < w; ++x) {
    n = (x * 7 + y * 13) % 9; d = (x - 60) ^ 2 + (y - 70) ^ 2 < 900
    r = d ? 40 : 60 + x; g = d ? 30 : 90 + y; b = d ? 20 : 200 - y / 2
    printf "%c%c%c", (b + n) % 256, (g + n) % 256, (r + n) % 256
  } }' >>"$work/in.bmp"
[[ $(stat -c %s "$work/in.bmp") == 73782 ]] || { echo "the test picture is not 73782 bytes"; exit 1; }

status=0
for effect in 201 300 301 302 304 305 306 307 308 401 500 503; do
  rm -f "$work/out.png" "$work/wctest_status.txt"
  rc=0
  QT_QPA_PLATFORM=offscreen qemu-x86_64 -cpu qemu64 "$program" --wctest "$work/in.bmp" "$work/out.png" \
    50 50 50 50 50 "$effect" || rc=$?
  if ((rc == 0)) && [[ -s "$work/out.png" ]]; then
    echo "qemu64 effect $effect: $(cat "$work/wctest_status.txt")"
  else
    echo "qemu64 effect $effect FAILED (exit $rc): $(cat "$work/wctest_status.txt" 2>/dev/null)"
    status=1
  fi
done
exit $status
