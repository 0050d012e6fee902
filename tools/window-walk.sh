#!/usr/bin/env bash
# Runs the walk through the real window: starts Xvfb on a free display with
# the openbox window manager, runs the walk's test binary on it (xcb), and
# stops both, also when the walk fails or is interrupted.
#   tools/window-walk.sh BINARY [gtest arguments...]
# Exits 77 (the test suite's "skipped") when Xvfb or openbox is missing.
# PV_WALK_SCREEN sets the screen (default 1600x1000x24).
set -uo pipefail
binary="${1:?usage: tools/window-walk.sh BINARY [gtest arguments...]}"
shift
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "window-walk: $tool is not installed; skipped (tools/setup.sh test installs it)"
    exit 77
  fi
done

# A display no other X server holds.
display=""
for n in $(seq 90 190); do
  if [[ ! -e "/tmp/.X$n-lock" && ! -e "/tmp/.X11-unix/X$n" ]]; then
    display=":$n"
    break
  fi
done
if [[ -z "$display" ]]; then
  echo "window-walk: no free display"
  exit 1
fi

xvfb_pid=""
wm_pid=""
stop()
{
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap stop EXIT
trap 'exit 130' INT TERM

Xvfb "$display" -screen 0 "${PV_WALK_SCREEN:-1600x1000x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -e "/tmp/.X11-unix/X${display#:}" ]] && break
  sleep 0.05
done
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager has taken over once it names itself on the root window.
for _ in $(seq 100); do
  if DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    break
  fi
  sleep 0.05
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$binary" "$@"
