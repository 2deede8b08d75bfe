#pragma once
// Writes INF/HLP book images byte for byte, for tests and the sample books.
// Every record of the format can be produced, also malformed ones: a test
// shows in a few lines exactly which bytes its book holds.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::testing {

using Bytes = std::vector<uint8_t>;

// Text items of a slot.
struct Slot {
    Bytes text;                       // the item bytes
    std::vector<uint16_t> localDict;  // local dictionary: global word numbers
    uint8_t marker = 0;
    // When set, these override what build() computes (for malformed records).
    bool overrideLocalDict = false;
    uint32_t localDictOffset = 0;
    uint8_t localDictCount = 0;
    bool overrideTextLength = false;
    uint16_t textLength = 0;
};

// Builds the text of one slot: words are added to the book's dictionary and to
// the slot's local dictionary automatically.
class SlotWriter {
public:
    explicit SlotWriter(class BookBuilder& book) : book_(book) {}
    SlotWriter& word(const std::string& text);           // one dictionary word
    SlotWriter& words(const std::string& spaced);        // split at blanks
    SlotWriter& monospaceLine(const std::string& line);  // words and blank items, then a line break
    SlotWriter& paragraph() { return byte(0xFA); }
    SlotWriter& mark() { return byte(0xFB); }
    SlotWriter& spacing() { return byte(0xFC); }  // toggle automatic spacing
    SlotWriter& lineBreak() { return byte(0xFD); }
    SlotWriter& blank() { return byte(0xFE); }
    // 0xFF, length byte (counting itself, the code and the arguments), code, args.
    SlotWriter& escape(uint8_t code, const Bytes& args = {});
    // Escape with an explicit length byte, whatever the arguments hold.
    SlotWriter& escapeRaw(uint8_t lengthByte, uint8_t code, const Bytes& args = {});
    SlotWriter& byte(uint8_t b);
    SlotWriter& bytes(const Bytes& b);
    Slot& slot() { return slot_; }
    // Adds the slot to the book; returns its number.
    uint16_t add();

private:
    BookBuilder& book_;
    Slot slot_;
};

struct WindowBlock {
    uint8_t flags1 = 0;
    uint8_t flags2 = 0;
    Bytes fields;  // position, size, group... exactly as stored after the flags
};

struct TocSpec {
    uint8_t level = 1;
    bool hidden = false;
    bool hasChildren = false;
    bool extended = false;
    WindowBlock window;
    std::vector<uint16_t> slots;
    std::string title;
    int lengthOverride = -1;  // stored length byte, when >= 0
    int flagsOverride = -1;   // stored flags byte, when >= 0
};

struct IndexEntrySpec {
    uint8_t level = 1;
    bool global = false;
    uint16_t toc = 0;
    std::string text;
    // 4-byte values stored after the text; the record's third byte counts them.
    std::vector<uint32_t> extraValues = {};
    // A sort key, stored as its length byte and its bytes before the text
    // (which the record's length then also counts); flag bit 0x80 announces
    // it unless keyFlag is off.
    std::string sortKey = {};
    bool keyFlag = true;
    int keyLengthOverride = -1;  // stored key length byte, when >= 0
};

struct FontSpec {
    std::string faceName;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t codePage = 850;
};

struct ResourceSpec {
    uint16_t resource = 0;
    uint16_t toc = 0;
};

class BookBuilder {
public:
    BookBuilder();

    std::string title = "Test book";
    bool infStyle = true;
    // With a country code, the book gets a national-language record of 12
    // bytes (its country and code page after a 6-byte head).
    uint16_t countryCode = 0;
    uint16_t languageCodePage = 850;

    // Dictionary: returns the global word number (existing words are reused).
    uint16_t addWord(const std::string& word);
    // Adds a word even if it exists already; raw bytes allowed.
    uint16_t addRawWord(const Bytes& word);
    // Appends a raw dictionary entry: length byte as given, then the text bytes.
    void addRawDictionaryEntry(uint8_t lengthByte, const Bytes& text);

    SlotWriter slot() { return SlotWriter(*this); }
    uint16_t addSlot(const Slot& slot);

    // Adds a TOC entry; returns its number.
    uint16_t addToc(const TocSpec& toc);
    // Convenience: a panel of one or more slots with a title.
    uint16_t addPanel(const std::string& panelTitle, uint8_t level, const std::vector<uint16_t>& slots,
                      bool hidden = false);

    void addIndexEntry(const IndexEntrySpec& entry);
    void addFont(const FontSpec& font);
    void addDatabase(const std::string& name);
    void addResource(uint16_t resource, uint16_t toc);
    // Bitmap record bytes (see bitmap_record.h); returns its offset relative to
    // the start of the bitmap data area.
    uint32_t addBitmapRecord(const Bytes& record);
    // Force an extended data block even without fonts or databases.
    bool forceExtendedBlock = false;

    // Raw bytes appended at the end of the image; returns their file offset
    // once build() has placed them (see lastExtraOffset after build()).
    Bytes extra;

    Bytes build();

    // Offsets of the built image, valid after build().
    struct Layout {
        uint32_t dictionary = 0, slotTable = 0, tocTable = 0, indexTable = 0, indexSize = 0, extended = 0,
                 fontTable = 0, databaseTable = 0, resourceTable = 0, bitmapData = 0, extra = 0;
        std::vector<uint32_t> slotOffsets, tocOffsets;
    } layout;

    // Header field overrides applied after layout (offset -> bytes).
    void patch(uint32_t offset, const Bytes& bytes) { patches_.push_back({offset, bytes}); }

    // The built image with its TOC table moved to the end of the file, and
    // the file ending two bytes into entry keptEntries: a book cut short
    // inside its TOC table, which holds entries 0 to keptEntries - 1 whole.
    Bytes buildCutInsideTocTable(size_t keptEntries);

    size_t wordCount() const { return dictionary_.size(); }
    size_t tocCount() const { return toc_.size(); }

private:
    friend class SlotWriter;
    std::vector<Bytes> dictionary_;  // raw entries including their length byte
    std::vector<Slot> slots_;
    std::vector<TocSpec> toc_;
    std::vector<IndexEntrySpec> index_;
    std::vector<FontSpec> fonts_;
    std::vector<std::string> databases_;
    std::vector<ResourceSpec> resources_;
    Bytes bitmapArea_;
    struct Patch {
        uint32_t offset;
        Bytes bytes;
    };
    std::vector<Patch> patches_;
};

// Little-endian helpers for test code.
void putU16(Bytes& out, uint16_t v);
void putU32(Bytes& out, uint32_t v);
Bytes u16Bytes(uint16_t v);
Bytes u32Bytes(uint32_t v);

// Escape arguments: a bitmap's flags and the offset of its record; fixed
// leading bytes followed by a text.
Bytes bitmapArgs(uint8_t flags, uint32_t offset);
Bytes textArgs(std::initializer_list<uint8_t> head, const std::string& text);

}  // namespace tolvane::testing
