/*
 * Gathers the words of an address in state.webAddress and later writes them as a link or as plain
 * text. The prefix check is only a first guess: "httpd" passes it too, and flushWebAddress decides
 * on the complete text. Nothing here sets active, so the caller must do so, or the flush returns
 * at once. The flush sets the length back to 0, which lets the next capture append from the start
 * of the buffer.
 */
#include "render/web_address.h"

#include <cstring>
#include <string>

#include "text/code_page.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must already be lower case, as only the word is lowered.
bool startsWithIgnoringCase(std::string_view word, std::string_view prefix) {
    if (word.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowered(word[i]) != prefix[i]) return false;
    return true;
}

bool isForbidden(unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("<>\"'`{}|\\^", c) != nullptr; }

// strchr also finds the zero that ends its list, so a zero byte is ruled out first.
bool isTrailing(char c) { return c != '\0' && std::strchr(".,;:!?)]'", c) != nullptr; }

bool isLink(std::string_view address) {
    if (address.size() < 8) return false;
    return address.find("://") != std::string_view::npos || address.substr(0, 4) == "www." ||
        address.substr(0, 7) == "mailto:";
}

// In a DBCS page the last byte may be the trail byte of a character, which
// is no punctuation whatever its value.
bool endsInPair(const CodePage& codePage, const char* text, size_t length) {
    if (!codePage.isDoubleByte()) return false;
    // A trail byte can't be recognised from behind, so the characters are walked from the start;
    // last ends as the offset of the final one.
    size_t last = 0;
    for (size_t i = 0; i < length; i += codePage.characterAt(text, length, i).length) last = i;
    return length - last == 2;
}

}  // namespace

bool startsWithWebPrefix(std::string_view word) {
    // Most words fail at their first letter; only h, f, w and m can start one.
    if (word.size() < 3) return false;
    char first = lowered(word[0]);
    if (first != 'h' && first != 'f' && first != 'w' && first != 'm') return false;
    static const char* const prefixes[] = {"http", "https", "ftp", "www.", "mailto"};
    for (const char* prefix : prefixes)
        if (startsWithIgnoringCase(word, prefix)) return true;
    return false;
}

bool isWebAddressWord(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (isForbidden(static_cast<unsigned char>(c))) return false;
    return true;
}

bool appendToWebAddress(PanelState& state, std::string_view word) {
    // The >= keeps a byte for the terminating zero; a refused word leaves the buffer as it was.
    if (state.webAddress.length + word.size() >= sizeof state.webAddress.text) return false;
    std::memcpy(state.webAddress.text + state.webAddress.length, word.data(), word.size());
    state.webAddress.length += static_cast<unsigned>(word.size());
    state.webAddress.text[state.webAddress.length] = '\0';
    return true;
}

void flushWebAddress(RenderContext& ctx, PanelState& state) {
    if (!state.webAddress.active) return;
    state.webAddress.active = false;
    size_t length = state.webAddress.length;
    size_t tailLength = 0;
    // Punctuation beyond 15 characters stays in the address.
    while (length > 0 && isTrailing(state.webAddress.text[length - 1]) && tailLength < 15 &&
           !endsInPair(ctx.codePage, state.webAddress.text, length)) {
        --length;
        ++tailLength;
    }
    std::string_view address(state.webAddress.text, length);
    std::string_view tail(state.webAddress.text + length, tailLength);
    state.webAddress.length = 0;
    if (isLink(address)) {
        char escaped[escapedSize(320)];
        escapeHtml(ctx.codePage, address.data(), address.size(), escaped, sizeof escaped, true);
        std::string tag = "<A CLASS=\"weblink\" HREF=\"";
        if (address.substr(0, 4) == "www.") tag += "http://";
        tag += escaped;
        tag += "\">";
        writeMarkup(ctx.out, tag, &state);
        writeText(ctx.out, address.data(), address.size(), &state);
        writeMarkup(ctx.out, "</A>", &state);
    } else {
        writeText(ctx.out, address.data(), address.size(), &state);
    }
    if (!tail.empty()) writeText(ctx.out, tail.data(), tail.size(), &state);
    // Cleared last, because address and tail are views into this buffer.
    state.webAddress.text[0] = '\0';
}

}  // namespace tolvane
