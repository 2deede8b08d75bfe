/*
 * Builds the bytes of a whole book for tests. The add methods only collect pieces, and most return
 * a number by which later pieces refer to them; SlotWriter fills one slot and hands it over with
 * add(). build() then appends the tables one after another behind a header of 0x100 bytes, notes
 * in layout where each began, and fills in the header once all places are known. Patches go in
 * last, so a test can spoil any byte.
 */
#include "book_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "slot_text.h"

namespace tolvane::testing {

void putU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

Bytes u16Bytes(uint16_t v) {
    Bytes b;
    putU16(b, v);
    return b;
}

Bytes u32Bytes(uint32_t v) {
    Bytes b;
    putU32(b, v);
    return b;
}

// The same five bytes as bitmapEscapeArgs gives, but with the flags as the first parameter.
Bytes bitmapArgs(uint8_t flags, uint32_t offset) {
    Bytes args{flags};
    putU32(args, offset);
    return args;
}

Bytes textArgs(std::initializer_list<uint8_t> head, const std::string& text) {
    Bytes args(head);
    args.insert(args.end(), text.begin(), text.end());
    return args;
}

namespace {

// Overwrites bytes that exist already; the image must reach past at + 1, as nothing is checked
// here.
void setU16(Bytes& image, size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
}

void setU32(Bytes& image, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) image[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t here(const Bytes& image) { return static_cast<uint32_t>(image.size()); }

void append(Bytes& image, const Bytes& bytes) { image.insert(image.end(), bytes.begin(), bytes.end()); }

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// Text holds one byte per word, the word's place in the slot's own dictionary, which maps it to
// the number in the book's dictionary. In an empty slot the words a, b, a become the bytes 0, 1, 0
// with two dictionary entries.
SlotWriter& SlotWriter::word(const std::string& text) {
    uint16_t global = book_.addWord(text);
    auto& dict = slot_.localDict;
    auto found = std::find(dict.begin(), dict.end(), global);
    size_t local = static_cast<size_t>(found - dict.begin());
    if (found == dict.end()) {
        // Keeps local numbers at 0xF9 or below, apart from the 0xFF that opens an escape. A word
        // already in the slot is still accepted when the dictionary is full.
        if (dict.size() >= 0xFA) throw std::length_error("a slot holds at most 250 distinct words");
        dict.push_back(global);
    }
    return byte(static_cast<uint8_t>(local));
}

SlotWriter& SlotWriter::words(const std::string& spaced) { return addWords(*this, spaced); }

SlotWriter& SlotWriter::monospaceLine(const std::string& line) { return addMonospaceLine(*this, line); }

SlotWriter& SlotWriter::escape(uint8_t code, const Bytes& args) {
    // The length counts itself and the code but not the leading 0xFF: five argument bytes give 7.
    return escapeRaw(static_cast<uint8_t>(args.size() + 2), code, args);
}

// Writes the length as given, so a test can make it disagree with the arguments.
SlotWriter& SlotWriter::escapeRaw(uint8_t lengthByte, uint8_t code, const Bytes& args) {
    byte(0xFF);
    byte(lengthByte);
    byte(code);
    return bytes(args);
}

SlotWriter& SlotWriter::byte(uint8_t b) {
    slot_.text.push_back(b);
    return *this;
}

SlotWriter& SlotWriter::bytes(const Bytes& b) {
    slot_.text.insert(slot_.text.end(), b.begin(), b.end());
    return *this;
}

// The book takes a copy: what is written afterwards does not reach it, and a second call adds a
// second slot.
uint16_t SlotWriter::add() { return book_.addSlot(slot_); }

BookBuilder::BookBuilder() = default;

uint16_t BookBuilder::addWord(const std::string& word) {
    Bytes entry;
    // The length byte counts itself, so "the" is stored as 4 and three letters, and 254 letters
    // are the most one byte can describe.
    entry.push_back(static_cast<uint8_t>(word.size() + 1));
    entry.insert(entry.end(), word.begin(), word.end());
    // An equal word keeps its first number, which lets SlotWriter::word ask for it again and
    // again.
    for (size_t n = 0; n < dictionary_.size(); ++n)
        if (dictionary_[n] == entry) return static_cast<uint16_t>(n);
    if (word.size() > 254) throw std::length_error("a dictionary word holds at most 254 bytes");
    dictionary_.push_back(entry);
    return static_cast<uint16_t>(dictionary_.size() - 1);
}

// Does not look for an equal entry as addWord does, so the same bytes can stand in the dictionary
// under two numbers.
uint16_t BookBuilder::addRawWord(const Bytes& word) {
    Bytes entry;
    entry.push_back(static_cast<uint8_t>(word.size() + 1));
    append(entry, word);
    dictionary_.push_back(entry);
    return static_cast<uint16_t>(dictionary_.size() - 1);
}

// Returns no number, but the entry takes one all the same: the next new word comes one later.
void BookBuilder::addRawDictionaryEntry(uint8_t lengthByte, const Bytes& text) {
    Bytes entry{lengthByte};
    append(entry, text);
    dictionary_.push_back(entry);
}

uint16_t BookBuilder::addSlot(const Slot& slot) {
    slots_.push_back(slot);
    return static_cast<uint16_t>(slots_.size() - 1);
}

uint16_t BookBuilder::addToc(const TocSpec& toc) {
    toc_.push_back(toc);
    return static_cast<uint16_t>(toc_.size() - 1);
}

uint16_t BookBuilder::addPanel(const std::string& panelTitle, uint8_t level, const std::vector<uint16_t>& slots,
                               bool hidden) {
    TocSpec toc;
    toc.title = panelTitle;
    toc.level = level;
    toc.slots = slots;
    toc.hidden = hidden;
    return addToc(toc);
}

void BookBuilder::addIndexEntry(const IndexEntrySpec& entry) { index_.push_back(entry); }
void BookBuilder::addFont(const FontSpec& font) { fonts_.push_back(font); }
void BookBuilder::addDatabase(const std::string& name) { databases_.push_back(name); }
void BookBuilder::addResource(uint16_t resource, uint16_t toc) { resources_.push_back({resource, toc}); }

// The offset counts from the start of the bitmap area, not of the book, so it is known before
// build() and stays right when more records follow.
uint32_t BookBuilder::addBitmapRecord(const Bytes& record) {
    uint32_t offset = static_cast<uint32_t>(bitmapArea_.size());
    append(bitmapArea_, record);
    return offset;
}

Bytes BookBuilder::build() {
    // Starts afresh so that a second build() does not append to the offsets of the first.
    layout = Layout{};
    Bytes image(0x100, 0);
    image[0] = 'H';
    image[1] = 'S';
    image[3] = infStyle ? 1 : 0;
    // Takes at most 48 bytes of the title; a shorter one is followed by the zeros already there.
    std::memcpy(image.data() + 0x6b, title.data(), std::min<size_t>(title.size(), 48));

    layout.dictionary = here(image);
    for (const Bytes& entry : dictionary_) append(image, entry);

    for (const Slot& slot : slots_) {
        layout.slotOffsets.push_back(here(image));
        // The local dictionary follows the slot's 8 header bytes (marker 1, offset 4, count 1,
        // length 2) and its text. A slot at 0x200 with 10 bytes of text has it at 0x212.
        uint32_t localDictOffset = here(image) + 8 + static_cast<uint32_t>(slot.text.size());
        image.push_back(slot.marker);
        putU32(image, slot.overrideLocalDict ? slot.localDictOffset : localDictOffset);
        image.push_back(slot.overrideLocalDict ? slot.localDictCount : static_cast<uint8_t>(slot.localDict.size()));
        // The overrides change only what the header says; the real text and dictionary are written
        // either way.
        putU16(image, slot.overrideTextLength ? slot.textLength : static_cast<uint16_t>(slot.text.size()));
        append(image, slot.text);
        for (uint16_t word : slot.localDict) putU16(image, word);
    }
    layout.slotTable = here(image);
    for (uint32_t offset : layout.slotOffsets) putU32(image, offset);

    for (const TocSpec& toc : toc_) {
        layout.tocOffsets.push_back(here(image));
        Bytes record;
        uint8_t flags = static_cast<uint8_t>((toc.level & 0x0F) | (toc.extended ? 0x20 : 0) | (toc.hidden ? 0x40 : 0) |
                                             (toc.hasChildren ? 0x80 : 0));
        // Holds the place of the length, which is known only when the slots and the title are in.
        record.push_back(0);
        record.push_back(toc.flagsOverride >= 0 ? static_cast<uint8_t>(toc.flagsOverride) : flags);
        record.push_back(static_cast<uint8_t>(toc.slots.size()));
        if (toc.extended) {
            record.push_back(toc.window.flags1);
            record.push_back(toc.window.flags2);
            append(record, toc.window.fields);
        }
        for (uint16_t slot : toc.slots) putU16(record, slot);
        append(record, textBytes(toc.title));
        // A record longer than 255 bytes is still written in full, with 255 as its length.
        record[0] = toc.lengthOverride >= 0 ? static_cast<uint8_t>(toc.lengthOverride)
                                            : static_cast<uint8_t>(std::min<size_t>(record.size(), 255));
        append(image, record);
    }
    layout.tocTable = here(image);
    for (uint32_t offset : layout.tocOffsets) putU32(image, offset);

    if (!index_.empty()) {
        layout.indexTable = here(image);
        for (const IndexEntrySpec& entry : index_) {
            Bytes text;
            // An override of 0 without a sort key also counts, and stores a key length of 0 with
            // no key behind it.
            bool keyed = !entry.sortKey.empty() || entry.keyLengthOverride >= 0;
            if (keyed) {
                text.push_back(entry.keyLengthOverride >= 0 ? static_cast<uint8_t>(entry.keyLengthOverride)
                                                            : static_cast<uint8_t>(entry.sortKey.size()));
                append(text, textBytes(entry.sortKey));
            }
            append(text, textBytes(entry.text));
            // Includes the key and its length byte: key "abc" and text "Abc" give 1 + 3 + 3 = 7.
            // The extra values are not counted.
            image.push_back(static_cast<uint8_t>(text.size()));
            // The key bit needs both a key and keyFlag, so a test can store a key that the flags
            // do not announce.
            image.push_back(static_cast<uint8_t>((entry.level & 0x0F) | (entry.global ? 0x40 : 0) |
                                                 (keyed && entry.keyFlag ? 0x80 : 0)));
            image.push_back(static_cast<uint8_t>(entry.extraValues.size()));
            putU16(image, entry.toc);
            append(image, text);
            for (uint32_t value : entry.extraValues) putU32(image, value);
        }
        layout.indexSize = here(image) - layout.indexTable;
    }

    if (!fonts_.empty() || !databases_.empty() || forceExtendedBlock) {
        // An absent table gets offset 0 rather than the place where it would have stood.
        layout.fontTable = fonts_.empty() ? 0 : here(image);
        for (const FontSpec& font : fonts_) {
            // The name field has a fixed 33 bytes; shorter names are padded with zeros and longer
            // ones cut.
            Bytes face(33, 0);
            std::memcpy(face.data(), font.faceName.data(), std::min<size_t>(font.faceName.size(), 33));
            append(image, face);
            putU16(image, font.height);
            putU16(image, font.width);
            putU16(image, font.codePage);
        }
        layout.databaseTable = databases_.empty() ? 0 : here(image);
        for (const std::string& name : databases_) {
            image.push_back(static_cast<uint8_t>(name.size() + 1));
            append(image, textBytes(name));
        }
        // Taken before the block is appended, so that it covers the names and their length bytes
        // only.
        uint32_t databaseSize = databases_.empty() ? 0 : here(image) - layout.databaseTable;
        layout.extended = here(image);
        Bytes block(64, 0);
        setU16(block, 0, static_cast<uint16_t>(fonts_.size()));
        setU32(block, 2, layout.fontTable);
        setU16(block, 6, static_cast<uint16_t>(databases_.size()));
        setU32(block, 8, layout.databaseTable);
        setU32(block, 12, databaseSize);
        append(image, block);
    }

    if (!resources_.empty()) {
        layout.resourceTable = here(image);
        // All resource numbers come first, then all contents numbers in the same order, so a pair
        // is matched by its position: two resources are stored as r0, r1, t0, t1.
        for (const ResourceSpec& r : resources_) putU16(image, r.resource);
        for (const ResourceSpec& r : resources_) putU16(image, r.toc);
    }

    // The offsets that addBitmapRecord returned count from here.
    layout.bitmapData = here(image);
    append(image, bitmapArea_);
    layout.extra = here(image);
    append(image, extra);
    if (countryCode) {
        uint32_t record = here(image);
        Bytes nls = {12, 0, 0, 0, 0, 1};
        putU16(nls, countryCode);
        putU16(nls, languageCodePage);
        // Six fixed bytes and two 16-bit values make 10; two zeros fill the record up to the 12
        // that the header states.
        nls.resize(12, 0);
        append(image, nls);
        setU32(image, 0x53, record);
        setU16(image, 0x57, 12);
    }

    // The header comes after everything it points to. Its counts are those of the collected
    // pieces, whatever the overrides wrote into the single records.
    setU16(image, 0x08, static_cast<uint16_t>(toc_.size()));
    setU32(image, 0x12, layout.tocTable);
    setU16(image, 0x16, static_cast<uint16_t>(resources_.size()));
    setU32(image, 0x18, layout.resourceTable);
    setU16(image, 0x22, static_cast<uint16_t>(index_.size()));
    setU32(image, 0x24, layout.indexTable);
    setU32(image, 0x28, layout.indexSize);
    setU16(image, 0x3e, static_cast<uint16_t>(slots_.size()));
    setU32(image, 0x40, layout.slotTable);
    setU16(image, 0x48, static_cast<uint16_t>(dictionary_.size()));
    setU32(image, 0x4a, layout.dictionary);
    setU32(image, 0x4e, layout.bitmapData);
    setU32(image, 0x5b, layout.extended);
    for (const Patch& patch : patches_) {
        // A patch may lie beyond the end; the gap is filled with zeros. Where patches overlap the
        // later one wins, and layout keeps the unpatched places.
        if (patch.offset + patch.bytes.size() > image.size()) image.resize(patch.offset + patch.bytes.size(), 0);
        std::copy(patch.bytes.begin(), patch.bytes.end(), image.begin() + patch.offset);
    }
    return image;
}

Bytes BookBuilder::buildCutInsideTocTable(size_t keptEntries) {
    // With nothing left to cut, the resize below would lengthen the image instead of ending it
    // inside the table.
    if (keptEntries >= toc_.size()) throw std::invalid_argument("buildCutInsideTocTable: nothing to cut");
    Bytes image = build();
    // Puts a second copy of the table at the very end and points the header to it, so that the cut
    // damages nothing else. This happens after the patches, so it replaces a patch of the field at
    // 0x12.
    layout.tocTable = here(image);
    for (uint32_t offset : layout.tocOffsets) putU32(image, offset);
    setU32(image, 0x12, layout.tocTable);
    // Ends two bytes into the entry after the kept ones: with one kept, 6 bytes of table remain,
    // one whole offset and half of the next.
    image.resize(layout.tocTable + 4 * keptEntries + 2);
    return image;
}

}  // namespace tolvane::testing
