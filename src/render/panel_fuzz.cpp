// Fuzz target: the text of one panel. The input's first byte chooses the
// options, the rest is the text of the only slot of panel 0 in a small fixed
// book, whose local dictionary gives every byte below 0xFA a word. The book is
// converted in-process beside the fixed second book of the conversion target.

#include <cstddef>
#include <cstdint>

#include "fuzz_books.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tolvane::testing;
    if (size == 0 || size > 0x10000) return 0;  // a slot holds at most 65535 bytes
    static const Bytes partner = fuzzPartnerBook();
    Bytes book = panelFuzzBook(Bytes(data + 1, data + size));
    convertInThrowawayFolder({{"panel.inf", book}, {fuzzPartnerFileName, partner}}, panelFuzzOptions(data[0]));
    return 0;
}
