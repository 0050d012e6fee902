#!/usr/bin/env bash
# Checks the include rules of the tree (ARCHITECTURE.md): every library
# includes only itself and the libraries below it, and only the main window's
# own files, the program's entry, the window tests and the window's own
# benchmarks include any file of workspace/window/. Also that effects report
# only through their run's TRunPhases. An include is either form,
# "engine/Effect.h" or <engine/Effect.h>, and is taken where the compiler
# finds it: a quoted name written from the including file's folder
# ("../graphics/SkImage.h", "./Rules.h", or a file beside it) counts as the file
# it reaches, so "../../engine/Effect.h" in platform/ is an upward include like
# "engine/Effect.h", and one that leaves the tree is refused in a library.
# Prints each include that breaks a rule; exit status 1 when any does.
#
#   tools/check-layout.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# folder | the top folders its files may include from
rules=(
    "platform/system|platform/system"
    "platform/graphics|platform/system platform/graphics"
    "platform/widgets|platform"
    "engine|platform engine"
    "effects|platform engine effects"
    "scripts|platform engine effects scripts"
    "shell|platform engine shell"
    "overlays|platform engine effects shell overlays"
    "workspace|platform engine effects scripts shell overlays workspace"
)
layered='platform|engine|effects|scripts|shell|overlays|workspace'

# Sets `target` to PATH (relative to the tree) with its "." and ".." steps
# walked; returns 1, target empty, when it climbs out of the tree.
target=""
walk()
{
    local step steps=() kept=()
    IFS=/ read -ra steps <<<"$1"
    for step in "${steps[@]}"; do
        case $step in
        '' | .) ;;
        ..)
            ((${#kept[@]})) || { target=""; return 1; }
            unset 'kept[-1]'
            ;;
        *) kept+=("$step") ;;
        esac
    done
    target=$(IFS=/; echo "${kept[*]}")
}

status=0
while IFS=: read -r file line text; do
    file=${file#./}
    name=${text#*[\"<]}
    name=${name%%[\">]*}
    dir=.
    [[ $file == */* ]] && dir=${file%/*}
    # What the include reaches: a quoted name from the including file's folder
    # when written with "./" or "../" or found there, else from the tree's top
    # (the include path); `relative` when it was the file's folder.
    relative=0
    target=$name
    if [[ $text =~ include[[:space:]]*\" ]] &&
        [[ $name == ./* || $name == ../* || ($dir != . && -f $dir/$name) ]]; then
        relative=1
        walk "$dir/$name" || true
    elif [[ $name == *./* ]]; then
        walk "$name" || true
    fi
    written=""
    [[ $target == "$name" ]] || written=" (written \"$name\")"

    # The library rule, for every file of the tree a library's include reaches
    # (the program's entry above them too); the rest are outside headers.
    if [[ $file =~ ^($layered)/ ]] && [[ -z $target || $relative == 1 || $target =~ ^($layered)/ || -f $target ]]; then
        folder="" allowed=""
        for rule in "${rules[@]}"; do
            [[ $file == "${rule%%|*}"/* ]] && folder=${rule%%|*} allowed=${rule#*|}
        done
        ok=0
        for prefix in $allowed; do
            [[ -n $target && $target == "$prefix"/* ]] && ok=1
        done
        if ((!ok)); then
            echo "$file:$line: $folder may not include ${target:-a file outside the tree}$written"
            status=1
        fi
    fi

    # Outside workspace/window/, a window file may be included only by
    #   main.cpp                 the program's entry, which shows the window;
    #   tests/workspace/         the workspace tests, which drive the real window
    #                            through the fixtures there (FormFixture.h);
    #   bench/SessionSoak.cpp    long sessions in the real window;
    #   bench/BatchBench.cpp     the batch's own work on one file (its output
    #                            name and write), measured by pv_bench_window.
    if [[ $target == workspace/window/* ]]; then
        case $file in
        workspace/window/* | main.cpp | tests/workspace/* | bench/SessionSoak.cpp | bench/BatchBench.cpp) ;;
        *)
            echo "$file:$line: outside workspace/window/ only main.cpp, the workspace tests, the session soak and the batch bench include $target$written"
            status=1
            ;;
        esac
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' \
             --include='*.cpp' --include='*.h' --exclude-dir=.git --exclude-dir='build*' . || true)

# Effects report through their run's one TRunPhases (engine/Progress.h),
# which knows what each kind of run shows, never through the engine's own
# display and progress calls beneath it.
reporting='SafeUpdateProgress|SafeUpdatePreview|ShowIntermediateResult|ShowIntermediateResultSync|QueueIntermediateResult'
reporting+='|QueueCanvasRedraw|ReportProgressBarSync|QueueRunProgressBar|ReportEffectProgress|ReportEffectFinished'
reporting+='|ShowPreviewBoxIfCurrent'
while IFS=: read -r file line text; do
    call=$(grep -oE "\b($reporting)[[:space:]]*\(" <<<"${text%%//*}" | head -1)
    echo "$file:$line: effects report through their run's TRunPhases (engine/Progress.h), not ${call%%[[:space:](]*}"
    status=1
done < <(grep -rnE "^[^/]*\b($reporting)[[:space:]]*\(" --include='*.cpp' --include='*.h' effects 2>/dev/null || true)

exit $status
