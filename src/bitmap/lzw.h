#pragma once
// LZW decoder for the pixel blocks of the bitmaps stored in a book (all but
// those of compression type 0, which hold their bytes as they are). Every block
// is an independent stream: codes are packed most significant bit first and
// are 9 to 12 bits wide; 0-255 are bytes, 256 clears the table, 257 ends the
// block and table codes start at 258. The decoder adds each table entry one
// code later than the encoder did, so it widens its codes one code early: as
// soon as the next free code reaches 511, 1023 or 2047.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/console.h"
#include "log/conversion_log.h"
#include "log/log_level.h"
#include "platform/byte_buffer.h"

namespace tolvane {

inline constexpr uint32_t kLzwClearCode = 256;
inline constexpr uint32_t kLzwEndCode = 257;
inline constexpr uint32_t kLzwFirstTableCode = 258;
inline constexpr int kLzwFirstCodeWidth = 9;
inline constexpr int kLzwMaxCodeWidth = 12;
// Codes from the stream never exceed 4095; the table is larger so that a
// corrupt prefix chain is caught by its index check, not by an overrun.
inline constexpr uint32_t kLzwTableEntries = 5021;
inline constexpr size_t kLzwStackSize = 4000;

// Code tables and expansion stack, kept from one block of a bitmap to the next.
// Each block must find the tables reading as zeros; instead of clearing them
// whole for every block, the decoder clears the entries the last block wrote,
// so a run of tiny blocks stays cheap.
//
// Every string of a sound entry has already been written once, whole, by the
// block being decoded: `start` and `length` say where in its output, so the
// decoder copies it from there instead of walking the prefix chain. Entries
// made from corrupt data have length 0 and are expanded through the chain.
// These two arrays are only read for entries made in the current block since
// its last clear code, so they need no clearing.
struct LzwTables {
    uint32_t prefix[kLzwTableEntries] = {};    // code of the string without its last byte
    uint8_t suffix[kLzwTableEntries] = {};     // last byte of the string
    uint8_t stack[kLzwStackSize] = {};         // an expanded string, last byte first
    uint32_t writtenEnd = kLzwFirstTableCode;  // entries from here on are all zero
    uint32_t start[kLzwTableEntries];          // offset of the string in the block's output
    uint16_t length[kLzwTableEntries];         // its length; 0: expand through the chain
};

// nullptr when memory runs out; decodeLzwBlock then reports that per block.
std::unique_ptr<LzwTables> newLzwTables();

// Where the decoder reports: corrupt chains and the trace go to the console,
// the missing tables to the warning channel.
struct LzwReporting {
    Console& console;
    ConversionLog& log;
    LogLevel logLevel;
    // When set, counts the corrupt chains reported, so that the caller can
    // count the picture as damaged.
    unsigned* corruptChains = nullptr;
};

// How decodeLzwBlock goes through the codes. Both give the same result;
// codeByCode takes every code the plain way and is what the tests hold the
// copy runs against.
enum class LzwDecoding { copyRuns, codeByCode };

// Decodes the dataLength data bytes of one block and appends the bytes to
// `buffer`. Every byte appended raises bytesOutput by one and is stored in
// lastByte. A code is decoded when its own bits lie inside the block (bits
// read so far + code width <= 8 * dataLength); the zero bytes the reader pulls
// in past the end only fill its look-ahead and never make a code. Decoding
// stops at an end code, at the first code that would run past the block's end,
// when bytesOutput reaches outputLimit (the caller's bound: the record's block
// size, since data may go on past a block's last code, and what the picture
// still needs), or when the buffer fails. The caller makes up a block that decodes short.
// Returns 1 when the block has been decoded, also after the buffer failed, and
// 0 only when `tables` is null (the code tables could not be allocated).
int decodeLzwBlock(LzwTables* tables, const uint8_t* data, size_t dataLength, ByteBuffer& buffer, uint64_t outputLimit,
                   uint32_t& bytesOutput, uint8_t& lastByte, const LzwReporting& reporting,
                   LzwDecoding decoding = LzwDecoding::copyRuns);

}  // namespace tolvane
