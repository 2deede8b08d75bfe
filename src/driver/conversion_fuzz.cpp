// Fuzz target: the whole conversion of one book. The input is the book's file
// image; it is converted in a directory run beside a fixed second book, so
// that the cross-book index reads it too and its links can lead somewhere;
// its e-book is written too.

#include <cstddef>
#include <cstdint>

#include "fuzz_books.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tolvane::testing;
    static const Bytes partner = fuzzPartnerBook();
    convertInThrowawayFolder({{"fuzz.inf", Bytes(data, data + size)}, {fuzzPartnerFileName, partner}},
                             {"-F", "-T", "-V", "-E"});
    return 0;
}
