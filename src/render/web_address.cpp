#include "render/web_address.h"

#include <cstring>
#include <string>

#include "text/html_escape.h"

namespace tolvane {

namespace {

char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view word, std::string_view prefix) {
    if (word.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowered(word[i]) != prefix[i]) return false;
    return true;
}

bool isForbidden(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("<>\"'`{}|\\^", c) != nullptr;
}

bool isTrailing(char c) { return c != '\0' && std::strchr(".,;:!?)]'", c) != nullptr; }

bool isLink(std::string_view address) {
    if (address.size() < 8) return false;
    return address.find("://") != std::string_view::npos || address.substr(0, 4) == "www." ||
           address.substr(0, 7) == "mailto:";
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
    if (state.webAddressLength + word.size() >= sizeof state.webAddress) return false;
    std::memcpy(state.webAddress + state.webAddressLength, word.data(), word.size());
    state.webAddressLength += static_cast<unsigned>(word.size());
    state.webAddress[state.webAddressLength] = '\0';
    return true;
}

void flushWebAddress(RenderContext& ctx, PanelState& state) {
    if (!state.webAddressActive) return;
    state.webAddressActive = false;
    size_t length = state.webAddressLength;
    size_t tailLength = 0;
    while (length > 0 && isTrailing(state.webAddress[length - 1]) && tailLength < 15) {
        --length;
        ++tailLength;
    }
    std::string_view address(state.webAddress, length);
    std::string_view tail(state.webAddress + length, tailLength);
    state.webAddressLength = 0;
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
    state.webAddress[0] = '\0';
}

}  // namespace tolvane
