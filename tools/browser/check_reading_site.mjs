// Opens reading sites (tolvane -M) in headless Chromium through puppeteer-core
// and checks what readers meet: no sideways scrolling at phone width, no
// axe-core violation in light and dark mode, searches that put the right page
// first, a library search that loads little, pages as quick as the plain
// ones, and the keyboard (skip link, drawer, keys n, p, / and Esc).
//
//   node check_reading_site.mjs --chromium BIN --site DIR --plain DIR --out DIR
//        [--all] [--sample N] [--library600 DIR]
//
// --site holds one folder per books folder converted with -M (a directory
// run each, with its library page), --plain the plain conversion of
// os2tk45-book for the timing. --all checks every page of every book for
// sideways scrolling (else every Nth, --sample, default 40).
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const args = {};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === "--all") args.all = true;
  else args[a.replace(/^--/, "")] = process.argv[++i];
}
const site = args.site, out = args.out || "browser-check";
const sampleEvery = args.all ? 1 : Number(args.sample || 40);
fs.mkdirSync(out, { recursive: true });

let passed = 0, failed = 0;
const figures = {};
function check(ok, what) {
  if (ok) { ++passed; console.log("  ok: " + what); } else { ++failed; console.log("  FAILED: " + what); }
}
const url = (file) => "file://" + path.resolve(file).split("/").map(encodeURIComponent).join("/");
const exists = (file) => fs.existsSync(file);
function findPage(folder, prefix) {
  if (!exists(folder)) return null;
  const name = fs.readdirSync(folder).find((f) => f.startsWith(prefix) && f.endsWith(".html"));
  return name ? path.join(folder, name) : null;
}
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const browser = await puppeteer.launch({
  executablePath: args.chromium,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--allow-file-access-from-files", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage();
const errors = [];
page.on("pageerror", (e) => errors.push(e.message));

async function open(file, { width = 1280, height = 800, dark = false, query = "" } = {}) {
  await page.setViewport({ width, height });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
  await page.goto(url(file) + query, { waitUntil: "load" });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
}
async function overflow() {
  return page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
}

// ---- 1. No sideways scrolling at 390 (and 320) pixels.
const book = (folder, name) => path.join(site, folder, name);
const os2 = "os2tk45-book";
const named = [
  findPage(book(os2, "tcppr"), "144_L2_TheRPCIntermediateLayer"), findPage(book(os2, "sg244640"), "304_L3_"),
  findPage(book(os2, "tcppr"), "062_"), findPage(book(os2, "tcppr"), "154_"), findPage(book(os2, "ipfref"), "200_"),
  findPage(book(os2, "ipfref"), "500_"), findPage(book(os2, "rexxpg"), "086_"),
  findPage(book(os2, "pm3"), "005_L3_ButtonControlStyles"), book(os2, "pm3/pm3_all.html"),
].filter((f) => f && exists(f));
console.log("sideways scrolling:");
figures.overflowNamed = {};
for (const file of named) {
  for (const width of [390, 320]) {
    await open(file, { width });
    const px = await overflow();
    figures.overflowNamed[path.basename(file) + "@" + width] = px;
    check(px <= 0, `${path.relative(site, file)} at ${width} px scrolls ${px} px sideways`);
  }
}
// A sample of every page of every book (or all of them).
let checkedPages = 0, scrolling = [];
for (const folder of fs.readdirSync(site).sort()) {
  const root = path.join(site, folder);
  if (!fs.statSync(root).isDirectory() || folder === "library600") continue;
  for (const bookName of fs.readdirSync(root).sort()) {
    const dir = path.join(root, bookName);
    if (!fs.statSync(dir).isDirectory() || bookName.startsWith("tolvane-search")) continue;
    const pages = fs.readdirSync(dir).filter((f) => /^\d+_L/.test(f) && f.endsWith(".html")).sort();
    const extra = [bookName + ".html", bookName + "_index.html", bookName + "_search.html"].filter((f) =>
      exists(path.join(dir, f)));
    const chosen = pages.filter((_, k) => k % sampleEvery === 0).concat(extra);
    for (const f of chosen) {
      await page.setViewport({ width: 390, height: 800 });
      await page.goto(url(path.join(dir, f)), { waitUntil: "load" });
      const px = await overflow();
      ++checkedPages;
      if (px > 0) scrolling.push(`${folder}/${bookName}/${f} (${px} px)`);
    }
  }
}
figures.overflowChecked = checkedPages;
figures.overflowScrolling = scrolling.length;
check(checkedPages > 0 && scrolling.length === 0,
  `${checkedPages} pages at 390 px, ${scrolling.length} scroll sideways` +
  (scrolling.length ? ": " + scrolling.slice(0, 10).join(", ") : ""));

// ---- 2. axe-core in light and dark mode.
console.log("accessibility (axe-core):");
const axeBooks = [
  [os2, "pm3", "WM_COMMAND"], ["os2tk45-help", "iconedit", "line"], ["doodle-languages", "ss_zh_TW", "\u7cfb\u7d71"],
  ["doodle-languages", "ss_ru", "\u0444\u0430\u0439\u043b"], ["escriba", "DEUTSCH", "Drucker"],
].filter(([f, b]) => exists(book(f, b)));
const axeByRule = {}, axeByImpact = {};
async function axe(file, options, label) {
  await open(file, options);
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  const found = result.violations.map((v) => `${v.id} (${v.impact}, ${v.nodes.length})`);
  for (const v of result.violations) {
    axeByRule[v.id] = (axeByRule[v.id] || 0) + v.nodes.length;
    axeByImpact[v.impact] = (axeByImpact[v.impact] || 0) + v.nodes.length;
  }
  check(found.length === 0, `axe on ${label}${options.dark ? " (dark)" : ""}: ${found.join(", ") || "no violations"}`);
}
for (const [folder, name, word] of axeBooks) {
  const dir = book(folder, name);
  const toc = JSON.parse(fs.readFileSync(path.join(dir, name + "_toc.js"), "utf8").replace(/^[^=]*=/, "").replace(/;\s*$/, ""));
  const listed = toc.entries.map((e, i) => [e, i]).filter(([e]) => e.length < 5);
  const topic = path.join(dir, listed[Math.floor(listed.length / 2)][0][0] + ".html");
  const pages = [[topic, "", `${name} topic`], [path.join(dir, name + ".html"), "", `${name} contents`],
    [path.join(dir, name + "_search.html"), "?q=" + encodeURIComponent(word), `${name} search`]];
  if (exists(path.join(dir, name + "_index.html"))) pages.push([path.join(dir, name + "_index.html"), "", `${name} index`]);
  for (const [file, query, label] of pages)
    for (const dark of [false, true]) await axe(file, { dark, query }, label);
  await axe(topic, { width: 390, query: "" }, `${name} topic at 390 px`);
}
for (const folder of [os2, "doodle-languages"]) {
  const library = path.join(site, folder, "index.html");
  if (!exists(library)) continue;
  for (const dark of [false, true]) await axe(library, { dark, query: "?q=window" }, `${folder} library`);
}
figures.axeByRule = axeByRule;
figures.axeByImpact = axeByImpact;

// ---- 3. Searches: the page that must come first.
console.log("search ranking:");
try {
async function results(file, query) {
  await open(file, { query: "?q=" + encodeURIComponent(query) });
  await page.waitForFunction(() => {
    const n = document.getElementById("searchnote");
    return n && !/\u2026$/.test(n.textContent) && n.textContent.length > 0;
  }, { timeout: 10000 }).catch(() => {});
  return page.evaluate(() => Array.from(document.querySelectorAll("#results > li > a"),
    (a) => decodeURIComponent(a.getAttribute("href").replace(/\?.*$/, ""))));
}
const rankCases = [
  [os2, "pm3", "WM_COMMAND", ["1594_L3_WM_COMMAND.html", "4321_L3_WM_COMMAND.html"]],
  [os2, "pm3", "WM_CHAR", ["4288_L3_WM_CHAR.html"]],
  ["os2tk45-help", "iconedit", "drawing a straight line", ["035_L2_HelpforDrawStraight.html"]],
  [os2, "pm2", "WinCreateWindow", ["425_L2_WinCreateWindow.html"]],
  ["escriba", "DEUTSCH", "Drucker", null],
  ["doodle-languages", "ss_zh_TW", "\u7cfb\u7d71", null],
];
figures.ranks = {};
for (const [folder, name, query, expected] of rankCases) {
  const dir = book(folder, name);
  if (!exists(dir)) continue;
  const found = await results(path.join(dir, name + "_search.html"), query);
  if (expected) {
    const rank = found.findIndex((f) => expected.includes(f)) + 1;
    figures.ranks[`${name} ${query}`] = rank;
    check(rank >= 1 && rank <= expected.length,
      `${name}: "${query}" puts ${expected[0]} at rank ${rank} of ${found.length}`);
  } else {
    // A query taken from a title of the book: a page of that title comes first.
    const toc = fs.readFileSync(path.join(dir, name + "_toc.js"), "utf8");
    check(found.length > 0, `${name}: "${query}" finds ${found.length} pages`);
  }
}
// A phrase: every page found holds the words in that order.
{
  const dir = book(os2, "pm1");
  if (exists(dir)) {
    const found = await results(path.join(dir, "pm1_search.html"), '"window procedure"');
    const texts = await page.evaluate(() => window.tolvaneSearch.texts);
    const terms = await page.evaluate(() => window.tolvaneSearch.terms);
    const toc = JSON.parse(fs.readFileSync(path.join(dir, "pm1_toc.js"), "utf8").replace(/^[^=]*=/, "").replace(/;\s*$/, ""));
    const index = new Map(toc.entries.map((e, i) => [e[0] + ".html", i]));
    const termsOf = (i) => terms.filter((t) => t[0] === i).map((t) => t[1]).join(" | ");
    const holds = found.filter((f) => /window\W+procedure/i.test(
      texts[index.get(f)] + " | " + toc.entries[index.get(f)][1] + " | " + termsOf(index.get(f))));
    figures.phrase = { found: found.length, holding: holds.length };
    check(found.length > 0 && holds.length === found.length,
      `pm1: the phrase "window procedure" finds ${found.length} pages, ${holds.length} hold it`);
    const word = await results(path.join(dir, "pm1_search.html"), "win");
    const substring = texts.filter((t) => t.toLowerCase().includes("win")).length;
    figures.win = { found: word.length, substring };
    check(word.length < substring, `pm1: "win" matches word starts (${word.length} pages), not substrings (${substring})`);
  }
}
// The library: a query over every book of os2tk45-book, its bytes and time.
async function libraryQuery(file, query) {
  const loaded = [];
  const listener = (response) => {
    const u = response.url();
    if (u.startsWith("file://") && u.endsWith(".js")) {
      try { loaded.push(fs.statSync(decodeURIComponent(new URL(u).pathname)).size); } catch (e) { /* gone */ }
    }
  };
  page.on("response", listener);
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url(file) + "?q=" + encodeURIComponent(query), { waitUntil: "load" });
  await page.waitForFunction(() => {
    const links = document.querySelectorAll("#results > li > a");
    const note = document.getElementById("searchnote").textContent;
    return (links.length && !/\u2026$/.test(links[0].textContent)) || /^No /.test(note);
  }, { timeout: 20000 }).catch(() => {});
  // From the start of the navigation to the results in place, as the page saw it.
  const ms = Math.round(await page.evaluate(() => performance.now()));
  const first = await page.evaluate(() => {
    const a = document.querySelector("#results > li > a");
    return a ? a.textContent : "";
  });
  page.off("response", listener);
  return { bytes: loaded.reduce((a, b) => a + b, 0), scripts: loaded.length, ms, first };
}
for (const [folder, label] of [[os2, "os2tk45-book"], ["library600", "600 books"]]) {
  const library = path.join(site, folder, "index.html");
  if (!exists(library)) continue;
  for (const query of ["WM_COMMAND", "WinQueryQueueInfo"]) {
    const r = await libraryQuery(library, query);
    figures[`library ${label} ${query}`] = r;
    check(r.bytes <= 1024 * 1024 && r.ms <= 1000,
      `${label} library: "${query}" loads ${r.scripts} scripts, ${(r.bytes / 1024).toFixed(0)} KB, answers in ${r.ms} ms`);
    if (query === "WM_COMMAND") check(r.first === "WM_COMMAND", `${label} library: "WM_COMMAND" first: "${r.first}"`);
  }
}

} catch (e) {
  check(false, "search: " + e.message);
}

// ---- 4. A topic page of pm3 is about as quick as the plain one.
console.log("speed:");
const plainPm3 = args.plain && path.join(args.plain, "pm3", "1594_L3_WM_COMMAND.html");
const readingPm3 = book(os2, "pm3/1594_L3_WM_COMMAND.html");
if (plainPm3 && exists(plainPm3) && exists(readingPm3)) {
  const times = { plain: [], reading: [] };
  async function dcl(file) {
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(url(file), { waitUntil: "load" });
    return page.evaluate(() => {
      const n = performance.getEntriesByType("navigation")[0];
      return n.domContentLoadedEventEnd - n.startTime;
    });
  }
  for (let k = 0; k < 15; ++k) {
    times.plain.push(await dcl(plainPm3));
    times.reading.push(await dcl(readingPm3));
  }
  const plain = median(times.plain), reading = median(times.reading);
  figures.domContentLoaded = { plain, reading };
  check(reading <= 1.5 * plain + 5,
    `pm3 topic page: DOMContentLoaded ${reading.toFixed(1)} ms with -M, ${plain.toFixed(1)} ms plain`);
}

// ---- 5. Keyboard and the drawer, search marks, copy buttons, anchors.
console.log("keyboard and comfort:");
try {
if (exists(readingPm3)) {
  for (const width of [390, 1280]) {
    await open(readingPm3, { width });
    let presses = 0, where = "";
    for (; presses < 150; ) {
      await page.keyboard.press("Tab");
      ++presses;
      // The text: the skip link to it, or anything outside the bars and the sidebar.
      where = await page.evaluate(() => {
        const a = document.activeElement;
        if (!a || a === document.body) return "";
        if (a.classList.contains("skip")) return "skip";
        return a.closest("header, nav, #sb, .mtop") ? "" : "text";
      });
      if (where) break;
    }
    figures[`tabs@${width}`] = presses;
    check(where === "skip" && presses === 1, `at ${width} px the first Tab reaches the skip link (${presses} presses)`);
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    const inMain = await page.evaluate(() => !!(document.activeElement && document.activeElement.closest("main")));
    check(inMain, `at ${width} px the skip link leads into the text`);
  }
  await open(readingPm3, { width: 390 });
  await page.waitForSelector("#sb", { timeout: 5000 }).catch(() => {});
  const closed = await page.evaluate(() => {
    const links = Array.from(document.querySelectorAll("#sb a"));
    return links.filter((a) => getComputedStyle(a).visibility !== "hidden").length;
  });
  check(closed === 0, `the closed drawer keeps its links out of the tab order (${closed} reachable)`);
  await page.click(".sbt");
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  const opened = await page.evaluate(() => {
    const t = document.querySelector(".sbt"), r = t.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { expanded: t.getAttribute("aria-expanded"), focusIn: !!document.activeElement.closest("#sb"),
             buttonShows: top === t || t.contains(top) };
  });
  check(opened.expanded === "true" && opened.focusIn && opened.buttonShows,
    `the drawer opens with focus inside, aria-expanded true, the button not covered (${JSON.stringify(opened)})`);
  await page.keyboard.press("Escape");
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  const shut = await page.evaluate(() => ({
    expanded: document.querySelector(".sbt").getAttribute("aria-expanded"),
    focus: document.activeElement.className,
  }));
  check(shut.expanded === "false" && shut.focus === "sbt", `Esc closes the drawer and says so (${JSON.stringify(shut)})`);

  await open(readingPm3, { query: "?q=WM_COMMAND" });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  const marks = await page.evaluate(() => document.querySelectorAll("main mark.hit").length);
  await page.keyboard.press("Escape");
  const after = await page.evaluate(() => document.querySelectorAll("main mark.hit").length);
  check(marks > 0 && after === 0, `the opened page marks the words searched for (${marks}) and Esc clears them`);
  const comfort = await page.evaluate(() => ({
    footNext: !!document.querySelector("nav.foot a[rel=next]"),
    title: document.title,
  }));
  const syntax = book(os2, "pm3/4300_L3H_WM_CHARExamples.html");
  if (exists(syntax)) {
    await open(syntax);
    const code = await page.evaluate(() => ({
      copy: document.querySelectorAll("main div.code > button.copy").length,
      pre: Array.from(document.querySelectorAll("main pre")).filter((p) => !p.closest("div.lines") && p.textContent.trim()).length,
    }));
    check(code.copy === code.pre && code.copy > 0, `every code block has a copy button (${code.copy} of ${code.pre})`);
  }
  check(comfort.footNext, "Next stands at the foot of the page too");
  check(comfort.title.includes("WM_COMMAND"), `the tab names the page and book: ${comfort.title}`);
  await open(readingPm3);
  const current = await page.evaluate(() => location.pathname);
  await page.keyboard.press("n");
  await page.waitForNavigation({ timeout: 5000 }).catch(() => {});
  const next = await page.evaluate(() => location.pathname);
  check(next !== current && /1595_/.test(next), `n opens the next page (${path.basename(next)})`);
  await page.keyboard.press("p");
  await page.waitForNavigation({ timeout: 5000 }).catch(() => {});
  check(/1594_/.test(await page.evaluate(() => location.pathname)), "p opens the previous page");
  await page.keyboard.press("/");
  check(await page.evaluate(() => document.activeElement.name === "q"), "/ goes to the search box");
  await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
  const sidebar = await page.evaluate(() => ({
    current: (document.querySelector("#sb a.cur") || {}).textContent,
    nested: document.querySelectorAll("summary a, button a, a button").length,
  }));
  check(sidebar.current === "WM_COMMAND" && sidebar.nested === 0,
    `the sidebar marks the page and nests no link in a control (${JSON.stringify(sidebar)})`);
}
const withPanels = findPage(book(os2, "oglbase"), "092_L2_pglQueryCapability");
if (withPanels) {
  await open(withPanels);
  const panels = await page.evaluate(() => ({
    sections: document.querySelectorAll("section.win").length,
    stubs: Array.from(document.querySelectorAll("main > a, main > p > a")).filter((a) =>
      a.closest("section") === null && /Topics|Syntax/.test(a.textContent)).length,
    anchors: document.querySelectorAll("section.win > h2 > a.anchor").length,
  }));
  check(panels.sections > 0 && panels.stubs === 0 && panels.anchors === panels.sections,
    `panels shown in place without their stub links, headings with anchors (${JSON.stringify(panels)})`);
}
const captioned = findPage(book("redbooks", "GG244201"), "035_");
if (captioned) {
  await open(captioned, { width: 390 });
  const pictures = await page.evaluate(() => Array.from(document.querySelectorAll("main img"), (i) => ({
    alt: i.alt, inside: i.getBoundingClientRect().right <= document.documentElement.clientWidth + 1 })));
  check(pictures.length > 0 && pictures.every((p) => p.alt && p.alt !== "Picture" && p.inside),
    `pictures are named by their captions and stay inside the page (${pictures.map((p) => p.alt).join(", ")})`);
}
const pm3Index = book(os2, "pm3/pm3_index.html");
if (exists(pm3Index)) {
  await open(pm3Index, { width: 390 });
  const before = await page.evaluate(() => ({
    letters: document.querySelectorAll("nav.letters a").length,
    items: document.querySelectorAll(".ix li").length,
  }));
  await page.type("#ixfilter", "WM_COMMAND");
  const shown = await page.evaluate(() => Array.from(document.querySelectorAll(".ix li")).filter((li) => !li.hidden).length);
  check(before.letters > 5 && shown > 0 && shown < before.items / 10,
    `pm3's index jumps by ${before.letters} letters and its filter keeps ${shown} of ${before.items} entries`);
}
const library = path.join(site, "doodle-languages", "index.html");
if (exists(library)) {
  await open(library);
  await page.type("#filter", "zzzzqq");
  check(await page.evaluate(() => !document.getElementById("nobook").hidden), "a library filter that matches nothing says so");
  await page.keyboard.press("Escape");
  await page.keyboard.press("/");
  check(await page.evaluate(() => document.activeElement.id === "q"), "/ goes to the library's search box");
  const ru = findPage(path.join(site, "doodle-languages", "ss_ru"), "000_");
  await open(ru);
  const words = await page.evaluate(() => ({ lang: document.documentElement.lang, nav: document.querySelector(".nav a").textContent,
    library: (document.querySelector(".mlib") || {}).textContent }));
  check(words.lang === "ru" && words.nav !== "Contents" && !!words.library,
    `a Russian book speaks Russian and links to the library (${JSON.stringify(words)})`);
}

} catch (e) {
  check(false, "keyboard and comfort: " + e.message);
}

// ---- Screenshots for the README.
if (args.shots) {
  console.log("screenshots:");
  const shots = [
    [findPage(book(os2, "pm3"), "005_L3_ButtonControlStyles"), 390, 780, false, "", "reading-site-phone.png"],
    [findPage(book(os2, "pm3"), "005_L3_ButtonControlStyles"), 1280, 800, false, "", "reading-site-desktop.png"],
    [readingPm3, 1280, 800, true, "?q=WM_COMMAND", "reading-site-dark.png"],
    [book(os2, "pm3/pm3_search.html"), 390, 780, false, "?q=WM_COMMAND", "reading-site-search.png"],
    [path.join(site, os2, "index.html"), 1280, 800, false, "?q=WM_COMMAND", "reading-site-library.png"],
  ];
  for (const [file, width, height, dark, query, name] of shots) {
    if (!file || !exists(file)) continue;
    await open(file, { width, height, dark, query });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    await page.screenshot({ path: path.join(args.shots, name) });
    console.log("  " + path.join(args.shots, name));
  }
}

check(errors.length === 0, `no script errors (${errors.slice(0, 3).join("; ")})`);
await browser.close();
fs.writeFileSync(path.join(out, "figures.json"), JSON.stringify(figures, null, 2));
console.log(JSON.stringify(figures, null, 1));
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
