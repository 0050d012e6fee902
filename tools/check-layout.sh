#!/usr/bin/env bash
# Checks the include rules of the tree (ARCHITECTURE.md): every library
# includes only itself and the libraries below it, and only the main window's
# own files, the program's entry, the window tests and the window's own
# benchmarks include any file of workspace/window/. An include is either form,
# "engine/Effect.h" or <engine/Effect.h>. Prints each include that breaks a
# rule; exit status 1 when any does.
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

status=0
for rule in "${rules[@]}"; do
    folder=${rule%%|*}
    allowed=${rule#*|}
    while IFS=: read -r file line text; do
        target=${text#*[\"<]}
        target=${target%%[\">]*}
        ok=0
        for prefix in $allowed; do
            [[ $target == "$prefix"/* ]] && ok=1
        done
        if ((!ok)); then
            echo "$file:$line: $folder may not include $target"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](platform|engine|effects|scripts|shell|overlays|workspace)/' \
                 "$folder" --include='*.cpp' --include='*.h' || true)
done

# Outside workspace/window/, a window file may be included only by
#   main.cpp                 the program's entry, which shows the window;
#   tests/workspace/         the workspace tests, which drive the real window
#                            through the fixtures there (FormFixture.h);
#   bench/SessionSoak.cpp    long sessions in the real window;
#   bench/BatchBench.cpp     the batch's own work on one file (its output
#                            name and write), measured by pv_bench_window.
while IFS=: read -r file line text; do
    file=${file#./}
    case $file in
    workspace/window/* | main.cpp | tests/workspace/* | bench/SessionSoak.cpp | bench/BatchBench.cpp) ;;
    *)
        target=${text#*[\"<]}
        target=${target%%[\">]*}
        echo "$file:$line: outside workspace/window/ only main.cpp, the workspace tests, the session soak and the batch bench include $target"
        status=1
        ;;
    esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]workspace/window/' \
             --include='*.cpp' --include='*.h' --exclude-dir=.git --exclude-dir='build*' . || true)

exit $status
