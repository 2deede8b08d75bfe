#!/usr/bin/env bash
# Runs the conversion benchmark of a benchmark build ("make bench"): the
# largest real books beside ../shared/books and a large built book, each
# beside an I/O floor measured in the same run.
#
#   tools/bench.sh [BUILD_DIR] [--runs N] [--keep]
#
# BOOKS=folder chooses another folder of book folders.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
shift || true
books=${BOOKS:-$here/../shared/books}
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
exec "$build/conversion_bench" "$books" "$@"
