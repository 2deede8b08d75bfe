/*
 * Sends markup and book text to up to three places: the panel's page, the whole-book page while
 * mirroring is on, and the XHTML normaliser. writeMarkup and writeText hand their input to an
 * active monospace capture instead, while the two raw writers go past it. The counters in
 * PanelState grow by the bytes handed in, not by the escaped output, and do so during capture too.
 */
#include "render/html_stream.h"

#include <cstring>

#include "grid/monospace_capture.h"
#include "platform/output_file.h"
#include "render/panel_state.h"
#include "render/xhtml_normaliser.h"
#include "text/code_page.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

bool capturing(const HtmlStream& out) { return out.capture && out.capture->active(); }

void writeToPages(HtmlStream& out, const char* text, size_t length) {
    if (out.pageFile) out.pageFile->write(text, length);
    if (out.mirrorOn) mirrorToWholeBook(out, text, length);
    if (out.xhtml) out.xhtml->write(text, length);
}

}  // namespace

void writeRaw(HtmlStream& out, std::string_view markup) { writeToPages(out, markup.data(), markup.size()); }

// Writes to the whole-book file directly, because mirrorToWholeBook would turn the page links into
// anchors.
void writeRawKeepingLinks(HtmlStream& out, std::string_view markup) {
    if (out.pageFile) out.pageFile->write(markup);
    if (out.mirrorOn && out.wholeBookFile) out.wholeBookFile->write(markup);
    if (out.xhtml) out.xhtml->write(markup);
}

void writeMarkup(HtmlStream& out, std::string_view markup, PanelState* state) {
    if (capturing(out)) out.capture->captureMarkup(markup);
    else writeToPages(out, markup.data(), markup.size());
    if (state) state->columns.column += static_cast<uint32_t>(markup.size());
}

void writeText(HtmlStream& out, const char* text, size_t length, PanelState* state) {
    if (!text) return;
    // Blanks and control characters do not count. This runs before the capture check, so captured
    // text is counted as well.
    uint32_t visible = 0;
    if (out.codePage->isDoubleByte()) {
        // A lead byte and its trail byte are one visible character.
        for (size_t i = 0; i < length; i += out.codePage->characterAt(text, length, i).length)
            visible += static_cast<unsigned char>(text[i]) > 0x20;
    } else {
        for (size_t i = 0; i < length; ++i) visible += static_cast<unsigned char>(text[i]) > 0x20;
    }
    out.textCharacters += visible;
    if (capturing(out)) {
        out.capture->captureText(*out.codePage, text, length);
    } else {
        // Escaped piece by piece, so that even a long text is never cut.
        char escaped[escapedSize(254)];
        for (size_t done = 0; done < length;) {
            size_t piece = wholeCharactersWithin(*out.codePage, text + done, length - done, 254);
            size_t written = escapeHtml(*out.codePage, text + done, piece, escaped, sizeof escaped, false);
            writeToPages(out, escaped, written);
            done += piece;
        }
    }
    if (state) {
        state->columns.column += static_cast<uint32_t>(length);
        state->columns.line += static_cast<uint32_t>(length);
    }
}

void writeText(HtmlStream& out, const char* text, PanelState* state) {
    if (text) writeText(out, text, std::strlen(text), state);
}

// Copies the text, with HREF="003_L1_Target3.html" becoming HREF="#003_L1_Target3". A link is
// recognised only when the attribute and its closing quote come in the same call, so tags have to
// be written whole.
void mirrorToWholeBook(HtmlStream& out, const char* text, size_t length) {
    OutputFile* whole = out.wholeBookFile;
    if (!whole) return;
    static const char hrefStart[] = "HREF=\"";
    size_t written = 0;
    size_t i = 0;
    while (i + 6 <= length) {
        // Looks only at starts that leave room for all six bytes of hrefStart: with length 10 and
        // i 0 these are offsets 0 to 4.
        const void* candidate = std::memchr(text + i, 'H', length - 5 - i);
        if (!candidate) break;
        i = static_cast<size_t>(static_cast<const char*>(candidate) - text);
        if (std::memcmp(text + i, hrefStart, 6) != 0) {
            ++i;
            continue;
        }
        size_t start = i + 6;
        const void* quote = std::memchr(text + start, '"', length - start);
        if (!quote) {
            i = length;
            continue;
        }
        size_t end = static_cast<size_t>(static_cast<const char*>(quote) - text);
        size_t nameLength = end - start;
        const char* name = text + start;
        // Names with a slash lead out of this folder and those starting with # are anchors
        // already; both stay as they are.
        bool pageLink = nameLength > 5 && std::memcmp(name + nameLength - 5, ".html", 5) == 0 &&
            !std::memchr(name, '/', nameLength) && name[0] != '#';
        // written moves to the closing quote, so the .html is skipped and the quote goes out with
        // the next piece.
        if (pageLink) {
            whole->write(text + written, start - written);
            whole->write("#", 1);
            whole->write(name, nameLength - 5);
            written = end;
        }
        i = end;
    }
    whole->write(text + written, length - written);
}

}  // namespace tolvane
