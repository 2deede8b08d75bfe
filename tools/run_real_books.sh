#!/usr/bin/env bash
# Converts every folder of real books with the given program (a directory run
# per folder, as on the original disk) and fails on a non-zero exit code or
# any sanitizer report.
set -uo pipefail
program=$1
books=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for folder in "$books"/*/; do
    name=$(basename "$folder")
    log="$out/$name.console"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$program" -L "$out/$name.log" "$folder" "$out/$name" > "$log" 2>&1
    code=$?
    if [ $code -ne 0 ] || grep -q -E 'ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$log"; then
        echo "FAILED: $name (exit $code)"
        grep -a -E 'ERROR|runtime error' "$log" | head -5
        status=1
    else
        echo "ok: $name ($(grep -a -c '^\[' "$log") books)"
    fi
done
exit $status
