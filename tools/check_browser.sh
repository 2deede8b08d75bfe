#!/usr/bin/env bash
# "make check-browser": installs Debian's Chromium when it is missing, then
# opens reading sites (tolvane -M) in it (tools/check_browser.py). Without a
# Chromium to be had the check is skipped with one line, not failed.
#
#   tools/check_browser.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
if ! command -v chromium >/dev/null 2>&1; then
    if ! "$here/ensure_deps.sh" browser >/dev/null 2>&1 || ! command -v chromium >/dev/null 2>&1; then
        echo "check-browser: skipped: Chromium is not installed and cannot be installed with apt-get."
        exit 0
    fi
fi
books="$here/../../shared/books"
[ -d "$books" ] || books=""
exec python3 "$here/check_browser.py" "$(command -v chromium)" "$build/tolvane" "$build/samples/tolvane.inf" \
    "$build/browser-check" ${books:+"$books"}
