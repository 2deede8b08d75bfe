/*
 * Percent-encodes a name byte by byte, so a UTF-8 character of several bytes becomes several
 * escapes.
 */
#include "text/url.h"

namespace tolvane {

static bool isUrlSafe(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/': return true;
        // '%' ends up here too, so a name that already holds %20 comes out with %2520.
        default: return false;
    }
}

std::string encodeUrlPath(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (isUrlSafe(c)) {
            out += ch;
        } else {
            out += '%';
            // High half of the byte first: a blank, 0x20, becomes %20.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace tolvane
