#!/usr/bin/env python3
"""Opens reading sites (tolvane -M) in headless Chromium from file:// and
checks what a reader meets once the scripts ran: the sidebar holds the
book's entries with the current one marked, a search through the URL finds
the panels that hold every word (titles first), the keys n, p and / work,
a phone-wide window needs no sideways scrolling, and a directory run's
library page lists every book. Screenshots at desktop and phone width go
into the output folder.

    check_browser.py CHROMIUM TOLVANE SAMPLE_BOOK OUT_DIR [BOOKS_DIR]
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FRAME = os.path.join(HERE, "browser_check_frame.html")
passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
        print("  ok: " + what)
    else:
        failed += 1
        print("  FAILED: " + what)


def chromium(binary, args, url):
    profile = tempfile.mkdtemp(prefix="tolvane-chromium-")
    try:
        command = [binary, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile] + args + [url]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        return done.stdout.decode("utf-8", "replace")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def file_url(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def visit(binary, page_url, width=1280, key=None):
    """What the check frame reports about a page after its scripts ran."""
    query = {"page": page_url, "width": str(width)}
    if key:
        query["key"] = key
    url = file_url(FRAME) + "?" + urllib.parse.urlencode(query)
    dom = chromium(binary, ["--allow-file-access-from-files", "--dump-dom", "--virtual-time-budget=8000"], url)
    found = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    if not found or not found.group(1).strip():
        return {}
    return json.loads(html.unescape(found.group(1)))


def screenshot(binary, page_url, path, width, height):
    chromium(binary, ["--hide-scrollbars", "--virtual-time-budget=5000", "--screenshot=" + path,
                      "--window-size=%d,%d" % (width, height)], page_url)
    check(os.path.exists(path) and os.path.getsize(path) > 1000, "screenshot " + os.path.basename(path))


def script_data(path):
    """The JSON between "=" and the closing ";" of a data script."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return json.loads(text[text.index("=") + 1:text.rindex(";")])


def fold(text):
    """As the site script folds: one character for one, lower case, no accents."""
    out = []
    for c in text:
        f = re.sub("[\u0300-\u036f]", "", unicodedata.normalize("NFD", c)).lower()
        out.append(f[0] if f else c)
    return "".join(out)


def expected_hits(contents, texts, query):
    words = fold(query).split()
    hits, title_hits = set(), set()
    for i, entry in enumerate(contents["entries"]):
        title = fold(html.unescape(entry[1]))
        text = fold(texts[i])
        if all(w in title or w in text for w in words):
            hits.add(entry[0] + ".html")
            if all(w in title for w in words):
                title_hits.add(entry[0] + ".html")
    return hits, title_hits


def page_href(name):
    return urllib.parse.quote(name, safe="") + ".html"


def check_book(binary, folder, book, shots, label, query):
    """The checks of one converted book folder."""
    print("%s: %s" % (label, folder))
    contents = script_data(os.path.join(folder, book + "_toc.js"))
    texts = script_data(os.path.join(folder, book + "_search.js"))
    entries = contents["entries"]
    check(len(texts) == len(entries), "the search index has one text per entry (%d)" % len(entries))
    listed = [i for i, e in enumerate(entries) if len(e) < 5]
    # A listed panel in the middle, preferably one that shows opened panels.
    chosen = listed[min(len(listed) - 1, 1)]
    for i in listed:
        with open(os.path.join(folder, entries[i][0] + ".html"), encoding="utf-8", errors="replace") as f:
            if '<SECTION CLASS="win">' in f.read():
                chosen = i
                break
    name = entries[chosen][0]
    with open(os.path.join(folder, name + ".html"), encoding="utf-8", errors="replace") as f:
        opened = f.read().count('<SECTION CLASS="win">')
    page = file_url(os.path.join(folder, name + ".html"))
    desk = visit(binary, page)
    if opened:
        check(desk.get("openedPanels") == opened, "the %d panels this one opens stand on its page" % opened)
    check(desk.get("sidebarLinks") == len(listed),
          "the sidebar holds the %d listed entries (found %s)" % (len(listed), desk.get("sidebarLinks")))
    check(desk.get("current") == page_href(name), "the sidebar marks %s as the current entry" % name)
    check(desk.get("currentVisible") is True, "the current entry's branch is open")
    check(desk.get("title") == html.unescape(entries[chosen][1]), "the panel's title is a visible heading")
    check(desk.get("searchBox") is True, "the page has a search box")
    phone = visit(binary, page, width=400)
    check(phone.get("scrollWidth", 9999) <= phone.get("clientWidth", 0),
          "at 400 pixels the page needs no sideways scrolling (%s of %s)" %
          (phone.get("scrollWidth"), phone.get("clientWidth")))
    check(phone.get("wideImages") == 0 and phone.get("imagesWithoutAlt") == 0,
          "pictures stay inside the page and have an alt text")
    if chosen + 1 < len(entries):
        moved = visit(binary, page, key="n")
        check((moved.get("afterKey") or "").endswith("/" + page_href(entries[chosen + 1][0])), "n opens the next page")
    if chosen > 0:
        moved = visit(binary, page, key="p")
        check((moved.get("afterKey") or "").endswith("/" + page_href(entries[chosen - 1][0])),
              "p opens the previous page")
    slash = visit(binary, page, key="/")
    check(slash.get("focused") == "INPUT:q", "/ goes to the search box")

    search_page = file_url(os.path.join(folder, book + "_search.html")) + "?q=" + urllib.parse.quote(query)
    found = visit(binary, search_page)
    hits, title_hits = expected_hits(contents, texts, query)
    results = found.get("results", [])
    shown = set(urllib.parse.unquote(r) for r in results)
    check(len(hits) > 0, "the query %r has panels to find" % query)
    check(shown == hits if len(hits) <= 300 else len(results) == 300,
          "searching %r finds the %d panels that hold every word (found %d)" % (query, len(hits), len(results)))
    firsts = set(urllib.parse.unquote(r) for r in results[:len(title_hits)])
    check(firsts == title_hits, "the %d panels with every word in the title come first" % len(title_hits))
    check(found.get("marks", 0) > 0 or not texts, "the snippets mark the words found")

    if shots:
        base = os.path.join(shots, label)
        screenshot(binary, page, base + "-desktop.png", 1280, 800)
        screenshot(binary, page, base + "-phone.png", 400, 800)
        screenshot(binary, search_page, base + "-search-phone.png", 400, 800)


def convert(tolvane, source, target):
    shutil.rmtree(target, ignore_errors=True)
    done = subprocess.run([tolvane, "-M", source, target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(done.returncode == 0, "tolvane -M %s" % os.path.basename(source))


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    binary, tolvane, sample, out = sys.argv[1:5]
    books = sys.argv[5] if len(sys.argv) > 5 else ""
    os.makedirs(out, exist_ok=True)

    sample_out = os.path.join(out, "sample")
    convert(tolvane, sample, sample_out)
    name = os.path.splitext(os.path.basename(sample))[0]
    check_book(binary, sample_out, name, out, "sample", "book")

    if books and os.path.isdir(books):
        pm1 = os.path.join(books, "os2tk45-book", "pm1.inf")
        if os.path.exists(pm1):
            convert(tolvane, pm1, os.path.join(out, "pm1"))
            check_book(binary, os.path.join(out, "pm1"), "pm1", out, "pm1", "hook Window")
        escriba = os.path.join(books, "escriba")
        if os.path.isdir(escriba):
            library = os.path.join(out, "escriba")
            convert(tolvane, escriba, library)
            folders = sorted(d for d in os.listdir(library) if os.path.isdir(os.path.join(library, d)))
            print("library: " + library)
            found = visit(binary, file_url(os.path.join(library, "index.html")))
            check(found.get("libraryRows") == len(folders),
                  "the library page lists the %d books (found %s)" % (len(folders), found.get("libraryRows")))
            phone = visit(binary, file_url(os.path.join(library, "index.html")), width=400)
            check(phone.get("scrollWidth", 9999) <= phone.get("clientWidth", 0),
                  "the library page needs no sideways scrolling at 400 pixels")
            screenshot(binary, file_url(os.path.join(library, "index.html")), os.path.join(out, "library.png"),
                       1280, 800)
            # A search over every book of the library, through the URL.
            query = "config.sys"
            expected = set()
            for folder in folders:
                contents = script_data(os.path.join(library, folder, folder + "_toc.js"))
                texts = script_data(os.path.join(library, folder, folder + "_search.js"))
                hits, _ = expected_hits(contents, texts, query)
                expected |= set(folder + "/" + h for h in hits)
            found = visit(binary, file_url(os.path.join(library, "index.html")) + "?q=" + urllib.parse.quote(query))
            shown = set(urllib.parse.unquote(r) for r in found.get("results", []))
            check(len(expected) > 1 and (shown == expected if len(expected) <= 300 else len(shown) == 300),
                  "the library's search over all books finds the %d pages that hold %r (found %d)" %
                  (len(expected), query, len(shown)))
            # Accents folded: an accented word found when typed without them.
            book = "FRANCAIS" if "FRANCAIS" in folders else folders[0]
            texts = script_data(os.path.join(library, book, book + "_search.js"))
            words = re.findall(r"\w*[éèàçêô]\w*", " ".join(texts))
            query = fold(words[0]).upper() if words else "aide"
            check_book(binary, os.path.join(library, book), book, out, "escriba", query)
    else:
        print("check-browser: ../shared/books is not there; only the sample book was checked.")

    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
