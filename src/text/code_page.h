#pragma once
// The text subsystem turns book text into HTML text: code pages, HTML escaping, URL encoding.
//
// Book text is in a single-byte IBM PC code page (850 or 437); every HTML file
// is UTF-8. CodePage maps one byte to its Unicode code point.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

// The HTML text of one book byte: its UTF-8 sequence, or an entity reference
// for a character that HTML reserves. The bytes are zero-padded so that a
// piece can be copied as one 8-byte word.
struct HtmlPiece {
    char bytes[7];
    uint8_t length;
};
static_assert(sizeof(HtmlPiece) == 8);

class CodePage {
public:
    CodePage();  // code page 850

    // Accepts the numbers of acceptedCodePages(); anything else returns false
    // and keeps the selection.
    bool select(int number);
    int number() const { return number_; }

    uint16_t toUnicode(uint8_t byte) const { return unicode_[byte]; }

    // The HTML text of every byte value (256 pieces), with the double quote
    // as an entity reference or as itself. Built once per code page, so that
    // escaping is a table walk.
    const HtmlPiece* htmlPieces(bool escapeQuotes) const { return htmlPieces_[escapeQuotes ? 1 : 0]; }

private:
    const uint16_t* unicode_;             // 256 code points
    const HtmlPiece (*htmlPieces_)[256];  // [escapeQuotes][byte]
    int number_;
};

// The numbers that CodePage::select accepts, the default first.
std::vector<int> acceptedCodePages();

// Writes the UTF-8 form of a book byte into out (at least 4 bytes), terminates
// it and returns its length (1 to 3).
int encodeUtf8(const CodePage& codePage, uint8_t byte, char* out);

// The ASCII letter for an accented Latin letter, or 0 when it has none.
char transliterateLetter(uint16_t codePoint);

// Reduces book text to printable ASCII for file names: 0x20..0x7E stay,
// accented letters become their base letter, anything else '_'.
size_t asciiFileName(const CodePage& codePage, const char* text, char* out, size_t outSize);

}  // namespace tolvane
