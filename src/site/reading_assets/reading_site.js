/* The reading site: the contents sidebar, the search box, the keys n, p and /,
   the search page and the library filter. The pages read without it. */
(function () {
  "use strict";
  var d = window.document;
  var contents = window.tolvaneContents;

  // Lower case without accents, one character for one, so that a position in
  // the folded text is the same position in the original.
  var foldCache = Object.create(null);
  function foldChar(c) {
    var f = foldCache[c];
    if (f === undefined) {
      f = c.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
      if (f.length !== 1) f = f.length ? f.charAt(0) : c;
      foldCache[c] = f;
    }
    return f;
  }
  function fold(text) {
    if (!/[^\x00-\x7f]/.test(text)) return text.toLowerCase();
    var out = "";
    for (var i = 0; i < text.length; ++i) {
      var c = text.charAt(i);
      out += c < "\x80" ? c.toLowerCase() : foldChar(c);
    }
    return out;
  }
  function queryWords(query) {
    return fold(query).split(/\s+/).filter(function (w) { return w.length > 0; });
  }
  function countOf(text, word, limit) {
    var n = 0;
    for (var at = text.indexOf(word); at >= 0 && n < limit; at = text.indexOf(word, at + word.length)) ++n;
    return n;
  }
  // The panels whose title or text hold every word; those whose title holds
  // them all come first, then by how often the words occur, then book order.
  function rankPanels(titles, texts, query) {
    var words = queryWords(query);
    var hits = [];
    if (!words.length) return hits;
    for (var i = 0; i < texts.length; ++i) {
      var title = titles[i], text = texts[i], inTitle = 0, count = 0, all = true;
      for (var k = 0; k < words.length && all; ++k) {
        var t = title.indexOf(words[k]) >= 0, n = countOf(text, words[k], 50);
        if (t) ++inTitle;
        if (!t && !n) all = false;
        count += n;
      }
      if (all) hits.push({ entry: i, title: inTitle === words.length ? 2 : inTitle ? 1 : 0, count: count });
    }
    hits.sort(function (a, b) { return b.title - a.title || b.count - a.count || a.entry - b.entry; });
    return hits;
  }
  window.tolvaneSearchRank = { fold: fold, rankPanels: rankPanels };
  if (!d || !d.body) return;

  function element(tag, className, text) {
    var e = d.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function pageHref(name) { return encodeURIComponent(name) + ".html"; }
  function decodeTitle(html) {
    return html.replace(/&(lt|gt|quot|amp);/g, function (m, n) {
      return { lt: "<", gt: ">", quot: "\"", amp: "&" }[n];
    });
  }
  function currentPageName() {
    var file = location.pathname.split("/").pop() || "";
    try { file = decodeURIComponent(file); } catch (e) { /* keep it as it is */ }
    return file.replace(/\.html$/i, "");
  }

  var entries = contents ? contents.entries : [];
  var listed = function (e) { return e.length < 5; };
  var byName = Object.create(null);
  entries.forEach(function (e, i) { byName[e[0]] = i; });

  // The sidebar: the listed entries nested by level, each branch a DETAILS.
  function buildSidebar(current) {
    var side = element("nav");
    side.id = "sb";
    side.setAttribute("aria-label", "Contents");
    var head = element("a", "sbh", decodeTitle(contents.title));
    head.href = contents.href + ".html";
    side.appendChild(head);
    var root = element("ul");
    side.appendChild(root);
    var stack = [{ level: -1, list: root, item: null }];
    var links = [];
    entries.forEach(function (e, i) {
      if (!listed(e)) return;
      while (stack.length > 1 && stack[stack.length - 1].level >= e[2]) stack.pop();
      var parent = stack[stack.length - 1];
      if (!parent.list) {
        var branch = element("details"), summary = element("summary"), list = element("ul");
        summary.appendChild(parent.item.firstChild);
        branch.appendChild(summary);
        branch.appendChild(list);
        parent.item.appendChild(branch);
        parent.list = list;
      }
      var item = element("li"), link = element("a", "", decodeTitle(e[1]));
      link.href = pageHref(e[0]);
      item.appendChild(link);
      parent.list.appendChild(item);
      links[i] = link;
      stack.push({ level: e[2], list: null, item: item });
    });
    // A page that is not listed itself marks its nearest listed ancestor.
    var mark = current;
    for (var guard = 0; mark >= 0 && !links[mark] && guard < 64; ++guard) mark = entries[mark][3];
    if (mark >= 0 && links[mark]) {
      var link = links[mark];
      link.className = "cur";
      link.setAttribute("aria-current", "page");
      for (var n = link.parentNode; n && n !== side; n = n.parentNode) if (n.tagName === "DETAILS") n.open = true;
    }
    return { side: side, current: mark >= 0 ? links[mark] : null };
  }

  function buildTopBar() {
    var bar = element("div", "mtop");
    var toggle = element("button", "sbt", "\u2630");
    toggle.type = "button";
    toggle.setAttribute("aria-label", "Contents");
    toggle.setAttribute("aria-controls", "sb");
    var book = element("a", "mbook", decodeTitle(contents.title));
    book.href = contents.href + ".html";
    var form = element("form");
    form.action = contents.href + "_search.html";
    form.setAttribute("role", "search");
    var input = element("input");
    input.type = "search";
    input.name = "q";
    input.placeholder = "Search (/)";
    input.setAttribute("aria-label", "Search this book");
    form.appendChild(input);
    bar.appendChild(toggle);
    bar.appendChild(book);
    bar.appendChild(form);
    return { bar: bar, toggle: toggle, input: input };
  }

  var top = null;
  if (contents) {
    var current = byName[currentPageName()];
    var sidebar = buildSidebar(current === undefined ? -1 : current);
    top = buildTopBar();
    d.body.insertBefore(top.bar, d.body.firstChild);
    d.body.insertBefore(sidebar.side, d.body.firstChild);
    var wide = window.matchMedia("(min-width: 64em)");
    d.body.classList.add("sb-on");
    top.toggle.setAttribute("aria-expanded", wide.matches ? "true" : "false");
    top.toggle.addEventListener("click", function (event) {
      event.stopPropagation();
      var open = d.body.classList.toggle("sb-open");
      top.toggle.setAttribute("aria-expanded", open ? "true" : "false");
    });
    // On a phone the sidebar lies over the page: a tap beside it closes it.
    d.addEventListener("click", function (event) {
      if (d.body.classList.contains("sb-open") && !sidebar.side.contains(event.target)) {
        d.body.classList.remove("sb-open");
        top.toggle.setAttribute("aria-expanded", "false");
      }
    });
    if (sidebar.current) {
      var side = sidebar.side, link = sidebar.current;
      side.scrollTop = Math.max(0, link.offsetTop - side.clientHeight / 3);
    }
  }

  function navLink(word) {
    var links = d.querySelectorAll(".nav a");
    for (var i = 0; i < links.length; ++i) if (links[i].textContent.indexOf(word) >= 0) return links[i];
    return null;
  }
  d.addEventListener("keydown", function (event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    var target = event.target, tag = target && target.tagName;
    if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (target && target.isContentEditable)) {
      if (event.key === "Escape" && target.blur) target.blur();
      return;
    }
    var link = null;
    if (event.key === "n") link = navLink("Next");
    else if (event.key === "p") link = navLink("Back");
    else if (event.key === "/" && top) {
      event.preventDefault();
      top.input.focus();
      return;
    } else if (event.key === "Escape") {
      d.body.classList.remove("sb-open");
      return;
    }
    if (link) location.href = link.href;
  });

  // The search page: the index is there only on this page.
  function snippet(text, folded, words) {
    var at = -1;
    for (var k = 0; k < words.length && at < 0; ++k) at = folded.indexOf(words[k]);
    if (at < 0) at = 0;
    var start = Math.max(0, at - 70), end = Math.min(text.length, at + 150);
    if (start > 0) { var blank = text.indexOf(" ", start); if (blank >= 0 && blank < at) start = blank + 1; }
    if (end < text.length) { var last = text.lastIndexOf(" ", end); if (last > at) end = last; }
    var box = element("div", "snip");
    if (start > 0) box.appendChild(d.createTextNode("\u2026 "));
    var part = text.slice(start, end), foldedPart = folded.slice(start, end), pos = 0;
    while (pos < part.length) {
      var next = -1, length = 0;
      words.forEach(function (w) {
        var i = foldedPart.indexOf(w, pos);
        if (i >= 0 && (next < 0 || i < next)) { next = i; length = w.length; }
      });
      if (next < 0) break;
      box.appendChild(d.createTextNode(part.slice(pos, next)));
      box.appendChild(element("mark", "", part.slice(next, next + length)));
      pos = next + length;
    }
    box.appendChild(d.createTextNode(part.slice(pos)));
    if (end < text.length) box.appendChild(d.createTextNode(" \u2026"));
    return box;
  }
  // The results of a search over one book, or over all books of a library:
  // each book is {entries, texts, base: the folder of its pages, title}.
  function showResults(books, query) {
    var results = d.getElementById("results"), note = d.getElementById("searchnote");
    if (!results || !note) return;
    var words = queryWords(query);
    if (!words.length) {
      note.textContent = "Type words to find the pages that hold all of them.";
      return;
    }
    var hits = [];
    books.forEach(function (book, b) {
      var titles = book.entries.map(function (e) { return fold(decodeTitle(e[1])); });
      book.folded = book.texts.map(fold);
      rankPanels(titles, book.folded, query).forEach(function (hit) {
        hit.book = b;
        hits.push(hit);
      });
    });
    hits.sort(function (a, b) {
      return b.title - a.title || b.count - a.count || a.book - b.book || a.entry - b.entry;
    });
    note.textContent = hits.length === 0 ? "No page holds \u201c" + query + "\u201d." :
      hits.length + (hits.length === 1 ? " page holds \u201c" : " pages hold \u201c") + query + "\u201d." +
      (hits.length > 300 ? " The first 300 are shown." : "");
    hits.slice(0, 300).forEach(function (hit) {
      var book = books[hit.book], e = book.entries[hit.entry], text = book.texts[hit.entry];
      var item = element("li"), link = element("a", "", decodeTitle(e[1]) || e[0]);
      link.href = book.base + pageHref(e[0]);
      item.appendChild(link);
      if (book.title) item.appendChild(element("span", "book", " \u2014 " + book.title));
      if (text) item.appendChild(snippet(text, book.folded[hit.entry], words));
      results.appendChild(item);
    });
  }
  var query = new URLSearchParams(location.search).get("q") || "";
  var field = d.getElementById("q");
  if (field) field.value = query;
  if (window.tolvaneSearch && contents) {
    if (top) top.input.value = query;
    showResults([{ entries: entries, texts: window.tolvaneSearch, base: "", title: "" }], query);
  }

  // The library page searches every book: their contents and indexes are
  // loaded one after the other, only when there is something to find.
  function load(src, done) {
    var script = d.createElement("script");
    script.src = src;
    script.onload = script.onerror = done;
    d.head.appendChild(script);
  }
  if (d.getElementById("allsearch") && queryWords(query).length) {
    var bookLinks = d.querySelectorAll("table.lib tbody tr td:first-child a"), books = [], k = 0;
    d.getElementById("searchnote").textContent = "Searching " + bookLinks.length + " books\u2026";
    (function next() {
      if (k === bookLinks.length) {
        showResults(books, query);
        return;
      }
      var href = bookLinks[k++].getAttribute("href"), base = href.replace(/\.html$/, "");
      window.tolvaneContents = window.tolvaneSearch = undefined;
      load(base + "_toc.js", function () {
        load(base + "_search.js", function () {
          var found = window.tolvaneContents, texts = window.tolvaneSearch;
          if (found && texts && texts.length === found.entries.length)
            books.push({ entries: found.entries, texts: texts, base: href.slice(0, href.lastIndexOf("/") + 1),
                         title: decodeTitle(found.title) });
          next();
        });
      });
    })();
  }

  // The library page: a filter over the books by title and folder.
  var filter = d.getElementById("filter");
  if (filter) {
    var rows = d.querySelectorAll("table.lib tbody tr");
    filter.addEventListener("input", function () {
      var words = queryWords(filter.value);
      for (var i = 0; i < rows.length; ++i) {
        var text = fold(rows[i].textContent);
        rows[i].hidden = !words.every(function (w) { return text.indexOf(w) >= 0; });
      }
    });
  }
})();
