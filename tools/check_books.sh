#!/usr/bin/env bash
# Converts every folder of real books with the given program (a directory run
# per folder, as on the original disk) into a temporary folder, then checks
# everything the runs wrote with tools/check_site.py: exit code and sanitizer
# reports, links and IDs, PNG files against their IMG tags, and the pages'
# HTML structure. Prints a table per book and exits non-zero on any failure.
#
#   tools/check_books.sh PROGRAM BOOKS [FOLDER...]
#
# Only the named folders of BOOKS are converted when some are given.
# CHECK_BOOKS_KEEP=1 keeps the temporary folder for a look afterwards;
# CHECK_BOOKS_JOBS sets how many pages are parsed at once (default 2).
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 PROGRAM BOOKS [FOLDER...]" >&2
    exit 2
fi
program=$(realpath "$1")
books=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$program" ]; then
    echo "no program at $program" >&2
    exit 2
fi
for tool in pngcheck /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool: run tools/ensure_deps.sh check-books" >&2; exit 2; }
done
/usr/bin/python3 -c 'import html5lib' 2>/dev/null || { echo "missing python3-html5lib: run tools/ensure_deps.sh check-books" >&2; exit 2; }

folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
    for folder in "$books"/*/; do
        folders+=("$(basename "$folder")")
    done
fi
if [ ${#folders[@]} -eq 0 ]; then
    echo "no book folders in $books" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/check-books.XXXXXX")
if [ "${CHECK_BOOKS_KEEP:-0}" = 1 ]; then
    echo "output kept in $work"
else
    trap 'rm -rf "$work"' EXIT
fi

# Every sanitizer report goes to standard error and ends the run.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for name in "${folders[@]}"; do
    start=$(date +%s)
    timeout 1800 "$program" -L "$work/$name.log" "$books/$name" "$work/$name" \
        > "$work/$name.out" 2> "$work/$name.err" < /dev/null
    code=$?
    echo "$code" > "$work/$name.exit"
    echo "converted $name: exit $code, $(( $(date +%s) - start )) s"
done

/usr/bin/python3 "$here/check_site.py" --work "$work" --jobs "${CHECK_BOOKS_JOBS:-2}" "${folders[@]}"
