/* The reading site: the contents sidebar (loaded once the page is shown),
   the keys n, p and /, code blocks with a copy button, heading anchors, the
   words of a search marked on the page it opened, the search page, the index
   filter and the library. The pages read without it. */
(function () {
  "use strict";
  var d = window.document;
  var english = {
    contents: "Contents", search: "Search", copy: "Copy", copied: "Copied", noEntry: "No entry matches.",
    typeWords: "Type words to find the pages that hold all of them.", noPage: "No page holds \u201c{q}\u201d.",
    onePage: "1 page holds \u201c{q}\u201d.", manyPages: "{n} pages hold \u201c{q}\u201d.", more: "Show more results",
    searching: "Searching\u2026", anchor: "Link to this section", library: "Library"
  };
  var words = window.tolvaneWords || english;
  function say(key, n, q) {
    return (words[key] || english[key] || "").replace("{n}", String(n)).replace("{q}", q === undefined ? "" : q);
  }

  // ---- Matching. Lower case without accents, one character for one, so that
  // a position in the folded text is the same position in the original.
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
  var WORD = "\\p{L}\\p{N}_";
  // Scripts written without blanks between words: their characters match
  // anywhere, not only at the start of a word.
  var UNSPACED = /[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af\uf900-\ufaff\uff66-\uff9f]/;
  function escapeRegex(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); }

  // A query: words and "phrases in quotes". A word typed with signs inside
  // it (config.sys) is a phrase of its parts. Each part becomes a pattern
  // that finds it at the start of a word (a prefix) and tells whole words.
  function parseQuery(query) {
    var parts = [], re = /"([^"]*)"?|(\S+)/g, m;
    var folded = fold(query);
    while ((m = re.exec(folded)) !== null) {
      var text = m[1] !== undefined ? m[1] : m[2];
      var pieces = text.match(new RegExp("[" + WORD + "]+", "gu"));
      if (!pieces) continue;
      parts.push(pieces);
    }
    return parts.map(function (pieces) {
      var body = pieces.map(escapeRegex).join("[^" + WORD + "]+");
      var unspaced = UNSPACED.test(pieces.join(""));
      var start = unspaced ? "" : "(?<![" + WORD + "])";
      return {
        words: pieces,
        text: pieces.join(" "),
        find: new RegExp(start + body, "gu"),
        whole: new RegExp(start + body + (unspaced ? "" : "(?![" + WORD + "])"), "u"),
        plain: pieces[0]
      };
    });
  }
  function countMatches(pattern, text, limit) {
    pattern.lastIndex = 0;
    var n = 0;
    while (n < limit && pattern.exec(text) !== null) ++n;
    return n;
  }
  function wordsOf(text) { return text.match(new RegExp("[" + WORD + "]+", "gu")) || []; }

  // Ranks one page: 6 its title is the query, 5 every part a whole word of
  // the title, 4 every part in the title, 3 an index term is the query, 2
  // every part in an index term of the page, 1 every part in title, terms
  // and text together; 0 not found. Then by whole words and counts.
  function rankPage(parts, queryText, title, terms, text) {
    var inTitle = 0, wholeInTitle = 0, inTerms = 0, count = 0, whole = 0;
    for (var k = 0; k < parts.length; ++k) {
      var part = parts[k], t = countMatches(part.find, title, 1) > 0, termHit = false;
      if (t) { ++inTitle; if (part.whole.test(title)) ++wholeInTitle; }
      for (var j = 0; j < terms.length && !termHit; ++j) termHit = countMatches(part.find, terms[j], 1) > 0;
      if (termHit) ++inTerms;
      var n = text && text.indexOf(part.plain) >= 0 ? countMatches(part.find, text, 50) : 0;
      if (!t && !termHit && !n) return null;
      if (n && part.whole.test(text)) ++whole;
      count += n;
    }
    var all = parts.length, tier;
    if (wordsOf(title).join(" ") === queryText) tier = 6;
    else if (wholeInTitle === all) tier = 5;
    else if (inTitle === all) tier = 4;
    else if (terms.some(function (term) { return wordsOf(term).join(" ") === queryText; })) tier = 3;
    else if (inTerms === all) tier = 2;
    else tier = 1;
    return { tier: tier, whole: whole, count: count };
  }
  function byRank(a, b) {
    return b.tier - a.tier || b.whole - a.whole || b.count - a.count || a.order - b.order;
  }
  // Every page of one book that holds every part of the query, best first.
  // titles and texts are folded; terms[i] lists the folded index terms of page i.
  function rankPanels(titles, texts, terms, query) {
    var parts = parseQuery(query), hits = [];
    if (!parts.length) return hits;
    var queryText = parts.map(function (p) { return p.text; }).join(" ");
    for (var i = 0; i < titles.length; ++i) {
      var hit = rankPage(parts, queryText, titles[i], terms[i] || [], texts[i] || "");
      if (hit) { hit.entry = i; hit.order = i; hits.push(hit); }
    }
    hits.sort(byRank);
    return hits;
  }
  window.tolvaneSearchRank = { fold: fold, rankPanels: rankPanels, parseQuery: parseQuery };
  if (!d || !d.documentElement) return;

  // The page is read first: the script loads without holding it up and
  // starts once the document is there.
  function start() {

    // ---- Small helpers.
    function element(tag, className, text) {
      var e = d.createElement(tag);
      if (className) e.className = className;
      if (text !== undefined) e.textContent = text;
      return e;
    }
    function pageHref(name) { return encodeURIComponent(name) + ".html"; }
    function decodeTitle(html) {
      return html.replace(/&(lt|gt|quot|amp|#39);/g, function (m, n) {
        return { lt: "<", gt: ">", quot: "\"", amp: "&", "#39": "'" }[n];
      });
    }
    function currentPageName() {
      var file = location.pathname.split("/").pop() || "";
      try { file = decodeURIComponent(file); } catch (e) { /* keep it as it is */ }
      return file.replace(/\.html$/i, "");
    }
    function loadScript(src, done) {
      var script = d.createElement("script");
      script.src = src;
      script.onload = function () { done(true); };
      script.onerror = function () { done(false); };
      d.head.appendChild(script);
    }
    var main = d.getElementById("main");
    var bar = d.querySelector("header.mtop");
    var topInput = bar ? bar.querySelector("input[name=q]") : null;
    var toggle = bar ? bar.querySelector(".sbt") : null;
    var bookLink = bar ? bar.querySelector(".mbook") : null;
    var bookBase = bookLink ? bookLink.getAttribute("href").replace(/\.html$/, "") : "";
    var query = new URLSearchParams(location.search).get("q") || "";
    if (topInput && query) topInput.value = query;

    // ---- The sidebar: the book's contents tree, loaded once the page is
    // shown. Only the branch of the current page is built at once; a closed
    // branch gets its entries when it is opened.
    var sidebar = null;
    function buildSidebar(contents) {
      var entries = contents.entries, children = [], roots = [];
      var listed = function (e) { return e.length < 5; };
      var parentOf = [], stack = [];
      entries.forEach(function (e, i) {
        children.push([]);
        if (!listed(e)) { parentOf.push(-1); return; }
        while (stack.length && entries[stack[stack.length - 1]][2] >= e[2]) stack.pop();
        var parent = stack.length ? stack[stack.length - 1] : -1;
        parentOf.push(parent);
        (parent < 0 ? roots : children[parent]).push(i);
        stack.push(i);
      });
      var byName = Object.create(null);
      entries.forEach(function (e, i) { byName[e[0]] = i; });
      var current = byName[currentPageName()];
      // A page that is not listed itself marks its nearest listed ancestor.
      var mark = current === undefined ? -1 : current;
      for (var guard = 0; mark >= 0 && !listed(entries[mark]) && guard < 64; ++guard) mark = entries[mark][3];
      var open = Object.create(null);
      for (var up = mark; up >= 0; up = parentOf[up]) open[up] = true;

      var side = element("nav");
      side.id = "sb";
      side.setAttribute("aria-label", say("contents"));
      var head = element("a", "sbh", decodeTitle(contents.title));
      head.href = contents.href + ".html";
      side.appendChild(head);
      var currentLink = null;
      function fill(list, items) {
        items.forEach(function (i) {
          var item = element("li"), row = element("div", "row"), link = element("a", "", decodeTitle(entries[i][1]));
          link.href = pageHref(entries[i][0]);
          if (i === mark) {
            link.className = "cur";
            link.setAttribute("aria-current", "page");
            currentLink = link;
          }
          if (children[i].length) {
            var twist = element("button", "tw");
            twist.type = "button";
            twist.setAttribute("aria-label", decodeTitle(entries[i][1]));
            var sub = element("ul");
            var expand = function (on) {
              twist.setAttribute("aria-expanded", on ? "true" : "false");
              sub.hidden = !on;
              if (on && !sub.firstChild) fill(sub, children[i]);
            };
            twist.addEventListener("click", function () { expand(sub.hidden); });
            row.appendChild(twist);
            row.appendChild(link);
            item.appendChild(row);
            item.appendChild(sub);
            expand(!!open[i]);
          } else {
            row.appendChild(link);
            item.appendChild(row);
          }
          list.appendChild(item);
        });
      }
      var root = element("ul");
      fill(root, roots);
      side.appendChild(root);
      return { side: side, current: currentLink };
    }
    var wide = window.matchMedia("(min-width: 64em)");
    function drawerOpen() { return d.body.classList.contains("sb-open"); }
    function setDrawer(on, focus) {
      if (!sidebar) return;
      d.body.classList.toggle("sb-open", on);
      toggle.setAttribute("aria-expanded", on ? "true" : "false");
      if (on && focus) (sidebar.current || sidebar.side.querySelector("a")).focus();
      if (!on && focus) toggle.focus();
    }
    function placeDrawer() {
      if (bar) d.documentElement.style.setProperty("--mtop-h", bar.getBoundingClientRect().bottom + "px");
    }
    function showSidebar(contents) {
      sidebar = buildSidebar(contents);
      d.body.appendChild(sidebar.side);
      d.body.classList.add("sb-on");
      toggle.hidden = false;
      toggle.setAttribute("aria-expanded", "false");
      toggle.addEventListener("click", function (event) {
        event.stopPropagation();
        placeDrawer();
        setDrawer(!drawerOpen(), true);
      });
      // On a phone the sidebar lies over the page: a tap beside it closes it.
      d.addEventListener("click", function (event) {
        if (drawerOpen() && !sidebar.side.contains(event.target)) setDrawer(false, false);
      });
      wide.addEventListener("change", function () { if (wide.matches) setDrawer(false, false); });
      if (sidebar.current) {
        var side = sidebar.side, link = sidebar.current;
        side.scrollTop = Math.max(0, link.offsetTop - side.clientHeight / 3);
      }
    }
    if (bookBase && toggle) {
      loadScript(bookBase + "_toc.js", function (ok) {
        if (ok && window.tolvaneContents) showSidebar(window.tolvaneContents);
      });
    }

    // ---- Keys.
    function navLink(rel) { return d.querySelector(".nav a[rel=" + rel + "]"); }
    d.addEventListener("keydown", function (event) {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      var target = event.target, tag = target && target.tagName;
      if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (target && target.isContentEditable)) {
        if (event.key === "Escape" && target.blur) target.blur();
        return;
      }
      if (event.key === "Escape") {
        if (drawerOpen()) setDrawer(false, true);
        else clearMarks();
        return;
      }
      var link = null;
      if (event.key === "n") link = navLink("next");
      else if (event.key === "p") link = navLink("prev");
      else if (event.key === "/") {
        var box = topInput || d.getElementById("q");
        if (box) {
          event.preventDefault();
          box.focus();
        }
        return;
      }
      if (link) location.href = link.href;
    });

    // ---- Code blocks get a copy button; headings an anchor.
    function copyText(text, done) {
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).then(done, function () { copyBySelection(text, done); });
      } else {
        copyBySelection(text, done);
      }
    }
    function copyBySelection(text, done) {
      var area = element("textarea");
      area.value = text;
      area.setAttribute("readonly", "");
      area.style.position = "fixed";
      area.style.opacity = "0";
      d.body.appendChild(area);
      area.select();
      try { if (d.execCommand("copy")) done(); } catch (e) { /* nothing copied */ }
      d.body.removeChild(area);
    }
    // ---- The words of the search that opened this page, marked in its text.
    function clearMarks() {
      var marks = d.querySelectorAll("mark.hit");
      if (!marks.length) return;
      Array.prototype.forEach.call(marks, function (m) {
        var parent = m.parentNode;
        parent.replaceChild(d.createTextNode(m.textContent), m);
        parent.normalize();
      });
      if (history.replaceState) history.replaceState(null, "", location.pathname + location.hash);
    }
    function markPage(root, parts) {
      var walker = d.createTreeWalker(root, NodeFilter.SHOW_TEXT), nodes = [], node, first = null;
      while ((node = walker.nextNode())) nodes.push(node);
      nodes.forEach(function (text) {
        var value = text.nodeValue, folded = fold(value), ranges = [];
        parts.forEach(function (part) {
          part.find.lastIndex = 0;
          var m;
          while ((m = part.find.exec(folded)) !== null) ranges.push([m.index, m.index + m[0].length]);
        });
        if (!ranges.length) return;
        ranges.sort(function (a, b) { return a[0] - b[0]; });
        var frag = d.createDocumentFragment(), pos = 0;
        ranges.forEach(function (r) {
          if (r[0] < pos) return;
          frag.appendChild(d.createTextNode(value.slice(pos, r[0])));
          var mark = element("mark", "hit", value.slice(r[0], r[1]));
          if (!first) first = mark;
          frag.appendChild(mark);
          pos = r[1];
        });
        frag.appendChild(d.createTextNode(value.slice(pos)));
        text.parentNode.replaceChild(frag, text);
      });
      if (first && !location.hash) first.scrollIntoView({ block: "center" });
    }
    var isSearchPage = !!window.tolvaneSearch;

    // What only makes the page more comfortable waits until it is shown:
    // copy buttons, anchors, definition lists lined up, the words searched for.
    function enhance() {
      if (main) {
        Array.prototype.forEach.call(main.querySelectorAll("pre"), function (pre) {
          if (pre.closest("div.lines") || !pre.textContent.trim()) return;
          var box = element("div", "code"), button = element("button", "copy", say("copy"));
          button.type = "button";
          pre.parentNode.insertBefore(box, pre);
          box.appendChild(button);
          box.appendChild(pre);
          button.addEventListener("click", function () {
            copyText(pre.textContent, function () {
              button.textContent = say("copied");
              setTimeout(function () { button.textContent = say("copy"); }, 1500);
            });
          });
        });
        var used = Object.create(null);
        Array.prototype.forEach.call(main.querySelectorAll("h2,h3,h4"), function (h) {
          if (!h.id) {
            var base = "s-" + (fold(h.textContent).replace(new RegExp("[^" + WORD + "]+", "gu"), "-")
              .replace(/^-|-$/g, "") || "h"), id = base;
            for (var n = 2; used[id] || d.getElementById(id); ++n) id = base + "-" + n;
            h.id = id;
          }
          used[h.id] = true;
          var anchor = element("a", "anchor", "#");
          anchor.href = "#" + h.id;
          anchor.setAttribute("aria-label", say("anchor"));
          h.appendChild(anchor);
        });
      }

      // ---- A term wider than its column stands on a line of its own, so that
      // the descriptions of a definition list line up.
      var terms = d.querySelectorAll("ul.terms>li.num>.mk");
      if (terms.length) {
        var widths = Array.prototype.map.call(terms, function (mk) {
          return mk.getBoundingClientRect().width - parseFloat(getComputedStyle(mk.parentNode).paddingLeft);
        });
        Array.prototype.forEach.call(terms, function (mk, k) { if (widths[k] > 1) mk.parentNode.classList.add("brk"); });
      }
      if (main && query && !isSearchPage && !d.getElementById("allsearch")) markPage(main, parseQuery(query));
    }
    setTimeout(enhance, 0);

    // ---- Search results, for one book or for a library.
    function snippet(text, folded, parts) {
      var at = -1;
      for (var k = 0; k < parts.length && at < 0; ++k) {
        parts[k].find.lastIndex = 0;
        var m = parts[k].find.exec(folded);
        if (m) at = m.index;
      }
      if (at < 0) at = 0;
      var start = Math.max(0, at - 70), end = Math.min(text.length, at + 150);
      if (start > 0) { var blank = text.indexOf(" ", start); if (blank >= 0 && blank < at) start = blank + 1; }
      if (end < text.length) { var last = text.lastIndexOf(" ", end); if (last > at) end = last; }
      var box = element("div", "snip");
      if (start > 0) box.appendChild(d.createTextNode("\u2026 "));
      var part = text.slice(start, end), foldedPart = folded.slice(start, end), ranges = [], pos = 0;
      parts.forEach(function (p) {
        p.find.lastIndex = 0;
        var found;
        while ((found = p.find.exec(foldedPart)) !== null) ranges.push([found.index, found.index + found[0].length]);
      });
      ranges.sort(function (a, b) { return a[0] - b[0]; });
      ranges.forEach(function (r) {
        if (r[0] < pos) return;
        box.appendChild(d.createTextNode(part.slice(pos, r[0])));
        box.appendChild(element("mark", "", part.slice(r[0], r[1])));
        pos = r[1];
      });
      box.appendChild(d.createTextNode(part.slice(pos)));
      if (end < text.length) box.appendChild(d.createTextNode(" \u2026"));
      return box;
    }
    // Shows hits 50 at a time; each hit has href, title, book (or ""), and
    // text and folded for its snippet (or a function that fetches them).
    function showHits(hits, queryText, parts, perPage) {
      var results = d.getElementById("results"), note = d.getElementById("searchnote");
      if (!results || !note) return;
      results.textContent = "";
      note.textContent = hits.length === 0 ? say("noPage", 0, queryText) :
        hits.length === 1 ? say("onePage", 1, queryText) : say("manyPages", hits.length, queryText);
      var shown = 0, more = null;
      function showMore() {
        var end = Math.min(hits.length, shown + (perPage || 50));
        for (; shown < end; ++shown) {
          var hit = hits[shown], item = element("li"), link = element("a", "", hit.title || "\u2026");
          link.href = hit.href + "?q=" + encodeURIComponent(queryText);
          item.appendChild(link);
          if (hit.book) item.appendChild(element("span", "book", " \u2014 " + hit.book));
          if (hit.text) item.appendChild(snippet(hit.text, hit.folded, parts));
          else if (hit.fetch) hit.fetch(item, link);
          results.appendChild(item);
        }
        if (more) more.remove();
        if (shown < hits.length) {
          more = element("button", "more", say("more"));
          more.type = "button";
          more.addEventListener("click", function () {
            var next = shown;
            showMore();
            var link = results.children[next] && results.children[next].querySelector("a");
            if (link) link.focus();
          });
          results.parentNode.insertBefore(more, results.nextSibling);
        }
      }
      showMore();
    }
    window.tolvaneSnippet = snippet;

    // The search page of a book: its index holds every panel's text and the
    // book's index terms.
    var field = d.getElementById("q");
    if (field) field.value = query;
    function searchBook(data, contents) {
      var note = d.getElementById("searchnote");
      var parts = parseQuery(query);
      if (!parts.length) { note.textContent = say("typeWords"); return; }
      var entries = contents.entries;
      var titles = entries.map(function (e) { return fold(decodeTitle(e[1])); });
      var folded = data.texts.map(fold), terms = [];
      data.terms.forEach(function (t) { (terms[t[0]] = terms[t[0]] || []).push(fold(t[1])); });
      var hits = rankPanels(titles, folded, terms, query).map(function (hit) {
        var e = entries[hit.entry];
        return { href: pageHref(e[0]), title: decodeTitle(e[1]) || e[0], book: "",
                 text: data.texts[hit.entry], folded: folded[hit.entry] };
      });
      showHits(hits, query, parts);
    }
    if (isSearchPage && bookBase) {
      d.getElementById("searchnote").textContent = say("searching");
      loadScript(bookBase + "_toc.js", function (ok) {
        if (ok && window.tolvaneContents) searchBook(window.tolvaneSearch, window.tolvaneContents);
      });
    }

    // ---- The index page: a filter over its terms.
    var indexFilter = d.getElementById("ixfilter");
    if (indexFilter) {
      indexFilter.hidden = false;
      var items = main.querySelectorAll(".ix li"), letters = main.querySelector("nav.letters");
      var none = d.getElementById("ixnone");
      var itemTexts = Array.prototype.map.call(items, function (li) {
        var own = li.firstChild;
        return fold(own ? own.textContent : "");
      });
      indexFilter.addEventListener("input", function () {
        var parts = parseQuery(indexFilter.value), any = false;
        for (var i = 0; i < items.length; ++i) items[i].hidden = parts.length > 0;
        for (var k = 0; k < items.length; ++k) {
          if (!parts.length) { any = true; continue; }
          var text = itemTexts[k];
          if (!parts.every(function (p) { p.find.lastIndex = 0; return p.find.test(text); })) continue;
          any = true;
          // The term shows with the terms above it and those below it.
          for (var n = items[k]; n && n !== main; n = n.parentNode) if (n.tagName === "LI") n.hidden = false;
          Array.prototype.forEach.call(items[k].querySelectorAll("li"), function (li) { li.hidden = false; });
        }
        if (letters) letters.hidden = parts.length > 0;
        none.hidden = any;
      });
    }

    // ---- The library page: a filter over the books, and a search over all
    // of them through the word index split into small scripts.
    var filter = d.getElementById("filter");
    if (filter) {
      var rows = d.querySelectorAll("table.lib tbody tr"), noBook = d.getElementById("nobook");
      filter.addEventListener("input", function () {
        var parts = parseQuery(filter.value), any = false;
        for (var i = 0; i < rows.length; ++i) {
          var text = fold(rows[i].textContent);
          rows[i].hidden = !parts.every(function (p) { p.find.lastIndex = 0; return p.find.test(text); });
          if (!rows[i].hidden) any = true;
        }
        if (noBook) noBook.hidden = any;
      });
    }
    var allSearch = d.getElementById("allsearch");
    if (allSearch && query) searchLibrary(allSearch, query);

    // The words to look up for a query part: its pieces, a piece of a script
    // without blanks split into its characters; whole says whether a piece
    // must be a whole word (all but the last of a phrase).
    function lookups(part) {
      var out = [];
      part.words.forEach(function (piece, k) {
        if (UNSPACED.test(piece)) {
          Array.prototype.forEach.call(piece, function (c) { out.push({ word: c, whole: true }); });
        } else {
          out.push({ word: piece, whole: k < part.words.length - 1 });
        }
      });
      return out;
    }
    // The index scripts that hold the words starting with word: the one of
    // the longest key it starts with, and those of keys that start with it.
    function shardsFor(word, keys) {
      var best = "", out = [];
      keys.forEach(function (key) {
        if (word.indexOf(key) === 0 && key.length > best.length) best = key;
        else if (key.length > word.length && key.indexOf(word) === 0) out.push(key);
      });
      if (best) out.push(best);
      return out;
    }
    function shardFile(key) {
      var bytes = unescape(encodeURIComponent(key)), hex = "";
      for (var i = 0; i < bytes.length; ++i) hex += ("0" + bytes.charCodeAt(i).toString(16)).slice(-2);
      return "w" + hex + ".js";
    }
    // "book:items;book:items" into found["book.entry"] = {code, whole}.
    function readPostings(postings, whole, found) {
      postings.split(";").forEach(function (group) {
        var colon = group.indexOf(":"), book = group.slice(0, colon), entry = 0;
        group.slice(colon + 1).split(",").forEach(function (item) {
          var dot = item.indexOf("."), code = 1;
          if (dot >= 0) { code = parseInt(item.slice(dot + 1), 36); item = item.slice(0, dot); }
          entry += parseInt(item, 36);
          var key = book + "." + entry, had = found[key];
          if (!had) found[key] = { code: code, whole: whole };
          else { had.code |= code & 448; had.code = (had.code & 448) | Math.min(63, (had.code & 63) + (code & 63));
                 had.whole = had.whole || whole; }
        });
      });
    }
    function searchLibrary(form, queryText) {
      var note = d.getElementById("searchnote"), field = d.getElementById("q");
      if (field) field.value = queryText;
      var parts = parseQuery(queryText);
      if (!parts.length) { note.textContent = say("typeWords"); return; }
      var folder = form.getAttribute("data-folder") + "/";
      var keys = (form.getAttribute("data-keys") || "").split(" ").filter(Boolean);
      var books = Array.prototype.map.call(d.querySelectorAll("table.lib tbody tr"), function (row) {
        var a = row.querySelector("a"), href = a.getAttribute("href");
        return { base: href.replace(/\.html$/, ""), dir: href.slice(0, href.lastIndexOf("/") + 1),
                 title: a.textContent, folder: row.children[1].textContent,
                 chunks: (row.getAttribute("data-chunks") || "0").split(" ").map(Number) };
      });
      var wanted = [], shards = Object.create(null);
      parts.forEach(function (part) {
        part.lookups = lookups(part);
        part.lookups.forEach(function (l) {
          shardsFor(l.word, keys).forEach(function (key) { if (wanted.indexOf(key) < 0) wanted.push(key); });
        });
      });
      note.textContent = say("searching");
      window.tolvaneShard = function (key, data) { shards[key] = data; };
      var waiting = wanted.length;
      if (!waiting) finish();
      wanted.forEach(function (key) {
        loadScript(folder + shardFile(key), function () { if (--waiting === 0) finish(); });
      });
      function finish() {
        // Per part and per word looked up: the pages that hold it.
        var pages = null;
        parts.forEach(function (part) {
          part.lookups.forEach(function (l) {
            var found = Object.create(null);
            Object.keys(shards).forEach(function (key) {
              var data = shards[key];
              Object.keys(data).forEach(function (word) {
                if (word === l.word) readPostings(data[word], true, found);
                else if (!l.whole && word.indexOf(l.word) === 0) readPostings(data[word], false, found);
              });
            });
            l.found = found;
            if (pages === null) pages = Object.keys(found);
            else pages = pages.filter(function (p) { return found[p]; });
          });
        });
        var hits = (pages || []).map(function (page) {
          var dot = page.indexOf("."), b = +page.slice(0, dot), e = +page.slice(dot + 1);
          var titleAll = true, titleWhole = true, termsAll = true, whole = 0, count = 0, alone = false;
          parts.forEach(function (part) {
            part.lookups.forEach(function (l) {
              var f = l.found[page];
              if (!(f.code & 64)) titleAll = false;
              if (!(f.code & 64) || !f.whole) titleWhole = false;
              if (!(f.code & 128)) termsAll = false;
              if (f.whole) ++whole;
              count += f.code & 63;
              alone = (f.code & 256) && f.whole;
            });
          });
          var single = parts.length === 1 && parts[0].lookups.length === 1;
          var tier = single && alone ? 6 : titleWhole ? 5 : titleAll ? 4 : termsAll ? 2 : 1;
          return { tier: tier, whole: whole, count: count, order: b * 1e6 + e, book: b, entry: e };
        });
        hits.sort(byRank);
        var phrase = parts.some(function (p) { return p.words.length > 1 || UNSPACED.test(p.text); });
        var shown = hits.map(function (hit) {
          var book = books[hit.book];
          return {
            href: "", title: "", book: book.title + " (" + book.folder + ")",
            fetch: function (item, link) {
              fetchEntry(book, hit.entry, function (entry) {
                if (!entry) return;
                link.textContent = entry[1] || entry[0];
                link.href = book.dir + pageHref(entry[0]) + "?q=" + encodeURIComponent(queryText);
                var text = entry[2], folded = fold(text), title = fold(entry[1]);
                // A phrase is only known to stand in the page once its text is here.
                if (phrase && !parts.every(function (p) {
                  p.find.lastIndex = 0;
                  if (p.find.test(folded)) return true;
                  p.find.lastIndex = 0;
                  return p.find.test(title);
                })) { item.remove(); return; }
                item.appendChild(snippet(text, folded, parts));
              });
            }
          };
        });
        showHits(shown, queryText, parts, 20);
      }
    }
    // The titles and texts of a book come in chunks of pages.
    var chunks = Object.create(null);
    window.tolvaneChunk = function (name, k, rows) { chunks[name + "/" + k] = rows; };
    function fetchEntry(book, entry, done) {
      var k = 0;
      while (k + 1 < book.chunks.length && book.chunks[k + 1] <= entry) ++k;
      var name = book.base.slice(book.base.lastIndexOf("/") + 1);
      try { name = decodeURIComponent(name); } catch (e) { /* as it is */ }
      var key = name + "/" + k;
      var ready = function () { var rows = chunks[key]; done(rows ? rows[entry - book.chunks[k]] : null); };
      if (chunks[key]) { ready(); return; }
      var waiters = fetchEntry.waiting = fetchEntry.waiting || Object.create(null);
      if (waiters[key]) { waiters[key].push(ready); return; }
      waiters[key] = [ready];
      loadScript(book.base + "_text_" + k + ".js", function () {
        waiters[key].forEach(function (f) { f(); });
        delete waiters[key];
      });
    }
  }
  // Once the document and its deferred scripts (the search index) are there;
  // "load" comes late, but never before them.
  var started = false;
  function startOnce() {
    if (started) return;
    started = true;
    start();
  }
  if (d.readyState === "complete") startOnce();
  else {
    d.addEventListener("DOMContentLoaded", startOnce);
    window.addEventListener("load", startOnce);
  }
})();
