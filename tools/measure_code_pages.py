#!/usr/bin/env python3
"""Checks a converted book against its dictionary, decoded independently.

For every dictionary word with a byte above 0x7F, decodes the word with
Python's codec for the book's code page and looks for it in the whole-book
page that tolvane wrote. Prints the share found and the words that were not.

usage: measure_code_pages.py BOOK WHOLE_BOOK_PAGE CODEC
       e.g. measure_code_pages.py ss_ru.HLP out/ss_ru/ss_ru_all.html cp866
"""

import html
import struct
import sys


def dictionary_words(image):
    count, offset = struct.unpack_from("<HI", image, 0x48)
    words = []
    for _ in range(count):
        length = image[offset] or 1
        words.append(image[offset + 1:offset + length])
        offset += length
    return words


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    book, page, codec = sys.argv[1:]
    with open(book, "rb") as file:
        words = dictionary_words(file.read())
    with open(page, encoding="utf-8") as file:
        text = html.unescape(file.read())
    checked = [word for word in words if any(byte > 0x7F for byte in word)]
    missing = []
    for word in checked:
        decoded = word.decode(codec, errors="replace")
        if decoded not in text:
            missing.append((word, decoded))
    found = len(checked) - len(missing)
    share = 100.0 * found / len(checked) if checked else 100.0
    print(f"{book}: {found} of {len(checked)} words with bytes above 0x7F found ({share:.1f}%)")
    for word, decoded in missing:
        print(f"  missing: {word!r} -> {decoded!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
