#include "text/html_escape.h"

#include <cstring>

#include "text/utf8.h"

namespace tolvane {

namespace {

// A DBCS page: a lead byte and its trail byte become one UTF-8 sequence, and
// no character is ever split. Kept out of line, so that the single-byte loop
// of escapeHtml compiles as it would alone.
[[gnu::noinline]] size_t escapeDoubleByte(const CodePage& codePage, const unsigned char* bytes, size_t length,
                                          char* out, size_t outSize, bool escapeQuotes) {
    const HtmlPiece* pieces = codePage.htmlPieces(escapeQuotes);
    const auto* text = reinterpret_cast<const char*>(bytes);
    size_t i = 0;
    for (size_t in = 0; in < length;) {
        if (!codePage.isLeadByte(bytes[in])) {
            const HtmlPiece& piece = pieces[bytes[in]];
            if (i + piece.length >= outSize) break;
            std::memcpy(out + i, piece.bytes, piece.length);
            i += piece.length;
            ++in;
            continue;
        }
        const BookCharacter character = codePage.characterAt(text, length, in);
        char utf8[4];
        const auto pieceLength = static_cast<size_t>(writeUtf8(character.codePoint, utf8));
        if (i + pieceLength >= outSize) break;
        std::memcpy(out + i, utf8, pieceLength);
        i += pieceLength;
        in += character.length;
    }
    out[i] = 0;
    return i;
}

}  // namespace

size_t escapeHtml(const CodePage& codePage, const char* text, size_t length, char* out, size_t outSize,
                  bool escapeQuotes) {
    if (out == nullptr || outSize == 0) return 0;
    if (text == nullptr) length = 0;
    if (codePage.isDoubleByte())
        return escapeDoubleByte(codePage, reinterpret_cast<const unsigned char*>(text), length, out, outSize,
                                escapeQuotes);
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

size_t wholeCharactersWithin(const CodePage& codePage, const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    if (!codePage.isDoubleByte()) return limit;
    size_t end = 0;
    while (end < length) {
        const size_t next = end + codePage.characterAt(text, length, end).length;
        if (next > limit && end > 0) break;
        end = next;
    }
    return end;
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
