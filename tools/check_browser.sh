#!/usr/bin/env bash
# "make check-browser": the reading site (tolvane -M) in headless Chromium,
# driven by puppeteer-core, with axe-core for accessibility
# (tools/browser/check_reading_site.mjs). Installs what is missing first:
# Debian's chromium, nodejs and npm (tools/ensure_deps.sh browser), and the
# pinned npm packages into tools/browser/node_modules (git-ignored). Without
# a Chromium to be had the check is skipped with one line, not failed.
#
#   tools/check_browser.sh BUILD_DIR [--all]
#
# It converts the sample books and every folder of ../shared/books with -M
# (each a directory run with its library page) and pm3.inf without, then
# checks a sample of every book's pages for sideways scrolling (--all: every
# page), axe-core on five books and two libraries, the search ranking, the
# library search (also over a library of 600 books), the speed of a page and
# the keyboard. Screenshots go to
# BUILD_DIR/browser-check/shots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
if ! command -v chromium >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    if ! "$here/ensure_deps.sh" browser >/dev/null 2>&1 || ! command -v chromium >/dev/null 2>&1; then
        echo "check-browser: skipped: Chromium is not installed and cannot be installed with apt-get."
        exit 0
    fi
fi
# The npm packages, as package-lock.json pins them, installed again when it changes.
stamp="$here/browser/node_modules/.tolvane-lock.json"
if ! cmp -s "$here/browser/package-lock.json" "$stamp"; then
    (cd "$here/browser" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/browser/package-lock.json" "$stamp"
fi
out="$build/browser-check"
site="$out/site"
rm -rf "$site" "$out/plain"
mkdir -p "$site" "$out/shots"
"$build/tolvane" -M "$build/samples" "$site/samples" >/dev/null
books="$here/../../shared/books"
plain=()
if [ -d "$books" ]; then
    for folder in "$books"/*/; do
        name=$(basename "$folder")
        "$build/tolvane" -M "$folder" "$site/$name" >/dev/null || true
    done
    "$build/tolvane" "$books/os2tk45-book/pm3.inf" "$out/plain/pm3" >/dev/null
    plain=(--plain "$out/plain")
    # A library of 600 books: os2tk45-book's 19 and 581 small built ones.
    many="$out/library600-books"
    rm -rf "$many"
    "$build/make_sample_books" "$many" --small-books 581
    cp "$books"/os2tk45-book/*.inf "$many/"
    "$build/tolvane" -M "$many" "$site/library600" >/dev/null
else
    echo "check-browser: ../shared/books is not there; only the sample books are checked."
fi
exec node "$here/browser/check_reading_site.mjs" --chromium "$(command -v chromium)" --site "$site" "${plain[@]}" \
    --out "$out" --shots "$out/shots" "$@"
