#include "bitmap/lzw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "lzw_encoder.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::LzwBitWriter;
using testing::LzwEncodeOptions;
using testing::lzwBytesToRead;

// Console output kept in memory.
class CapturedConsole {
public:
    CapturedConsole() : file_(open_memstream(&text_, &length_)), console(file_) {}
    ~CapturedConsole() {
        std::fclose(file_);
        std::free(text_);
    }
    std::string text() {
        std::fflush(file_);
        return std::string(text_, length_);
    }

private:
    char* text_ = nullptr;
    size_t length_ = 0;
    std::FILE* file_;

public:
    Console console;
};

struct BlockResult {
    int result = -1;
    Bytes bytes;
    uint32_t bytesOutput = 0;
    uint8_t lastByte = 0;
    std::string console;
    uint32_t warnings = 0;
};

BlockResult decodeBlock(const Bytes& block, uint64_t outputLimit = UINT64_MAX, LzwTables* tables = nullptr,
                        bool noTables = false) {
    std::unique_ptr<LzwTables> own = newLzwTables();
    if (!tables && !noTables) tables = own.get();
    CapturedConsole console;
    ConversionLog log;
    ByteBuffer buffer;
    BlockResult r;
    r.result = decodeLzwBlock(tables, block.data(), block.size(), buffer, outputLimit, r.bytesOutput, r.lastByte,
                              LzwReporting{console.console, log, 0});
    if (buffer.data()) r.bytes.assign(buffer.data(), buffer.data() + buffer.length());
    r.console = console.text();
    r.warnings = log.stats.warnings;
    return r;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct CodeCase {
    const char* name;
    std::vector<uint32_t> codes;  // all 9 bits wide
    size_t dataLength;            // 0: just enough for the last code to be read
    std::string expected;
};

TEST(LzwDecoder, DecodesCodeSequences) {
    const CodeCase cases[] = {
        // 260 arrives while nextCode is 260: the previous string plus its own first byte.
        {"KwKwK with room for the look-ahead", {65, 66, 258, 260}, 7, "ABABABA"},
        {"last code without look-ahead is dropped", {65, 66, 258, 260}, 6, "ABAB"},
        {"end code read from the data", {65, 66, 257, 67}, 0, "AB"},
        // After a clear 258 is the next free code again, so it is KwKwK, not "AB".
        {"clear restarts the table with a literal", {65, 66, 256, 67, 258}, 0, "ABCCC"},
        {"first code 256 is a literal", {256, 65}, 0, std::string("\0A", 2)},
        {"a first code above 255 gives its low byte", {300, 65}, 0, ",A"},
        {"any code above nextCode repeats the last string", {65, 66, 400}, 0, "ABBB"},
        {"too short for even one code", {65}, 3, ""},
        {"empty block", {}, 0, ""},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LzwBitWriter writer;
        size_t lastStart = 0;
        for (uint32_t code : c.codes) {
            lastStart = writer.bitCount();
            writer.put(code, 9);
        }
        size_t length = c.dataLength ? c.dataLength : (c.codes.empty() ? 0 : lzwBytesToRead(lastStart));
        Bytes block = writer.bytes(length);
        block.resize(length);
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

// Literal codes only, each adding a table entry: the widths must switch after
// code 254 (nextCode 511), 766 (1023) and 1790 (2047); code 3839 adds the last
// entry, 4095, after which the width stays 12 and nothing is added.
TEST(LzwDecoder, WidensCodesOneCodeEarly) {
    auto literal = [](size_t k) { return static_cast<uint8_t>(k * 7 + 3); };
    auto widthOf = [](size_t k) { return k < 255 ? 9 : k < 767 ? 10 : k < 1791 ? 11 : 12; };
    LzwBitWriter writer;
    Bytes expected;
    for (size_t k = 1; k <= 3839; ++k) {
        writer.put(literal(k), widthOf(k));
        expected.push_back(literal(k));
    }
    writer.put(4095, 12);  // entry 4095: the string of code 3838 and the first byte of 3839
    expected.push_back(literal(3838));
    expected.push_back(literal(3839));
    writer.put('x', 12);
    expected.push_back('x');
    writer.put(256, 12);  // clear: back to 9 bits and a literal
    writer.put('y', 9);
    size_t lastStart = writer.bitCount();
    writer.put(258, 9);
    expected.push_back('y');
    expected.push_back('y');
    expected.push_back('y');

    BlockResult r = decodeBlock(writer.bytes(lzwBytesToRead(lastStart)));
    EXPECT_EQ(r.bytes, expected);
    EXPECT_EQ(r.bytesOutput, expected.size());
    EXPECT_EQ(r.lastByte, 'y');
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
                             LzwReporting{console.console, log, 0}),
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
    size_t lastStart = writer.bitCount() - 9;
    BlockResult r = decodeBlock(writer.bytes(lzwBytesToRead(lastStart)));
    EXPECT_EQ(r.console, "Error during LZW code expansion.\n");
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
    Bytes block = writer.bytes(lzwBytesToRead(27));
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

// Without padding the decoder drops the last code or two, like the books' own
// blocks: what it outputs is still the data's beginning.
TEST(LzwRoundTrip, UnpaddedBlocksLoseOnlyTheirEnd) {
    LzwEncodeOptions unpadded;
    unpadded.padForLookAhead = false;
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        BlockResult r = decodeBlock(testing::lzwEncode(c.data, unpadded));
        ASSERT_LE(r.bytes.size(), c.data.size());
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), c.data.begin()));
    }
}

}  // namespace
}  // namespace tolvane
