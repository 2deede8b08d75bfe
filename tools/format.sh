#!/usr/bin/env bash
# Formats the C++ sources with the house style of .clang-format, or with
# --check only says which files differ from it (exit code 1 when any does).
# clang-format 14 is the reference: other versions break some lines
# differently.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version | grep -q 'version 14\.'; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "clang-format 14 is needed: apt-get install clang-format-14." >&2
    exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    report=$(mktemp)
    trap 'rm -f "$report"' EXIT
    if ! "$formatter" --dry-run --Werror "${files[@]}" 2>"$report"; then
        grep -o '^[^:]*\.\(cpp\|h\)' "$report" | sort -u | sed 's/^/not formatted: /' >&2
        echo "Run \"make format\" to format them." >&2
        exit 1
    fi
else
    "$formatter" -i "${files[@]}"
fi
