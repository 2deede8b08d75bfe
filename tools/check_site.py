#!/usr/bin/python3
"""Checks what directory runs of tolvane wrote over folders of real books.

tools/check_books.sh converts every folder of books into WORK/<folder> (log
WORK/<folder>.log, console WORK/<folder>.out and .err, exit code
WORK/<folder>.exit) and then calls this script with the folder names. For
each folder it checks:

- the run: exit code 0, no sanitizer report, no skipped book;
- every relative link (HREF and SRC) of every page leads to an existing file
  inside the run's output, and every "#" part to an existing ID of the target
  page; links into a sibling book folder that the run did not write are
  listed, not failed;
- every PNG passes pngcheck and has the size that its IMG tags give;
- every page is valid UTF-8 and parses with html5lib without structural
  errors (unclosed or misnested elements); the parser's other complaints are
  listed with their counts;
- every element of every page ends inside the element it began in, checked
  with a stack of open elements (tools/check_nesting.py).

It prints a table per book (panels, pages, images, links checked, warnings)
and every failure with its book, page and reason, and exits with 1 when any
check failed. Runs with Debian's python3-html5lib and pngcheck.
"""

import argparse
import collections
import multiprocessing
import os
import re
import struct
import subprocess
import sys
from urllib.parse import unquote, urlsplit

import html5lib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_nesting  # noqa: E402

# html5lib error codes that mean an element was left open, closed in the wrong
# place, or content ended up where the markup did not put it.
STRUCTURAL_ERRORS = {
    # misnested formatting elements (<B><I></B></I>)
    "adoption-agency-1.1", "adoption-agency-1.2", "adoption-agency-1.3", "adoption-agency-4.4",
    # an end tag while other elements are still open, or one that matches nothing
    "end-tag-too-early", "end-tag-too-early-ignored", "end-tag-too-early-named",
    "expected-one-end-tag-but-got-another", "missing-end-tag", "missing-end-tags",
    "unexpected-end-tag", "unexpected-end-tag-treated-as", "unexpected-end-tag-before-html",
    "end-tag-after-implied-root", "unexpected-cell-end-tag",
    # a start tag that forces an element of the same kind closed (<A> in <A>,
    # a heading in a heading), or one that is ignored where it stands
    "unexpected-start-tag-implies-end-tag", "unexpected-start-tag",
    # elements still open at the end of the page, or a page cut off in a tag
    "expected-closing-tag-but-got-eof", "expected-named-closing-tag-but-got-eof",
    "eof-in-table", "eof-in-select", "eof-in-frameset", "eof-in-tag-name",
    "eof-in-attribute-name", "eof-in-attribute-value-double-quote",
    "eof-in-attribute-value-no-quotes", "eof-in-attribute-value-single-quote",
    "eof-in-comment", "eof-in-comment-double-dash", "eof-in-comment-end-dash",
    "eof-in-comment-end-bang-state", "eof-in-comment-end-space-state",
    "expected-attribute-name-but-got-eof", "expected-attribute-value-but-got-eof",
    "expected-end-of-tag-name-but-got-eof", "unexpected-EOF-after-solidus-in-tag",
    # content after the end of the body or document
    "unexpected-end-tag-after-body", "unexpected-start-tag-after-body", "unexpected-char-after-body",
    "expected-eof-but-got-char", "expected-eof-but-got-start-tag", "expected-eof-but-got-end-tag",
    # table content that the parser moves out of the table ("foster parenting")
    "unexpected-char-implies-table-voodoo", "unexpected-start-tag-implies-table-voodoo",
    "unexpected-end-tag-implies-table-voodoo", "unexpected-cell-in-table-body",
    "unexpected-end-tag-in-table-body", "unexpected-end-tag-in-table-row",
    "unexpected-implied-end-tag-in-table", "unexpected-implied-end-tag-in-table-body",
    "unexpected-implied-end-tag-in-table-row",
}

SANITIZER_REPORT = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: \w*Sanitizer|"
    r"WARNING: AddressSanitizer|Sanitizer has encountered a fatal error")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
LIST_LIMIT = 10  # failures of one kind listed per book before "... and N more"


def parse_page(path):
    """Parses one page; returns what the checks need from it."""
    with open(path, "rb") as f:
        data = f.read()
    result = {"path": path, "size": len(data), "utf8": True, "errors": [], "ids": [], "links": [],
              "images": []}
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        result["utf8"] = "byte %d: %s" % (error.start, error.reason)
        text = data.decode("utf-8", "replace")
    result["nesting"] = check_nesting.check(text)
    parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=False)
    tree = parser.parse(text)
    lines = None
    for (line, col), code, datavars in parser.errors:
        if code in STRUCTURAL_ERRORS:
            if lines is None:
                lines = text.split("\n")
            source = lines[line - 1] if 0 < line <= len(lines) else ""
            # the offending tag ends near the column html5lib reports
            start = max(0, col - 70)
            context = source[start:col + 10].strip()
        else:
            context = ""
        result["errors"].append((line, col, code, dict(datavars or {}), context))
    for element in tree.iter():
        if not isinstance(element.tag, str):
            continue  # comment
        attributes = element.attrib
        if "id" in attributes:
            result["ids"].append(attributes["id"])
        for name in ("href", "src"):
            if name in attributes:
                result["links"].append((element.tag, name, attributes[name]))
        if element.tag == "img":
            result["images"].append((attributes.get("src"), attributes.get("width"), attributes.get("height")))
    return result


def png_size(path):
    """Width and height from the IHDR chunk, or None when the file does not start like a PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def pngcheck(paths):
    """Returns {path: message} for the files that pngcheck rejects."""
    bad = {}
    for start in range(0, len(paths), 200):
        batch = paths[start:start + 200]
        run = subprocess.run(["pngcheck", "-q"] + batch, capture_output=True, text=True, errors="replace")
        if run.returncode == 0:
            continue
        for path in batch:  # find the files of the batch that failed
            one = subprocess.run(["pngcheck", "-q", path], capture_output=True, text=True, errors="replace")
            if one.returncode != 0:
                message = (one.stdout + one.stderr).replace(path, "").split()
                bad[path] = " ".join(message) or "rejected"
    return bad


class Book:
    def __init__(self, name):
        self.name = name
        self.source = ""
        self.panels = None
        self.warnings = None
        self.pages = 0
        self.images = 0
        self.links = 0
        self.external = 0
        self.failures = collections.defaultdict(list)  # kind -> [text]
        self.notes = collections.defaultdict(list)

    def fail(self, kind, text):
        self.failures[kind].append(text)

    def note(self, kind, text):
        self.notes[kind].append(text)

    def failure_count(self):
        return sum(len(v) for v in self.failures.values())


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def read_run(work, folder):
    """Exit code, console lines, log sections of one folder's run."""
    exit_text = read_text(os.path.join(work, folder + ".exit")).strip()
    exit_code = int(exit_text) if exit_text.lstrip("-").isdigit() else None
    out = read_text(os.path.join(work, folder + ".out"))
    err = read_text(os.path.join(work, folder + ".err"))
    log = read_text(os.path.join(work, folder + ".log"))
    return exit_code, out, err, log


def books_of_run(out, log, root):
    """Books in console order: (source path, output folder or None, skip message)."""
    books = []
    for line in out.splitlines():
        line = line.split("\x1b[1A")[-1]
        m = re.match(r"\[(\d+)/(\d+)\] (.*)$", line)
        if m:
            books.append({"source": m.group(3), "dir": None, "skipped": None})
            continue
        if not books:
            continue
        m = re.match(r'Output goes to dir "(.*)"$', line)
        if m:
            books[-1]["dir"] = m.group(1)
        m = re.match(r"\s+skipped: (.*)$", line)
        if m:
            books[-1]["skipped"] = m.group(1)
    sections = {}
    current = None
    for line in log.splitlines():
        m = re.match(r"Input\s+: (.*) \(\d+ bytes\)$", line)
        if m:
            current = sections.setdefault(m.group(1), {})
            continue
        m = re.match(r"(panels|warnings)\s+: (\d+)$", line)
        if m and current is not None:
            current[m.group(1)] = int(m.group(2))
    for book in books:
        section = sections.get(book["source"], {})
        book["panels"] = section.get("panels")
        book["warnings"] = section.get("warnings")
        if book["dir"]:
            book["dir"] = os.path.relpath(os.path.realpath(book["dir"]), root)
    return books


def check_folder(work, folder, pool, totals):
    root = os.path.realpath(os.path.join(work, folder))
    exit_code, out, err, log = read_run(work, folder)
    run_failures = []
    if exit_code != 0:
        run_failures.append("exit code %s" % exit_code)
    reports = [line for line in (err + "\n" + out).splitlines() if SANITIZER_REPORT.search(line)]
    if reports:
        run_failures.append("sanitizer report: " + " | ".join(reports[:5]))
    if "\nDone!" not in out:
        run_failures.append("the run did not finish (no \"Done!\")")

    books = {}
    order = []
    for entry in books_of_run(out, log, root):
        name = entry["dir"] or os.path.splitext(os.path.basename(entry["source"]))[0]
        book = books.setdefault(name, Book(name))
        if name not in order:
            order.append(name)
        book.source = entry["source"]
        book.panels = entry["panels"]
        book.warnings = entry["warnings"]
        if entry["skipped"]:
            book.fail("skipped", entry["skipped"])
    if not os.path.isdir(root):
        run_failures.append("no output folder")
        return run_failures, [books[n] for n in order]

    # every file the run wrote, by book folder
    pages, pngs, others = [], [], []
    for directory, _, files in os.walk(root):
        for file in files:
            path = os.path.join(directory, file)
            (pages if file.endswith(".html") else pngs if file.endswith(".png") else others).append(path)

    def book_of(path):
        relative = os.path.relpath(path, root)
        name = relative.split(os.sep)[0] if os.sep in relative else "(run folder)"
        if name not in books:
            books[name] = Book(name)
            order.append(name)
        return books[name]

    for path in pngs:
        book_of(path).images += 1
    for path in pages:
        book_of(path).pages += 1

    parsed = {}
    for result in pool.imap_unordered(parse_page, sorted(pages), chunksize=16):
        parsed[result["path"]] = result
    ids = {path: set(result["ids"]) for path, result in parsed.items()}

    sizes = {path: png_size(path) for path in pngs}
    rejected = pngcheck(sorted(pngs))
    referenced = set()
    for path in sorted(pngs):
        page = os.path.relpath(path, root)
        if path in rejected:
            book_of(path).fail("png", "%s: pngcheck: %s" % (page, rejected[path]))
        elif sizes[path] is None:
            book_of(path).fail("png", "%s: no PNG signature and IHDR" % page)

    patterns = collections.Counter()
    pattern_samples = {}
    other_errors = collections.Counter()
    for path in sorted(parsed):
        result = parsed[path]
        book = book_of(path)
        page = os.path.relpath(path, root)
        if result["utf8"] is not True:
            book.fail("utf-8", "%s: not valid UTF-8 (%s)" % (page, result["utf8"]))
        seen_ids = collections.Counter(result["ids"])
        duplicates = sorted(i for i, n in seen_ids.items() if n > 1)
        if duplicates:
            book.note("duplicate ID", "%s: %s" % (page, ", ".join(duplicates[:5])))
        for line, problem in result["nesting"]:
            book.fail("nesting", "%s:%d: %s" % (page, line, problem))
        for line, col, code, datavars, context in result["errors"]:
            if code in STRUCTURAL_ERRORS:
                names = " ".join("%s=%s" % (k, datavars[k]) for k in sorted(datavars))
                book.fail("html", "%s:%d:%d: %s %s  ...%s" % (page, line, col, code, names, context))
                key = (code, names)
                patterns[key] += 1
                pattern_samples.setdefault(key, "%s:%d: ...%s" % (page, line, context))
            else:
                other_errors[code] += 1
        for tag, attribute, value in result["links"]:
            check_link(root, path, page, book, tag, attribute, value, ids, referenced)
        for src, width, height in result["images"]:
            if not src or SCHEME.match(src):
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), unquote(src)))
            size = sizes.get(target)
            if size is None:
                continue  # missing or not a PNG: reported above
            if width is None or height is None:
                book.fail("img", "%s: IMG %s without WIDTH and HEIGHT" % (page, src))
            elif (width, height) != (str(size[0]), str(size[1])):
                book.fail("img", "%s: IMG %s has WIDTH=%s HEIGHT=%s, the PNG is %d x %d"
                          % (page, src, width, height, size[0], size[1]))
    for path in sorted(pngs):
        if path not in referenced:
            book_of(path).note("image not shown", os.path.relpath(path, root))
    for path in sorted(others):
        if not path.endswith(".css"):
            book_of(path).note("other file", os.path.relpath(path, root))

    totals["patterns"].update(patterns)
    for key, sample in pattern_samples.items():
        totals["samples"].setdefault(key, sample)
    totals["other"].update(other_errors)
    return run_failures, [books[n] for n in order]


def check_link(root, path, page, book, tag, attribute, value, ids, referenced):
    if SCHEME.match(value) or value.startswith("//"):
        book.external += 1
        return
    book.links += 1
    what = "%s %s=\"%s\"" % (tag.upper(), attribute.upper(), value)
    if value == "":
        book.fail("link", "%s: %s is empty" % (page, what))
        return
    parts = urlsplit(value)
    if parts.path == "":
        target = path
    else:
        target = os.path.normpath(os.path.join(os.path.dirname(path), unquote(parts.path)))
    inside = os.path.relpath(target, root)
    if inside.startswith(".."):
        book.fail("link", "%s: %s leads out of the run's output" % (page, what))
        return
    if not os.path.isfile(target):
        sibling = os.path.join(root, inside.split(os.sep)[0])
        if os.sep in inside and not os.path.isdir(sibling) and book.name != inside.split(os.sep)[0]:
            book.note("link into a book folder that was not written", "%s: %s" % (page, what))
        else:
            book.fail("link", "%s: %s: no such file" % (page, what))
        return
    if target.endswith(".png"):
        referenced.add(target)
    if parts.fragment:
        fragment = unquote(parts.fragment)
        if target not in ids:
            book.fail("link", "%s: %s: the target is not a page" % (page, what))
        elif fragment not in ids[target]:
            book.fail("link", "%s: %s: no ID \"%s\" in %s" % (page, what, fragment, os.path.relpath(target, root)))


def print_table(rows):
    header = ("book", "panels", "pages", "images", "links", "warnings", "failures")
    cells = [header] + rows
    widths = [max(len(str(row[i])) for row in cells) for i in range(len(header))]
    for n, row in enumerate(cells):
        print("  " + "  ".join(str(c).ljust(widths[i]) if i == 0 else str(c).rjust(widths[i])
                               for i, c in enumerate(row)))
        if n == 0:
            print("  " + "  ".join("-" * w for w in widths))


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("--work", required=True, help="folder that holds the runs' output")
    arguments.add_argument("--jobs", type=int, default=2, help="pages parsed at once")
    arguments.add_argument("folders", nargs="+")
    options = arguments.parse_args()

    totals = {"patterns": collections.Counter(), "samples": {}, "other": collections.Counter()}
    failed = []
    grand = [0] * 6
    with multiprocessing.Pool(options.jobs) as pool:
        for folder in options.folders:
            run_failures, books = check_folder(options.work, folder, pool, totals)
            print("\n== %s: %d books%s" % (folder, len(books), "" if run_failures else ", run ok"))
            rows = []
            for book in books:
                rows.append((book.name, "-" if book.panels is None else book.panels, book.pages, book.images,
                             book.links, "-" if book.warnings is None else book.warnings, book.failure_count()))
                for i, value in enumerate(rows[-1][1:]):
                    grand[i] += value if isinstance(value, int) else 0
            print_table(rows)
            for failure in run_failures:
                print("FAIL %s: %s" % (folder, failure))
                failed.append(folder)
            for book in books:
                for kind, texts in sorted(book.failures.items()):
                    failed.append("%s/%s" % (folder, book.name))
                    for text in texts[:LIST_LIMIT]:
                        print("FAIL %s/%s [%s] %s" % (folder, book.name, kind, text))
                    if len(texts) > LIST_LIMIT:
                        print("FAIL %s/%s [%s] ... and %d more" % (folder, book.name, kind, len(texts) - LIST_LIMIT))
                for kind, texts in sorted(book.notes.items()):
                    for text in texts[:5]:
                        print("note %s/%s [%s] %s" % (folder, book.name, kind, text))
                    if len(texts) > 5:
                        print("note %s/%s [%s] ... and %d more" % (folder, book.name, kind, len(texts) - 5))

    print("\n== all folders: panels %d, pages %d, images %d, links checked %d, warnings %d, failures %d"
          % tuple(grand))
    if totals["patterns"]:
        print("\nStructural HTML errors by kind (count, first place):")
        for (code, names), count in totals["patterns"].most_common():
            print("  %7d  %s %s\n           %s" % (count, code, names, totals["samples"][(code, names)]))
    if totals["other"]:
        print("\nOther HTML parser complaints (not failed):")
        for code, count in totals["other"].most_common():
            print("  %7d  %s" % (count, code))
    if failed:
        print("\nFAILED: %s" % ", ".join(sorted(set(failed))))
        return 1
    print("\nAll checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
