#pragma once
// The one conversion path from book bytes to HTML text: code page to UTF-8,
// with &, <, > (and on request ") replaced by entity references. No piece is
// ever cut: output ends before the first piece that does not fit whole.

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/code_page.h"

namespace tolvane {

// Output size that holds the escaped form of n input bytes in every case.
constexpr size_t escapedSize(size_t n) { return 6 * n + 1; }

// The entity reference that replaces a byte in HTML text, or nullptr when the
// byte stands for itself. The apostrophe is never replaced.
constexpr const char* htmlEntity(uint8_t byte, bool escapeQuotes) {
    switch (byte) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return escapeQuotes ? "&quot;" : nullptr;
        default: return nullptr;
    }
}

// Reads exactly length bytes (zero bytes are skipped); returns the output
// length without the terminator, which is always stored. Bytes of out behind
// the terminator are scratch space and may be overwritten.
size_t escapeHtml(const CodePage& codePage, const char* text, size_t length, char* out, size_t outSize,
                  bool escapeQuotes);

// The length of the longest start of text, at most limit bytes, that ends
// between two characters; used to escape a long text piece by piece without
// parting a lead byte from its trail byte. At least one character.
size_t wholeCharactersWithin(const CodePage& codePage, const char* text, size_t length, size_t limit);

// As escapeHtml for a zero-terminated text; a missing text gives "".
size_t escapeHtmlString(const CodePage& codePage, const char* text, char* out, size_t outSize, bool escapeQuotes);

// Escaped copy of a short text, for titles, index terms and other non-hot
// paths: quotes kept, output cut (between pieces) to escapedSize(260) - 1
// bytes, which always holds the first 260 input bytes.
std::string escapeHtmlShort(const CodePage& codePage, const char* text);

}  // namespace tolvane
