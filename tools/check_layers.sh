#!/usr/bin/env bash
# Dependencies run one way: a subsystem of src/ includes only subsystems of
# lower layers, never one above it or beside it on its own layer. Tests,
# fuzzers and benchmarks may include anything. A new folder under src/ must
# be given a layer here.
#
#   tools/check_layers.sh [SOURCE_DIR]   # default: the project's src/
#   tools/check_layers.sh --self-test    # the check finds what it should
set -euo pipefail

# From the ground up.
declare -A layer=(
    [platform]=1 [text]=1
    [log]=2
    [book]=3 [png]=3
    [bitmap]=4 [grid]=4 [resindex]=4
    [render]=5
    [site]=6
    [epub]=7
    [driver]=8
)

# The subsystem folders a file includes from ("#include "book/book.h"").
included_folders() {
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([A-Za-z0-9_]*\)/.*|\1|p' "$1" | sort -u
}

check() {
    local src=$1 status=0 dir sub file target
    for dir in "$src"/*/; do
        sub=$(basename "$dir")
        if [ -z "${layer[$sub]:-}" ]; then
            echo "src/$sub has no layer; give it one in tools/check_layers.sh" >&2
            status=1
            continue
        fi
        while IFS= read -r file; do
            case "$(basename "$file")" in *_test.* | *_fuzz.* | *_bench.*) continue ;; esac
            while IFS= read -r target; do
                [ "$target" = "$sub" ] && continue
                if [ -z "${layer[$target]:-}" ]; then
                    echo "src/${file#"$src"/} includes $target/, which is no subsystem" >&2
                    status=1
                elif [ "${layer[$target]}" -ge "${layer[$sub]}" ]; then
                    echo "src/${file#"$src"/} includes $target/, which is not below $sub/" >&2
                    status=1
                fi
            done < <(included_folders "$file")
        done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    done
    return $status
}

self_test() {
    local tree
    tree=$(mktemp -d "${TMPDIR:-/tmp}/check_layers.XXXXXX")
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree/book" "$tree/render" "$tree/png"
    printf '#include "render/x.h"\n' >"$tree/render/a.cpp"
    printf '#include "book/book.h"\n#include <vector>\n' >"$tree/render/b.h"
    printf '#include "render/a.h"\n' >"$tree/book/upward_test.cpp"
    check "$tree" 2>/dev/null || { echo "check_layers: a clean tree was refused" >&2; return 1; }
    local bad
    for bad in '#include "render/a.h"' '  #  include "png/deflate.h"' '#include "nowhere/x.h"'; do
        printf '%s\n' "$bad" >"$tree/book/bad.cpp"
        if check "$tree" 2>/dev/null; then
            echo "check_layers: missed $bad in book/" >&2
            return 1
        fi
    done
    rm "$tree/book/bad.cpp"
    mkdir "$tree/stray"
    if check "$tree" 2>/dev/null; then
        echo "check_layers: missed a folder without a layer" >&2
        return 1
    fi
}

if [ "${1:-}" = "--self-test" ]; then
    self_test
    exit
fi
check "${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
