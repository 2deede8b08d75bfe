#include "text/html_escape.h"

#include <cstring>

namespace tolvane {

size_t escapeHtml(const CodePage& codePage, const char* text, size_t length, char* out, size_t outSize,
                  bool escapeQuotes) {
    if (out == nullptr || outSize == 0) return 0;
    if (text == nullptr) length = 0;
    const HtmlPiece* pieces = codePage.htmlPieces(escapeQuotes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t in = 0;
    size_t i = 0;
    // While a whole 8-byte piece record fits, copy it as one word: a piece is
    // at most 6 bytes, so it fits with the terminator, and the record's tail
    // lands in the scratch space behind the output.
    for (; in < length && i + sizeof(HtmlPiece) <= outSize; ++in) {
        const HtmlPiece& piece = pieces[bytes[in]];
        std::memcpy(out + i, &piece, sizeof(HtmlPiece));
        i += piece.length;
    }
    // Near the end: exact copies, and the first piece that does not fit whole
    // with the terminator ends the output.
    for (; in < length; ++in) {
        const HtmlPiece& piece = pieces[bytes[in]];
        if (i + piece.length >= outSize) break;
        std::memcpy(out + i, piece.bytes, piece.length);
        i += piece.length;
    }
    out[i] = 0;
    return i;
}

size_t escapeHtmlString(const CodePage& codePage, const char* text, char* out, size_t outSize, bool escapeQuotes) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    return escapeHtml(codePage, text, length, out, outSize, escapeQuotes);
}

std::string escapeHtmlShort(const CodePage& codePage, const char* text) {
    char buffer[escapedSize(260)];
    const size_t length = escapeHtmlString(codePage, text, buffer, sizeof buffer, false);
    return std::string(buffer, length);
}

}  // namespace tolvane
