#pragma once
// UTF-8, the encoding of everything the program writes: one encoder for the
// code pages' tables, the pages' text, the search words and the tests that
// read pages back.

#include <string>

namespace tolvane {

// Writes the UTF-8 form of a code point (at most U+10FFFF) into out (at
// least 4 bytes) and returns its length; does not terminate it.
constexpr int writeUtf8(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

inline void appendUtf8(std::string& out, char32_t code) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(writeUtf8(code, bytes)));
}

}  // namespace tolvane
