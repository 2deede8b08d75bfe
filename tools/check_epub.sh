#!/usr/bin/env bash
# Converts every folder of real books with -E (a directory run per folder, as
# on the original disk) and checks every e-book written: epubcheck must find
# no error and no warning, and Python's zipfile, a reader of its own, must
# find mimetype first, stored and without extra field, and every entry whole
# (its CRC and size). Prints a line per book and the totals; exits non-zero
# on any failure.
#
#   tools/check_epub.sh PROGRAM BOOKS [FOLDER...]
#
# Only the named folders of BOOKS are converted when some are given.
# CHECK_EPUB_KEEP=1 keeps the temporary folder; CHECK_EPUB_JOBS sets how many
# checks run at once (default 2).
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 PROGRAM BOOKS [FOLDER...]" >&2
    exit 2
fi
program=$(realpath "$1")
books=$(realpath "$2")
shift 2

if [ ! -x "$program" ]; then
    echo "no program at $program" >&2
    exit 2
fi
for tool in epubcheck java /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool: run tools/ensure_deps.sh epub" >&2; exit 2; }
done
jar=$(readlink -f "$(command -v epubcheck)")

folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
    for folder in "$books"/*/; do
        folders+=("$(basename "$folder")")
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/check-epub.XXXXXX")
if [ "${CHECK_EPUB_KEEP:-0}" = 1 ]; then
    echo "output kept in $work"
else
    trap 'rm -rf "$work"' EXIT
fi

status=0
for name in "${folders[@]}"; do
    "$program" -E "$books/$name" "$work/$name" >"$work/$name.out" 2>&1 </dev/null
    code=$?
    if [ $code -ne 0 ]; then
        echo "converting $name: exit $code (see $work/$name.out)"
        status=1
    fi
done

mapfile -t epubs < <(find "$work" -name '*.epub' -type f | sort)
books_found=$(find "$books" -maxdepth 2 -type f \( -iname '*.inf' -o -iname '*.hlp' \) | wc -l)
if [ ${#folders[@]} -eq "$(find "$books" -mindepth 1 -maxdepth 1 -type d | wc -l)" ] &&
    [ "${#epubs[@]}" -ne "$books_found" ]; then
    echo "${#epubs[@]} e-books for $books_found books"
    status=1
fi

# One epubcheck per e-book, a few at once; each writes its report beside it.
export jar
printf '%s\0' "${epubs[@]}" | xargs -0 -P "${CHECK_EPUB_JOBS:-2}" -n 1 sh -c \
    'java -jar "$jar" --failonwarnings "$1" >"$1.check" 2>&1; echo $? >"$1.exit"' sh

errors=0
warnings=0
for epub in "${epubs[@]}"; do
    line=$(grep -o 'Messages: .*' "$epub.check" || echo "Messages: no summary")
    e=$(sed -n 's/.* \([0-9]*\) errors.*/\1/p' <<<"$line")
    w=$(sed -n 's/.* \([0-9]*\) warnings.*/\1/p' <<<"$line")
    f=$(sed -n 's/Messages: \([0-9]*\) fatals.*/\1/p' <<<"$line")
    errors=$((errors + ${e:-1} + ${f:-0}))
    warnings=$((warnings + ${w:-0}))
    zip=$(/usr/bin/python3 - "$epub" <<'PY'
import sys, zipfile
path = sys.argv[1]
with open(path, 'rb') as f:
    head = f.read(60)
problems = []
if head[:4] != b'PK\x03\x04' or head[26:30] != b'\x08\x00\x00\x00' or head[30:58] != b'mimetypeapplication/epub+zip':
    problems.append('mimetype is not the first entry, stored, without extra field')
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
    if not infos or infos[0].filename != 'mimetype' or infos[0].compress_type != zipfile.ZIP_STORED:
        problems.append('mimetype is not first and stored')
    bad = z.testzip()  # reads every entry, checks its CRC and size
    if bad:
        problems.append('entry %s is damaged' % bad)
print('; '.join(problems) if problems else 'ok')
PY
)
    result=ok
    if [ "$(cat "$epub.exit")" != 0 ] || [ "$zip" != ok ]; then
        result=FAILED
        status=1
    fi
    printf '%-8s %-40s %s; zip %s\n' "$result" "${epub#"$work"/}" "$line" "$zip"
    if [ $result = FAILED ]; then
        grep -E '^(FATAL|ERROR|WARNING)' "$epub.check" | head -n 10 | sed 's/^/    /'
    fi
done
echo "${#epubs[@]} e-books checked: $errors errors, $warnings warnings"
exit $status
