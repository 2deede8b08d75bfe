#!/usr/bin/env bash
# Checks for what the build needs beyond the compilers (CMake, GoogleTest,
# zlib for the tests) and installs what is missing on Debian. "clang" adds
# clang, "fuzz" clang with libFuzzer, "check-books" the checkers of
# converted books, "browser" Debian's Chromium, Node.js and npm for the
# checks of the reading site (tools/check_browser.sh installs their npm
# packages), "format" clang-format 14, "epub" epubcheck with a
# Java runtime for the checks of the e-books.
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v c++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
for extra in "$@"; do
    case "$extra" in
        clang)
            command -v clang++ >/dev/null 2>&1 || missing+=(clang)
            ;;
        fuzz)
            command -v clang++ >/dev/null 2>&1 || missing+=(clang)
            ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
            ;;
        format)
            command -v clang-format-14 >/dev/null 2>&1 || missing+=(clang-format-14)
            ;;
        check-books)
            command -v pngcheck >/dev/null 2>&1 || missing+=(pngcheck)
            /usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1 || missing+=(python3-html5lib)
            ;;
        epub)
            command -v epubcheck >/dev/null 2>&1 || missing+=(epubcheck)
            command -v java >/dev/null 2>&1 || missing+=(default-jre-headless)
            command -v python3 >/dev/null 2>&1 || missing+=(python3)
            ;;
        browser)
            command -v chromium >/dev/null 2>&1 || missing+=(chromium)
            command -v node >/dev/null 2>&1 || missing+=(nodejs)
            command -v npm >/dev/null 2>&1 || missing+=(npm)
            ;;
    esac
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing what the build needs: ${missing[*]}"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "Please install these packages with your system's package manager: ${missing[*]}" >&2
    exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=sudo; else
        echo "Please install as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
