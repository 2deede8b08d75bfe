/*
 * Builds two parallel copies of a monospace block, plain bytes and finished HTML, as text and
 * markup arrive between start() and stop(). Text goes into both, escaped only in the HTML. Markup
 * goes into both unless it holds a line break, which would disturb the rows of the plain copy, so
 * it then reaches only the HTML and is remembered by a flag.
 */
#include "grid/monospace_capture.h"

#include "text/html_escape.h"

namespace tolvane {

void MonospaceCapture::start() {
    active_ = true;
    plain_.clear();
    html_.clear();
    lineMarkupSeen_ = false;
    firstLineMarkup_.clear();
}

void MonospaceCapture::captureText(const CodePage& codePage, const char* text, size_t length) {
    if (!text || length == 0) return;
    plain_.append(text, length);
    char escaped[escapedSize(254)];
    // Long texts are escaped piece by piece so that nothing is cut.
    while (length > 0) {
        // A piece ends between characters, never inside a multi-byte one, and its 254 byte limit
        // matches the size of the escape buffer.
        size_t piece = wholeCharactersWithin(codePage, text, length, 254);
        size_t written = escapeHtml(codePage, text, piece, escaped, sizeof escaped, false);
        html_.append(escaped, written);
        text += piece;
        length -= piece;
    }
}

void MonospaceCapture::captureMarkup(std::string_view markup) {
    if (markup.empty()) return;
    if (markup.find_first_of("\r\n") != std::string_view::npos) {
        lineMarkupSeen_ = true;
        // Only the first such markup is kept, cut to 79 characters.
        if (firstLineMarkup_.empty()) firstLineMarkup_ = std::string(markup.substr(0, 79));
        html_.append(markup.data(), markup.size());
        return;
    }
    plain_.appendByte(static_cast<uint8_t>(spanStart));
    plain_.append(markup.data(), markup.size());
    plain_.appendByte(static_cast<uint8_t>(spanEnd));
    html_.append(markup.data(), markup.size());
}

// Blanks and line breaks outside a span count as text too.
bool MonospaceCapture::hasText() const {
    bool inSpan = false;
    const uint8_t* bytes = plain_.data();
    for (size_t i = 0; i < plain_.length(); ++i) {
        if (bytes[i] == spanStart) inSpan = true;
        else if (bytes[i] == spanEnd) inSpan = false;
        else if (!inSpan) return true;
    }
    return false;
}

}  // namespace tolvane
