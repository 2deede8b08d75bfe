#!/usr/bin/python3
"""Checks that every element of a page closes inside the element it opened in.

Browsers repair crossed tags (<DIV><SPAN></DIV></SPAN>) each in their own way,
so a page must not rely on the repair. The check walks the tags with a stack
of open elements and the end rules of HTML for the elements whose end tag may
be left out (P, LI, TD, TH, TR, DT, DD, OPTION): such an element ends at the
next element of its kind, at a block that it may not hold, or at the end tag
of the element around it. It reports

- an end tag that does not close the innermost open element,
- an end tag that closes nothing,
- an element left out of its end tag that ends while elements opened inside
  it are still open (a P ended by a DIV while a SPAN in it is open).

Elements still open at the end of the page are reported too, except the ones
whose end tag may be left out.

  tools/check_nesting.py PAGE...       # prints "page:line: problem", exit 1 when any
  tools/check_nesting.py --self-test   # the check finds what it should
"""

import re
import sys

VOID = {"area", "base", "br", "col", "embed", "frame", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr", "!doctype"}
# Elements that end without an end tag, and the start tags that end them.
BLOCKS = {"address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset", "figcaption", "figure",
          "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "main", "nav", "ol", "p", "pre",
          "section", "table", "ul", "summary", "menu"}
ENDED_BY = {
    "p": BLOCKS,
    "li": {"li"},
    "dt": {"dt", "dd"},
    "dd": {"dt", "dd"},
    "td": {"td", "th", "tr"},
    "th": {"td", "th", "tr"},
    "tr": {"tr"},
    "option": {"option"},
}
# Elements that a start tag of the kind above may not reach through: an LI
# inside a nested UL does not end the LI of the outer list.
SCOPES = {"li": {"ul", "ol", "menu"}, "dt": {"dl"}, "dd": {"dl"}, "td": {"table", "tr"}, "th": {"table", "tr"},
          "tr": {"table"}, "option": {"select"}, "p": {"button", "table", "td", "th", "li", "div", "ul", "ol", "dl",
                                                      "blockquote", "pre", "nav", "main", "section", "details"}}
RAW_TEXT = {"script", "style", "textarea", "title"}

TAG = re.compile(r"<!--.*?-->|<(/?)([A-Za-z!][A-Za-z0-9]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>", re.S)


def check(text):
    """Returns a list of (line, problem) for one page's HTML."""
    problems = []
    stack = []  # (name, line)
    position = 0
    line_starts = [0] + [m.end() for m in re.finditer("\n", text)]

    def line_of(offset):
        low, high = 0, len(line_starts)
        while high - low > 1:
            mid = (low + high) // 2
            if line_starts[mid] <= offset:
                low = mid
            else:
                high = mid
        return low + 1

    def end_optional(name, line, reason):
        """Ends the innermost optional element `name` at the top of the stack."""
        index = len(stack) - 1
        while index >= 0 and stack[index][0] != name:
            index -= 1
        inner = [n for n, _ in stack[index + 1:] if n not in ENDED_BY]
        if inner:
            problems.append((line, "<%s> opened on line %d ends at %s while %s inside it %s open"
                             % (name.upper(), stack[index][1], reason,
                                ", ".join("<%s>" % n.upper() for n in inner), "is" if len(inner) == 1 else "are")))
        del stack[index:]

    while True:
        match = TAG.search(text, position)
        if not match:
            break
        position = match.end()
        if match.group(2) is None:
            continue  # comment
        closing, name = match.group(1) == "/", match.group(2).lower()
        line = line_of(match.start())
        if not closing:
            if name in VOID or match.group(3).rstrip().endswith("/"):
                continue
            # A start tag ends the optional elements it may end, innermost
            # first, up to an element they cannot reach through.
            while True:
                ended = None
                for index in range(len(stack) - 1, -1, -1):
                    open_name = stack[index][0]
                    if open_name in ENDED_BY and name in ENDED_BY[open_name]:
                        ended = open_name
                        break
                    if open_name in SCOPES.get(name, ()) or (open_name not in ENDED_BY and name != "p"
                                                            and open_name in SCOPES.get("p", ())):
                        break
                if ended is None:
                    break
                end_optional(ended, line, "<%s>" % name.upper())
            stack.append((name, line))
            if name in RAW_TEXT:
                end = re.compile(r"</%s\s*>" % name, re.I).search(text, position)
                position = end.start() if end else len(text)
            continue
        if not any(open_name == name for open_name, _ in stack):
            problems.append((line, "</%s> closes nothing" % name.upper()))
            continue
        # An end tag ends the optional elements open inside its element.
        while stack[-1][0] != name and stack[-1][0] in ENDED_BY:
            inner = stack[-1][0]
            if any(n == name for n, _ in stack[:-1]):
                stack.pop()
            else:
                break
        if stack[-1][0] != name:
            problems.append((line, "</%s> while <%s> opened on line %d is still open"
                             % (name.upper(), stack[-1][0].upper(), stack[-1][1])))
            while stack and stack[-1][0] != name:
                stack.pop()
        stack.pop()
    left = [(n, l) for n, l in stack if n not in ENDED_BY and n not in ("html", "body", "head")]
    for name, line in left:
        problems.append((line, "<%s> is never closed" % name.upper()))
    return problems


SELF_TEST = [
    # (page, number of problems)
    ("<DIV><P>a<UL><LI>b<LI>c<P>d</UL><TABLE><TR><TD>e<TD>f<TR><TD>g</TABLE></DIV>", 0),
    ("<DIV CLASS=\"rm\"><SPAN>a<DIV>b</DIV></SPAN></DIV><BR><IMG SRC=\"x.png\"><!-- </B> -->", 0),
    ("<DIV><SPAN>waste it.</DIV></SPAN>", 2),
    ("<UL><LI><DIV CLASS=\"lines\">x</UL></DIV>", 2),
    ("<P><SPAN>a<DIV>b</DIV></SPAN>", 2),
    ("<B><I>a</B></I>", 2),
    ("<DIV>a", 1),
    ("</SPAN>", 1),
    ("<SCRIPT>if (a < b) x = '</DIV>';</SCRIPT>", 0),
]


def self_test():
    failed = 0
    for page, expected in SELF_TEST:
        found = check(page)
        if len(found) != expected:
            print("self-test: %r gives %d problems, not %d: %s" % (page, len(found), expected, found))
            failed += 1
    return 1 if failed else 0


def main(paths):
    if paths == ["--self-test"]:
        return self_test()
    failed = False
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line, problem in check(f.read()):
                print("%s:%d: %s" % (path, line, problem))
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
