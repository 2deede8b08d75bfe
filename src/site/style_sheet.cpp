/*
 * Builds the style sheet as one string, in a fixed order: the constant rules, a rule per font
 * after font 0, then the foreground and background colour classes. Both colour loops leave black
 * out, and usedColourRules supplies its two classes only for a book that used it, so the two texts
 * together hold each class once. Nothing is kept between calls; both functions take their colour
 * values from the same table.
 */
#include "site/style_sheet.h"

#include <algorithm>
#include <cstdio>

#include "book/book.h"
#include "book/extended_data.h"
#include "render/colours.h"

namespace tolvane {

namespace {

// A rule wrapped over two source lines has no comma between its pieces, so the pieces join into
// one entry. Each entry ends in a single newline, which makes an entry one line of the sheet.
const char* const fixedRules[] = {
    ":root{--inf-base:13px;--inf-mono:Consolas,\"DejaVu Sans Mono\",\"Lucida Console\",monospace}\n",
    "body{font-family:sans-serif;font-size:var(--inf-base);line-height:1.45;max-width:62em;margin:1em auto;padding:0 "
    "1em}\n",
    "pre{font-family:var(--inf-mono);white-space:pre;overflow-x:auto;overflow-y:hidden;line-height:1;padding:0.25em "
    "0}\n",
    "h1{font-size:1.5em;margin:0.2em 0 0.7em}\n",
    "h2{font-size:1.3em;margin:0.8em 0 0.4em}\n",
    "h3{font-size:1.15em;margin:0.8em 0 0.4em}\n",
    "h4,h5,h6{font-size:1.05em;margin:0.8em 0 0.4em}\n",
    "table.ipf{border-collapse:collapse;margin:1em 0}\n",
    "table.ipf td{border:1px solid #999;padding:2px 6px;vertical-align:top;text-align:left}\n",
    ".hp4{color:#0000c0}.hp8{color:#c00000}.hp9{color:#c000c0}\n",
    "li.empty{color:#777}\n",
    "div.ind{margin-left:3ch}\n",
    "li.num{list-style:none}\n",
    "ul.terms{padding-left:0}\n",
    ".mk{display:inline-block;vertical-align:top;padding-right:1ch}\n",
    "ul{margin:0.3em 0;padding-left:3ch}\n",
    ".extlink{border-bottom:1px dotted #999}\n",
    "div.lines{margin:0.6em 0}\n",
    "div.lines pre{margin:0;font-family:var(--inf-mono);font-size:inherit;line-height:1}\n",
    "div.lines:empty{display:none}\n",
    ".hidetext{opacity:0.65;border-left:2px solid #bbb;padding-left:0.3em}\n",
    ".informlink{border-bottom:1px dashed #999}\n",
    ".ddf{color:#777}\n",
    "img.artcenter{display:block;margin:0.8em auto}\n",
    "img.artright{display:block;margin:0.8em 0 0.8em auto}\n",
    "img.artleft{display:block;margin:0.8em auto 0.8em 0}\n",
    "a.weblink{color:#0645ad}\n",
    ".nav{position:sticky;top:0;background:#f2f2f2;border-bottom:1px solid #ccc;margin:-1em -1em 1.2em;padding:0.45em "
    "1em;font-size:0.88em;font-family:sans-serif;display:block}\n",
    ".nav a{text-decoration:none}\n",
    ".nav a:hover{text-decoration:underline}\n",
    ".crumb{color:#555;margin-top:0.2em;font-size:0.95em}\n",
    ".crumb a{color:#555}\n",
    "hr.pb{border:0;border-top:1px solid #ddd;margin:1.8em 0 0.8em}\n",
};

// Face names are book text: keep the comment closed whatever they hold.
std::string commentSafe(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '*' && c[1] == '/') out += "* ";
        else if (static_cast<unsigned char>(*c) >= 0x20 && static_cast<unsigned char>(*c) < 0x7F) out += *c;
        else out += '?';
    }
    return out;
}

}  // namespace

std::string styleSheetText(const Book& book, const ExtendedData& extended) {
    std::string css;
    for (const char* rule : fixedRules) css += rule;
    char line[256];
    // Starts at 1 because font 0 gets no rule; with a count of 0 or 1 the sheet has no font rules.
    for (uint16_t n = 1; n < extended.fontCount; ++n) {
        FontRecord font = fontRecord(book, extended, n);
        std::snprintf(line, sizeof line, ".font%d{font-family:%s", n, fontFamilyFor(font.faceName));
        css += line;
        // A height of 0 sets no size, so the text keeps the one it inherits. Other heights are
        // held to 9..48: 6 gives 9px and 72 gives 48px.
        if (font.height != 0) {
            std::snprintf(line, sizeof line, ";font-size:%dpx", std::clamp<int>(font.height, 9, 48));
            css += line;
        }
        // The comment shows the stored height, not the clamped one. The temporary string lives
        // until the end of the statement, so its c_str() is valid throughout the call.
        std::snprintf(line, sizeof line, "} /* %s %dx%d cp%d */\n", commentSafe(font.faceName).c_str(), font.height,
                      font.width, font.codePage);
        css += line;
    }
    // Colour 0 gets no class here or in the loop below.
    for (int i = 1; i < colourCount; ++i) {
        if (i == colourBlack) continue;
        std::snprintf(line, sizeof line, ".fc-%s{color:%s}\n", colourNames[i], colourValues[i]);
        css += line;
    }
    for (int i = 1; i < colourCount; ++i) {
        if (i == colourBlack) continue;
        std::snprintf(line, sizeof line, ".bc-%s{background-color:%s}\n", colourNames[i], colourValues[i]);
        css += line;
    }
    return css;
}

std::string usedColourRules(const ColoursUsed& used) {
    if (!used.black) return "";
    // The leading std::string makes each + a string concatenation; two character pointers can't be
    // added.
    return std::string(".fc-black{color:") + colourValues[colourBlack] +
        "}\n.bc-black{background-color:" + colourValues[colourBlack] + "}\n";
}

}  // namespace tolvane
