/*
 * Builds the style sheet as one string, in three steps: the constant rules, then a rule for each
 * numbered font record of the book, then a text and a background rule for each named colour. The
 * order counts, because CSS lets the later of two rules of equal weight win. A colour class such
 * as .fc-... therefore overrides the colour of .hp4 when both stand on one element. The font step
 * reads the book's font records through fontRecord and maps each face name to a generic family.
 * The result depends only on the arguments and the constant tables.
 */
#include "epub/epub_style.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/extended_data.h"
#include "render/colours.h"

namespace tolvane {

namespace {

// No font family for the text: reading apps let the reader choose one.
const char* const kFixedRules[] = {
    "body{line-height:1.4;margin:0 0.4em}\n",
    "h1{font-size:1.5em;margin:0.6em 0 0.5em}\n",
    "h2{font-size:1.3em;margin:0.8em 0 0.4em}\n",
    "h3{font-size:1.15em;margin:0.8em 0 0.4em}\n",
    "h4,h5,h6{font-size:1.05em;margin:0.8em 0 0.4em}\n",
    "section.panel{margin-bottom:1.2em}\n",
    "section.hidden-panel h1,section.hidden-panel h2,section.hidden-panel h3,section.hidden-panel h4,"
    "section.hidden-panel h5,section.hidden-panel h6{font-size:1.05em}\n",
    // Wraps on a narrow screen; apps that scroll keep the lines whole.
    "pre{font-family:monospace;font-size:0.85em;line-height:1.2;white-space:pre-wrap;overflow-wrap:break-word;"
    "overflow-x:auto;margin:0.5em 0}\n",
    "code{font-family:monospace}\n",
    "table{border-collapse:collapse;margin:0.8em 0;max-width:100%}\n",
    "table.ipf td{border:1px solid #999;padding:0.1em 0.4em;vertical-align:top;text-align:left}\n",
    ".hp4{color:#0000c0}.hp8{color:#c00000}.hp9{color:#c000c0}\n",
    "div.ind{margin-left:3ch}\n",
    "li.num{list-style:none}\n",
    "ul.terms{padding-left:0}\n",
    ".mk{display:inline-block;vertical-align:top;padding-right:1ch}\n",
    "ul{margin:0.3em 0;padding-left:3ch}\n",
    "ol{margin:0.3em 0;padding-left:4ch}\n",
    ".extlink{border-bottom:1px dotted #999}\n",
    "div.lines{margin:0.6em 0}\n",
    "div.lines pre{margin:0;font-size:inherit}\n",
    ".hidetext{opacity:0.65;border-left:2px solid #bbb;padding-left:0.3em}\n",
    ".informlink{border-bottom:1px dashed #999}\n",
    ".ddf{color:#777}\n",
    "img{max-width:100%;height:auto}\n",
    "img.artcenter{display:block;margin:0.8em auto}\n",
    "img.artright{display:block;margin:0.8em 0 0.8em auto}\n",
    "img.artleft{display:block;margin:0.8em auto 0.8em 0}\n",
    "span.otherbook cite{font-style:italic}\n",
    "nav ol{list-style:none;padding-left:1.5em}\n",
    "nav>ol{padding-left:0}\n",
    "div.index ul{list-style:none;padding-left:1.5em}\n",
    "div.index>ul{padding-left:0}\n",
};

// Looks for known parts anywhere in the face name, with case counting, so "Tms Rmn" gives serif
// and "tms rmn" gives nothing. The first match wins. A null result means no family is set, and the
// caller then writes a rule with a size alone.
const char* genericFamily(const char* faceName) {
    auto has = [faceName](const char* part) { return std::strstr(faceName, part) != nullptr; };
    if (has("Courier") || has("Monospaced") || has("VIO")) return "monospace";
    if (has("Tms Rmn") || has("Roman") || has("Times")) return "serif";
    if (has("Helv")) return "sans-serif";
    return nullptr;
}

}  // namespace

std::string epubStyleText(const Book& book, const ExtendedData& extended) {
    std::string css;
    for (const char* rule : kFixedRules) css += rule;
    char line[160];
    // A font record's height is its cell height; 18 is the cell of the text
    // around it.
    for (uint16_t n = 1; n < extended.fontCount; ++n) {
        // Numbering starts at 1, so font 0 gets no rule and its text keeps the size and family
        // around it.
        FontRecord font = fontRecord(book, extended, n);
        const char* family = genericFamily(font.faceName);
        const bool monospaced = family && std::strcmp(family, "monospace") == 0;
        // Height 24 gives 24 / 18 = 1.33em. The bounds keep extremes readable: height 9 would be
        // 0.5 and becomes 0.8, height 40 would be 2.22 and becomes 2.0. Height 0 counts as the
        // surrounding size.
        double size = font.height == 0 ? 1.0 : std::clamp(font.height / 18.0, 0.8, 2.0);
        // Replaces the size worked out from the height, so monospace fonts of all heights come out
        // alike.
        if (monospaced) size = 0.9;
        if (family) std::snprintf(line, sizeof line, ".font%d{font-family:%s;font-size:%.2fem}\n", n, family, size);
        else std::snprintf(line, sizeof line, ".font%d{font-size:%.2fem}\n", n, size);
        css += line;
        if (monospaced) {
            // Em sizes multiply when nested: without this rule a monospace font inside pre would
            // shrink to 0.85 * 0.9 = 0.765 of the text. The selector with an ancestor outweighs
            // the plain .font rule, wherever either stands in the sheet.
            std::snprintf(line, sizeof line, "pre .font%d,div.lines .font%d{font-size:1em}\n", n, n);
            css += line;
        }
    }
    for (int i = 1; i < colourCount; ++i) {
        // Index 0 of the colour tables is skipped, so it has no class here. Both tables are read
        // with the same index and must stay in step.
        std::snprintf(line, sizeof line, ".fc-%s{color:%s}\n.bc-%s{background-color:%s}\n", colourNames[i],
                      colourValues[i], colourNames[i], colourValues[i]);
        css += line;
    }
    return css;
}

}  // namespace tolvane
