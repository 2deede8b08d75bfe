// Fuzz target: the XHTML normaliser on any HTML. The input's first byte says
// where the rest is cut in two, so that tags and references also arrive in
// pieces; the fragment is ended and a second one written after it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/xhtml_normaliser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* html = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const size_t cut = length ? data[0] % (length + 1) : 0;
    std::string out;
    tolvane::XhtmlNormaliser normaliser(out, 1 + data[0] % 64);
    normaliser.write(html, cut);
    normaliser.write(html + cut, length - cut);
    normaliser.finish();
    normaliser.write(html, cut);
    normaliser.finish();
    return 0;
}
