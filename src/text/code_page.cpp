#include "text/code_page.h"

#include <array>
#include <iterator>

#include "text/html_escape.h"

namespace tolvane {
namespace {

// Bytes 0x00..0x1F show the IBM PC graphic characters, except NUL, tab, line
// feed and carriage return, which keep their meaning in text. The same for
// both code pages.
constexpr uint16_t kLowCodePoints[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
};

// Bytes 0x80..0xFF: the published IBM code page 850 mapping.
constexpr uint16_t kHighCodePoints850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// Bytes 0x80..0xFF: the published IBM code page 437 mapping.
constexpr uint16_t kHighCodePoints437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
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
constexpr char kBaseLetters[] = "AAAAAAaaaaaaCcEEEEeeeeIIIIiiiiiNnOOOOOOooooooUUUUuuuuYyys";
static_assert(std::size(kAccentedLetters) == std::size(kBaseLetters));

// Everything that depends on the selected code page, computed at compile time.
struct CodePageTables {
    int number;
    std::array<uint16_t, 256> unicode;
    HtmlPiece htmlPieces[2][256];  // [escapeQuotes][byte]
};

// Code points below U+10000 only, so at most 3 bytes.
constexpr int writeUtf8(uint16_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
}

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

constexpr CodePageTables buildTables(int number, const uint16_t (&highCodePoints)[128]) {
    CodePageTables tables{};
    tables.number = number;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20) {
            tables.unicode[byte] = kLowCodePoints[byte];
        } else if (byte < 0x80) {
            tables.unicode[byte] = static_cast<uint16_t>(byte);
        } else {
            tables.unicode[byte] = highCodePoints[byte - 0x80];
        }
    }
    for (int quotes = 0; quotes < 2; ++quotes) {
        for (int byte = 0; byte < 256; ++byte) {
            tables.htmlPieces[quotes][byte] =
                makeHtmlPiece(static_cast<uint8_t>(byte), tables.unicode[byte], quotes == 1);
        }
    }
    return tables;
}

constexpr CodePageTables kTables850 = buildTables(850, kHighCodePoints850);
constexpr CodePageTables kTables437 = buildTables(437, kHighCodePoints437);

// Every code page the program knows, the default first.
constexpr const CodePageTables* kAllTables[] = {&kTables850, &kTables437};

const CodePageTables* tablesFor(int number) {
    for (const CodePageTables* tables : kAllTables)
        if (tables->number == number) return tables;
    return nullptr;
}

}  // namespace

CodePage::CodePage()
    : unicode_(kTables850.unicode.data()), htmlPieces_(kTables850.htmlPieces), number_(kTables850.number) {}

bool CodePage::select(int number) {
    const CodePageTables* tables = tablesFor(number);
    if (tables == nullptr) return false;
    unicode_ = tables->unicode.data();
    htmlPieces_ = tables->htmlPieces;
    number_ = tables->number;
    return true;
}

std::vector<int> acceptedCodePages() {
    std::vector<int> numbers;
    for (const CodePageTables* tables : kAllTables) numbers.push_back(tables->number);
    return numbers;
}

int encodeUtf8(const CodePage& codePage, uint8_t byte, char* out) {
    int length = writeUtf8(codePage.toUnicode(byte), out);
    out[length] = 0;
    return length;
}

char transliterateLetter(uint16_t codePoint) {
    for (size_t i = 0; kAccentedLetters[i] != 0; ++i) {
        if (kAccentedLetters[i] == codePoint) return kBaseLetters[i];
    }
    return 0;
}

size_t asciiFileName(const CodePage& codePage, const char* text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return 0;
    size_t length = 0;
    if (text != nullptr) {
        for (const char* p = text; *p != 0 && length + 1 < outSize; ++p) {
            const auto byte = static_cast<uint8_t>(*p);
            if (byte >= 0x20 && byte <= 0x7E) {
                out[length++] = *p;
                continue;
            }
            const char letter = transliterateLetter(codePage.toUnicode(byte));
            out[length++] = letter != 0 ? letter : '_';
        }
    }
    out[length] = 0;
    return length;
}

}  // namespace tolvane
