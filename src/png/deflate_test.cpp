/*
 * Checks the compressor from three sides: byte for byte against a slow reference matcher, token by
 * token through a small decoder, and through zlib's inflate. Seeded generators build the inputs,
 * `deflate` compresses one with default settings, and `decodeFixedBlock` turns the result into
 * tokens, which `expand` turns back into bytes and `tokenAt` looks up by input position. The
 * reference encoder and the decoder share the length and distance tables, so a wrong entry there
 * could cancel out between them; zlib shares nothing with either. The tests with kept tables run
 * their cases in order on the same `DeflateTables`, so later cases meet tables that earlier ones
 * have used.
 */
#include "png/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Inputs --------------------------------------------------------------

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The standard fixes the output of mt19937, so a seed gives the same bytes on any platform.
// `alphabet` must not be 0, since it is the divisor. A small one makes three-byte groups recur
// often: with 2 symbols there are just 8 different groups, so the hash chains grow long.
Bytes randomBytes(size_t count, uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
}

// The byte at i depends on i % period alone: period 3 gives 1, 38, 75, 1, 38, 75 and so on. Since
// 37 * 256 is a multiple of 256, a period above 256 also repeats inside itself every 256 bytes, so
// even period 32769 offers matches within the window.
Bytes periodic(size_t count, size_t period) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i % period) * 37 + 1);
    return bytes;
}

// Strings together randomly picked words, which gives many short matches at varied distances.
Bytes textLike(size_t count, uint32_t seed) {
    static const char* const words[] = {"the ",    "window ",   "panel ", "help ",    "of ",   "and ",
                                        "bitmap ", "contents ", "index ", "link\r\n", "OS/2 ", "a "};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < count) {
        const char* word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The last word usually runs past `count`; cutting it gives exactly the size asked for, so the
    // input may end inside a word.
    bytes.resize(count);
    return bytes;
}

// Rows of a smooth picture with a little noise, as filtered image data
// tends to look: small values near 0 and 255, and some long runs.
Bytes imageLike(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        size_t column = i % 3001;
        // The left part of a row holds the bytes 254, 255, 0, 1 and 2: the subtraction is
        // unsigned, and 0 - 2 wraps to a number whose low byte is 254. The right part, columns
        // 1500 to 3000, climbs from 23 to 46 in runs of up to 64 equal bytes.
        bytes[i] = column < 1500 ? static_cast<uint8_t>(random() % 5 - 2) : static_cast<uint8_t>(column / 64);
    }
    return bytes;
}

// Filtered rows of a photo: small signed differences (sensor noise, as
// bytes near 0 and near 255) over slow gradients, which give long hash
// chains of short matches.
Bytes photoLike(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    // Unlike the generator, the algorithm of normal_distribution is left to the library, so these
    // bytes may differ between standard libraries. Expected results must therefore be computed
    // from the input at run time, not stored as constants.
    std::normal_distribution<double> noise(0.0, 2.5);
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // One row of 4800 bytes in seven, starting with the first, carries a gradient that rises
        // from 0 to just under 16; the other rows are noise around 0.
        const double drift = (i / 4800) % 7 == 0 ? static_cast<double>(i % 4800) / 300 : 0.0;
        bytes[i] = static_cast<uint8_t>(static_cast<int>(std::lround(noise(random) + drift)) & 0xFF);
    }
    return bytes;
}

// Runs of one byte of the given lengths, each followed by one other byte.
Bytes runsOf(std::initializer_list<size_t> lengths) {
    Bytes bytes;
    // Run value and separator both move up by one per run: lengths {3, 2} give 7 7 7 107 8 8 108.
    // The separator differs from the run before it and the run after it, so a run has exactly the
    // length asked for.
    uint8_t value = 7;
    for (size_t length : lengths) {
        bytes.insert(bytes.end(), length, value);
        bytes.push_back(static_cast<uint8_t>(value + 100));
        value = static_cast<uint8_t>(value + 1);
    }
    return bytes;
}

// A random block repeated at `period`, with every `flip`-th byte changed so
// that matches end here and there.
Bytes repeatedWithFlips(size_t count, size_t period, size_t flip, uint32_t seed) {
    // Values 0 to 7, so that the block itself also holds many short repeats.
    Bytes bytes = randomBytes(period, seed, 8);
    while (bytes.size() < count) bytes.push_back(bytes[bytes.size() - period]);
    // The changes come after the whole input is filled; made earlier, they would be copied on into
    // the later periods. The first block stays as it was, and a match from one period back breaks
    // off at a changed byte.
    for (size_t i = period; i < count; i += flip) bytes[i] = static_cast<uint8_t>(bytes[i] + 1);
    return bytes;
}

// ---- The reference greedy matcher ------------------------------------------
// The compressor as first written, which the fast one must agree with byte
// for byte: the same hash chains walked one candidate at a time, at most
// 96 of them, every match compared byte by byte, the nearest of the longest
// kept. Plain code with no speed tricks: a 32-bit bit buffer, codes written
// one bit at a time, code tables searched linearly.

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Indexed by length symbol - 257, like the bases. Length 258 has a symbol of its own without extra
// bits, although 227 + 31 would reach it too; searching the bases from the top finds the short
// form first.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance code, 0-29. The last code reaches 24577 + 8191 = 32768, the full window.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bit sink of the reference encoder. Between calls fewer than 8 bits are pending, so a write of up
// to 24 bits fits the 32-bit buffer; the longest one made here is the 13 extra bits of a distance.
class ReferenceBits {
public:
    explicit ReferenceBits(Bytes& out) : out_(out) {}
    void putBits(uint32_t value, int n) {
        value &= (1u << n) - 1;
        buffer_ |= value << used_;
        used_ += n;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            used_ -= 8;
        }
    }
    // Huffman codes go into the stream from their highest bit, while `putBits` starts at the
    // lowest, hence one bit per call. The code 110 is written as 1, 1, 0 and fills the low bits of
    // an empty byte as 0x03.
    void putCode(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) putBits((code >> i) & 1, 1);
    }
    void flush() {
        if (used_ > 0) out_.push_back(static_cast<uint8_t>(buffer_));
        buffer_ = 0;
        used_ = 0;
    }
    // The fixed code gives each of four symbol ranges a run of consecutive codes: 0-143 take
    // 48-191 in 8 bits, 144-255 take 400-511 in 9, 256-279 take 0-23 in 7, and 280-287 take
    // 192-199 in 8.
    void literalLength(unsigned s) {
        if (s <= 143) putCode(s + 48, 8);
        else if (s <= 255) putCode(s + 256, 9);
        else if (s <= 279) putCode(s - 256, 7);
        else putCode(s - 88, 8);
    }
    // Needs a length of at least 3, or the search would run off the front of the table. Length 20
    // stops at base 19, index 12: symbol 269, then 20 - 19 = 1 in two extra bits.
    void length(unsigned length) {
        unsigned i = 28;
        while (kLengthBase[i] > length) --i;
        literalLength(257 + i);
        if (kLengthExtra[i]) putBits(length - kLengthBase[i], kLengthExtra[i]);
    }
    // Needs a distance of at least 1, where the search ends at the latest. Distance 100 stops at
    // base 97, code 13: five code bits, highest first, then 100 - 97 = 3 in five extra bits,
    // lowest first.
    void distance(unsigned distance) {
        unsigned i = 29;
        while (kDistanceBase[i] > distance) --i;
        putCode(i, 5);
        if (kDistanceExtra[i]) putBits(distance - kDistanceBase[i], kDistanceExtra[i]);
    }

private:
    Bytes& out_;
    uint32_t buffer_ = 0;
    int used_ = 0;
};

// Gives the stream the compressor must produce. `candidates` limits the walk along a chain; a
// match longer than `mostInserted` leaves its inner positions out of the chains. As 258 is the
// longest match, the default puts them all in, while 8 and 8 give the quick effort.
Bytes referenceGreedyDeflate(const Bytes& in, int candidates = 96, size_t mostInserted = 258) {
    Bytes out;
    ReferenceBits bits(out);
    // The block header: one bit for the final block, then block type 1, fixed codes, in two bits.
    bits.putBits(1, 1);
    bits.putBits(1, 2);
    // `head` holds the latest position for each hash, and `prev`, indexed by position modulo
    // 32768, the one before it in the same chain; -1 ends a chain. A slot of `prev` is reused
    // 32768 positions later, so memory stays constant whatever the input size.
    std::vector<int32_t> head(32768, -1), prev(32768, -1);
    const size_t count = in.size();
    // Reads three bytes, so p + 3 must not pass the end. The mask drops the top three bits of the
    // first byte: groups starting with 1 and with 33 share a chain if their other two bytes agree.
    // Such a false candidate still uses up one of the allowed steps, so the hash function has a
    // say in which matches are found.
    auto hashAt = [&](size_t p) -> size_t { return ((in[p] * 1024) ^ (in[p + 1] * 32) ^ in[p + 2]) & 0x7FFF; };
    auto insert = [&](size_t p) {
        size_t h = hashAt(p);
        prev[p & 0x7FFF] = head[h];
        head[h] = static_cast<int32_t>(p);
    };
    size_t pos = 0;
    while (pos < count) {
        size_t best = 0, bestPos = 0;
        if (pos + 3 <= count) {
            int32_t candidate = head[hashAt(pos)];
            for (int n = 0; n < candidates; ++n) {
                if (candidate < 0) break;
                // Every position in the chains was inserted before pos.
                const size_t from = static_cast<size_t>(candidate);
                size_t distance = pos - from;
                // Chains run from newer to older positions, so the first candidate outside the
                // window ends the walk. Going on would not work: the slot of a position further
                // back may already belong to a newer one. At exactly 32768 the slot is still
                // intact, because `pos`, which shares it, is inserted after the search.
                if (distance == 0 || distance > 32768) break;
                size_t length = 0;
                while (length < 258 && pos + length < count && in[from + length] == in[pos + length]) ++length;
                // Strictly longer: among equally long matches the first one met stays, and that is
                // the nearest, which has the cheapest distance code.
                if (length > best) {
                    best = length;
                    bestPos = from;
                    if (best >= 258) break;
                }
                candidate = prev[from & 0x7FFF];
            }
            // Inserted after the search, so that a position never finds itself as a candidate.
            insert(pos);
        }
        // A candidate that shares just the hash can agree in 0, 1 or 2 bytes. Deflate has no
        // length symbol below 3, so such a find is written as a literal.
        if (best < 3) {
            bits.literalLength(in[pos]);
            ++pos;
            continue;
        }
        bits.length(static_cast<unsigned>(best));
        bits.distance(static_cast<unsigned>(pos - bestPos));
        // `pos` is already in its chain, so the loop starts one further on. It stops where fewer
        // than three bytes remain, since these cannot be hashed.
        if (best <= mostInserted)
            for (size_t p = pos + 1; p < pos + best && p + 3 <= count; ++p) insert(p);
        pos += best;
    }
    // Symbol 256 ends the block; an empty input consists of the header and this symbol.
    bits.literalLength(256);
    bits.flush();
    return out;
}

// ---- A decoder for one fixed-code block -----------------------------------

class BitReader {
public:
    explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
    // Past the end this gives zeros and sets the overrun flag while the position stays put, so
    // callers can read a whole code or token and check once afterwards.
    uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            overrun_ = true;
            return 0;
        }
        uint32_t b = (bytes_[position_ / 8] >> (position_ % 8)) & 1;
        ++position_;
        return b;
    }
    uint32_t bits(int n) {  // least significant first
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) value |= bit() << i;
        return value;
    }
    size_t position() const { return position_; }
    bool overrun() const { return overrun_; }

private:
    const Bytes& bytes_;
    size_t position_ = 0;
    bool overrun_ = false;
};

// Reads a fixed literal/length code, most significant bit first; -1 when
// the bits form none.
int readFixedSymbol(BitReader& reader) {
    uint32_t code = 0;
    for (int length = 1; length <= 9; ++length) {
        code = (code << 1) | reader.bit();
        // The ranges join without a gap, so the length of a code follows from its value. The 7-bit
        // codes end at 23, and 8-bit codes start at 48 = 24 * 2; those end at 199, and 9-bit codes
        // start at 400 = 200 * 2.
        if (length == 7 && code <= 23) return static_cast<int>(256 + code);
        if (length == 8 && code >= 48 && code <= 191) return static_cast<int>(code - 48);
        if (length == 8 && code >= 192 && code <= 199) return static_cast<int>(280 + code - 192);
        if (length == 9 && code >= 400) return static_cast<int>(144 + code - 400);
    }
    return -1;
}

// One step of a decoded stream. `literal` from 0 upwards means a literal byte; -1 means a match.
// Equality compares the three fields, so literals must keep length and distance at 0.
struct Token {
    int literal = -1;  // or a match:
    unsigned length = 0;
    unsigned distance = 0;
    bool operator==(const Token&) const = default;
};

// The cast to uint8_t keeps characters above 127 from turning negative, which would make the token
// look like a match.
Token lit(char c) { return {static_cast<uint8_t>(c), 0, 0}; }
Token match(unsigned length, unsigned distance) { return {-1, length, distance}; }

// GoogleTest finds this through the namespace of Token and prints readable tokens, such as "match
// 258@1", when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    if (t.literal >= 0) return os << "lit " << t.literal;
    return os << "match " << t.length << "@" << t.distance;
}

// Decodes a match after its length symbol; false on malformed codes.
bool readMatch(BitReader& reader, int symbol, Token& token) {
    // Symbols 286 and 287 have fixed codes but stand for no length. The caller must have dealt
    // with symbols up to 256, or the table index would be negative.
    if (symbol > 285) return false;
    int i = symbol - 257;
    token.length = kLengthBase[i] + reader.bits(kLengthExtra[i]);
    uint32_t code = 0;
    // The distance code is a Huffman code and arrives highest bit first; the extra bits after it
    // arrive lowest first.
    for (int b = 0; b < 5; ++b) code = (code << 1) | reader.bit();
    // Five bits can also spell 30 and 31, which stand for no distance.
    if (code > 29) return false;
    token.distance = kDistanceBase[code] + reader.bits(kDistanceExtra[code]);
    return true;
}

// The tokens of a stream that must be exactly one final fixed-code block,
// ending in the last byte with zero padding.
std::vector<Token> decodeFixedBlock(const Bytes& data) {
    std::vector<Token> tokens;
    BitReader reader(data);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns tokens. For the same reason errors further down add a failure and
    // hand back the tokens read so far.
    EXPECT_EQ(reader.bits(1), 1u) << "final block";
    EXPECT_EQ(reader.bits(2), 1u) << "fixed codes";
    for (;;) {
        int symbol = readFixedSymbol(reader);
        // The overrun check matters for a stream that is cut short: missing bits read as zeros,
        // and seven zeros are the code of symbol 256, which would pass for a regular end of the
        // block.
        if (symbol < 0 || reader.overrun()) {
            ADD_FAILURE() << "bad code at bit " << reader.position();
            return tokens;
        }
        if (symbol == 256) break;
        Token token;
        if (symbol < 256) token.literal = symbol;
        else if (!readMatch(reader, symbol, token)) {
            ADD_FAILURE() << "bad match at bit " << reader.position();
            return tokens;
        }
        tokens.push_back(token);
    }
    EXPECT_FALSE(reader.overrun());
    // Rounds the bits read up to whole bytes: after 10 bits the stream must be 2 bytes long. This
    // catches surplus bytes behind the block.
    EXPECT_EQ((reader.position() + 7) / 8, data.size()) << "block must end in the last byte";
    while (reader.position() % 8 != 0) EXPECT_EQ(reader.bit(), 0u) << "padding";
    return tokens;
}

Bytes expand(const std::vector<Token>& tokens) {
    Bytes out;
    for (const Token& t : tokens) {
        if (t.literal >= 0) {
            out.push_back(static_cast<uint8_t>(t.literal));
            continue;
        }
        // Checked before copying, since the subtraction below would wrap and index far outside the
        // output.
        if (t.distance == 0 || t.distance > out.size()) {
            ADD_FAILURE() << "distance " << t.distance << " reaches before the start";
            return out;
        }
        // Copies one byte at a time because a match may overlap its own output: after a literal
        // 'a', a match of 258 at distance 1 reads bytes it has just written. `out` grows with each
        // step, so the source keeps its distance.
        for (unsigned i = 0; i < t.length; ++i) out.push_back(out[out.size() - t.distance]);
    }
    return out;
}

// Input position at which each token starts.
std::vector<size_t> tokenStarts(const std::vector<Token>& tokens) {
    std::vector<size_t> starts;
    size_t position = 0;
    for (const Token& t : tokens) {
        starts.push_back(position);
        position += t.literal >= 0 ? 1 : t.length;
    }
    return starts;
}

// Fails the test when the position lies inside a match or past the end, and gives back a token of
// length 0 that equals none of the expected ones.
Token tokenAt(const std::vector<Token>& tokens, size_t position) {
    std::vector<size_t> starts = tokenStarts(tokens);
    auto it = std::find(starts.begin(), starts.end(), position);
    if (it == starts.end()) {
        ADD_FAILURE() << "no token starts at " << position;
        return {};
    }
    return tokens[static_cast<size_t>(it - starts.begin())];
}

// ---- Helpers ---------------------------------------------------------------

Bytes deflate(const Bytes& in) {
    ByteBuffer stream;
    deflateFixed(stream, in.data(), in.size());
    EXPECT_FALSE(stream.failed());
    return Bytes(stream.data(), stream.data() + stream.length());
}

// Raw inflate with zlib; an empty result and a failure on any error.
Bytes inflateRaw(const Bytes& data, size_t expectedSize) {
    z_stream z{};
    // A negative window size tells zlib to expect raw deflate data without header or checksum; 15
    // stands for the full window of 32 KB.
    if (inflateInit2(&z, -15) != Z_OK) return {};
    // The spare byte lets output that is too long show up as a wrong size instead of stopping
    // exactly at the expected one. It also gives zlib a real buffer when the expected size is 0.
    Bytes out(expectedSize + 1);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH one call has to do it all; Z_STREAM_END comes back only if the final block was
    // complete and its output fitted.
    int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes left after the final block";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::vector<Token> tokensOf(const Bytes& in) { return decodeFixedBlock(deflate(in)); }

// ---- Bit writer and codes ---------------------------------------------------

// A Huffman code of `count` bits, most significant first, as deflate
// stores codes: reversed into putBits' least-significant-first order.
void putCode(BitWriter& writer, uint32_t code, int count) {
    uint32_t reversed = 0;
    // Takes the bits from the lowest up and pushes each to the left: 0011 becomes 1100. `putBits`
    // then sends 0, 0, 1, 1, which is the order from the highest bit of the code.
    for (int i = 0; i < count; ++i) reversed = (reversed << 1) | ((code >> i) & 1);
    writer.putBits(reversed, count);
}

struct BitStep {
    bool code;  // putCode, else putBits
    uint32_t value;
    int count;
};

TEST(BitWriterTest, OrdersBitsAsDeflateDoes) {
    struct Case {
        std::vector<BitStep> steps;
        Bytes expected;
    };
    // The longer cases cross the 32-bit word that BitWriter sends off at once. Two writes of 20
    // bits make one word plus 8 pending bits, and 3 + 32 bits leave 3 pending, so both the carry
    // into the next word and the final flush are checked.
    const Case cases[] = {
        {{}, {}},
        {{{false, 1, 1}}, {0x01}},
        {{{false, 1, 1}, {false, 1, 2}}, {0x03}},
        {{{false, 0xFF, 3}}, {0x07}},  // only the low bits count
        {{{true, 0b110, 3}}, {0x03}},  // high bit first
        {{{true, 0b0011, 4}, {false, 0xA, 4}}, {0xAC}},
        {{{false, 0x12345, 20}, {false, 0xABCDE, 20}}, {0x45, 0x23, 0xE1, 0xCD, 0xAB}},
        {{{false, 0xFFFFFFFF, 32}, {false, 1, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {{{false, 0x7, 3}, {false, 0xDEADBEEF, 32}}, {0x7F, 0xF7, 0x6D, 0xF5, 0x06}},
        {{{true, 0x1FF, 9}, {true, 0x1, 9}}, {0xFF, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        ByteBuffer stream;
        BitWriter writer(stream);
        for (const BitStep& s : c.steps) s.code ? putCode(writer, s.value, s.count) : writer.putBits(s.value, s.count);
        writer.flushBits();
        EXPECT_EQ(Bytes(stream.data(), stream.data() + stream.length()), c.expected);
    }
}

TEST(FixedCodeTest, EveryLiteralLengthSymbolDecodesWithItsLength) {
    for (unsigned symbol = 0; symbol < 288; ++symbol) {
        ByteBuffer stream;
        BitWriter writer(stream);
        putLiteralLength(writer, symbol);
        writer.flushBits();
        Bytes data(stream.data(), stream.data() + stream.length());
        BitReader reader(data);
        EXPECT_EQ(readFixedSymbol(reader), static_cast<int>(symbol));
        // The bit count is checked apart from the symbol, so that a code which decodes correctly
        // must also have used the standard length.
        size_t expectedBits = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        EXPECT_EQ(reader.position(), expectedBits) << symbol;
    }
}

TEST(FixedCodeTest, EveryLengthAndDistanceDecodes) {
    auto check = [](unsigned length, unsigned distance) {
        ByteBuffer stream;
        BitWriter writer(stream);
        putLength(writer, length);
        putDistance(writer, distance);
        writer.flushBits();
        Bytes data(stream.data(), stream.data() + stream.length());
        BitReader reader(data);
        Token token;
        // An ASSERT in the lambda leaves just the lambda; the loops below go on with the next
        // pair.
        ASSERT_TRUE(readMatch(reader, readFixedSymbol(reader), token));
        EXPECT_EQ(token, match(length, distance));
        EXPECT_EQ((reader.position() + 7) / 8, data.size());
    };
    // Lengths 3 to 258 each get another distance, from 292 to 25027. The second loop goes through
    // the whole range of distances and meanwhile cycles through the lengths 3 to 258.
    for (unsigned length = 3; length <= 258; ++length) check(length, 1 + length * 97 % 32768);
    for (unsigned distance = 1; distance <= 32768; ++distance) check(3 + distance % 256, distance);
}

// ---- The compressor ------------------------------------------------------------

TEST(DeflateFixedTest, ExactOutputs) {
    struct Case {
        std::string input;
        Bytes expected;
    };
    // "aaaa" becomes a literal 'a', a match of 3 at distance 1 and the end symbol: 3 header bits +
    // 8 + 7 + 5 + 7 = 30 bits, padded to four bytes. The empty input needs 3 + 7 = 10 bits, hence
    // two bytes.
    const Case cases[] = {
        {"", {0x03, 0x00}},
        {"aaaa", {0x4B, 0x04, 0x02, 0x00}},
        {"abcabcabcabc", {0x4B, 0x4C, 0x4A, 0x86, 0x23, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(deflate(bytesOf(c.input)), c.expected) << c.input;
}

TEST(DeflateFixedTest, GreedyChoices) {
    struct Case {
        const char* what;
        Bytes input;
        std::vector<Token> expected;
    };
    // In the run of 1000 the tokens add up as 1 + 3 * 258 + 225. In the case about positions
    // inside a match, the last "efg" starts at 14 and finds the copy at 11, which lies within the
    // match covering 7 to 13; the one at 4 is further away.
    const Case cases[] = {
        {"a run: one literal, then matches of 258 and the rest",
         Bytes(1000, 'a'),
         {lit('a'), match(258, 1), match(258, 1), match(258, 1), match(225, 1)}},
        {"a run ending in fewer than 3 bytes", Bytes(261, 'a'), {lit('a'), match(258, 1), lit('a'), lit('a')}},
        {"a match is cut at the end of the input",
         bytesOf("abcdabcdab"),
         {lit('a'), lit('b'), lit('c'), lit('d'), match(6, 4)}},
        {"the nearest of equal matches wins",
         bytesOf("abcXabcYYabc"),
         {lit('a'), lit('b'), lit('c'), lit('X'), match(3, 4), lit('Y'), lit('Y'), match(3, 5)}},
        {"positions inside a match are candidates too",
         bytesOf("abcdefgabcdefgefg"),
         {lit('a'), lit('b'), lit('c'), lit('d'), lit('e'), lit('f'), lit('g'), match(7, 7), match(3, 3)}},
        {"a longer match beats a nearer one",
         bytesOf("abcdQabcRabcd"),
         {lit('a'), lit('b'), lit('c'), lit('d'), lit('Q'), match(3, 5), lit('R'), match(4, 9)}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokensOf(c.input), c.expected) << c.what;
}

// "abcdefgh", then `copies` blocks "abc" + a unique byte, then "abcdefgh":
// the long match at position 0 is the candidate after all the copies.
TEST(DeflateFixedTest, ExaminesAtMost96Candidates) {
    struct Case {
        int copies;
        Token expected;
    };
    // The candidates for the final "abc" are the copies, newest first, and then position 0. With
    // 95 copies position 0 is the 96th candidate and gives 8 bytes at distance 4 * 95 + 8 = 388.
    // With 96 copies it would be the 97th, so the nearest copy wins with 3 bytes at distance 4.
    const Case cases[] = {{95, match(8, 4 * 95 + 8)}, {96, match(3, 4)}};
    for (const Case& c : cases) {
        Bytes input = bytesOf("abcdefgh");
        for (int i = 0; i < c.copies; ++i) {
            Bytes block = {'a', 'b', 'c', static_cast<uint8_t>(128 + i)};
            input.insert(input.end(), block.begin(), block.end());
        }
        const size_t last = input.size();
        Bytes tail = bytesOf("abcdefgh");
        input.insert(input.end(), tail.begin(), tail.end());
        EXPECT_EQ(tokenAt(tokensOf(input), last), c.expected) << c.copies;
    }
}

// A marker of bytes that occur nowhere else, repeated `distance` bytes later.
TEST(DeflateFixedTest, ReachesBackExactly32768Bytes) {
    struct Case {
        size_t distance;
        Token expected;
    };
    const Bytes marker = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215};
    const Case cases[] = {{32768, match(16, 32768)}, {32769, {200, 0, 0}}};
    for (const Case& c : cases) {
        Bytes input = marker;
        // Filler bytes stay below 128 and the marker uses 200 to 215, so the first marker is the
        // one place where the second can find a match.
        Bytes filler = randomBytes(c.distance - marker.size(), 3, 128);
        input.insert(input.end(), filler.begin(), filler.end());
        input.insert(input.end(), marker.begin(), marker.end());
        // The first marker is followed by filler, the second by 255, which ends the match at 16
        // bytes; the filler after it would otherwise lengthen the match.
        input.push_back(255);
        input.insert(input.end(), filler.begin(), filler.begin() + 100);
        EXPECT_EQ(tokenAt(tokensOf(input), c.distance), c.expected) << c.distance;
    }
}

TEST(DeflateFixedTest, MatchesAPlainTranscriptionByteForByte) {
    struct Case {
        const char* what;
        Bytes input;
    };
    // The second part repeats the first from 40000 bytes back, beyond the window, so these long
    // repeats must not be used.
    Bytes windowRepeats = randomBytes(40000, 11);
    windowRepeats.insert(windowRepeats.end(), windowRepeats.begin(), windowRepeats.begin() + 30000);
    const Case cases[] = {
        {"random", randomBytes(100000, 1)},
        {"two-symbol noise (long chains)", randomBytes(150000, 2, 2)},
        {"four-symbol noise", randomBytes(100000, 3, 4)},
        {"zeros", Bytes(300000, 0)},
        {"period 3", periodic(70000, 3)},
        {"period 700", periodic(90000, 700)},
        {"period 32769", periodic(80000, 32769)},
        {"text", textLike(200000, 4)},
        {"image rows", imageLike(200000, 5)},
        {"repeats across the window", windowRepeats},
        {"short", bytesOf("ab")},
    };
    for (const Case& c : cases) {
        Bytes ours = deflate(c.input);
        EXPECT_TRUE(ours == referenceGreedyDeflate(c.input)) << c.what;
        // The round trip does not depend on the reference: a mistake made alike in both matchers
        // would pass the comparison above but not this one.
        EXPECT_TRUE(expand(decodeFixedBlock(ours)) == c.input) << c.what;
    }
}

TEST(DeflateFixedTest, AgreesWithTheReferenceMatcherOnManyInputs) {
    struct Case {
        std::string what;
        Bytes input;
    };
    std::vector<Case> cases = {
        {"runs of 255 to 262 bytes", runsOf({255, 256, 257, 258, 259, 260, 261, 262, 516, 517, 3, 4, 1, 2})},
        {"runs of 258 back to back", Bytes(258 * 40 + 1, 9)},
        {"photo rows", photoLike(3'000'000, 51)},
        {"image rows", imageLike(1'000'000, 52)},
        {"random, a few MB", randomBytes(3'000'000, 53)},
        {"three-symbol noise", randomBytes(400'000, 54, 3)},
        {"sixteen-symbol noise", randomBytes(1'000'000, 55, 16)},
        {"text", textLike(1'000'000, 56)},
    };
    Bytes changing;  // the matcher takes up and drops the four-byte chain as it goes
    for (uint32_t part = 0; part < 6; ++part) {
        // Even parts are photo rows, odd parts long repeats with periods 701, 703 and 705, so the
        // character of the data changes five times within one stream.
        const Bytes piece = part % 2 ? periodic(150'000 + part * 10'000, 700 + part) : photoLike(200'000, 60 + part);
        changing.insert(changing.end(), piece.begin(), piece.end());
    }
    cases.push_back({"photo rows and long repeats in turn", changing});
    // Periods on both sides of the window limit: 32768 bytes back can still be reached, 32769
    // cannot.
    for (size_t period : {32766u, 32767u, 32768u, 32769u, 32770u})
        cases.push_back(
            {"repeats " + std::to_string(period) + " bytes back", repeatedWithFlips(200'000, period, 997, 57)});
    // Sizes around the smallest one that can be hashed, where the checks for the end of the input
    // decide.
    for (size_t count = 0; count <= 10; ++count) {
        cases.push_back({std::to_string(count) + " equal bytes", Bytes(count, 'x')});
        cases.push_back({std::to_string(count) + " bytes of two symbols",
                         randomBytes(count, static_cast<uint32_t>(58 + count), 2)});
        cases.push_back({std::to_string(count) + " periodic bytes", periodic(count, 2)});
    }
    for (const Case& c : cases) {
        const Bytes ours = deflate(c.input);
        EXPECT_TRUE(ours == referenceGreedyDeflate(c.input)) << c.what;
        EXPECT_TRUE(inflateRaw(ours, c.input.size()) == c.input) << c.what;
    }
}

// Up to `wanted` distinct groups of four bytes, none starting with 'x', that
// share the four-byte hash of `target`.
std::vector<Bytes> groupsSharingTheHashOf(const Bytes& target, size_t wanted) {
    const size_t hash = deflateQuadHash(target.data());
    std::vector<Bytes> groups;
    // Tries the numbers from 0 upwards as four bytes, lowest first. If the hash spreads evenly
    // over its 65536 values, 300 groups take around 20 million tries; the upper limit ends the
    // search should there be too few, and the caller checks the count.
    for (uint32_t n = 0; groups.size() < wanted && n < (1u << 30); ++n) {
        const Bytes group = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
        if (group[0] != 'x' && deflateQuadHash(group.data()) == hash) groups.push_back(group);
    }
    return groups;
}

// Between the repeats of a group of four bytes lie hundreds of groups with
// the same four-byte hash: walking its chain gets long, and the search goes
// over to the three-byte chain, which must choose the same matches. Photo
// rows come first, so that the matcher keeps the four-byte chain.
TEST(DeflateFixedTest, ChoosesTheSameMatchesWhenFourByteHashesCollide) {
    const Bytes target = bytesOf("xyzW");
    const std::vector<Bytes> colliding = groupsSharingTheHashOf(target, 300);
    ASSERT_EQ(colliding.size(), 300u);
    struct Case {
        const char* what;
        size_t groupsBetween;
        size_t repeats;
    };
    const Case cases[] = {
        {"a few colliding groups", 20, 6},
        {"more than the walk takes", 250, 6},
        {"more still, the repeats far apart", 300, 3},
    };
    for (const Case& c : cases) {
        Bytes input = photoLike(200'000, 61);
        const Bytes start = bytesOf("xyzWxyzQ");  // a longer match for "xyzW" than the repeats give
        input.insert(input.end(), start.begin(), start.end());
        for (size_t r = 0; r < c.repeats; ++r) {
            for (size_t i = 0; i < c.groupsBetween; ++i) {
                // Each round starts seven groups further on, so the stretches between the repeats
                // are not exact copies of one another.
                const Bytes& group = colliding[(i + r * 7) % colliding.size()];
                input.insert(input.end(), group.begin(), group.end());
            }
            input.insert(input.end(), target.begin(), target.end());
            // The byte after the target changes from round to round: 0, Q, 2, Q. In round 3 the
            // nearest "xyzW" is followed by 2, while the one two rounds back is followed by Q as
            // well, so a longer match lies behind a nearer one.
            input.push_back(r % 2 ? 'Q' : static_cast<uint8_t>('0' + r));
        }
        const Bytes ours = deflate(input);
        EXPECT_TRUE(ours == referenceGreedyDeflate(input)) << c.what;
        EXPECT_TRUE(inflateRaw(ours, input.size()) == input) << c.what;
    }
}

// Tables kept from one stream to the next hold the previous stream's
// positions; none of them may be taken for a candidate.
TEST(DeflateFixedTest, TablesKeptBetweenStreamsChooseAsFreshOnes) {
    // The order matters: short inputs follow long ones, and the fourth input repeats the first
    // half of the first, having the same seed. Leftover entries would thus meet the same hashes
    // again. The reference starts each stream with empty chains.
    const Bytes inputs[] = {photoLike(300'000, 71), bytesOf("abcabcabcabc"), Bytes(70'000, 3),
                            photoLike(150'000, 71), randomBytes(5, 72),      photoLike(100'000, 73),
                            textLike(90'000, 74)};
    DeflateTables tables;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        ByteBuffer stream;
        deflateFixed(stream, inputs[i].data(), inputs[i].size(), tables);
        EXPECT_TRUE(Bytes(stream.data(), stream.data() + stream.length()) == referenceGreedyDeflate(inputs[i]))
            << "stream " << i;
    }
}

// Input that shows its bytes only when asked, `step` at a time; until then
// its buffer holds other bytes, so that reading ahead of what was made ready
// changes the output.
class RevealedInput : public DeflateInput {
public:
    RevealedInput(const Bytes& finished, size_t step) : finished_(finished), step_(step), buffer_(finished) {
        // Inverting changes each byte, so a read ahead of the ready part is sure to see a wrong
        // value.
        for (uint8_t& b : buffer_) b = static_cast<uint8_t>(~b);
    }
    size_t makeReady(size_t wanted) override {
        ++calls_;
        // Reveals whole steps until the request is met, so more than `wanted` may become ready:
        // with steps of 4801, asking for 5000 gives 9602. A request beyond the end stops at the
        // full size.
        while (ready_ < wanted && ready_ < finished_.size()) {
            const size_t end = std::min(finished_.size(), ready_ + step_);
            std::copy(finished_.begin() + static_cast<ptrdiff_t>(ready_),
                      finished_.begin() + static_cast<ptrdiff_t>(end),
                      buffer_.begin() + static_cast<ptrdiff_t>(ready_));
            ready_ = end;
        }
        return ready_;
    }
    // The pointer stays valid while bytes are revealed, because the buffer has its full size from
    // the start and is never resized.
    const uint8_t* data() const { return buffer_.data(); }
    size_t calls() const { return calls_; }

private:
    // Held by reference: the finished bytes must outlive this object.
    const Bytes& finished_;
    size_t step_;
    Bytes buffer_;
    size_t ready_ = 0;
    size_t calls_ = 0;
};

TEST(DeflateFixedTest, InputMadeWhileCompressingGivesTheSameStream) {
    struct Case {
        const char* what;
        Bytes input;
        size_t step;
    };
    const Case cases[] = {
        {"photo, rows of 4801", photoLike(700'000, 81), 4801},
        {"photo, one byte at a time", photoLike(90'000, 82), 1},
        {"long runs", runsOf({70'000, 3, 300, 1, 9'000, 258, 40'000}), 997},
        {"text", textLike(300'000, 83), 65536},
        {"period 258", periodic(200'000, 258), 257},
        {"shorter than a search", bytesOf("abcabcabcabc"), 5},
        {"empty", Bytes{}, 1},
    };
    DeflateTables tables;
    for (const Case& c : cases) {
        RevealedInput input(c.input, c.step);
        ByteBuffer stream;
        deflateFixed(stream, input.data(), c.input.size(), tables, input);
        EXPECT_TRUE(Bytes(stream.data(), stream.data() + stream.length()) == deflate(c.input)) << c.what;
        // Equal output alone would also come from asking for the whole input up front. The two
        // inputs above this size, photo and text, must therefore be asked for in more than two
        // calls.
        if (c.input.size() > 200'000) {
            EXPECT_GT(input.calls(), 2u) << c.what << ": asked for all at once";
        }
    }
}

// The same input for two threads: one shows bytes at a time.
class SharedRevealedInput : public DeflateInput {
public:
    SharedRevealedInput(const Bytes& finished, size_t step) : revealed_(finished, step) {}
    size_t makeReady(size_t wanted) override {
        // The lock covers the copying as well as the count, so a thread that is told n bytes are
        // ready also sees their contents. Later calls write only at or after that point, so bytes
        // already reported can be read without the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        return revealed_.makeReady(wanted);
    }
    const uint8_t* data() const { return revealed_.data(); }

private:
    std::mutex mutex_;
    RevealedInput revealed_;
};

// A second thread parses the later part of a large input; where the two
// parses meet, its tokens finish the stream, which must be the same as one
// thread's.
TEST(DeflateFixedTest, ASecondThreadParsingTheLaterPartGivesTheSameStream) {
    struct Case {
        const char* what;
        Bytes input;
    };
    // The last input is 1,048,575 bytes, one short of 1 MB, so it stays just below the size from
    // which the work is shared.
    const Case cases[] = {
        {"photo", photoLike(3'000'000, 91)},
        {"image rows", imageLike(2'500'000, 92)},
        {"text", textLike(2'000'000, 93)},
        {"random", randomBytes(1'500'000, 94)},
        {"two-symbol noise", randomBytes(1'200'000, 95, 2)},
        {"period 258", periodic(1'600'000, 258)},
        {"flipped repeats", repeatedWithFlips(2'000'000, 3001, 97, 96)},
        {"zeros", Bytes(1'300'000, 0)},
        {"just too short to share", photoLike(1'048'575, 97)},
    };
    DeflateTables tables;
    DeflateTables helperTables;
    for (const Case& c : cases) {
        const Bytes expected = deflate(c.input);
        // With the full size as step, the first request reveals everything. With 4801, bytes
        // appear piecemeal and both threads depend on the shared input as they go.
        for (size_t step : {c.input.size(), size_t{4801}}) {
            SharedRevealedInput input(c.input, step);
            ByteBuffer stream;
            deflateFixed(stream, input.data(), c.input.size(), tables, input, &helperTables);
            EXPECT_TRUE(Bytes(stream.data(), stream.data() + stream.length()) == expected)
                << c.what << ", step " << step;
        }
    }
}

// Quick compression looks at 8 candidates a position and leaves the
// positions inside matches of more than 8 bytes out of the chains; it finds
// what the reference finds doing the same.
TEST(DeflateFixedTest, QuickCompressionLooksAtEightCandidates) {
    const Bytes html = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i)
            text += "<p class=\"x" + std::to_string(i % 37) + "\">Line " + std::to_string(i * 7919 % 1000) + "</p>\n";
        return bytesOf(text.c_str());
    }();
    const Bytes inputs[] = {textLike(300'000, 71), html, randomBytes(100'000, 72, 3), Bytes(70'000, 'z'),
                            photoLike(400'000, 73)};
    DeflateTables tables;
    for (const Bytes& input : inputs) {
        ByteBuffer stream;
        deflateFixed(stream, input.data(), input.size(), tables, DeflateEffort::quick);
        const Bytes quick(stream.data(), stream.data() + stream.length());
        // 8 candidates, and inner positions entered only for matches of at most 8 bytes.
        EXPECT_TRUE(quick == referenceGreedyDeflate(input, 8, 8));
        EXPECT_TRUE(inflateRaw(quick, input.size()) == input);
    }
}

TEST(DeflateFixedTest, ZlibInflatesLargeInputsBack) {
    struct Case {
        const char* what;
        Bytes input;
    };
    // Sizes of 1 to 4 MB, judged by zlib alone. The zeros are the extreme case: a match of 258 at
    // distance 1 takes 8 + 5 bits, so 4,000,000 bytes shrink to about 25 KB.
    const Case cases[] = {
        {"random", randomBytes(2'000'000, 21)},
        {"zeros", Bytes(4'000'000, 0)},
        {"two-symbol noise", randomBytes(1'500'000, 22, 2)},
        {"text", textLike(2'000'000, 23)},
        {"image rows", imageLike(3'000'000, 24)},
        {"period 258", periodic(1'000'000, 258)},
    };
    for (const Case& c : cases) {
        Bytes compressed = deflate(c.input);
        EXPECT_TRUE(inflateRaw(compressed, c.input.size()) == c.input) << c.what;
    }
}

TEST(DeflateFixedTest, LiteralsOnlyBlockInflates) {
    const Bytes input = textLike(5000, 31);
    ByteBuffer stream;
    deflateLiteralsOnly(stream, input.data(), input.size());
    Bytes data(stream.data(), stream.data() + stream.length());
    std::vector<Token> tokens = decodeFixedBlock(data);
    // The text is full of repeats, so a single match would show that the matcher had been at work.
    // An empty token list would pass here too, but not the comparison with zlib's output below.
    EXPECT_TRUE(std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.literal >= 0; }));
    EXPECT_TRUE(inflateRaw(data, input.size()) == input);
}

TEST(DeflateFixedTest, FullStreamFailsAndStaysFailed) {
    // Random bytes hardly ever match, and a literal costs 8 or 9 bits, so this input needs about
    // 21 KB of output, far more than the 1000 passed to the buffer.
    const Bytes input = randomBytes(20000, 41);
    ByteBuffer stream(16, 1000);
    deflateFixed(stream, input.data(), input.size());
    EXPECT_TRUE(stream.failed());
}

TEST(DeflateFixedTest, AppendsBehindExistingBytes) {
    const Bytes input = bytesOf("abcabcabcabc");
    ByteBuffer stream;
    // 0x78 0x9C is the usual zlib header, which stands before the deflate data in a PNG. The six
    // bytes after it must be the same as for an empty stream: what is already in the buffer
    // neither shifts the bits nor counts as window.
    stream.appendByte(0x78);
    stream.appendByte(0x9C);
    deflateFixed(stream, input.data(), input.size());
    EXPECT_EQ(Bytes(stream.data(), stream.data() + stream.length()),
              (Bytes{0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x86, 0x23, 0x00}));
}

}  // namespace
}  // namespace tolvane
