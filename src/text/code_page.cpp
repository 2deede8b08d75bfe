/*
 * Translates the bytes of a book's code page into Unicode, HTML pieces and ASCII file names. The
 * tables of all pages are constants computed from the raw data, and a CodePage only holds pointers
 * into them, so selecting a page copies nothing. Double-byte pages also need a pair table, which
 * is indexed at run time on first use and then shared. File names go character by character
 * through the selected page and then through transliterateLetter.
 */
#include "text/code_page.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "text/code_page_data.h"
#include "text/html_escape.h"
#include "text/single_byte_tables.h"
#include "text/utf8.h"

namespace tolvane {
namespace {

// Bytes 0x00..0x1F show the IBM PC graphic characters, except NUL, tab, line
// feed and carriage return, which keep their meaning in text. The same for
// every code page.
constexpr uint16_t kLowCodePoints[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
};

// Accented Latin letters and, at the same position in kBaseLetters, the ASCII
// letter that stands for each in a file name.
constexpr uint16_t kAccentedLetters[] = {
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5,  // A
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,  // a
    0x00C7, 0x00E7,                                  // C c
    0x00C8, 0x00C9, 0x00CA, 0x00CB,                  // E
    0x00E8, 0x00E9, 0x00EA, 0x00EB,                  // e
    0x00CC, 0x00CD, 0x00CE, 0x00CF,                  // I
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0131,          // i
    0x00D1, 0x00F1,                                  // N n
    0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D8,  // O
    0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F8,  // o
    0x00D9, 0x00DA, 0x00DB, 0x00DC,                  // U
    0x00F9, 0x00FA, 0x00FB, 0x00FC,                  // u
    0x00DD, 0x00FD, 0x00FF,                          // Y y y
    0x00DF,                                          // sharp s
    0,
};
// The string's terminator pairs with the 0 that ends kAccentedLetters, so the sizes match only
// when the letters do. Insert a letter at the same position in both.
constexpr char kBaseLetters[] = "AAAAAAaaaaaaCcEEEEeeeeIIIIiiiiiNnOOOOOOooooooUUUUuuuuYyys";
static_assert(std::size(kAccentedLetters) == std::size(kBaseLetters));

// Latin Extended-A (U+0100..U+017F), one letter per code point: the base
// letter, or '_' for ligatures and letters without one.
constexpr char kLatinExtendedBase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi__JjKk_LlLlLlLlLlNnNnNnn__OoOoOo__RrRrRrSsSsSsSsTtTtTtUuUuUuUuUu"
    "UuWwYyYZzZzZzs";
// 128 letters and the string's terminator.
static_assert(std::size(kLatinExtendedBase) == 0x80 + 1);

// An entity, where the byte has one, takes precedence over the UTF-8 form. The piece is not
// terminated: its length says how many bytes count, and 0 means that nothing is written.
constexpr HtmlPiece makeHtmlPiece(uint8_t byte, uint16_t codePoint, bool escapeQuotes) {
    HtmlPiece piece{};
    if (byte == 0) return piece;  // NUL bytes inside text are dropped
    if (const char* entity = htmlEntity(byte, escapeQuotes)) {
        while (entity[piece.length] != 0) {
            piece.bytes[piece.length] = entity[piece.length];
            ++piece.length;
        }
        return piece;
    }
    piece.length = static_cast<uint8_t>(writeUtf8(codePoint, piece.bytes));
    return piece;
}

// The bytes framed grids are drawn with, and what they are in code page 437.
constexpr uint8_t kGridBytes[] = {0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3,
                                  0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xD9, 0xDA};
// Entry k is the character that kGridBytes[k] must have for a page to count as able to draw boxes.
constexpr uint16_t kGridCharacters[] = {0x2502, 0x2524, 0x2563, 0x2551, 0x2557, 0x255D, 0x2510, 0x2514,
                                        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255A, 0x2554, 0x2569,
                                        0x2566, 0x2560, 0x2550, 0x256C, 0x2518, 0x250C};
static_assert(std::size(kGridBytes) == std::size(kGridCharacters));

}  // namespace

// Everything that depends on the selected code page, computed at compile time.
struct CodePageTables {
    int number;
    // The key by which pairTableFor finds the two-byte characters of the page.
    const char* converter;
    bool doubleByte;
    bool boxDrawing;
    std::array<uint16_t, 256> unicode;
    HtmlPiece htmlPieces[2][256];  // [escapeQuotes][byte]
};

// The two-byte characters of a DBCS page, indexed by lead byte.
struct PairTable {
    const char16_t (*rows)[code_page_data::trailBytesPerRow + 1];
    // Since 0 is taken for "no lead byte", a uint8_t leaves room for 255 rows.
    uint8_t rowOf[256];  // row + 1 of a lead byte, 0 for any other byte
    bool trail[256];
};

namespace {

// The Unicode table has to be complete first, because both the box drawing test and the HTML
// pieces are worked out from it.
constexpr CodePageTables buildTables(const code_page_data::SingleByteHalf& half) {
    CodePageTables tables{};
    tables.number = half.number;
    tables.converter = half.converter;
    tables.doubleByte = half.doubleByte;
    for (size_t byte = 0; byte < 256; ++byte) {
        if (byte < 0x20) {
            tables.unicode[byte] = kLowCodePoints[byte];
        } else if (byte < 0x80) {
            tables.unicode[byte] = static_cast<uint16_t>(byte);
        } else {
            // The data holds only the upper half, so byte 0xB3 is read from high[0x33].
            tables.unicode[byte] = half.high[byte - 0x80];
        }
    }
    // Double-byte pages start out as false. For the others a single grid byte with a different
    // character is enough to turn it off.
    tables.boxDrawing = !half.doubleByte;
    for (size_t k = 0; k < std::size(kGridBytes); ++k)
        if (tables.unicode[kGridBytes[k]] != kGridCharacters[k]) tables.boxDrawing = false;
    for (int quotes = 0; quotes < 2; ++quotes) {
        for (size_t byte = 0; byte < 256; ++byte) {
            tables.htmlPieces[quotes][byte] =
                makeHtmlPiece(static_cast<uint8_t>(byte), tables.unicode[byte], quotes == 1);
        }
    }
    return tables;
}

constexpr size_t kPageCount = std::size(code_page_data::singleByteHalves);

constexpr std::array<CodePageTables, kPageCount> buildAllTables() {
    std::array<CodePageTables, kPageCount> all{};
    for (size_t k = 0; k < kPageCount; ++k) all[k] = buildTables(code_page_data::singleByteHalves[k]);
    return all;
}

// Every code page the program knows, the default (850) first.
constexpr std::array<CodePageTables, kPageCount> kAllTables = buildAllTables();
// The constructor takes entry 0 as the default without looking at its number, so the order of the
// data matters.
static_assert(kAllTables[0].number == 850);

const CodePageTables* tablesFor(int number) {
    for (const CodePageTables& tables : kAllTables)
        if (tables.number == number) return &tables;
    return nullptr;
}

// The mask is 256 bits in four words: byte 0x81 (129) is bit 1 of word 2.
bool inMask(const uint64_t (&mask)[4], int byte) { return (mask[byte >> 6] >> (byte & 63)) & 1; }

PairTable makePairTable(const code_page_data::DoubleByteSet& set) {
    PairTable table{};
    table.rows = set.rows;
    size_t row = 0;
    for (int byte = 0; byte < 256; ++byte) {
        // Rows are handed out to the lead bytes in rising order: the first gets 1, the second 2.
        // The increment comes before the store, which gives the "row + 1" form. Lead bytes beyond
        // the last row keep 0 and so don't count as lead bytes.
        if (inMask(set.leadBytes, byte) && row < set.rowCount) table.rowOf[byte] = static_cast<uint8_t>(++row);
        table.trail[byte] = inMask(set.trailBytes, byte);
    }
    return table;
}

// The pair tables are indexed once, on first use, for every converter.
const PairTable* pairTableFor(const char* converter) {
    // Initialised once, even with several threads, and never changed afterwards, so the pointers
    // handed out stay valid.
    static const std::vector<PairTable> tables = [] {
        std::vector<PairTable> all;
        for (size_t k = 0; k < code_page_data::doubleByteSetCount; ++k)
            all.push_back(makePairTable(code_page_data::doubleByteSets[k]));
        return all;
    }();
    for (size_t k = 0; k < code_page_data::doubleByteSetCount; ++k) {
        // The view makes this a comparison of the names' text, not of their addresses. Tables and
        // sets share the same order, so k fits both.
        if (std::string_view(code_page_data::doubleByteSets[k].converter) == converter) return &tables[k];
    }
    return nullptr;
}

}  // namespace

// Page 850 is in force until select succeeds with another.
CodePage::CodePage()
    : tables_(&kAllTables[0]),
      unicode_(kAllTables[0].unicode.data()),
      htmlPieces_(kAllTables[0].htmlPieces),
      pairs_(nullptr),
      leadRows_(nullptr) {}

// Everything is looked up before a member is changed, so a failed call leaves the earlier page
// fully in place.
bool CodePage::select(int number) {
    const CodePageTables* tables = tablesFor(number);
    if (tables == nullptr) return false;
    const PairTable* pairs = tables->doubleByte ? pairTableFor(tables->converter) : nullptr;
    // A double-byte page without its pair table is refused, so pairs_ is set whenever such a page
    // is selected.
    if (tables->doubleByte && pairs == nullptr) return false;
    tables_ = tables;
    unicode_ = tables->unicode.data();
    htmlPieces_ = tables->htmlPieces;
    pairs_ = pairs;
    leadRows_ = pairs ? pairs->rowOf : nullptr;
    return true;
}

int CodePage::number() const { return tables_->number; }

bool CodePage::hasBoxDrawing() const { return tables_->boxDrawing; }

// Needs a double-byte page and a lead byte at text[i]: for any other byte rowOf is 0, and the row
// index would be -1.
BookCharacter CodePage::pairAt(const char* text, size_t length, size_t i) const {
    const auto lead = static_cast<uint8_t>(text[i]);
    // A lead byte that ends the text counts as one character, so the caller still moves on.
    if (i + 1 >= length) return {replacementCharacter, 1};
    const auto trail = static_cast<uint8_t>(text[i + 1]);
    // Only the lead byte is consumed, so the byte after it is read again as a character of its
    // own.
    if (!pairs_->trail[trail]) return {replacementCharacter, 1};
    // Takes back the 1 that rowOf adds; the columns of a row start at the first trail byte.
    const char16_t unit = pairs_->rows[pairs_->rowOf[lead] - 1][trail - code_page_data::firstTrailByte];
    return {static_cast<uint16_t>(unit), 2};
}

std::vector<int> acceptedCodePages() {
    std::vector<int> numbers;
    for (const CodePageTables& tables : kAllTables) numbers.push_back(tables.number);
    return numbers;
}

const char* codePageConverterName(int number) {
    const CodePageTables* tables = tablesFor(number);
    return tables ? tables->converter : nullptr;
}

// The buffer must hold the terminator too: up to three bytes for a 16-bit code point, and one
// more. The returned length leaves the terminator out.
int encodeUtf8(const CodePage& codePage, uint8_t byte, char* out) {
    int length = writeUtf8(codePage.toUnicode(byte), out);
    out[length] = 0;
    return length;
}

// Returns 0 when there is no base letter. The short list is tried first, then the range by
// position: 0x0141 reads index 0x41 and gives 'L'.
char transliterateLetter(uint16_t codePoint) {
    for (size_t i = 0; kAccentedLetters[i] != 0; ++i) {
        if (kAccentedLetters[i] == codePoint) return kBaseLetters[i];
    }
    if (codePoint >= 0x100 && codePoint < 0x180) {
        const char letter = kLatinExtendedBase[codePoint - 0x100];
        return letter != '_' ? letter : 0;
    }
    return 0;
}

size_t asciiFileName(const CodePage& codePage, const char* text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return 0;
    size_t length = 0;
    if (text != nullptr) {
        const size_t textLength = std::strlen(text);
        // One byte is kept back for the terminator, so a name that is too long is cut and still
        // ends properly.
        for (size_t i = 0; i < textLength && length + 1 < outSize;) {
            const BookCharacter character = codePage.characterAt(text, textLength, i);
            // Read before i moves on, since it is the character's first byte.
            const auto byte = static_cast<uint8_t>(text[i]);
            i += character.length;
            // The length test keeps the first byte of a pair from being copied as if it were a
            // letter by itself.
            if (character.length == 1 && byte >= 0x20 && byte <= 0x7E) {
                out[length++] = static_cast<char>(byte);
                continue;
            }
            const char letter = transliterateLetter(character.codePoint);
            // A two-byte character becomes a single character here, so the name can be shorter
            // than the text.
            out[length++] = letter != 0 ? letter : '_';
        }
    }
    out[length] = 0;
    return length;
}

}  // namespace tolvane
