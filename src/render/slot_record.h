#pragma once
// One slot's text and local dictionary, located in the book image, so that
// the decoder and the readers that look ahead in a slot share one view.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "book/book.h"

namespace tolvane {

struct SlotRecord {
    const uint8_t* text = nullptr;
    size_t textLength = 0;
    const uint8_t* localDict = nullptr;
    size_t localDictCount = 0;

    // The dictionary word of a word code, or nullptr when the code lies
    // outside the local or the book's dictionary.
    const std::string_view* word(const Book& book, uint8_t code) const {
        if (code >= localDictCount) return nullptr;
        uint16_t w = static_cast<uint16_t>(localDict[2 * code] | (localDict[2 * code + 1] << 8));
        if (w >= book.header.dictCount || w >= book.words.size()) return nullptr;
        return &book.words[w];
    }
};

}  // namespace tolvane
