#pragma once
// The text subsystem turns book text into HTML text: code pages, HTML escaping, URL encoding.
//
// Book text is in the code page of the book: a single-byte IBM PC or Windows
// page, or a DBCS page where a lead byte and the byte after it are one
// character. Every HTML file is UTF-8. CodePage maps book bytes to Unicode.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

namespace code_page_data {
struct DoubleByteSet;
}

// The HTML text of one book byte: its UTF-8 sequence, or an entity reference
// for a character that HTML reserves. The bytes are zero-padded so that a
// piece can be copied as one 8-byte word.
struct HtmlPiece {
    char bytes[7];
    uint8_t length;
};
static_assert(sizeof(HtmlPiece) == 8);

// One character of book text: its code point and how many bytes it takes.
struct BookCharacter {
    uint16_t codePoint;
    uint8_t length;  // 1, or 2 for a lead byte with its trail byte
};

constexpr uint16_t replacementCharacter = 0xFFFD;

struct CodePageTables;
struct PairTable;

class CodePage {
public:
    CodePage();  // code page 850

    // Accepts the numbers of acceptedCodePages(); anything else returns false
    // and keeps the selection.
    bool select(int number);
    int number() const;

    // The code point of a byte on its own; U+FFFD for a lead byte.
    uint16_t toUnicode(uint8_t byte) const { return unicode_[byte]; }

    // The HTML text of every byte value (256 pieces), with the double quote
    // as an entity reference or as itself. Built once per code page, so that
    // escaping is a table walk. In a DBCS page it serves the bytes that are
    // characters on their own.
    const HtmlPiece* htmlPieces(bool escapeQuotes) const { return htmlPieces_[escapeQuotes ? 1 : 0]; }

    bool isDoubleByte() const { return pairs_ != nullptr; }
    bool isLeadByte(uint8_t byte) const { return leadRows_ != nullptr && leadRows_[byte] != 0; }

    // The character that starts at text[i] (i below length). A lead byte
    // whose trail byte is missing is U+FFFD on its own.
    BookCharacter characterAt(const char* text, size_t length, size_t i) const {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (pairs_ == nullptr || !isLeadByte(byte)) return {unicode_[byte], 1};
        return pairAt(text, length, i);
    }

    // The bytes 0xB3..0xDA hold the box-drawing characters that framed grids
    // are drawn with, at the places code pages 437 and 850 have them.
    bool hasBoxDrawing() const;

private:
    BookCharacter pairAt(const char* text, size_t length, size_t i) const;

    const CodePageTables* tables_;
    const uint16_t* unicode_;             // 256 code points
    const HtmlPiece (*htmlPieces_)[256];  // [escapeQuotes][byte]
    const PairTable* pairs_;              // none in a single-byte page
    const uint8_t* leadRows_;             // of pairs_: non-zero for a lead byte
};

// The numbers that CodePage::select accepts, the default first.
std::vector<int> acceptedCodePages();

// The converter of the C library that the page's table was made from (for a
// few IBM pages the nearest one); nullptr for an unknown page.
const char* codePageConverterName(int number);

// Writes the UTF-8 form of a book byte on its own into out (at least 4
// bytes), terminates it and returns its length (1 to 3).
int encodeUtf8(const CodePage& codePage, uint8_t byte, char* out);

// The ASCII letter for an accented Latin letter, or 0 when it has none.
char transliterateLetter(uint16_t codePoint);

// Reduces book text to printable ASCII for file names: 0x20..0x7E stay,
// accented letters become their base letter, any other character (a DBCS
// pair is one) one '_'.
size_t asciiFileName(const CodePage& codePage, const char* text, char* out, size_t outSize);

}  // namespace tolvane
