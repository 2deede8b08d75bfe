/*
 * Turns the panels, entries and index terms collected in a ReadingBook into the text of the
 * reading site's scripts, styles and pages. Page HTML becomes plain text in appendVisibleText, and
 * appendScriptString makes that text a literal for the search script. For panels shown in place,
 * pageNumbers comes first: its map lets automaticLinkTargets find the entries to open and
 * withoutOpeningLinks drop the same links, and openedPanelsHtml then writes the sections. Results
 * are returned as strings, except for the search page, which goes straight to its file.
 */
#include "site/reading_site.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "book/book.h"
#include "book/extended_data.h"
#include "platform/output_file.h"
#include "render/colours.h"
#include "site/page_head.h"
#include "site/reading_assets.h"
#include "site/reading_site_files.h"
#include "text/utf8.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

// A character reference's code point as UTF-8; one that names no character
// becomes U+FFFD.
void appendReferencedCharacter(std::string& out, unsigned long code) {
    // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form, so they are replaced
    // just like zero and numbers past the last code point.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    appendUtf8(out, static_cast<char32_t>(code));
}

// Decodes the entity reference at html[at] ('&') into out; returns the length
// it took, 0 when it is none that the pages use.
size_t decodeEntity(std::string_view html, size_t at, std::string& out) {
    size_t end = html.find(';', at);
    // The length limit keeps a bare ampersand in running text from pairing up with a semicolon far
    // behind it.
    if (end == std::string_view::npos || end - at > 10) return 0;
    std::string_view name = html.substr(at + 1, end - at - 1);
    // The named nbsp gives an ordinary blank, which appendVisibleText can collapse with its
    // neighbours; the numeric reference #160 stays U+00A0 and is not collapsed.
    static const struct {
        const char* name;
        unsigned long code;
    } named[] = {{"amp", '&'},   {"lt", '<'},   {"gt", '>'},      {"quot", '"'},
                 {"apos", '\''}, {"nbsp", ' '}, {"middot", 0xB7}, {"rsaquo", 0x203A}};
    for (const auto& entity : named)
        if (name == entity.name) {
            appendReferencedCharacter(out, entity.code);
            return end - at + 1;
        }
    if (name.size() < 2 || name[0] != '#') return 0;
    bool hex = name[1] == 'x' || name[1] == 'X';
    unsigned long code = 0;
    for (char c : name.substr(hex ? 2 : 1)) {
        int digit = c >= '0' && c <= '9'  ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        if (digit < 0) return 0;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        // The range is tested after each digit, so the reference #x110000 returns 0 and stays in
        // the text as written, while a surrogate number passes here and becomes U+FFFD.
        if (code > 0x10FFFF) return 0;
    }
    appendReferencedCharacter(out, code);
    return end - at + 1;
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Byte classes for the scanning loops, which look at every byte of a book's
// text: bytes that end a run of plain text in page HTML, and bytes that do
// not stand for themselves in a script string.
struct ByteClasses {
    bool specialInHtml[256] = {};
    bool specialInScript[256] = {};
    constexpr ByteClasses() {
        for (char c : {'<', '&', ' ', '\n', '\r', '\t'}) specialInHtml[static_cast<unsigned char>(c)] = true;
        for (int c = 0; c < 0x20; ++c) specialInScript[c] = true;
        for (char c : {'"', '\\', '<'}) specialInScript[static_cast<unsigned char>(c)] = true;
        // An em dash, E2 80 94, starts with this byte too, so the class only stops the run, and
        // appendScriptString looks at the next two bytes to decide.
        specialInScript[0xE2] = true;  // may start U+2028 or U+2029
    }
};
constexpr ByteClasses byteClasses;

// The cast matters: where char is signed, a UTF-8 byte from 0x80 up is negative and would index in
// front of the table.
bool specialInHtml(char c) { return byteClasses.specialInHtml[static_cast<unsigned char>(c)]; }

// How a tag bears on the words around it: inline elements (links, emphasis,
// spans) and comments join them; a list marker's span, like every
// line-level element, parts them.
enum class TagKind { comment, joining, marker, parting };

// Looks only at the start of tag, which may run on to the end of the page. Names count in upper
// case only, and the character behind the name is checked too, so B joins words while BR parts
// them.
TagKind tagKind(std::string_view tag, bool inMarker) {
    // Reading past the end gives a zero byte, so a tag cut short falls through to parting without
    // a bounds test at each use.
    auto at = [&](size_t k) { return k < tag.size() ? tag[k] : '\0'; };
    bool closing = at(1) == '/';
    size_t name = closing ? 2 : 1;
    switch (at(name)) {
        case '!': return tag.starts_with("<!--") ? TagKind::comment : TagKind::parting;
        case 'A': return at(name + 1) == ' ' || at(name + 1) == '>' ? TagKind::joining : TagKind::parting;
        case 'B':
        case 'I':
        case 'U': return at(name + 1) == '>' ? TagKind::joining : TagKind::parting;
        case 'S':
            if (tag.substr(name, 4) != "SPAN") return TagKind::parting;
            // A closing SPAN does not say which span it ends, so the caller tells whether a marker
            // is open; the first closing SPAN after a marker's start ends the marker.
            if (closing) return inMarker ? TagKind::marker : TagKind::joining;
            return tag.starts_with("<SPAN CLASS=\"mk\"") ? TagKind::marker : TagKind::joining;
        default: return TagKind::parting;
    }
}

// A blank only between words: none at the start, none doubled.
void appendBlank(std::string& out, size_t start) {
    // start is where the current call's text begins. The buffer may hold older text in front of
    // it, so testing for an empty string would not be enough.
    if (out.size() > start && out.back() != ' ') out += ' ';
}

// The value of the HREF attribute inside the tag html[from, to), or empty.
std::string_view hrefOf(std::string_view tag) {
    // The blank in front keeps out attributes whose names merely end in HREF; the seven bytes
    // skipped run through the opening quote. A value without a closing quote counts as none.
    size_t at = tag.find(" HREF=\"");
    if (at == std::string_view::npos) return {};
    at += 7;
    size_t end = tag.find('"', at);
    return end == std::string_view::npos ? std::string_view{} : tag.substr(at, end - at);
}

void appendEscapedTitle(std::string& out, const ReadingEntry& entry) {
    out += entry.titleHtml.empty() ? entry.pageName : entry.titleHtml;
}

bool plainInScript(unsigned char c) { return !byteClasses.specialInScript[c]; }

}  // namespace

// A single quote is left as it is, so attribute values made from the result must stand in double
// quotes.
std::string escapedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string visibleText(std::string_view html) {
    std::string out;
    // Half the HTML's size is only a first guess that saves regrowing; longer text still fits, as
    // the string grows.
    out.reserve(html.size() / 2);
    appendVisibleText(out, html);
    return out;
}

// Works in one pass and adds to what out already holds. For example, "one", a P tag, a line break
// and "two" give "one two": the tag adds the blank, and the line break finds it there and adds
// none.
void appendVisibleText(std::string& out, std::string_view html) {
    size_t start = out.size();
    bool inMarker = false;
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            TagKind kind = tagKind(html.substr(i), inMarker);
            // A comment may contain '>' itself, so its end is searched for as the full three-byte
            // closing mark.
            size_t end = kind == TagKind::comment ? html.find("-->", i) : html.find('>', i);
            // A tag or comment that never closes ends the scan, and everything from its '<' on is
            // left out.
            if (end == std::string_view::npos) break;
            // The flag flips at the marker's start and again at its end. Both places also ask for
            // a blank, so the marker "1." does not run into the first word of its item.
            if (kind == TagKind::marker) inMarker = !inMarker;
            if (kind == TagKind::parting || kind == TagKind::marker) appendBlank(out, start);
            i = end + (kind == TagKind::comment ? 3 : 1);
        } else if (c == '&') {
            size_t used = decodeEntity(html, i, out);
            // An ampersand that starts no known reference is kept as text. Only that one byte is
            // consumed, so what follows is scanned as usual.
            if (used == 0) {
                out += c;
                used = 1;
            } else if (out.back() == ' ') {
                // decodeEntity puts its blank into out unconditionally. Taking it off and offering
                // it to appendBlank applies the usual rule, so two nbsp references in a row leave
                // one blank.
                out.pop_back();
                appendBlank(out, start);
            }
            i += used;
        } else if (isBlank(c)) {
            appendBlank(out, start);
            ++i;
        } else {
            size_t run = i + 1;
            while (run < html.size() && !specialInHtml(html[run])) ++run;
            out.append(html.data() + i, run - i);
            i = run;
        }
    }
    // appendBlank never doubles a blank, so at most one can be left at the end and a single
    // removal is enough.
    if (out.size() > start && out.back() == ' ') out.pop_back();
}

// Copies runs of plain bytes whole and stops only at bytes marked in ByteClasses. Other UTF-8 goes
// out unescaped, so the file that holds the literal has to be read as UTF-8.
void appendScriptString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        size_t run = i;
        while (run < text.size() && plainInScript(static_cast<unsigned char>(text[run]))) ++run;
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            // The run may have reached the end of the text, and then there is no byte left to read
            // below.
            if (i == text.size()) break;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003C"; break;  // never "</script" nor "<!--" in a script
            default:
                if (c < 0x20) {
                    // Six characters and the closing zero fit in the eight bytes: byte 0x01
                    // becomes a backslash, a u and 0001.
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04X", c);
                    out += code;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // U+2028 and U+2029 end a line in older script engines.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // These two and the loop's own step carry i past the three bytes of the
                    // character.
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Each entry becomes an array of page name, title, level and parent, with a fifth element 0 only
// when it is not listed. A listed entry "a" titled "A" at level 1 without a parent gives
// ["a","A",1,-1]. The order must stay that of book.entries, because parent is a position in it.
std::string contentsScriptText(const ReadingBook& book, std::string_view bookTitleHtml, std::string_view bookHref) {
    std::string out = "window.tolvaneContents={\"title\":";
    appendScriptString(out, bookTitleHtml);
    out += ",\"href\":";
    appendScriptString(out, bookHref);
    out += ",\"entries\":[\n";
    for (const ReadingEntry& entry : book.entries) {
        // Comparing addresses finds the first entry, so commas stand only between entries; with no
        // entries the loop body, and so front(), is never reached.
        if (&entry != &book.entries.front()) out += ",\n";
        out += '[';
        appendScriptString(out, entry.pageName);
        out += ',';
        appendScriptString(out, entry.titleHtml);
        out += ',';
        out += std::to_string(entry.level);
        out += ',';
        out += std::to_string(entry.parent);
        out += entry.listed ? "]" : ",0]";
    }
    out += "\n]};\n";
    return out;
}

std::string searchIndexText(const ReadingBook& book) {
    std::string out = "window.tolvaneSearch={\"texts\":[\n";
    out.reserve(book.bodies.size() / 3);
    std::string text;  // one buffer for every panel
    // The position in the array is the entry number, so a panel without visible text still gets
    // its empty string; leaving it out would shift all panels behind it.
    for (size_t i = 0; i < book.panelCount(); ++i) {
        if (i) out += ",\n";
        // appendVisibleText adds to its buffer, so without this each panel would also carry the
        // text of the panels before it.
        text.clear();
        appendVisibleText(text, book.body(i));
        appendScriptString(out, text);
    }
    out += "\n],\"terms\":[\n";
    for (size_t k = 0; k < book.terms.size(); ++k) {
        if (k) out += ",\n";
        out += '[' + std::to_string(book.terms[k].entry) + ',';
        appendScriptString(out, visibleText(book.terms[k].textHtml));
        out += ']';
    }
    out += "\n]};\n";
    return out;
}

std::string readingStyleText(const Book& book, const ExtendedData& extended) {
    std::string css(readingSiteStyle());
    // A list marker's width (the renderer writes it as the marker's
    // min-width) for the rules that hang the item's text beside it.
    char rule[96];
    // The number sits in the marker's inline style, where the list item's rules cannot read it, so
    // each width from 1 to 64 gets a rule that copies it into --mk. The "ch" in the prefix keeps
    // width 1 from also matching 12.
    for (int width = 1; width <= 64; ++width) {
        std::snprintf(rule, sizeof rule, "li.num:has(>.mk[style^=\"min-width:%dch\"]){--mk:%dch}\n", width, width);
        css += rule;
    }
    // A font record's height is its cell height; 18 is the cell of the text
    // around it. Monospaced faces are set a little smaller than the prose,
    // whatever their height: code should neither stand out nor shrink away.
    char line[160];
    // Font 0 is passed over and gets no size rule here.
    for (uint16_t n = 1; n < extended.fontCount; ++n) {
        FontRecord font = fontRecord(book, extended, n);
        bool monospaced = std::strstr(fontFamilyFor(font.faceName), "inf-mono") != nullptr;
        // A height of 27 gives 1.50em; 9 gives 0.5 and is raised to 0.80em, and 54 gives 3 and is
        // cut to 2.00em. A height of zero states no size and counts as that of the surrounding
        // text.
        double size = font.height == 0 ? 1.0 : std::clamp(font.height / 18.0, 0.8, 2.0);
        if (monospaced) size = 0.9;
        std::snprintf(line, sizeof line, ".font%d{font-size:%.2fem}\n", n, size);
        css += line;
        if (monospaced) {
            // Inside these blocks the font takes the block's own size, so the 0.9 works only on
            // code within prose. The longer selector outranks the plain class rule written just
            // before.
            std::snprintf(line, sizeof line, "pre .font%d,div.lines .font%d{font-size:1em}\n", n, n);
            css += line;
        }
    }
    return css;
}

std::string readingUsedColourRules(const ColoursUsed& used) { return used.black ? ".fc-black{color:var(--fg)}\n" : ""; }

PageNumbers pageNumbers(const ReadingBook& book) {
    PageNumbers numbers;
    numbers.reserve(book.entries.size());
    // emplace leaves an existing key alone, so when two entries share a page name, the first one
    // keeps it.
    for (size_t i = 0; i < book.entries.size(); ++i) numbers.emplace(book.entries[i].pageName, i);
    return numbers;
}

std::vector<size_t> automaticLinkTargets(std::string_view panelHtml, const PageNumbers& pages) {
    std::vector<size_t> targets;
    for (size_t at = panelHtml.find("<A AUTO "); at != std::string_view::npos;
         at = panelHtml.find("<A AUTO ", at + 1)) {
        size_t end = panelHtml.find('>', at);
        if (end == std::string_view::npos) break;
        std::string_view href = hrefOf(panelHtml.substr(at, end - at + 1));
        // The last five bytes are cut off as the length of ".html", so "t1.html" is looked up as
        // "t1", and a shorter value leaves no name. A value with a slash is not taken for a page
        // of this book.
        if (href.size() <= 5 || href.find('/') != std::string_view::npos) continue;
        auto found = pages.find(href.substr(0, href.size() - 5));
        // Searching the list keeps the order of first appearance and drops repeats: links to a, b
        // and a open a and b.
        if (found != pages.end() && std::find(targets.begin(), targets.end(), found->second) == targets.end())
            targets.push_back(found->second);
    }
    return targets;
}

std::string withoutOpeningLinks(std::string_view panelHtml, const PageNumbers& pages) {
    std::string out;
    out.reserve(panelHtml.size());
    // Everything before copied has been written or dropped. Each removed link writes the text
    // since then and moves copied behind its closing tag; the append after the loop adds the rest.
    size_t copied = 0;
    for (size_t at = panelHtml.find("<A AUTO "); at != std::string_view::npos;
         at = panelHtml.find("<A AUTO ", at + 1)) {
        size_t end = panelHtml.find('>', at);
        if (end == std::string_view::npos) break;
        std::string_view href = hrefOf(panelHtml.substr(at, end - at + 1));
        // These tests match those in automaticLinkTargets, so a link is removed only if its panel
        // is found there too; other automatic links stay in the text.
        if (href.size() <= 5 || href.find('/') != std::string_view::npos) continue;
        if (pages.find(href.substr(0, href.size() - 5)) == pages.end()) continue;
        size_t close = panelHtml.find("</A>", end);
        // A link without a closing tag ends the search, and the final append keeps it and all that
        // follows unchanged.
        if (close == std::string_view::npos) break;
        out.append(panelHtml.data() + copied, at - copied);
        copied = close + 4;
        at = close;
    }
    out.append(panelHtml.data() + copied, panelHtml.size() - copied);
    return out;
}

std::string withPictureNames(std::string_view panelHtml, std::string_view panelTitleHtml) {
    static constexpr std::string_view placeholder = " ALT=\"Picture\"";
    std::string out;
    size_t copied = 0;
    for (size_t at = panelHtml.find(placeholder); at != std::string_view::npos;
         at = panelHtml.find(placeholder, at + 1)) {
        size_t tagEnd = panelHtml.find('>', at);
        if (tagEnd == std::string_view::npos) break;
        // A caption is the line under the picture in the same lines block.
        std::string name;
        // The picture is in a lines block when the nearest opening PRE before it comes after the
        // nearest closing one.
        size_t pre = panelHtml.rfind("<PRE>", at), preEnd = panelHtml.rfind("</PRE>", at);
        bool inLines = pre != std::string_view::npos && (preEnd == std::string_view::npos || preEnd < pre);
        if (inLines && tagEnd + 1 < panelHtml.size() && panelHtml[tagEnd + 1] == '\n') {
            // The caption ends at the line break or at the end of the block, whichever comes
            // first. npos is the largest size_t, so the minimum is npos only when neither is
            // found.
            size_t lineEnd = std::min(panelHtml.find('\n', tagEnd + 2), panelHtml.find("</PRE>", tagEnd + 2));
            if (lineEnd != std::string_view::npos) {
                std::string_view line = panelHtml.substr(tagEnd + 2, lineEnd - tagEnd - 2);
                // A line with another picture in it is no caption, and text of more than 160 bytes
                // is too long for one; both leave the name empty.
                if (line.find("<IMG") == std::string_view::npos) name = visibleText(line);
                if (name.size() > 160) name.clear();
            }
        }
        // All cases without a usable caption meet here, a blank line under the picture included.
        if (name.empty()) name = visibleText(panelTitleHtml);
        out.append(panelHtml.data() + copied, at - copied);
        out += " ALT=\"";
        // visibleText has decoded the entity references, so the name must be escaped again, or a
        // quote in it would end the attribute early.
        out += escapedName(name);
        out += '"';
        copied = at + placeholder.size();
    }
    // After any replacement copied is at least the placeholder's length, so zero means that
    // nothing was changed.
    if (copied == 0) return std::string(panelHtml);
    out.append(panelHtml.data() + copied, panelHtml.size() - copied);
    return out;
}

std::string openedPanelsHtml(const std::vector<size_t>& targets, const ReadingBook& book) {
    std::string out;
    for (size_t target : targets) {
        // Entries and bodies are separate lists, and a section needs both, so a number past the
        // end of either is skipped.
        if (target >= book.entries.size() || target >= book.panelCount()) continue;
        const ReadingEntry& entry = book.entries[target];
        out += "\n<SECTION CLASS=\"win\">\n<H2><A HREF=\"" + entry.pageName + ".html\">";
        appendEscapedTitle(out, entry);
        out += "</A></H2>\n";
        // Pictures take the title of the panel they belong to, not that of the page around it. The
        // body's own automatic links are not opened in turn, so two panels that open each other
        // cannot nest without end.
        out += withPictureNames(book.body(target), entry.titleHtml);
        out += "\n</SECTION>\n";
    }
    return out;
}

void writeSearchPage(OutputFile& page, const PageHeadInfo& head) {
    const SiteWords& words = head.words;
    // The three escaped bytes are an em dash in UTF-8. The title is written as HTML, so
    // bookTitleHtml has to be escaped already.
    std::string title = std::string(words[SiteWord::search]) + " \xE2\x80\x94 " + head.bookTitleHtml;
    writePageHead(page, head, title.c_str(), "", false);
    page.write("<NAV CLASS=\"nav\" ARIA-LABEL=\"");
    page.write(words[SiteWord::pageBar]);
    page.write("\">\n<A HREF=\"");
    page.write(head.bookNameHref);
    page.write(".html\">");
    page.write(words[SiteWord::contents]);
    page.write("</A>\n</NAV>\n");
    writeMainStart(page, head);
    page.write("<H1>");
    page.write(words[SiteWord::search]);
    page.write("</H1>\n<FORM ACTION=\"\"><INPUT ID=\"q\" TYPE=\"search\" NAME=\"q\" CLASS=\"filter\" ARIA-LABEL=\"");
    page.write(words[SiteWord::searchBook]);
    page.write("\"></FORM>\n<P ID=\"searchnote\" CLASS=\"searchnote\" ROLE=\"status\">");
    // The note is part of the page itself, so a reader whose browser runs no scripts sees it above
    // the empty list.
    page.write(words[SiteWord::searchNeedsScript]);
    page.write("</P>\n<OL ID=\"results\" CLASS=\"results\"></OL>\n");
    writeMainEnd(page, head);
    writePageEnd(page);
}

std::string libraryPageText(const std::vector<LibraryBook>& books, const std::string& buildTime,
                            std::string_view searchFolder, const std::vector<std::string>& keys,
                            std::string_view missingBooksHtml) {
    std::string out =
        "<!DOCTYPE html>\n<HTML LANG=\"en\">\n<HEAD>\n<META CHARSET=\"utf-8\">\n"
        "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n"
        "<TITLE>Library</TITLE>\n<!-- tolvane " TOLVANE_VERSION " - " +
        buildTime + " -->\n<META NAME=\"generator\" CONTENT=\"tolvane " TOLVANE_VERSION "\">\n<STYLE>\n";
    // The style sheet, like the script at the end, is written into the page, so neither has to be
    // found as a separate file.
    out += readingSiteStyle();
    out += "</STYLE>\n</HEAD>\n<BODY>\n<MAIN ID=\"main\">\n<H1>Library</H1>\n";
    char line[64];
    std::snprintf(line, sizeof line, "<P>%zu book%s.</P>\n", books.size(), books.size() == 1 ? "" : "s");
    out += line;
    // The index scripts' prefixes, for the search to pick the few it needs.
    out += "<FORM ID=\"allsearch\" ACTION=\"\" ROLE=\"search\" ARIA-LABEL=\"All books\" DATA-FOLDER=\"";
    out += escapedName(searchFolder);
    out += "\" DATA-KEYS=\"";
    // Single blanks part the keys, so a key must not contain one.
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k) out += ' ';
        out += escapedName(keys[k]);
    }
    out +=
        "\"><INPUT ID=\"q\" CLASS=\"filter\" TYPE=\"search\" NAME=\"q\" PLACEHOLDER=\"Search all books (/)\" "
        "ARIA-LABEL=\"Search all books\"></FORM>\n"
        "<P ID=\"searchnote\" CLASS=\"searchnote\" ROLE=\"status\"></P>\n<OL ID=\"results\" CLASS=\"results\"></OL>\n"
        "<H2>Books</H2>\n<INPUT ID=\"filter\" CLASS=\"filter\" TYPE=\"search\" PLACEHOLDER=\"Filter by title\" "
        "ARIA-LABEL=\"Filter the books by title\">\n<P ID=\"nobook\" CLASS=\"searchnote\" HIDDEN>No book matches the "
        "filter.</P>\n<DIV CLASS=\"libwrap\"><TABLE "
        "CLASS=\"lib\">\n<THEAD><TR><TH>Title</TH><TH>Folder</TH><TH>Pages</TH></TR></THEAD>\n"
        "<TBODY>\n";
    for (const LibraryBook& book : books) {
        // The chunk starts are written in decimal with blanks between them; a book without any
        // gets an empty attribute.
        out += "<TR DATA-CHUNKS=\"";
        for (size_t k = 0; k < book.words.chunkStarts.size(); ++k) {
            if (k) out += ' ';
            out += std::to_string(book.words.chunkStarts[k]);
        }
        out += "\"><TD><A HREF=\"" + book.contentsHref + "\"";
        // The page declares itself English, so only a title in another known language needs its
        // own LANG.
        if (!book.language.empty() && book.language != "en") out += " LANG=\"" + book.language + "\"";
        out += ">";
        // titleHtml is HTML already, while the folder is a plain name and has to be escaped on the
        // way in.
        out += book.titleHtml.empty() ? escapedName(book.folder) : book.titleHtml;
        out += "</A>";
        if (!book.ebookHref.empty()) out += " <A CLASS=\"ebook\" HREF=\"" + book.ebookHref + "\">EPUB</A>";
        out += "</TD><TD>" + escapedName(book.folder) + "</TD><TD CLASS=\"n\">" + std::to_string(book.pages) +
            "</TD></TR>\n";
    }
    out += "</TBODY>\n</TABLE></DIV>\n";
    // This goes in unescaped, so the caller has to pass finished HTML.
    out += missingBooksHtml;
    out += "</MAIN>\n<SCRIPT>\n";
    // The script stands behind the form and the table, so both exist in the page by the time it
    // runs.
    out += readingSiteScript();
    out += "</SCRIPT>\n</BODY>\n</HTML>\n";
    return out;
}

}  // namespace tolvane
