// Fuzz target: LZW blocks. The input's first byte says how many blocks its
// remaining bytes are split into (1 to 4) and whether the output is limited;
// the blocks are decoded in turn with the same code tables, as the blocks of
// one bitmap are. Then the same bytes go through the test encoder and must
// decode back to exactly themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bitmap/lzw.h"
#include "lzw_encoder.h"

namespace {

using tolvane::testing::Bytes;

struct Quiet {
    Quiet() : file(std::fopen("/dev/null", "w")), console(file) {
        if (!file) std::abort();
    }
    ~Quiet() { std::fclose(file); }
    std::FILE* file;
    tolvane::Console console;
    tolvane::ConversionLog log;
};

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeBlocks(tolvane::LzwTables* tables, const uint8_t* data, size_t size, size_t blocks, uint64_t limit,
                  Quiet& quiet) {
    tolvane::LzwReporting reporting{quiet.console, quiet.log, tolvane::LogLevel::veryVerbose};
    size_t blockLength = size / blocks;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* block = data + b * blockLength;
        size_t length = b + 1 == blocks ? size - b * blockLength : blockLength;
        tolvane::ByteBuffer buffer(64);
        uint32_t bytesOutput = 0;
        uint8_t lastByte = 0xA5;
        check(tolvane::decodeLzwBlock(tables, block, length, buffer, limit, bytesOutput, lastByte, reporting) == 1);
        check(bytesOutput == buffer.length() && bytesOutput <= limit);
        check(bytesOutput == 0 ? lastByte == 0xA5 : lastByte == buffer.data()[bytesOutput - 1]);
    }
}

void checkRoundTrip(tolvane::LzwTables* tables, const Bytes& original, uint8_t mode, Quiet& quiet) {
    tolvane::testing::LzwEncodeOptions options;
    options.writeEndCode = mode & 0x10;
    options.clearWhenFull = mode & 0x20;
    Bytes block = tolvane::testing::lzwEncode(original, options);
    tolvane::LzwReporting reporting{quiet.console, quiet.log, tolvane::LogLevel::quiet};
    tolvane::ByteBuffer buffer(64);
    uint32_t bytesOutput = 0;
    uint8_t lastByte = 0;
    tolvane::decodeLzwBlock(tables, block.data(), block.size(), buffer, UINT64_MAX, bytesOutput, lastByte, reporting);
    check(bytesOutput == original.size());
    for (size_t i = 0; i < original.size(); ++i) check(buffer.data()[i] == original[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Quiet quiet;
    std::unique_ptr<tolvane::LzwTables> tables = tolvane::newLzwTables();
    const uint8_t mode = data[0];
    const size_t blocks = 1 + (mode & 0x03);
    // A limit cuts the output short in the middle of a string now and then.
    const uint64_t limit = (mode & 0x04) ? (mode >> 3) * 37u : UINT64_MAX;
    decodeBlocks(tables.get(), data + 1, size - 1, blocks, limit, quiet);
    checkRoundTrip(tables.get(), Bytes(data + 1, data + size), mode, quiet);
    return 0;
}
