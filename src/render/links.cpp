/*
 * Turns the link escapes of a panel into HTML elements. A handler typically checks its arguments,
 * finds the target page, writes out the held term and opens an element with openLinkElement; the
 * link's words then arrive as ordinary text, and handleLinkEnd closes the element. state.inlines
 * remembers the open element and has room for one, so opening a second ends the first. Inline
 * references and the two placeholders are written complete and leave that state alone.
 */
#include "render/links.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "book/toc_entry.h"
#include "render/attributes.h"
#include "render/blocks.h"
#include "resindex/book_discovery.h"
#include "resindex/other_books.h"
#include "text/code_page.h"
#include "text/html_escape.h"
#include "text/url.h"
#include "text/utf8.h"

namespace tolvane {

namespace {

constexpr size_t linkTagCapacity = 400;

const char* targetAttribute(const RenderContext& ctx) { return ctx.options.frames ? " TARGET=\"main\"" : ""; }

void writeOwedBlank(RenderContext& ctx, PanelState& state) {
    if (!state.flow.pendingSpace) return;
    writeMarkup(ctx.out, " ", &state);
    state.flow.pendingSpace = false;
}

// Appends text to a tag of at most linkTagCapacity - 1 bytes, keeping reserve
// bytes free.
void appendBounded(std::string& tag, std::string_view text, size_t reserve = 0) {
    // With reserve 8 the limit is 399 - 8 = 391 bytes, which leaves room for the 7 bytes that
    // finish an automatic link, however long its title is.
    size_t limit = linkTagCapacity - 1 - reserve;
    if (tag.size() >= limit) return;
    tag.append(text.substr(0, limit - tag.size()));
}

std::string escapeAttribute(const RenderContext& ctx, const std::string& text) {
    std::string out(escapedSize(text.size()), '\0');
    out.resize(escapeHtml(ctx.codePage, text.data(), text.size(), out.data(), out.size(), true));
    return out;
}

// The link into a page of this book or of a sibling book folder.
std::string pageLinkTag(const RenderContext& ctx, const std::string& folder, const std::string& page) {
    // A page of this book is linked by its name alone, one of another book as ../folder/page.html,
    // so the book folders must lie side by side.
    std::string tag = "<A CLASS=\"extlink\" HREF=\"";
    if (folder != ctx.book.name) tag += "../" + encodeUrlPath(folder) + "/";
    tag += encodeUrlPath(page) + ".html\"" + targetAttribute(ctx) + ">";
    return tag;
}

// The page name and title of a panel of this book: from the names decoded
// once for the book when there are, else from the entry, decoded into entry.
struct TargetNames {
    // Views, not copies: they may point into the TocEntry given to targetNames, so that entry must
    // live as long as they are used.
    std::string_view pageName, title;
};

TargetNames targetNames(const RenderContext& ctx, uint16_t target, TocEntry& entry) {
    if (ctx.names && target < ctx.names->pageNames.size())
        return {ctx.names->pageNames[target], ctx.names->titles[target]};
    decodeTocEntry(ctx.book, ctx.codePage, target, entry);
    return {entry.pageName, entry.title};
}

// A link escape names a panel of this book in its first two argument bytes.
bool isLinkTarget(RenderContext& ctx, const PanelState& state, const Escape& e, uint16_t target) {
    // length counts two bytes more than the arguments, so 4 means that both target bytes are
    // there. With 5 entries the targets 0 to 4 pass and 5 is refused.
    if (e.length >= 4 && target < ctx.book.tocEntries.size()) return true;
    ctx.report.log.logWarning("Slot %d: link 0x%02X with invalid target", state.slotNumber, e.code);
    return false;
}

}  // namespace

// Emphasis is ended before the tag and begun again inside it, so that the elements nest: bold text
// running through a link gives one bold element before it, one inside it and, through
// handleLinkEnd, one after it.
void openLinkElement(RenderContext& ctx, PanelState& state, const char* tag, LinkKind kind) {
    bool bold = state.inlines.bold, italic = state.inlines.italic, underline = state.inlines.underline;
    if (bold || italic || underline) setEmphasis(ctx, state, false, false, false);
    // Link elements never nest: one opened while another is open ends the
    // earlier one, which is never ended otherwise (an inform link, say,
    // that a book leaves open and writes cross references into).
    if (state.inlines.linkKind != LinkKind::none)
        writeMarkup(ctx.out, state.inlines.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>", &state);
    writeMarkup(ctx.out, tag, &state);
    state.inlines.linkKind = kind;
    // A kind of none means that the tag already holds its own end, as automatic links do, so
    // nothing is kept for handleLinkEnd to close.
    if (kind != LinkKind::none) std::snprintf(state.inlines.linkTag, sizeof state.inlines.linkTag, "%s", tag);
    else state.inlines.linkTag[0] = '\0';
    setEmphasis(ctx, state, bold, italic, underline);
}

bool handleLinkEnd(RenderContext& ctx, PanelState& state, const Escape&) {
    if (state.inlines.linkKind != LinkKind::none) {
        bool bold = state.inlines.bold, italic = state.inlines.italic, underline = state.inlines.underline;
        setEmphasis(ctx, state, false, false, false);
        writeMarkup(ctx.out, state.inlines.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>", &state);
        state.inlines.linkKind = LinkKind::none;
        setEmphasis(ctx, state, bold, italic, underline);
    }
    // Cleared even when no element is open, so that neither the kind to reopen nor the kept tag
    // outlasts the end of the link.
    state.inlines.reopenLinkKind = LinkKind::none;
    state.inlines.linkTag[0] = '\0';
    return true;
}

// An ordinary reference opens an anchor around the words that follow; an automatic one writes a
// finished link with the target's title. The target is checked first, so a refused one writes
// nothing to the page.
bool handleCrossReference(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint16_t target = e.argU16(0);
    if (!isLinkTarget(ctx, state, e, target)) return false;
    writeHeldTerm(ctx, state);
    TocEntry entry;
    TargetNames names = targetNames(ctx, target, entry);
    std::string_view pageName = names.pageName, title = names.title;
    std::string tag = "<A";
    std::string comment;
    bool automatic = false;
    if (e.length >= 5) {
        std::string keywords;
        // The bytes after the target describe the window: with length 6 there are 6 - 4 = 2 of
        // them. describeWindow fills in the attributes and an HTML comment and tells whether the
        // link is automatic.
        automatic = describeWindow(keywords, e.args + 2, e.length - 4u, comment);
        appendBounded(tag, keywords);
    }
    appendBounded(tag, " HREF=\"");
    appendBounded(tag, pageName);
    appendBounded(tag, ".html\">");
    if (automatic) {
        appendBounded(tag, title, 8);
        appendBounded(tag, "</A><P>");
    }
    // Written before the tag, so that the blank between the words lies outside the link.
    writeOwedBlank(ctx, state);
    openLinkElement(ctx, state, tag.c_str(), automatic ? LinkKind::none : LinkKind::anchor);
    if (!comment.empty()) writeMarkup(ctx.out, comment, &state);
    return true;
}

// A reference to a figure or table: the panel that shows it, that panel's
// first slot, and a number that is no place in the panel's stored text (it
// often lies beyond the text's end), so the link leads to the panel. Its
// text follows, up to the end of cross reference (0x08).
bool handleFigureReference(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint16_t target = e.argU16(0);
    if (!isLinkTarget(ctx, state, e, target)) return false;
    writeHeldTerm(ctx, state);
    TocEntry entry;
    TargetNames names = targetNames(ctx, target, entry);
    std::string tag = "<A HREF=\"";
    appendBounded(tag, names.pageName);
    appendBounded(tag, ".html\">");
    writeOwedBlank(ctx, state);
    openLinkElement(ctx, state, tag.c_str(), LinkKind::anchor);
    return true;
}

// The target is in argument bytes 1 and 2, low byte first, so {0, 1, 0} leads to panel 1 and at
// least three argument bytes are needed. The link is finished here and needs no end escape.
bool handleInlineReference(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length < 5) return false;
    uint16_t target = e.argU16(1);
    if (target >= ctx.book.tocEntries.size()) {
        ctx.report.log.logWarning("Slot %d: inline link to panel %d of %d", state.slotNumber, target,
                                  static_cast<int>(ctx.book.tocEntries.size()));
        return false;
    }
    TocEntry entry;
    writeHeldTerm(ctx, state);
    // Decoded even when ctx.names exists, because the link's words come from rawTitle, which
    // TargetNames does not carry.
    decodeTocEntry(ctx.book, ctx.codePage, target, entry);
    writeOwedBlank(ctx, state);
    char tag[320];
    std::snprintf(tag, sizeof tag, "<A HREF=\"%s.html\"%s>", entry.pageName, targetAttribute(ctx));
    writeMarkup(ctx.out, tag, &state);
    writeText(ctx.out, entry.rawTitle, &state);
    writeMarkup(ctx.out, "</A>", &state);
    // The title stands in the line like a word, so the next word needs a blank before it when
    // spacing is on.
    state.flow.atLineStart = false;
    if (state.flow.spacing) state.flow.pendingSpace = true;
    return true;
}

namespace {

std::string launchCommand(const Escape& e) {
    std::string command;
    for (size_t k = 1; k < e.argCount && command.size() < 299; ++k)
        if (e.args[k] != 0) command += static_cast<char>(e.args[k]);
    return command;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Book text as UTF-8 without control characters, for the run's report of
// the books that references name.
std::string reportedName(const CodePage& codePage, const std::string& text) {
    std::string name;
    for (size_t i = 0; i < text.size();) {
        BookCharacter c = codePage.characterAt(text.data(), text.size(), i);
        i += c.length;
        if (c.codePoint < 0x20) continue;
        char utf8[4];
        name.append(utf8, static_cast<size_t>(writeUtf8(c.codePoint, utf8)));
    }
    return name;
}

// The book folder and page that a "view book topic" command names, if any.
// A view command names a book even without a topic: the run's report of
// missing books counts it.
bool resolveViewCommand(RenderContext& ctx, const std::string& command, std::string& folder, std::string& page) {
    // For "VIEW.EXE guide Some topic" the program is cut at the dot and lowered to view, the book
    // is guide, and the topic is all the rest, blanks included. folder and page are to be used
    // only when the result is true.
    size_t blank = command.find(' ');
    if (blank == std::string::npos) return false;
    std::string program = command.substr(0, blank);
    size_t rest = command.find_first_not_of(' ', blank);
    if (rest == std::string::npos) return false;
    std::string arguments = command.substr(rest);
    program = lowered(program.substr(0, program.find('.')).substr(0, 31));
    if (program != "view") return false;
    size_t split = arguments.find(' ');
    ctx.report.references.noteNamed(reportedName(ctx.codePage, arguments.substr(0, std::min<size_t>(split, 127))));
    if (split == std::string::npos) return false;
    std::string bookName = arguments.substr(0, std::min<size_t>(split, 127));
    size_t topicStart = arguments.find_first_not_of(' ', split);
    if (bookName.empty() || topicStart == std::string::npos) return false;
    std::string topic = arguments.substr(topicStart, 255);
    // The topic is tried as written first; only if that fails and it holds asterisks is it tried
    // again without them.
    if (ctx.otherBooks.lookupTitle(bookName, topic, folder, page)) return true;
    if (topic.find('*') == std::string::npos) return false;
    std::string plain;
    for (char c : topic)
        if (c != '*') plain += c;
    return ctx.otherBooks.lookupTitle(bookName, plain, folder, page);
}

}  // namespace

// Returns true even when no page is found: no element is opened then, and the reference is counted
// as unresolved.
bool handleLaunchLink(RenderContext& ctx, PanelState& state, const Escape& e) {
    std::string command = launchCommand(e);
    if (ctx.options.logLevel == LogLevel::veryVerbose) {
        std::string comment = "<!-- launch: " + escapeHtmlShort(ctx.codePage, command.c_str()) + " -->";
        writeMarkup(ctx.out, comment, &state);
    }
    std::string folder, page;
    bool resolved = resolveViewCommand(ctx, command, folder, page);
    ctx.report.log.countLaunchReference(resolved);
    if (resolved) {
        writeHeldTerm(ctx, state);
        writeOwedBlank(ctx, state);
        openLinkElement(ctx, state, pageLinkTag(ctx, folder, page).c_str(), LinkKind::anchor);
    }
    return true;
}

// No owed blank is written here, so one that is pending comes out inside the span, in front of the
// first word.
bool handleInformLink(RenderContext& ctx, PanelState& state, const Escape&) {
    writeHeldTerm(ctx, state);
    openLinkElement(ctx, state, "<SPAN CLASS=\"informlink\" TITLE=\"link reftype=inform\">", LinkKind::span);
    return true;
}

// An escape with fewer than two argument bytes skips the lookup and is shown as resource 0. The
// result tells whether the resource was found, yet an element is opened in both cases, so the end
// escape has something to close.
bool handleExternalReference(RenderContext& ctx, PanelState& state, const Escape& e) {
    unsigned resource = e.length >= 4 ? e.argU16(0) : 0;
    std::string folder, page;
    bool resolved = e.length >= 4 && ctx.otherBooks.lookupResource(resource, folder, page);
    ctx.report.log.countExternalReference(resolved);
    writeHeldTerm(ctx, state);
    if (resolved) {
        openLinkElement(ctx, state, pageLinkTag(ctx, folder, page).c_str(), LinkKind::anchor);
    } else {
        char tag[64];
        std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"extlink\" TITLE=\"res=%d\">", resource);
        openLinkElement(ctx, state, tag, LinkKind::span);
    }
    if (ctx.options.logLevel == LogLevel::veryVerbose) {
        std::string comment = "<!-- external link: ";
        uint8_t code = e.code;
        appendHexBytes(comment, &code, 1);
        appendHexBytes(comment, e.args, e.argCount);
        comment += "-->";
        writeMarkup(ctx.out, comment, &state);
    }
    return resolved;
}

bool handleDatabaseLink(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t database = e.arg(0);
    std::string referenceId;
    if (e.length >= 5) {
        size_t idLength = e.arg(1);
        // Bounded by the stated length, by the bytes really present and by 40 characters. For {0,
        // 4, 'a', '"', 0x01, 'b'} k runs from 2 to 5 and the control byte is dropped, which leaves
        // a"b.
        for (size_t k = 2; k < 2 + idLength && k < e.argCount && referenceId.size() < 40; ++k)
            if (e.args[k] >= 0x20 && e.args[k] <= 0x7E) referenceId += static_cast<char>(e.args[k]);
    }
    writeHeldTerm(ctx, state);
    // Checked before databaseNames is indexed; the words still get a span, without a TITLE as
    // there is no name to show.
    if (database >= ctx.extended.databaseCount()) {
        ctx.report.log.logWarning("Slot %d: database index %d, the block names %d", state.slotNumber, database,
                                  ctx.extended.databaseCount());
        openLinkElement(ctx, state, "<SPAN CLASS=\"extlink\">", LinkKind::span);
        return true;
    }
    // In a name without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // name is kept.
    const std::string& databaseName = ctx.extended.databaseNames[database];
    // Only the file name counts: a book cannot make us look elsewhere.
    const std::string fileName = databaseName.substr(databaseName.find_last_of("/\\") + 1);
    ctx.report.references.noteNamed(reportedName(ctx.codePage, fileName));
    std::string folderName = bookFolderName(fileName, 128);
    std::string folder;
    std::string tag;
    if (ctx.otherBooks.findBookFolder(folderName, folder)) {
        std::string encoded = encodeUrlPath(folder);
        tag = "<A CLASS=\"extlink\" HREF=\"../" + encoded + "/" + encoded + ".html\"" + targetAttribute(ctx) +
            " TITLE=\"refid=" + escapeAttribute(ctx, referenceId) + "\">";
        openLinkElement(ctx, state, tag.c_str(), LinkKind::anchor);
    } else {
        tag = "<SPAN CLASS=\"extlink\" TITLE=\"" + escapeAttribute(ctx, databaseName) +
            " refid=" + escapeAttribute(ctx, referenceId) + "\">";
        openLinkElement(ctx, state, tag.c_str(), LinkKind::span);
    }
    return true;
}

bool handleDdfPlaceholder(RenderContext& ctx, PanelState& state, const Escape& e) {
    unsigned resource = e.length >= 4 ? e.argU16(0) : 0;
    char tag[80];
    std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"ddf\" TITLE=\"ddf res=%d\"></SPAN>", resource);
    writeHeldTerm(ctx, state);
    writeMarkup(ctx.out, tag, &state);
    return true;
}

bool handleViewportPlaceholder(RenderContext& ctx, PanelState& state, const Escape& e) {
    std::string texts[3];
    size_t position = 4;       // argument index of the first text
    size_t last = e.argCount;  // one past the escape's last byte
    // Each text starts with a length byte that counts itself: 4 'd' 'l' 'l' is dll, and the next
    // text begins 4 bytes on. A length below 2 or past the end stops the reading and leaves the
    // remaining texts empty.
    for (std::string& text : texts) {
        if (position + 1 >= last) break;  // a text starts before the last byte
        size_t m = e.args[position];
        if (m < 2 || position + m > last) break;
        // A text of 64 bytes or more is left empty, but position still moves past it, so the texts
        // after it are found.
        if (m - 1 < 64) text.assign(reinterpret_cast<const char*>(e.args + position + 1), m - 1);
        position += m;
    }
    // Cut to 20 bytes before escaping, so that the cut cannot fall inside an escaped character.
    std::string tag = "<SPAN CLASS=\"acvp\" TITLE=\"acviewport dll=" + escapeAttribute(ctx, texts[0].substr(0, 20)) +
        " object=" + escapeAttribute(ctx, texts[1].substr(0, 20)) +
        " id=" + escapeAttribute(ctx, texts[2].substr(0, 20)) + "\"></SPAN>";
    writeHeldTerm(ctx, state);
    writeMarkup(ctx.out, tag, &state);
    return true;
}

}  // namespace tolvane
