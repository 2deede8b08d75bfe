#!/usr/bin/env bash
# Converts the real books with one tolvane binary and keeps everything it
# wrote (pages, PNG files, style sheets, logs, console output and exit codes),
# so that two builds can be compared byte for byte.
#
#   tools/compare_outputs.sh run  <tolvane> <folder> [<books>]
#   tools/compare_outputs.sh diff <folder-a> <folder-b>
#
# run: one directory run with a log per folder of <books> (default:
# ../shared/books beside the project), a single-book run without an output
# folder, a run with -F -T, one with -V and one with -c437 -t -w40; then the
# same books as reading sites (-M): a directory run with a log per folder
# (with its library page), a directory run without an output folder, the
# single book, and one run with -F -T. Runs start in <folder>, so output
# paths are relative; the time stamp of pages follows SOURCE_DATE_EPOCH, the
# log's time line and the absolute path of <folder> are masked.
# diff: says whether two such folders hold the same; exit code 0 when they do.
# EXTRA_OPTIONS (for instance -j1) goes before the options of every run, so
# that a build can be compared with itself.
set -uo pipefail

usage() {
    sed -n '5,6p' "$0" >&2
    exit 2
}

# Conversion log lines that name the local time of the run.
mask_logs() {
    find "$1" -name '*.log' -type f -exec sed -i 's/^Time      : .*/Time      : <masked>/' {} +
}

# One run: its console output, with the folder's own path masked, and its exit code.
convert() {
    local name=$1
    shift
    # shellcheck disable=SC2086
    "$tolvane" ${EXTRA_OPTIONS:-} "$@" >"console/$name.txt" 2>&1
    echo "exit code $?" >>"console/$name.txt"
    sed -i "s|$out|<out>|g" "console/$name.txt"
}

run_books() {
    [ $# -ge 2 ] || usage
    tolvane=$(realpath "$1") || exit 2
    out=$2
    local script_dir books
    script_dir=$(cd "$(dirname "$0")" && pwd)
    books=$(realpath "${3:-$script_dir/../../shared/books}") || exit 2
    rm -rf "$out"
    mkdir -p "$out" || exit 2
    out=$(realpath "$out")
    cd "$out" || exit 2
    mkdir -p console logs dirs
    export SOURCE_DATE_EPOCH=1700000000

    local folder
    for folder in "$books"/*/; do
        folder=${folder%/}
        local name
        name=$(basename "$folder")
        convert "dir-$name" -L "logs/$name.log" "$folder" "dirs/$name"
    done

    # A single book without an output folder goes into ./<book>/.
    local single
    single=$(find "$books" -iname '*.inf' -size +100k | sort | head -n 1)
    mkdir -p single
    (cd single && convert_in_single "$single")

    convert frames-title -F -T -L logs/frames-title.log "$books/ipf-compiled" frames-title
    convert very-verbose -V "$books/os2tk45-samples" very-verbose
    convert cp437-plain -c437 -t -w40 "$books/doodle-languages" cp437-plain
    run_reading_sites "$books" "$single"
    mask_logs "$out"
    echo "$(find "$out" -type f | wc -l) files in $out"
}

# The reading site (-M) of the same books, in folders of its own.
run_reading_sites() {
    local books=$1 single=$2 folder name
    mkdir -p reading
    for folder in "$books"/*/; do
        folder=${folder%/}
        name=$(basename "$folder")
        convert "reading-dir-$name" -M -L "logs/reading-$name.log" "$folder" "reading/dirs/$name"
    done
    # Without an output folder the books and the library page go where the run starts.
    mkdir -p reading/here
    # shellcheck disable=SC2086
    (cd reading/here && "$tolvane" ${EXTRA_OPTIONS:-} -M "$books/escriba" >"$out/console/reading-here.txt" 2>&1
        echo "exit code $?" >>"$out/console/reading-here.txt")
    sed -i "s|$out|<out>|g" "console/reading-here.txt"
    convert reading-single -M "$single" reading/single
    convert reading-frames-title -M -F -T -L logs/reading-frames-title.log "$books/ipf-compiled" \
        reading/frames-title
}

convert_in_single() {
    # shellcheck disable=SC2086
    "$tolvane" ${EXTRA_OPTIONS:-} -v "$1" >"../console/single.txt" 2>&1
    echo "exit code $?" >>"../console/single.txt"
    sed -i "s|$out|<out>|g" "../console/single.txt"
}

diff_folders() {
    [ $# -eq 2 ] || usage
    if diff -r "$1" "$2" >/dev/null; then
        echo "same: $1 and $2 hold $(find "$1" -type f | wc -l) identical files"
        return 0
    fi
    echo "different:"
    diff -rq "$1" "$2" | head -n 40
    return 1
}

mode=${1:-}
[ $# -ge 1 ] && shift
case "$mode" in
run) run_books "$@" ;;
diff) diff_folders "$@" ;;
*) usage ;;
esac
