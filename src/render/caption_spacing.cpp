#include "render/caption_spacing.h"

#include <cstdint>

#include "text/code_page.h"

namespace tolvane {

namespace {

bool isLetterOrDigit(const CodePage& codePage, uint8_t byte) {
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return true;
    uint16_t c = codePage.toUnicode(byte);
    // Latin letters with marks, then the alphabetic scripts up to Greek
    // Extended; the multiplication and division signs are no letters.
    if (c >= 0x00C0 && c <= 0x024F) return c != 0x00D7 && c != 0x00F7;
    return c >= 0x0370 && c <= 0x1FFF;
}

// A word of letters and digits only: two of them side by side without a
// blank were two words of the text run together.
bool isAlphanumeric(const CodePage& codePage, std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!isLetterOrDigit(codePage, static_cast<uint8_t>(c))) return false;
    return true;
}

bool isInnerPunctuation(std::string_view word) { return word == "." || word == "'"; }

// One item of the line as the reader would see it with a starting state.
struct SeenWord {
    bool blankBefore = false;
    bool alphanumeric = false;
    bool innerPunctuation = false;
    bool present = false;
};

// Misreadings of the line when it starts with the given spacing: words run
// together, and names split at a full stop or an apostrophe ("alp . exe",
// "User ' s").
unsigned misreadings(const RenderContext& ctx, const SlotRecord& slot, size_t from, bool spacing) {
    unsigned count = 0;
    bool pending = false;
    SeenWord before2, before1;
    auto see = [&](const SeenWord& word) {
        if (word.present && before1.present && word.alphanumeric && before1.alphanumeric && !word.blankBefore) ++count;
        if (word.present && word.alphanumeric && word.blankBefore && before1.innerPunctuation && before1.blankBefore &&
            before2.alphanumeric)
            ++count;
        before2 = before1;
        before1 = word;
    };
    for (size_t p = from; p < slot.textLength;) {
        uint8_t b = slot.text[p];
        if (b == 0xFA || b == 0xFD) break;
        if (b == 0xFF) {
            if (p + 2 >= slot.textLength) break;
            uint8_t code = slot.text[p + 2];
            if (code == 0x0B || code == 0x0C || code == 0x1A || code == 0x1B) break;
            see(SeenWord{});  // an escape stands between the words around it
            unsigned length = slot.text[p + 1] < 2 ? 2 : slot.text[p + 1];
            p += length + 1u;
            continue;
        }
        if (b == 0xFC) {
            spacing = !spacing;
        } else if (b == 0xFE) {
            see(SeenWord{});
            pending = spacing;
        } else if (b < 0xFA) {
            const std::string_view* word = slot.word(ctx.book, b);
            if (word) {
                see(SeenWord{pending, isAlphanumeric(ctx.codePage, *word), isInnerPunctuation(*word), true});
                pending = spacing;
            }
        }
        ++p;
    }
    return count;
}

}  // namespace

bool lineStartsSpaced(const RenderContext& ctx, const SlotRecord& slot, size_t from, bool undecided) {
    if (ctx.codePage.isDoubleByte()) return undecided;
    unsigned spaced = misreadings(ctx, slot, from, true);
    unsigned unspaced = misreadings(ctx, slot, from, false);
    if (spaced == unspaced) return undecided;
    return spaced < unspaced;
}

}  // namespace tolvane
