#include "bitmap/lzw.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tolvane {

namespace {

// Reads the codes of one block, most significant bit first. A code is
// reported when its own bits lie inside the block; bits past the end read as
// zeros, so a code's look-ahead never reaches outside the data.
class BlockBitReader {
public:
    BlockBitReader(const uint8_t* data, size_t length)
        : data_(data), length_(length), bitEnd_(8 * static_cast<uint64_t>(length)) {}

    // False when the next code would run past the end of the block.
    bool read(int width, uint32_t& code) {
        if (bitPos_ + static_cast<uint64_t>(width) > bitEnd_) return false;
        // A code of at most 12 bits, starting at any bit of its first byte,
        // lies within three bytes.
        const size_t at = static_cast<size_t>(bitPos_ >> 3);
        uint32_t window;
        if (at + 3 <= length_) {
            window = (uint32_t{data_[at]} << 16) | (uint32_t{data_[at + 1]} << 8) | data_[at + 2];
        } else {
            window = uint32_t{data_[at]} << 16;
            if (at + 1 < length_) window |= uint32_t{data_[at + 1]} << 8;
        }
        const int shift = 24 - static_cast<int>(bitPos_ & 7) - width;
        code = (window >> shift) & ((1u << width) - 1);
        bitPos_ += static_cast<uint64_t>(width);
        return true;
    }

    const uint8_t* data() const { return data_; }
    size_t length() const { return length_; }
    uint64_t bitEnd() const { return bitEnd_; }
    uint64_t position() const { return bitPos_; }
    void moveTo(uint64_t bitPos) { bitPos_ = bitPos; }

private:
    const uint8_t* data_;
    size_t length_;
    uint64_t bitEnd_;
    uint64_t bitPos_ = 0;
};

class BlockDecoder {
public:
    BlockDecoder(LzwTables& tables, ByteBuffer& buffer, uint64_t outputLimit, uint32_t bytesOutput, uint8_t lastByte,
                 const LzwReporting& reporting, LzwDecoding decoding)
        : copyRuns_(decoding == LzwDecoding::copyRuns),
          tables_(tables),
          buffer_(buffer),
          base_(buffer.length()),
          outputLimit_(outputLimit),
          bytesOutput_(bytesOutput),
          lastByte_(lastByte),
          console_(reporting.console),
          corruptChains_(reporting.corruptChains) {}

    void decode(BlockBitReader& reader) {
        do {
            if (copyRuns_) copyRun(reader);
        } while (decodeCode(reader));
    }

    uint32_t bytesOutput() const { return bytesOutput_; }
    uint8_t lastByte() const { return lastByte_; }

private:
    // Decodes one code of any kind; false when decoding stops.
    bool decodeCode(BlockBitReader& reader) {
        uint32_t code;
        if (!reader.read(codeWidth_, code) || code == kLzwEndCode) return false;
        const uint32_t begin = produced_;
        if (firstCode_) {
            if (!output(static_cast<uint8_t>(code))) return false;
            oldCode_ = code;
            firstChar_ = static_cast<uint8_t>(code);
            firstCode_ = false;
        } else if (code == kLzwClearCode) {
            restartCodes();
            return true;
        } else {
            if (!outputString(code)) return false;
            addEntry();
            oldCode_ = code;
        }
        previousStart_ = begin;
        previousLength_ = produced_ - begin;
        return true;
    }

    // Decodes the codes that make up nearly all of a sound block, each a
    // byte or a copy of earlier output, as decodeCode would, with the state
    // in locals: a byte written through a pointer could be any member, so
    // members would be stored and loaded again around every byte. Stops,
    // leaving the reader at it, before the first code of another kind
    // (clear, end, corrupt), before one that would reach the output limit
    // or come within kCopySlack of the buffer's capacity, and within four
    // bytes of the block's end.
    void copyRun(BlockBitReader& reader) {
        if (firstCode_ || buffer_.failed() || reader.length() < 4) return;
        const size_t room = buffer_.capacity() - buffer_.length();
        if (room < kCopySlack) return;
        const uint64_t limitRoom = bytesOutput_ < outputLimit_ ? outputLimit_ - bytesOutput_ : 0;
        // produced + count may not pass this; produced stays below 2^32.
        const uint64_t bound = produced_ + std::min<uint64_t>({room - kCopySlack, limitRoom, UINT32_MAX - produced_});
        uint8_t* const origin = buffer_.data() + base_;
        const uint8_t* const data = reader.data();
        // A code starting at bit b is read from the four bytes from b / 8 on.
        const uint64_t lastBitPos = 8 * static_cast<uint64_t>(reader.length() - 4) + 7;
        LzwTables& t = tables_;
        const uint32_t first = produced_;
        uint64_t bitPos = reader.position();
        uint64_t produced = first;
        int width = codeWidth_;
        uint32_t maxCode = maxCode_;
        uint32_t widenAt = width < kLzwMaxCodeWidth ? maxCode : UINT32_MAX;
        uint32_t nextCode = nextCode_;
        uint32_t oldCode = oldCode_;
        bool oldCopyable = copyable(oldCode_);
        uint8_t firstChar = firstChar_;
        uint32_t previousLength = previousLength_;
        while (bitPos <= lastBitPos) {
            const uint8_t* const at = data + (bitPos >> 3);
            const uint32_t window = (uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3])
                << (bitPos & 7);
            const uint32_t code = window >> (32 - width);
            uint8_t* const out = origin + produced;
            uint32_t count;
            bool codeCopyable;
            if (code < kLzwClearCode) {
                if (produced + 1 > bound) break;
                firstChar = static_cast<uint8_t>(code);
                out[0] = firstChar;
                count = 1;
                codeCopyable = true;
            } else if (code < nextCode) {
                if (code < kLzwFirstTableCode || t.length[code] == 0) break;
                count = t.length[code];
                if (produced + count > bound) break;
                const uint8_t* source = origin + t.start[code];
                firstChar = source[0];
                copyInSteps(out, source, count);
                codeCopyable = true;
            } else {
                // Taken as the string being defined: the previous one and its first byte.
                if (!oldCopyable) break;
                const uint32_t copied = oldCode < kLzwClearCode ? 1 : t.length[oldCode];
                count = copied + 1;
                if (produced + count > bound) break;
                const uint8_t last = firstChar;
                if (oldCode < kLzwClearCode) {
                    out[0] = static_cast<uint8_t>(oldCode);
                } else {
                    copyInSteps(out, origin + t.start[oldCode], copied);
                }
                firstChar = out[0];
                out[copied] = last;
                codeCopyable = false;  // settled below, once the entry is made
            }
            bitPos += static_cast<uint64_t>(width);
            if (nextCode <= maxCode) {
                t.prefix[nextCode] = oldCode;
                t.suffix[nextCode] = firstChar;
                t.start[nextCode] = static_cast<uint32_t>(produced) - previousLength;
                t.length[nextCode] = oldCopyable ? static_cast<uint16_t>(previousLength + 1) : 0;
                ++nextCode;
                if (nextCode == widenAt) {
                    ++width;
                    maxCode = (1u << width) - 1;
                    widenAt = width < kLzwMaxCodeWidth ? maxCode : UINT32_MAX;
                }
            }
            if (!codeCopyable) codeCopyable = code < nextCode && t.length[code] != 0;
            oldCode = code;
            oldCopyable = codeCopyable;
            previousLength = count;
            produced += count;
        }
        const uint32_t made = static_cast<uint32_t>(produced) - first;
        reader.moveTo(bitPos);
        buffer_.commit(made);
        if (made) lastByte_ = origin[produced - 1];
        bytesOutput_ += made;
        produced_ = static_cast<uint32_t>(produced);
        codeWidth_ = width;
        maxCode_ = maxCode;
        nextCode_ = nextCode;
        if (nextCode > tables_.writtenEnd) tables_.writtenEnd = nextCode;
        oldCode_ = oldCode;
        firstChar_ = firstChar;
        previousStart_ = static_cast<uint32_t>(produced) - previousLength;
        previousLength_ = previousLength;
    }

    // Copies `count` bytes in steps of 16, writing up to 15 bytes past them.
    // The source ends at or before `dest`, so every byte copied into the
    // first `count` is final before the step that reads it.
    static void copyInSteps(uint8_t* dest, const uint8_t* source, size_t count) {
        for (size_t i = 0; i < count; i += 16) {
            uint8_t step[16];
            std::memcpy(step, source + i, 16);
            std::memcpy(dest + i, step, 16);
        }
    }

    void restartCodes() {
        codeWidth_ = kLzwFirstCodeWidth;
        maxCode_ = (1u << codeWidth_) - 1;
        nextCode_ = kLzwFirstTableCode;
        firstCode_ = true;
    }

    // True when the string of `code` is a copy of earlier output: a single
    // byte, or a sound entry made since the last clear code. Such an entry
    // was made from a code below it, so no later entry can change its string
    // before the next clear code.
    bool copyable(uint32_t code) const {
        return code < kLzwClearCode || (code >= kLzwFirstTableCode && code < nextCode_ && tables_.length[code] != 0);
    }

    // A code at or above nextCode, however far above, is taken as the string
    // being defined right now: the previous string followed by its first byte.
    bool outputString(uint32_t code) {
        if (code < nextCode_) {
            if (code < kLzwClearCode) {
                firstChar_ = static_cast<uint8_t>(code);
                return output(firstChar_);
            }
            if (tables_.length[code] != 0) {
                const uint32_t from = tables_.start[code];
                firstChar_ = buffer_.data()[base_ + from];
                return outputCopy(from, tables_.length[code], false, 0);
            }
        } else if (copyable(oldCode_)) {
            const uint8_t last = firstChar_;
            if (oldCode_ < kLzwClearCode) {
                firstChar_ = static_cast<uint8_t>(oldCode_);
                return output(firstChar_) && output(last);
            }
            const uint32_t from = tables_.start[oldCode_];
            firstChar_ = buffer_.data()[base_ + from];
            return outputCopy(from, tables_.length[oldCode_], true, last);
        }
        return outputExpanded(code);
    }

    // The string through the prefix chain, for entries made from corrupt data.
    bool outputExpanded(uint32_t code) {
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
                countCorruptChain();
                break;
            }
            tables_.stack[pos++] = tables_.suffix[code];
            code = tables_.prefix[code];
            if (pos == kLzwStackSize - 1) {
                console_.notice("Error during LZW code expansion.\n");
                countCorruptChain();
                break;
            }
        }
        tables_.stack[pos] = static_cast<uint8_t>(code);
        return pos;
    }

    void countCorruptChain() {
        if (corruptChains_) ++*corruptChains_;
    }

    void addEntry() {
        if (nextCode_ > maxCode_) return;  // table full until the next clear code
        tables_.prefix[nextCode_] = oldCode_;
        tables_.suffix[nextCode_] = firstChar_;
        // The previous string, which the current one follows in the output,
        // and the current string's first byte.
        const bool copy = copyable(oldCode_);
        tables_.start[nextCode_] = previousStart_;
        tables_.length[nextCode_] = copy ? static_cast<uint16_t>(previousLength_ + 1) : 0;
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
        ++produced_;
        return true;
    }

    // Appends `length` bytes of this block's output from offset `from` on,
    // then `tail` when withTail; as many as the output limit allows. The
    // copy never overlaps its source, which ended before the current string.
    bool outputCopy(uint32_t from, uint32_t length, bool withTail, uint8_t tail) {
        const uint64_t total = length + (withTail ? 1u : 0u);
        const uint64_t room = bytesOutput_ < outputLimit_ ? outputLimit_ - bytesOutput_ : 0;
        const size_t count = static_cast<size_t>(total < room ? total : room);
        uint8_t* out = buffer_.writableTail(count);
        if (!out || count == 0) {
            // Growing the buffer or stopping at the limit: byte by byte, so
            // that whatever ends the string ends it where it always did.
            for (uint32_t i = 0; i < length; ++i)
                if (!output(buffer_.data()[base_ + from + i])) return false;
            return !withTail || output(tail);
        }
        const uint8_t* in = buffer_.data() + base_ + from;
        const size_t copied = count < length ? count : length;
        if (copied <= 16) {
            for (size_t i = 0; i < copied; ++i) out[i] = in[i];
        } else {
            std::memcpy(out, in, copied);
        }
        if (count > length) out[length] = tail;
        buffer_.commit(count);
        lastByte_ = out[count - 1];
        bytesOutput_ += static_cast<uint32_t>(count);
        produced_ += static_cast<uint32_t>(count);
        return count == total;
    }

    // Room a copy run keeps free past a string for its 16-byte steps.
    static constexpr size_t kCopySlack = 16;

    bool copyRuns_;
    LzwTables& tables_;
    ByteBuffer& buffer_;
    size_t base_;  // where this block's output starts in the buffer
    uint64_t outputLimit_;
    uint32_t bytesOutput_;
    uint8_t lastByte_;
    Console& console_;
    unsigned* corruptChains_;
    int codeWidth_ = kLzwFirstCodeWidth;
    uint32_t maxCode_ = (1u << kLzwFirstCodeWidth) - 1;
    uint32_t nextCode_ = kLzwFirstTableCode;
    bool firstCode_ = true;
    uint32_t oldCode_ = 0;
    uint8_t firstChar_ = 0;
    uint32_t produced_ = 0;       // bytes this block has output
    uint32_t previousStart_ = 0;  // the previous string in this block's output
    uint32_t previousLength_ = 0;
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

int decodeLzwBlock(LzwTables* tables, const uint8_t* data, size_t dataLength, ByteBuffer& buffer, uint64_t outputLimit,
                   uint32_t& bytesOutput, uint8_t& lastByte, const LzwReporting& reporting, LzwDecoding decoding) {
    if (!tables) {
        reporting.log.logWarning("LZW: out of memory for the code tables");
        return 0;
    }
    clearWrittenEntries(*tables);
    if (reporting.logLevel == LogLevel::veryVerbose) reporting.console.print("      LZW - Expanding\n");
    BlockBitReader reader(data, dataLength);
    BlockDecoder decoder(*tables, buffer, outputLimit, bytesOutput, lastByte, reporting, decoding);
    decoder.decode(reader);
    bytesOutput = decoder.bytesOutput();
    lastByte = decoder.lastByte();
    return 1;
}

}  // namespace tolvane
