#pragma once
// How much work one book may cause, in proportion to its size. Panels name
// their slots and bitmaps by number and offset, so a few bytes of a damaged
// or hostile book can name the same 64 KB slot or the same picture of many
// megabytes thousands of times over. A well-formed book decodes each slot
// once and its pictures in a small multiple of its size; the budget leaves
// such books far below their limits and keeps every other book's conversion
// time and output linear in its size.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tolvane {

class WorkBudget {
public:
    // Slot text bytes: every slot of the book four times over (the real
    // books seen so far name less slot text than their size), and one
    // largest slot for a book that is little more than its header.
    static constexpr uint64_t slotTextPerImageByte = 4;
    static constexpr uint64_t slotTextBase = 65536;
    // Bitmap work (pixel bytes, and the record bytes that decoding walks):
    // far beyond what compressed pictures expand to (the real books seen so
    // far stay below 16 times their size), and a few large pictures for a
    // small book.
    static constexpr uint64_t bitmapWorkPerImageByte = 256;
    static constexpr uint64_t bitmapWorkBase = uint64_t{8} << 20;
    // PNG bytes written for pictures shown again: a picture is decoded once
    // and each further showing writes its kept PNG file again, which costs
    // only the bytes written; but eight bytes of escape name a whole file.
    // The real books seen so far write at most half their size again; a
    // small book may still show a banner of a few kilobytes on hundreds of
    // panels.
    static constexpr uint64_t repeatedPngPerImageByte = 32;
    static constexpr uint64_t repeatedPngBase = uint64_t{4} << 20;

    // Without an image nothing is limited.
    WorkBudget() = default;
    explicit WorkBudget(size_t imageSize)
        : slotText_(slotTextPerImageByte * imageSize + slotTextBase),
          bitmapWork_(bitmapWorkPerImageByte * imageSize + bitmapWorkBase),
          repeatedPng_(repeatedPngPerImageByte * imageSize + repeatedPngBase) {}

    // Each take succeeds, and spends the amount, only when that much is left.
    bool takeSlotText(uint64_t bytes) { return take(slotText_, bytes); }
    bool takeBitmapWork(uint64_t bytes) { return take(bitmapWork_, bytes); }
    bool takeRepeatedPng(uint64_t bytes) { return take(repeatedPng_, bytes); }

private:
    static bool take(uint64_t& left, uint64_t amount) {
        if (amount > left) return false;
        left -= amount;
        return true;
    }

    uint64_t slotText_ = std::numeric_limits<uint64_t>::max();
    uint64_t bitmapWork_ = std::numeric_limits<uint64_t>::max();
    uint64_t repeatedPng_ = std::numeric_limits<uint64_t>::max();
};

}  // namespace tolvane
