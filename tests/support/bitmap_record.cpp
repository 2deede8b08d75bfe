/*
 * Turns a picture description into the bytes of a stored bitmap record. The spec is first checked
 * and laid out as padded rows, which are cut into blocks and LZW-encoded into a RawBitmapRecord; a
 * second step writes that record out field by field. A test can stop between the two steps and
 * alter fields, because the writer takes them as they are and does not compare them with each
 * other. Finished records can then be joined into an array of forms.
 */
#include "bitmap_record.h"

#include <algorithm>
#include <stdexcept>

namespace tolvane::testing {

namespace {

constexpr uint32_t kFileHeaderSize = 14;  // what a bitmap file adds before cbFix

void putLe16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putLe32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Rounds the row up to whole 32-bit units: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 = 2
// units, so 8 bytes.
size_t planeRowSize(const BitmapSpec& spec) { return (size_t{spec.cBitCount} * spec.cx + 31) / 32 * 4; }

void checkSpec(const BitmapSpec& spec) {
    static const uint16_t kBitCounts[] = {1, 2, 4, 8, 24};
    if (std::find(std::begin(kBitCounts), std::end(kBitCounts), spec.cBitCount) == std::end(kBitCounts))
        throw std::invalid_argument("BitmapSpec: cBitCount must be 1, 2, 4, 8 or 24");
    if (spec.cPlanes == 0) throw std::invalid_argument("BitmapSpec: cPlanes must be at least 1");
    // appendPlaneRow indexes pixels without a check of its own and relies on this size.
    if (spec.pixels.size() != size_t{spec.cx} * spec.cy)
        throw std::invalid_argument("BitmapSpec: pixels must hold cx * cy values");
}

// First plane of one picture row, pixels packed from the most significant bit.
void appendPlaneRow(const BitmapSpec& spec, size_t pictureRow, Bytes& out) {
    size_t rowStart = out.size();
    // The new bytes must start at 0, since pixels below 8 bits are combined with OR and the
    // padding is never written.
    out.resize(rowStart + planeRowSize(spec), 0);
    const uint32_t* pixels = spec.pixels.data() + pictureRow * spec.cx;
    for (size_t x = 0; x < spec.cx; ++x) {
        if (spec.cBitCount == 24) {
            uint8_t* bgr = &out[rowStart + 3 * x];
            bgr[0] = static_cast<uint8_t>(pixels[x]);
            bgr[1] = static_cast<uint8_t>(pixels[x] >> 8);
            bgr[2] = static_cast<uint8_t>(pixels[x] >> 16);
            continue;
        }
        size_t bit = x * spec.cBitCount;
        // Drops bits above the pixel's width, which would otherwise spill into the pixel to its
        // left.
        unsigned value = pixels[x] & ((1u << spec.cBitCount) - 1);
        // With 4 bits, pixel 0 is shifted by 4 into the high half and pixel 1 by 0 into the low
        // half. The permitted widths divide 8, so no pixel crosses a byte.
        out[rowStart + bit / 8] |= static_cast<uint8_t>(value << (8 - spec.cBitCount - bit % 8));
    }
}

size_t blockSizeOf(const BitmapSpec& spec, size_t dataSize) {
    if (spec.uncompressedBlockSize) return spec.uncompressedBlockSize;
    // At least 1 even for a picture without pixels; the upper limit fits the 16-bit field.
    return std::max<size_t>(1, std::min<size_t>(dataSize, 32768));
}

}  // namespace

Bytes makeRawBitmapRecord(const RawBitmapRecord& record) {
    Bytes out{record.type0, record.type1};
    putLe32(out, record.cbSize);
    putLe16(out, record.xHotspot);
    putLe16(out, record.yHotspot);
    putLe32(out, record.offBits);
    putLe32(out, record.cbFix);
    putLe16(out, record.cx);
    putLe16(out, record.cy);
    putLe16(out, record.cPlanes);
    putLe16(out, record.cBitCount);
    out.insert(out.end(), record.colourTable.begin(), record.colourTable.end());

    // Starts with the 2 bytes of uncompressedBlockSize; each block adds its size field, its type
    // byte and its data. One block with 10 bytes of data gives 2 + 2 + 10 + 1 = 15.
    uint64_t lengthOfData = 2;
    for (const RawBitmapBlock& block : record.blocks) lengthOfData += 2 + block.data.size() + 1;
    if (record.lengthOfDataOverride >= 0) lengthOfData = static_cast<uint64_t>(record.lengthOfDataOverride);
    putLe32(out, static_cast<uint32_t>(lengthOfData));
    putLe16(out, record.uncompressedBlockSize);
    for (const RawBitmapBlock& block : record.blocks) {
        // The stored size counts the type byte, so data may have 65534 bytes at most. A size set
        // by hand skips this check, as it need not match the data.
        if (block.blockSizeOverride < 0 && block.data.size() + 1 > 0xFFFF)
            throw std::invalid_argument("RawBitmapBlock: data too long for one block");
        uint16_t blockSize = block.blockSizeOverride >= 0 ? static_cast<uint16_t>(block.blockSizeOverride)
                                                          : static_cast<uint16_t>(block.data.size() + 1);
        putLe16(out, blockSize);
        out.push_back(block.compressionType);
        out.insert(out.end(), block.data.begin(), block.data.end());
    }
    return out;
}

Bytes storedPixelRows(const BitmapSpec& spec) {
    checkSpec(spec);
    Bytes out;
    // Counts down from the last picture row to store the picture bottom-up; with cy = 0 the loop
    // does not run.
    for (size_t r = spec.cy; r-- > 0;) {
        appendPlaneRow(spec, r, out);
        // checkSpec has made sure of at least one plane, so the subtraction cannot wrap.
        out.resize(out.size() + planeRowSize(spec) * (spec.cPlanes - 1u), spec.otherPlanesFill);
    }
    return out;
}

Bytes storedColourTable(const BitmapSpec& spec) {
    if (spec.cBitCount > 8) return {};
    if (spec.cPlanes * spec.cBitCount > 16) throw std::invalid_argument("BitmapSpec: over 16 bits per pixel");
    // One entry for every value the planes can form together: 1 plane of 4 bits gives 16 entries,
    // 48 bytes.
    size_t entries = size_t{1} << (spec.cPlanes * spec.cBitCount);
    if (spec.palette.size() > entries) throw std::invalid_argument("BitmapSpec: palette too long");
    Bytes table;
    for (size_t i = 0; i < entries; ++i) {
        uint32_t rgb = i < spec.palette.size() ? spec.palette[i] : 0;
        table.push_back(static_cast<uint8_t>(rgb));
        table.push_back(static_cast<uint8_t>(rgb >> 8));
        table.push_back(static_cast<uint8_t>(rgb >> 16));
    }
    return table;
}

RawBitmapRecord rawBitmapRecord(const BitmapSpec& spec) {
    // Comes first because it checks the spec; storedColourTable does not repeat those checks.
    Bytes rows = storedPixelRows(spec);
    RawBitmapRecord record;
    record.cx = spec.cx;
    record.cy = spec.cy;
    record.cPlanes = spec.cPlanes;
    record.cBitCount = spec.cBitCount;
    record.colourTable = storedColourTable(spec);
    // Offsets count as in a bitmap file, with its header of 14 bytes, not as in the record. For
    // checkerPicture this is 14 + 12 + 768 = 794, and with two rows of 4 bytes cbSize is 802.
    record.offBits = kFileHeaderSize + record.cbFix + static_cast<uint32_t>(record.colourTable.size());
    record.cbSize = record.offBits + static_cast<uint32_t>(rows.size());
    size_t blockSize = blockSizeOf(spec, rows.size());
    record.uncompressedBlockSize = static_cast<uint16_t>(blockSize);
    for (size_t at = 0; at < rows.size(); at += blockSize) {
        // The last block takes what is left and may be shorter. Each chunk goes through lzwEncode
        // in a call of its own.
        size_t end = std::min(rows.size(), at + blockSize);
        Bytes chunk(rows.begin() + static_cast<std::ptrdiff_t>(at), rows.begin() + static_cast<std::ptrdiff_t>(end));
        record.blocks.push_back(RawBitmapBlock{lzwEncode(chunk, spec.lzw)});
    }
    return record;
}

Bytes makeBitmapRecord(const BitmapSpec& spec) { return makeRawBitmapRecord(rawBitmapRecord(spec)); }

Bytes makeBitmapArrayHeader(const RawBitmapArrayHeader& header) {
    Bytes out{header.type0, header.type1};
    putLe32(out, header.cbSize);
    putLe32(out, header.offNext);
    putLe16(out, header.cxDisplay);
    putLe16(out, header.cyDisplay);
    return out;
}

namespace {

// Bytes of a record's bitmap header and colour table, as a bitmap file holds
// them before its pixel data.
uint32_t headerAndTableSize(const Bytes& record) {
    // 26 bytes reach to the end of cBitCount; the plane and bit counts are read at their offsets
    // 22 and 24.
    if (record.size() < 26) throw std::invalid_argument("BitmapArrayForm: record too short");
    unsigned bits = record[24];
    unsigned planes = record[22] | static_cast<unsigned>(record[23]) << 8;
    // Three bytes for each of 2^(planes * bits) colours: one plane of 8 bits gives 3 << 8 = 768.
    uint32_t table = bits <= 8 ? 3u << (planes * bits) : 0;
    return 26 + table;
}

}  // namespace

Bytes makeBitmapArray(const std::vector<BitmapArrayForm>& forms) {
    Bytes out;
    uint32_t headerInFile = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        const BitmapArrayForm& form = forms[i];
        // Now the place of the next header in the array file, where only headers and colour tables
        // come between. For two checker pictures it is 14 + 26 + 768 = 808. It is not a position
        // in out, where the pixel data follows each table.
        headerInFile += 14 + headerAndTableSize(form.record);
        RawBitmapArrayHeader header;
        header.offNext = i + 1 < forms.size() ? headerInFile : 0;
        header.cxDisplay = form.cxDisplay;
        header.cyDisplay = form.cyDisplay;
        Bytes bytes = makeBitmapArrayHeader(header);
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.insert(out.end(), form.record.begin(), form.record.end());
    }
    return out;
}

BitmapSpec checkerPicture() {
    BitmapSpec spec;
    spec.cx = 2;
    spec.cy = 2;
    spec.cBitCount = 8;
    spec.palette = {0x000000, 0xFFFFFF};
    spec.pixels = {0, 1, 1, 0};
    return spec;
}

Bytes bitmapEscapeArgs(uint32_t offset, uint8_t flags) {
    return {flags, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset >> 16),
            static_cast<uint8_t>(offset >> 24)};
}

}  // namespace tolvane::testing
