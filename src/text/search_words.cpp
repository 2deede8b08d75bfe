/*
 * Cuts UTF-8 text into search words, folding each character through lookup tables on the way.
 * nextSearchWord decodes one character at a time, folds it, then decides whether it extends the
 * word, ends it or is a word by itself. The position is the only state carried between calls, so a
 * caller starts at 0 and passes the same variable again until the result is false.
 */
#include "text/search_words.h"

#include <algorithm>

#include "text/search_tables.h"
#include "text/utf8.h"

namespace tolvane {

namespace {

// Decodes the UTF-8 character at text[at]; a broken sequence is one
// character U+FFFD of one byte.
char32_t decodeAt(std::string_view text, size_t& at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh
        // and can still belong to a word.
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += length;
    return code;
}

bool isWordCharacter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (c > 0xFFFF) return false;
    const auto& ranges = search_tables::wordRanges;
    // Finds the first range that begins after c; only the range before it can hold c, which needs
    // a sorted table without overlaps.
    auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                  [](char32_t code, const search_tables::Range& r) { return code < r.first; });
    return after != std::begin(ranges) && c <= (after - 1)->last;
}

// The scripts the site script matches anywhere, not at word starts only.
bool isUnspaced(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F);
}

}  // namespace

char32_t foldForSearch(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    if (c > 0xFFFF) return c;
    const auto& folds = search_tables::folds;
    auto found = std::lower_bound(std::begin(folds), std::end(folds), c,
                                  [](const search_tables::Fold& f, char32_t code) { return f.from < code; });
    return found != std::end(folds) && found->from == c ? found->to : c;
}

bool nextSearchWord(std::string_view text, size_t& at, std::string& out) {
    out.clear();
    while (at < text.size()) {
        size_t start = at;
        char32_t c = foldForSearch(decodeAt(text, at));
        if (!isWordCharacter(c)) {
            if (!out.empty()) return true;
            continue;
        }
        if (isUnspaced(c)) {
            if (!out.empty()) {
                // Without the step back this character would be lost, as the next call would start
                // behind it.
                at = start;  // the word before it ends here
                return true;
            }
            appendUtf8(out, c);
            return true;
        }
        appendUtf8(out, c);
    }
    return !out.empty();
}

}  // namespace tolvane
