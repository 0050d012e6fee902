#!/usr/bin/env bash
# tools/check-layout.sh on a small tree of its own: each case adds one include
# line (or an effect's report) to one file and says whether the check must
# refuse it. A refused line
# is named with its file and the header it includes; both forms of include,
# "..." and <...>, are seen, and a quoted name written from the file's own
# folder counts as the file it reaches.
set -euo pipefail
root="${1:?usage: CheckLayoutTest.sh SOURCE_DIR}"
fail() { echo "FAIL: $*"; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# file | the line it gets | refused (1) or allowed (0)
cases=(
  'engine/Effect.cpp|#include "platform/system/Errors.h"|0'
  'engine/Effect.cpp|#include <platform/system/Errors.h>|0'
  'engine/Effect.cpp|#include <QString>|0'
  'platform/system/Errors.h|#include "engine/Effect.h"|1'
  'platform/system/Errors.h|#include <engine/Effect.h>|1'
  'platform/system/Errors.h|  #  include <engine/Effect.h>|1'
  'effects/Ink.cpp|#include <workspace/window/MainWindow.h>|1'
  'bench/CanvasBench.cpp|#include "workspace/window/MainWindow.h"|1'
  'main.cpp|#include <workspace/window/MainWindow.h>|0'
  'platform/system/Errors.h|#include "../../engine/Effect.h"|1'
  'platform/system/Errors.h|#include "./../../engine/Effect.h"|1'
  'platform/system/Errors.h|#include "../graphics/SkImage.h"|1'
  'platform/widgets/Button.h|#include "../graphics/SkImage.h"|0'
  'engine/Effect.cpp|#include "Effect.h"|0'
  'engine/Effect.cpp|#include "../HeadlessRunner.h"|1'
  'engine/Effect.cpp|#include "HeadlessRunner.h"|1'
  'engine/Effect.cpp|#include "../../outside/Effect.h"|1'
  'workspace/canvas/Canvas.cpp|#include "../window/MainWindow.h"|1'
  'workspace/window/Menu.cpp|#include "MainWindow.h"|0'
  'effects/Ink.cpp|    QueueCanvasRedraw();|1'
  'effects/painting/Ink.cpp|        ShowIntermediateResultSync(snap, 50);|1'
  'effects/Ink.h|inline void Done() { ReportProgressBarSync (101); }|1'
  'effects/Ink.cpp|    phases.ShowResultNow(snap, 50);|0'
  'effects/Ink.cpp|    // not QueueCanvasRedraw(): the run does|0'
  'engine/Progress.cpp|    QueueCanvasRedraw();|0'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line refused <<<"$c"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree"/{platform/system,platform/graphics,platform/widgets,engine,effects,scripts,shell,overlays,workspace/window,bench}
  for header in engine/Effect.h HeadlessRunner.h workspace/window/MainWindow.h; do
    printf '#pragma once\n' >"$tree/$header"
  done
  mkdir -p "$(dirname "$tree/$file")"
  printf '// fixture\n%s\n' "$line" >"$tree/$file"
  status=0
  out=$(bash "$root/tools/check-layout.sh" "$tree" 2>&1) || status=$?
  target=${line#*[\"<]}
  target=${target%%[\">]*}
  if [[ $line != *include* ]]; then # a call: the report names the last one called
    target=$(grep -oE '[A-Z][A-Za-z]+[[:space:]]*\(' <<<"$line" | tail -1)
    target=${target%%[[:space:](]*}
  fi
  if ((refused)); then
    ((status == 1)) || fail "$file with '$line' passed the check (exit $status): $out"
    grep -q "^\(\./\)\?$file:2: .*$target" <<<"$out" || fail "$file with '$line': the report does not name it: $out"
  else
    ((status == 0)) && [[ -z "$out" ]] || fail "$file with '$line' was refused (exit $status): $out"
  fi
done
echo "check-layout.sh: all passed"
