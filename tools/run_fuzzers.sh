#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, one after the
# other: writes the seed corpora, then runs each NAME_fuzz on its own corpus
# folder (kept between runs, so later runs go on where earlier ones stopped).
# Any crash, leak, timeout or sanitizer report fails the run; the input that
# caused it is left in build/findings/NAME.
#
#   tools/run_fuzzers.sh BUILD SECONDS [TARGET...]
set -uo pipefail

build=${1:?usage: run_fuzzers.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run_fuzzers.sh BUILD SECONDS [TARGET...]}
shift 2

"$build/make_fuzz_seeds" "$build/seeds" || exit 1

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for program in "$build"/*_fuzz; do
        [ -x "$program" ] && targets+=("$(basename "$program" _fuzz)")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "run_fuzzers: no fuzz targets in $build" >&2
    exit 1
fi

# Longest input per target: whole books may be larger than a block or a slot.
max_len() {
    case "$1" in
        conversion) echo 32768 ;;
        panel) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

# The conversion targets write a folder per input; a memory file system keeps
# that from wearing the disk when one is there.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for name in "${targets[@]}"; do
    program="$build/${name}_fuzz"
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings"
    [ -d "$build/seeds/$name" ] && cp -n "$build/seeds/$name"/* "$corpus"/ 2>/dev/null
    log="$build/findings/$name.log"
    echo "== $name: ${seconds}s"
    "$program" "$corpus" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=2560 \
        -max_len="$(max_len "$name")" -len_control=20 -print_final_stats=1 -artifact_prefix="$findings/" > "$log" 2>&1
    code=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+[[:space:]]+DONE)' "$log" | sed 's/^/   /'
    if [ $code -ne 0 ]; then
        echo "FAILED: $name (exit $code); inputs in $findings, output in $log"
        grep -E -m 5 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | sed 's/^/   /'
        status=1
    fi
done
exit $status
