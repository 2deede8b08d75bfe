#include "bitmap/lzw.h"

#include <cstring>
#include <new>

namespace tolvane {

namespace {

// Reads the codes of one block. Bytes enter the 32-bit accumulator at the top
// and codes leave from the top; before each code the accumulator is filled to
// more than 24 bits, with zero bytes past the end of the block. A code is
// reported when its own bits lie inside the block; the zero bytes pulled in
// as look-ahead never count, so the last codes of a block are not lost.
class BlockBitReader {
public:
    BlockBitReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    uint32_t readCode(int width) {
        while (bitCount_ <= 24) {
            uint8_t next = bytesTaken_ < length_ ? data_[bytesTaken_] : 0;
            accumulator_ |= static_cast<uint32_t>(next) << (24 - bitCount_);
            ++bytesTaken_;
            bitCount_ += 8;
        }
        uint32_t code = accumulator_ >> (32 - width);
        accumulator_ <<= width;
        bitCount_ -= width;
        bitsRead_ += static_cast<uint64_t>(width);
        return bitsRead_ > 8 * static_cast<uint64_t>(length_) ? kLzwEndCode : code;
    }

private:
    const uint8_t* data_;
    size_t length_;
    uint32_t accumulator_ = 0;
    int bitCount_ = 0;
    size_t bytesTaken_ = 0;
    uint64_t bitsRead_ = 0;
};

class BlockDecoder {
public:
    BlockDecoder(LzwTables& tables, ByteBuffer& buffer, uint64_t outputLimit, uint32_t& bytesOutput,
                 uint8_t& lastByte, Console& console)
        : tables_(tables),
          buffer_(buffer),
          outputLimit_(outputLimit),
          bytesOutput_(bytesOutput),
          lastByte_(lastByte),
          console_(console) {}

    void decode(BlockBitReader& reader) {
        for (;;) {
            uint32_t code = reader.readCode(codeWidth_);
            if (code == kLzwEndCode) return;
            if (firstCode_) {
                if (!output(static_cast<uint8_t>(code))) return;
                oldCode_ = code;
                firstChar_ = static_cast<uint8_t>(code);
                firstCode_ = false;
            } else if (code == kLzwClearCode) {
                restartCodes();
            } else {
                if (!outputString(code)) return;
                addEntry();
                oldCode_ = code;
            }
        }
    }

private:
    void restartCodes() {
        codeWidth_ = kLzwFirstCodeWidth;
        maxCode_ = (1u << codeWidth_) - 1;
        nextCode_ = kLzwFirstTableCode;
        firstCode_ = true;
    }

    // A code at or above nextCode, however far above, is taken as the string
    // being defined right now: the previous string followed by its first byte.
    bool outputString(uint32_t code) {
        size_t top;
        if (code < nextCode_) {
            top = expand(code, 0);
        } else {
            tables_.stack[0] = firstChar_;
            top = expand(oldCode_, 1);
        }
        firstChar_ = tables_.stack[top];
        for (size_t i = top + 1; i-- > 0;) {
            if (!output(tables_.stack[i])) return false;
        }
        return true;
    }

    // Writes the string of `code` backwards from stack[start]; returns the
    // position of its first byte. Corrupt data may make the prefix chain loop
    // or leave the table; the walk then stops with what it has.
    size_t expand(uint32_t code, size_t start) {
        size_t pos = start;
        while (code > 255) {
            if (code >= kLzwTableEntries) {
                console_.print("LZW: code %u outside the table.\n", code);
                break;
            }
            tables_.stack[pos++] = tables_.suffix[code];
            code = tables_.prefix[code];
            if (pos == kLzwStackSize - 1) {
                console_.print("Error during LZW code expansion.\n");
                break;
            }
        }
        tables_.stack[pos] = static_cast<uint8_t>(code);
        return pos;
    }

    void addEntry() {
        if (nextCode_ > maxCode_) return;  // table full until the next clear code
        tables_.prefix[nextCode_] = oldCode_;
        tables_.suffix[nextCode_] = firstChar_;
        ++nextCode_;
        if (nextCode_ > tables_.writtenEnd) tables_.writtenEnd = nextCode_;
        if (nextCode_ == maxCode_ && codeWidth_ < kLzwMaxCodeWidth) {
            ++codeWidth_;
            maxCode_ = (1u << codeWidth_) - 1;
        }
    }

    bool output(uint8_t byte) {
        if (bytesOutput_ >= outputLimit_) return false;
        lastByte_ = byte;
        buffer_.appendByte(byte);
        if (buffer_.failed()) return false;
        ++bytesOutput_;
        return true;
    }

    LzwTables& tables_;
    ByteBuffer& buffer_;
    uint64_t outputLimit_;
    uint32_t& bytesOutput_;
    uint8_t& lastByte_;
    Console& console_;
    int codeWidth_ = kLzwFirstCodeWidth;
    uint32_t maxCode_ = (1u << kLzwFirstCodeWidth) - 1;
    uint32_t nextCode_ = kLzwFirstTableCode;
    bool firstCode_ = true;
    uint32_t oldCode_ = 0;
    uint8_t firstChar_ = 0;
};

// Gives the tables the all-zero contents a block starts from.
void clearWrittenEntries(LzwTables& tables) {
    uint32_t first = kLzwFirstTableCode;
    uint32_t count = tables.writtenEnd - first;
    std::memset(tables.prefix + first, 0, count * sizeof tables.prefix[0]);
    std::memset(tables.suffix + first, 0, count);
    tables.writtenEnd = first;
}

}  // namespace

std::unique_ptr<LzwTables> newLzwTables() { return std::unique_ptr<LzwTables>(new (std::nothrow) LzwTables()); }

int decodeLzwBlock(LzwTables* tables, const uint8_t* data, size_t dataLength, ByteBuffer& buffer,
                   uint64_t outputLimit, uint32_t& bytesOutput, uint8_t& lastByte, const LzwReporting& reporting) {
    if (!tables) {
        reporting.log.logWarning("LZW: out of memory for the code tables");
        return 0;
    }
    clearWrittenEntries(*tables);
    if (reporting.logLevel >= 2) reporting.console.print("      LZW - Expanding\n");
    BlockBitReader reader(data, dataLength);
    BlockDecoder decoder(*tables, buffer, outputLimit, bytesOutput, lastByte, reporting.console);
    decoder.decode(reader);
    return 1;
}

}  // namespace tolvane
