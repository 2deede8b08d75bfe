#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR with "cmake --install" and checks
# what lands there: bin/tolvane, which must answer --version with the project
# version, and share/man/man1/tolvane.1, which must carry that version, name
# every option of the usage text and, when groff is at hand, format without
# warnings.
#
#   tools/check_install.sh BUILD
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD" >&2
    exit 2
fi
build=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dest=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT

fail() {
    echo "check_install: $*" >&2
    exit 1
}

prefix=/usr/local
if ! output=$(DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" 2>&1); then
    echo "$output" >&2
    fail "cmake --install failed"
fi
program="$dest$prefix/bin/tolvane"
manual="$dest$prefix/share/man/man1/tolvane.1"
[ -x "$program" ] || fail "no program at $prefix/bin/tolvane"
[ -f "$manual" ] || fail "no manual page at $prefix/share/man/man1/tolvane.1"

version=$(sed -n 's/^project(tolvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
answer=$("$program" --version)
[ "$answer" = "tolvane $version" ] || fail "--version says \"$answer\", not \"tolvane $version\""
grep -q "^\.TH TOLVANE 1 .*\"tolvane $version\"" "$manual" || fail "the manual page does not carry version $version"
if grep -q '@[A-Z_]*@' "$manual"; then fail "the manual page has unfilled @...@ fields"; fi

# Every option of the usage text has an entry (a tag after .TP) in the
# manual page, where roff writes each dash as "\-".
usage=$("$program" --help)
tags=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$manual" | tr ' ",' '\n\n\n')
for option in $(printf '%s\n' "$usage" | grep -oE '(^| )-[A-Za-z?]' | tr -d ' ' | sort -u) --help --version; do
    printf '%s\n' "$tags" | grep -qxF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" ||
        fail "the manual page has no entry for $option"
done

if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi
echo "Installed bin/tolvane and share/man/man1/tolvane.1 (version $version) check out."
