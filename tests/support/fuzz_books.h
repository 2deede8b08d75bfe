#pragma once
// The fixed books that the fuzz targets convert around their input, shared
// with the program that writes their seed corpora, and the in-process run of
// the converter in a throwaway folder that both conversion targets use.

#include <cstdint>
#include <string>
#include <vector>

#include "book_builder.h"

namespace tolvane::testing {

// The second book of every fuzzed directory run: titled panels with resource
// numbers, so that links of the fuzzed book can lead into it.
Bytes fuzzPartnerBook();
inline constexpr const char* fuzzPartnerFileName = "partner.inf";

// The words of the fuzzed slot's local dictionary: a text byte n below their
// count stands for word n. Box characters, web addresses, markup characters
// and the bytes that mark markup inside a captured block are among them.
const std::vector<std::string>& panelFuzzWords();

// The panel target's book: slotText is the only slot of panel 0; further
// panels, fonts, databases, an index, resource numbers and three bitmaps
// (at offsets panelFuzzBitmapOffsets()) give its escapes something to name.
Bytes panelFuzzBook(const Bytes& slotText);
const std::vector<uint32_t>& panelFuzzBitmapOffsets();

// The options of a panel input, chosen by its first byte.
std::vector<std::string> panelFuzzOptions(uint8_t selector);

struct NamedBook {
    std::string fileName;
    Bytes image;
};

// Converts the books as one directory run with the options, in a fresh
// temporary folder that is removed afterwards; the console goes to the null
// device. Aborts (so that the fuzzer records the input) when the run ends in
// another directory than it started in, when it creates anything outside the
// output folders of the books, when a page or PNG file it wrote is cut short,
// or when its exit code is not 0.
void convertInThrowawayFolder(const std::vector<NamedBook>& books, const std::vector<std::string>& options);

}  // namespace tolvane::testing
