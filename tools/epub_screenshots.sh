#!/usr/bin/env bash
# The README's screenshots of e-books: a chapter of pm3.epub and of the
# Traditional Chinese help book ss_zh_TW, as a reading app on a phone shows
# them (headless Chromium opening the chapter with the e-book's style sheet,
# 480 pixels wide). The Chinese text needs a CJK font (Debian's
# fonts-wqy-zenhei).
#
#   tools/epub_screenshots.sh PROGRAM [BOOKS]   # writes docs/epub-*.png
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
books=$(realpath "${2:-$here/../shared/books}")
"$here/tools/ensure_deps.sh" browser
work=$(mktemp -d "${TMPDIR:-/tmp}/epub-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT

shoot() {
    local book=$1 chapter=$2 png=$3 name
    name=$(basename "${book%.*}")
    SOURCE_DATE_EPOCH=1700000000 "$program" -E "$books/$book" "$work/$name" >/dev/null
    /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
        "$work/$name/$name.epub" "$work/$name/unpacked"
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=480,900 \
        --force-device-scale-factor=1.5 --screenshot="$here/docs/$png" \
        "file://$work/$name/unpacked/EPUB/$chapter" >/dev/null 2>&1
    echo "docs/$png: $(stat -c %s "$here/docs/$png") bytes"
}

shoot os2tk45-book/pm3.inf part0004.xhtml epub-pm3.png
shoot doodle-languages/ss_zh_TW.HLP part0001.xhtml epub-chinese.png
