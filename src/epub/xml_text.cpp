/*
 * Turns arbitrary bytes into text an XML document can hold. Escaping and plain cleaning share one
 * loop, which copies whole valid UTF-8 sequences and replaces what fails the check; a flag decides
 * whether markup characters become references. The identifier and percent helpers work byte by
 * byte and do not check UTF-8, so decoded text still needs one of the cleaning functions before it
 * goes into XML.
 */
#include "epub/xml_text.h"

#include <cstdint>

namespace tolvane {

namespace {

// The length of the UTF-8 sequence at text[i] when it is a whole, shortest
// one of a character XML allows; 0 otherwise.
size_t validSequence(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    // Continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1, which could only start
    // overlong forms, get length 0.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Smallest code for each length, indexed by the length. E0 80 AF decodes to 0x2F, below 0x800,
    // so it is refused as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return length;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

std::string cleaned(std::string_view text, bool escape) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const char* entity = !escape ? nullptr
            : c == '&'               ? "&amp;"
            : c == '<'               ? "&lt;"
            : c == '>'               ? "&gt;"
            : c == '"'               ? "&quot;"
                                     : nullptr;
        if (entity) {
            out += entity;
            ++i;
            continue;
        }
        const size_t length = validSequence(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so valid text right after a bad byte is kept. A surrogate
            // written as ED A0 80 therefore becomes three U+FFFD.
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

std::string xmlEscaped(std::string_view text) { return cleaned(text, true); }

// The input already holds references; escaping it again would turn "&amp;" into "&amp;amp;".
std::string validCharacters(std::string_view escapedText) { return cleaned(escapedText, false); }

// Works on bytes, so a two-byte character becomes "__". Different names can give the same result:
// "a b" and "a/b" both become "a_b".
std::string identifierPart(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.';
        if (!plain) c = '_';
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" among the last two characters is copied.
        // Decoding runs once: "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace tolvane
