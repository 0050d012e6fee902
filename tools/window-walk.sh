#!/usr/bin/env bash
# Runs the walk through the real window: starts Xvfb on a display it claims with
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

xvfb_pid=""
wm_pid=""
numberFile=$(mktemp)
stop()
{
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -f "$numberFile"
}
trap stop EXIT
trap 'exit 130' INT TERM

# The server claims a free display itself and writes its number once it
# listens: two walks started together never share one, as they could when a
# free display was guessed from its lock file before the server took it.
Xvfb -displayfd 3 -screen 0 "${PV_WALK_SCREEN:-1600x1000x24}" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 600); do
  # A whole line: the number is written at once, its line end last.
  if IFS= read -r number <"$numberFile" && [[ "$number" =~ ^[0-9]+$ ]]; then
    display=":$number"
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z "$display" ]]; then
  echo "window-walk: Xvfb did not start"
  exit 1
fi
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager has taken over once it names itself on the root window
# (a loaded machine may take seconds).
for _ in $(seq 600); do
  if DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    break
  fi
  sleep 0.05
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$binary" "$@"
