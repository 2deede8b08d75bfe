#include "bitmap/lzw.h"

#include <gtest/gtest.h>

#include "captured_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lzw_encoder.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::LzwBitWriter;
using testing::LzwEncodeOptions;

using testing::CapturedConsole;

struct BlockResult {
    int result = -1;
    Bytes bytes;
    uint32_t bytesOutput = 0;
    uint8_t lastByte = 0;
    std::string console;
    uint32_t warnings = 0;
    unsigned corruptChains = 0;
    bool failed = false;
};

// The buffer a block is decoded into: how it starts, when it fails, and what
// it already holds.
struct BufferSpec {
    size_t firstCapacity = 65536;
    size_t limit = size_t{1} << 31;
    size_t heldBefore = 0;
};

BlockResult decodeBlock(const Bytes& block, uint64_t outputLimit = UINT64_MAX, LzwTables* tables = nullptr,
                        bool noTables = false, LzwDecoding decoding = LzwDecoding::copyRuns,
                        const BufferSpec& spec = {}) {
    std::unique_ptr<LzwTables> own = newLzwTables();
    if (!tables && !noTables) tables = own.get();
    CapturedConsole console;
    ConversionLog log;
    ByteBuffer buffer(spec.firstCapacity, spec.limit);
    buffer.appendRepeated('#', spec.heldBefore);
    BlockResult r;
    r.result = decodeLzwBlock(tables, block.data(), block.size(), buffer, outputLimit, r.bytesOutput, r.lastByte,
                              LzwReporting{console.console, log, LogLevel::quiet, &r.corruptChains}, decoding);
    if (buffer.data()) r.bytes.assign(buffer.data(), buffer.data() + buffer.length());
    r.failed = buffer.failed();
    r.console = console.text();
    r.warnings = log.stats.warnings;
    return r;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct CodeCase {
    const char* name;
    std::vector<uint32_t> codes;  // all 9 bits wide
    int dataLength;               // -1: just the bytes the codes take up
    std::string expected;
};

// A code is read when its own bits lie inside the block: the code starting at
// bit B of a block of n bytes is read if and only if B + width <= 8 * n. The
// zero bytes the reader pulls in past the end never make a code.
TEST(LzwDecoder, DecodesCodeSequences) {
    const CodeCase cases[] = {
        // 260 arrives while nextCode is 260: the previous string plus its own first byte.
        {"KwKwK: the last code ends at bit 36, inside 5 bytes", {65, 66, 258, 260}, 5, "ABABABA"},
        {"the last code runs past 4 bytes and is not read", {65, 66, 258, 260}, 4, "ABAB"},
        {"zero bytes inside the block are codes too", {65, 66, 258, 260}, 6, std::string("ABABABA\0", 8)},
        {"a code ending on the block's last bit is read", {65, 66, 67, 68, 69, 70, 71, 72}, 9, "ABCDEFGH"},
        {"a code ending one bit past the block's end is not read",
         {65, 66, 67, 68, 69, 70, 71, 72, 73},
         10,
         "ABCDEFGH"},
        {"one more byte holds it", {65, 66, 67, 68, 69, 70, 71, 72, 73}, 11, "ABCDEFGHI"},
        // Bits 18-23 of the cut code are 001000: read anyway they would give '@'.
        {"a code cut by the block's end is not read", {65, 66, 67}, 3, "AB"},
        {"the stream simply ends with the block", {65, 66, 258, 260}, -1, "ABABABA"},
        {"end code read from the data", {65, 66, 257, 67}, -1, "AB"},
        // After a clear 258 is the next free code again, so it is KwKwK, not "AB".
        {"clear restarts the table with a literal", {65, 66, 256, 67, 258}, -1, "ABCCC"},
        {"first code 256 is a literal", {256, 65}, -1, std::string("\0A", 2)},
        {"a first code above 255 gives its low byte", {300, 65}, -1, ",A"},
        {"any code above nextCode repeats the last string", {65, 66, 400}, -1, "ABBB"},
        {"one byte is too short for even one code", {65}, 1, ""},
        {"two bytes hold one code", {65}, 2, "A"},
        {"empty block", {}, -1, ""},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LzwBitWriter writer;
        for (uint32_t code : c.codes) writer.put(code, 9);
        Bytes block = writer.bytes();
        if (c.dataLength >= 0) block.resize(static_cast<size_t>(c.dataLength));
        BlockResult r = decodeBlock(block);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.bytes, text(c.expected));
        EXPECT_EQ(r.bytesOutput, c.expected.size());
        if (!c.expected.empty()) {
            EXPECT_EQ(r.lastByte, static_cast<uint8_t>(c.expected.back()));
        }
        EXPECT_EQ(r.console, "");
    }
}

// A stream of codes of every width, with what decoding it must give: after
// each code, the bit where the code ends and the number of bytes output so far.
struct WideningStream {
    Bytes block;
    Bytes expected;
    std::vector<size_t> codeEnds;
    std::vector<size_t> outputAfter;

    void put(LzwBitWriter& writer, uint32_t code, int width, std::initializer_list<uint8_t> output) {
        writer.put(code, width);
        expected.insert(expected.end(), output);
        codeEnds.push_back(writer.bitCount());
        outputAfter.push_back(expected.size());
    }
};

// Literal codes only, each adding a table entry: the widths must switch after
// code 254 (nextCode 511), 766 (1023) and 1790 (2047); code 3839 adds the last
// entry, 4095, after which the width stays 12 and nothing is added. No end
// code: the stream stops with the block.
WideningStream wideningStream() {
    auto literal = [](size_t k) { return static_cast<uint8_t>(k * 7 + 3); };
    auto widthOf = [](size_t k) { return k < 255 ? 9 : k < 767 ? 10 : k < 1791 ? 11 : 12; };
    WideningStream s;
    LzwBitWriter writer;
    for (size_t k = 1; k <= 3839; ++k) s.put(writer, literal(k), widthOf(k), {literal(k)});
    // Entry 4095: the string of code 3838 and the first byte of 3839.
    s.put(writer, 4095, 12, {literal(3838), literal(3839)});
    s.put(writer, 'x', 12, {'x'});
    s.put(writer, 256, 12, {});  // clear: back to 9 bits and a literal
    s.put(writer, 'y', 9, {'y'});
    s.put(writer, 258, 9, {'y', 'y'});
    s.block = writer.bytes();
    return s;
}

TEST(LzwDecoder, WidensCodesOneCodeEarly) {
    WideningStream s = wideningStream();
    ASSERT_EQ(s.block.size() * 8, s.codeEnds.back());  // the last code ends on the block's last bit
    BlockResult r = decodeBlock(s.block);
    EXPECT_EQ(r.bytes, s.expected);
    EXPECT_EQ(r.bytesOutput, s.expected.size());
    EXPECT_EQ(r.lastByte, 'y');
    EXPECT_EQ(r.console, "");
}

// The block cut after every one of its bytes: decoding ends after the last
// code whose bits all lie inside the cut block, whatever that code's width.
TEST(LzwDecoder, ReadsEveryCodeWhoseBitsLieInsideTheBlock) {
    WideningStream s = wideningStream();
    auto tables = newLzwTables();
    size_t codesRead = 0;
    for (size_t length = 0; length <= s.block.size(); ++length) {
        while (codesRead < s.codeEnds.size() && s.codeEnds[codesRead] <= 8 * length) ++codesRead;
        size_t outputLength = codesRead ? s.outputAfter[codesRead - 1] : 0;
        Bytes block(s.block.begin(), s.block.begin() + static_cast<std::ptrdiff_t>(length));
        BlockResult r = decodeBlock(block, UINT64_MAX, tables.get());
        ASSERT_EQ(r.bytes, Bytes(s.expected.begin(), s.expected.begin() + static_cast<std::ptrdiff_t>(outputLength)))
            << length << " bytes, " << codesRead << " codes";
        ASSERT_EQ(r.bytesOutput, outputLength);
    }
    EXPECT_EQ(codesRead, s.codeEnds.size());
}

TEST(LzwDecoder, StopsAtTheOutputLimit) {
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 13);
    BlockResult r = decodeBlock(testing::lzwEncode(data), 100);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.bytes, Bytes(data.begin(), data.begin() + 100));
    EXPECT_EQ(r.bytesOutput, 100u);
    EXPECT_EQ(r.lastByte, data[99]);
}

TEST(LzwDecoder, StopsWhenTheBufferFails) {
    Bytes data(100, 'q');
    Bytes block = testing::lzwEncode(data);
    auto tables = newLzwTables();
    CapturedConsole console;
    ConversionLog log;
    ByteBuffer buffer(4, 10);
    uint32_t bytesOutput = 0;
    uint8_t lastByte = 0;
    EXPECT_EQ(decodeLzwBlock(tables.get(), block.data(), block.size(), buffer, UINT64_MAX, bytesOutput, lastByte,
                             LzwReporting{console.console, log, LogLevel::quiet}),
              1);
    EXPECT_TRUE(buffer.failed());
    EXPECT_LT(buffer.length(), data.size());
    EXPECT_EQ(bytesOutput, buffer.length());
    EXPECT_EQ(lastByte, 'q');
}

TEST(LzwDecoder, WithoutTablesWarnsAndDecodesNothing) {
    BlockResult r = decodeBlock(testing::lzwEncode(text("ABC")), UINT64_MAX, nullptr, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.warnings, 1u);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.bytesOutput, 0u);
}

// Crafted codes make entry 259 point at 261 and 261 back at 259: expanding
// 259 must stop at the stack's size, say so, and decoding must go on.
TEST(LzwDecoder, CutsALoopingPrefixChain) {
    LzwBitWriter writer;
    for (uint32_t code : {65u, 261u, 66u, 259u, 67u, 259u, 68u}) writer.put(code, 9);
    BlockResult r = decodeBlock(writer.bytes());
    EXPECT_EQ(r.console, "Error during LZW code expansion.\n");
    EXPECT_EQ(r.corruptChains, 1u);
    EXPECT_EQ(r.bytes.size(), 1u + 2 + 1 + 3 + 1 + kLzwStackSize + 1);
    EXPECT_EQ(r.lastByte, 'D');
}

// Tables reused from block to block read as if freshly zeroed. 500 arrives as
// a KwKwK code and becomes the prefix of entry 259; expanding 259 then reads
// entry 500, which this block never wrote.
TEST(LzwDecoder, ReusedTablesStartEmpty) {
    auto tables = newLzwTables();
    Bytes big(5000);
    std::mt19937 random(7);
    for (uint8_t& b : big) b = static_cast<uint8_t>(random() % 5);
    EXPECT_EQ(decodeBlock(testing::lzwEncode(big), UINT64_MAX, tables.get()).bytes, big);

    LzwBitWriter writer;
    for (uint32_t code : {65u, 500u, 66u, 259u}) writer.put(code, 9);
    Bytes block = writer.bytes();
    Bytes expected = text(std::string("AAAB\0\0B", 7));
    EXPECT_EQ(decodeBlock(block, UINT64_MAX, tables.get()).bytes, expected);
    EXPECT_EQ(decodeBlock(block).bytes, expected);
}

struct RoundTripCase {
    const char* name;
    Bytes data;
};

std::vector<RoundTripCase> roundTripCases() {
    std::mt19937 random(12345);
    auto randomBytes = [&](size_t n, unsigned alphabet) {
        Bytes b(n);
        for (uint8_t& x : b) x = static_cast<uint8_t>(random() % alphabet);
        return b;
    };
    Bytes ramp(20000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>((i / 7) ^ (i % 5));
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"ABABABA", text("ABABABA")},
        {"one byte repeated", Bytes(10000, 'a')},
        {"random, table fills several times", randomBytes(70000, 256)},
        {"random, small alphabet", randomBytes(50000, 3)},
        {"structured", ramp},
    };
}

// Blocks hold just the bytes their codes take up, with or without an end code.
TEST(LzwRoundTrip, EncoderOutputDecodesExactly) {
    LzwEncodeOptions frozenTable;
    frozenTable.clearWhenFull = false;
    LzwEncodeOptions noEndCode;
    noEndCode.writeEndCode = false;
    for (const RoundTripCase& c : roundTripCases()) {
        for (const LzwEncodeOptions& options : {LzwEncodeOptions{}, frozenTable, noEndCode}) {
            SCOPED_TRACE(std::string(c.name) + (options.clearWhenFull ? "" : ", full table kept") +
                         (options.writeEndCode ? "" : ", no end code"));
            BlockResult r = decodeBlock(testing::lzwEncode(c.data, options));
            EXPECT_EQ(r.bytes, c.data);
            EXPECT_EQ(r.bytesOutput, c.data.size());
            EXPECT_EQ(r.console, "");
        }
    }
}

TEST(LzwRoundTrip, ClearCodesOnRequestAndWhenFull) {
    Bytes data = roundTripCases()[4].data;  // random 70000 bytes
    testing::LzwEncoder encoder;
    encoder.clear();  // before the first byte: nothing to clear
    encoder.write(data.data(), 1000);
    encoder.clear();
    encoder.clear();  // right after a clear the decoder would take it for a literal
    encoder.write(data.data() + 1000, data.size() - 1000);
    Bytes block = encoder.finish();
    EXPECT_GE(encoder.clearCodesWritten(), 3u);
    EXPECT_EQ(decodeBlock(block).bytes, data);
}

// A block cut short loses only its end: what it outputs is the data's
// beginning. Without an end code the last byte always holds bits of the last
// data code, so losing it loses data.
TEST(LzwRoundTrip, BlocksCutShortLoseOnlyTheirEnd) {
    LzwEncodeOptions noEndCode;
    noEndCode.writeEndCode = false;
    for (const RoundTripCase& c : roundTripCases()) {
        if (c.data.empty()) continue;
        for (const LzwEncodeOptions& options : {LzwEncodeOptions{}, noEndCode}) {
            Bytes block = testing::lzwEncode(c.data, options);
            for (size_t cut : {1u, 2u, 3u}) {
                if (cut > block.size()) continue;
                SCOPED_TRACE(std::string(c.name) + (options.writeEndCode ? "" : ", no end code") + ", " +
                             std::to_string(cut) + " bytes cut");
                BlockResult r = decodeBlock(Bytes(block.begin(), block.end() - static_cast<std::ptrdiff_t>(cut)));
                ASSERT_LE(r.bytes.size(), c.data.size());
                EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), c.data.begin()));
                if (!options.writeEndCode) {
                    EXPECT_LT(r.bytes.size(), c.data.size());
                }
            }
        }
    }
}

// Copy runs keep the decoder's state in locals and hand anything unusual to
// the plain path. Sound, damaged and random blocks, under output limits and
// in buffers that grow, fail or already hold bytes, must decode exactly as
// they do code by code.
TEST(LzwDecoder, CopyRunsDecodeAsCodeByCode) {
    std::mt19937 random(2024);
    std::vector<std::pair<std::string, Bytes>> blocks;
    for (const RoundTripCase& c : roundTripCases()) {
        Bytes sound = testing::lzwEncode(c.data);
        blocks.push_back({c.name, sound});
        if (sound.empty()) continue;
        for (int flips : {1, 4, 40}) {
            Bytes damaged = sound;
            for (int i = 0; i < flips; ++i)
                damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            blocks.push_back({std::string(c.name) + ", " + std::to_string(flips) + " bits flipped", damaged});
        }
    }
    for (int i = 0; i < 20; ++i) {
        Bytes noise(200 + random() % 4000);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        blocks.push_back({"noise " + std::to_string(i), noise});
    }
    const std::vector<std::pair<std::string, BufferSpec>> buffers = {
        {"roomy buffer", {}},
        {"buffer growing from 1 byte", {1, size_t{1} << 31, 0}},
        {"buffer failing at 3000 bytes", {64, 3000, 0}},
        {"buffer holding 777 bytes", {1000, size_t{1} << 31, 777}},
    };
    for (const auto& [name, block] : blocks) {
        const uint64_t full = decodeBlock(block, UINT64_MAX, nullptr, false, LzwDecoding::codeByCode).bytesOutput;
        for (uint64_t limit : {uint64_t{UINT64_MAX}, full, full / 2 + 1, uint64_t{1}, uint64_t{0}}) {
            for (const auto& [bufferName, spec] : buffers) {
                SCOPED_TRACE(name + ", limit " + std::to_string(limit) + ", " + bufferName);
                BlockResult plain = decodeBlock(block, limit, nullptr, false, LzwDecoding::codeByCode, spec);
                BlockResult runs = decodeBlock(block, limit, nullptr, false, LzwDecoding::copyRuns, spec);
                ASSERT_EQ(runs.bytes, plain.bytes);
                ASSERT_EQ(runs.bytesOutput, plain.bytesOutput);
                ASSERT_EQ(runs.lastByte, plain.lastByte);
                ASSERT_EQ(runs.console, plain.console);
                ASSERT_EQ(runs.corruptChains, plain.corruptChains);
                ASSERT_EQ(runs.failed, plain.failed);
            }
        }
    }
}

}  // namespace
}  // namespace tolvane
