#include "text/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// IBM PC glyphs for the control positions; NUL, tab, line feed and carriage
// return stay controls. iconv maps all of these to controls, so they are
// checked against this table instead.
constexpr uint16_t kExpectedLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x0009, 0x000A,
    0x2642, 0x2640, 0x000D, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

std::string utf8Of(const CodePage& codePage, uint8_t byte) {
    char out[4];
    const int length = encodeUtf8(codePage, byte, out);
    EXPECT_EQ(out[length], 0);
    return std::string(out, static_cast<size_t>(length));
}

std::string utf8OfCodePoint(uint16_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// Converts bytes with the C library's converter; empty when it refuses them
// or leaves bytes over.
std::string iconvUtf8(iconv_t converter, const std::string& bytes) {
    std::string input = bytes;
    char output[16];
    char* in = input.data();
    char* out = output;
    size_t inLeft = input.size();
    size_t outLeft = sizeof output;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return "";
    return std::string(output, sizeof output - outLeft);
}

struct SystemCodePage {
    int number;
    const char* iconvName;
};

void PrintTo(const SystemCodePage& page, std::ostream* os) { *os << page.number << " (" << page.iconvName << ")"; }

// The converter every page is checked against: its own where the C library
// has it, the nearest one for the IBM DBCS pages it lacks.
const SystemCodePage kSingleBytePages[] = {
    {850, "IBM850"},  {437, "IBM437"},  {852, "IBM852"},   {855, "IBM855"},  {857, "IBM857"},  {860, "IBM860"},
    {861, "IBM861"},  {862, "IBM862"},  {863, "IBM863"},   {864, "IBM864"},  {865, "IBM865"},  {866, "IBM866"},
    {869, "IBM869"},  {874, "IBM874"},  {1004, "IBM1004"}, {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"},
    {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"},  {1256, "CP1256"}, {1257, "CP1257"},
};
const SystemCodePage kDoubleBytePages[] = {
    {932, "IBM932"}, {942, "IBM943"}, {943, "IBM943"}, {949, "CP949"}, {950, "CP950"}, {1381, "GBK"}, {1386, "GBK"},
};

iconv_t openConverter(const char* name) {
    iconv_t converter = iconv_open("UTF-8", name);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "iconv lacks " << name;
    return converter;
}

// What a byte on its own must become: the IBM PC glyph below 0x20, itself up
// to 0x7F, else what the converter says, U+FFFD where it refuses the byte.
std::string expectedSingleByte(iconv_t converter, int number, uint8_t byte) {
    if (byte < 0x20) return utf8OfCodePoint(kExpectedLow[byte]);
    // Code page 864 has the Arabic percent sign at 0x25; the ASCII range
    // stays ASCII, since book markup reads those bytes as ASCII. 0x7F stays
    // U+007F everywhere.
    if (byte < 0x7F && (number != 864 || byte != 0x25)) {
        const std::string itself(1, static_cast<char>(byte));
        EXPECT_EQ(iconvUtf8(converter, itself), itself) << number << " byte " << int{byte};
    }
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    const std::string converted = iconvUtf8(converter, std::string(1, static_cast<char>(byte)));
    return converted.empty() ? "\xEF\xBF\xBD" : converted;
}

class AllBytesTest : public ::testing::TestWithParam<SystemCodePage> {};

TEST_P(AllBytesTest, EveryByteMatchesTheSystemConverter) {
    CodePage codePage;
    ASSERT_TRUE(codePage.select(GetParam().number));
    EXPECT_FALSE(codePage.isDoubleByte());
    iconv_t converter = openConverter(GetParam().iconvName);
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        const std::string expected = expectedSingleByte(converter, GetParam().number, byte);
        EXPECT_EQ(utf8Of(codePage, byte), expected) << "byte " << value;
        EXPECT_EQ(utf8OfCodePoint(codePage.toUnicode(byte)), expected) << "byte " << value;
    }
    iconv_close(converter);
}

INSTANTIATE_TEST_SUITE_P(CodePages, AllBytesTest, ::testing::ValuesIn(kSingleBytePages));

std::string utf8OfCharacter(const CodePage& codePage, const std::string& bytes, size_t& length) {
    const BookCharacter character = codePage.characterAt(bytes.data(), bytes.size(), 0);
    length = character.length;
    return utf8OfCodePoint(character.codePoint);
}

class AllPairsTest : public ::testing::TestWithParam<SystemCodePage> {};

// Every byte on its own and every lead byte with every byte after it.
TEST_P(AllPairsTest, EveryCharacterMatchesTheSystemConverter) {
    CodePage codePage;
    ASSERT_TRUE(codePage.select(GetParam().number));
    EXPECT_TRUE(codePage.isDoubleByte());
    iconv_t converter = openConverter(GetParam().iconvName);
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int pairs = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const std::string single(1, static_cast<char>(lead));
        size_t length = 0;
        if (!codePage.isLeadByte(static_cast<uint8_t>(lead))) {
            const std::string expected = expectedSingleByte(converter, 0, static_cast<uint8_t>(lead));
            EXPECT_EQ(utf8OfCharacter(codePage, single, length), expected) << "byte " << lead;
            EXPECT_EQ(length, 1u);
            continue;
        }
        EXPECT_EQ(utf8OfCharacter(codePage, single, length), "\xEF\xBF\xBD") << "lone lead byte " << lead;
        for (int trail = 0; trail < 256; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string converted = iconvUtf8(converter, pair);
            const std::string got = utf8OfCharacter(codePage, pair, length);
            if (length == 1) {
                // The second byte is no trail byte: the lead byte alone is
                // U+FFFD and the byte after it is read on its own.
                EXPECT_EQ(got, "\xEF\xBF\xBD");
                EXPECT_TRUE(converted.empty() || trail < 0x40) << lead << " " << trail;
                continue;
            }
            ++pairs;
            EXPECT_EQ(got, converted.empty() ? "\xEF\xBF\xBD" : converted) << "pair " << lead << " " << trail;
        }
    }
    EXPECT_GT(pairs, 5000);
    iconv_close(converter);
}

INSTANTIATE_TEST_SUITE_P(CodePages, AllPairsTest, ::testing::ValuesIn(kDoubleBytePages));

TEST(CodePageTest, ReadsALeadByteAndItsTrailByteAsOneCharacter) {
    CodePage big5;
    ASSERT_TRUE(big5.select(950));
    const struct {
        const char* bytes;
        size_t length;
        uint16_t codePoint;
        uint8_t characterLength;
    } cases[] = {
        {"\xA4\xA4", 2, 0x4E2D, 2},  // a pair
        {"\xA5\x5C", 2, 0x529F, 2},  // the trail byte is a backslash on its own
        {"\xA4", 1, 0xFFFD, 1},      // the trail byte is missing
        {"\xA4 ", 2, 0xFFFD, 1},     // a blank is no trail byte
        {"\xA4\0", 2, 0xFFFD, 1},   {"A\xA4", 2, 'A', 1},
    };
    for (const auto& c : cases) {
        const BookCharacter character = big5.characterAt(c.bytes, c.length, 0);
        EXPECT_EQ(character.codePoint, c.codePoint) << c.bytes;
        EXPECT_EQ(character.length, c.characterLength) << c.bytes;
    }
}

TEST(CodePageTest, BoxDrawingOnlyWhereGridsAreDrawnAsIn437) {
    const std::vector<int> withBoxes = {850, 437, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};
    for (int number : acceptedCodePages()) {
        CodePage codePage;
        ASSERT_TRUE(codePage.select(number));
        const bool expected = std::find(withBoxes.begin(), withBoxes.end(), number) != withBoxes.end();
        EXPECT_EQ(codePage.hasBoxDrawing(), expected) << number;
    }
}

struct ByteCase {
    int codePage;
    uint8_t byte;
    uint16_t codePoint;
    const char* utf8;
};

TEST(CodePageTest, ConvertsTheCharacteristicBytes) {
    const ByteCase cases[] = {
        {850, 0x81, 0x00FC, "\xC3\xBC"},                                           // u with diaeresis
        {850, 0xD5, 0x0131, "\xC4\xB1"},                                           // dotless i
        {850, 0x9B, 0x00F8, "\xC3\xB8"},                                           // o with stroke
        {437, 0x9B, 0x00A2, "\xC2\xA2"},                                           // cent sign
        {437, 0xD5, 0x2552, "\xE2\x95\x92"},                                       // box drawing
        {437, 0xE0, 0x03B1, "\xCE\xB1"},                                           // alpha
        {850, 0xC4, 0x2500, "\xE2\x94\x80"},                                       // horizontal line
        {437, 0xC4, 0x2500, "\xE2\x94\x80"}, {850, 0x01, 0x263A, "\xE2\x98\xBA"},  // smiling face
        {437, 0x01, 0x263A, "\xE2\x98\xBA"}, {850, 0x09, 0x0009, "\t"},
        {850, 0x7F, 0x007F, "\x7F"},  // not the house glyph
        {437, 0x7F, 0x007F, "\x7F"},         {850, 'A', 0x0041, "A"},
    };
    for (const ByteCase& c : cases) {
        CodePage codePage;
        ASSERT_TRUE(codePage.select(c.codePage));
        EXPECT_EQ(codePage.toUnicode(c.byte), c.codePoint) << c.codePage << " byte " << int{c.byte};
        EXPECT_EQ(utf8Of(codePage, c.byte), c.utf8) << c.codePage << " byte " << int{c.byte};
    }
}

TEST(CodePageTest, ZeroByteEncodesAsOneZeroByte) {
    CodePage codePage;
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(encodeUtf8(codePage, 0, out), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST(CodePageTest, SelectionAcceptsOnlyKnownPages) {
    CodePage codePage;
    EXPECT_EQ(codePage.number(), 850);
    EXPECT_EQ(codePage.toUnicode(0x9B), 0x00F8);

    EXPECT_TRUE(codePage.select(437));
    EXPECT_EQ(codePage.number(), 437);

    for (int unknown : {1258, 0, -1, 851, 4370, 936, 1200}) {
        EXPECT_FALSE(codePage.select(unknown)) << unknown;
        EXPECT_EQ(codePage.number(), 437);
        EXPECT_EQ(codePage.toUnicode(0x9B), 0x00A2);  // still converts as 437
    }

    EXPECT_TRUE(codePage.select(850));
    EXPECT_EQ(codePage.number(), 850);
    EXPECT_EQ(codePage.toUnicode(0x9B), 0x00F8);
}

TEST(CodePageTest, AcceptedCodePagesAreTheSelectableOnesDefaultFirst) {
    std::vector<int> accepted = acceptedCodePages();
    EXPECT_EQ(accepted,
              (std::vector<int>{850,  437,  852,  855,  857,  860,  861,  862,  863, 864, 865, 866, 869, 874,  1004,
                                1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 932, 942, 943, 949, 950, 1381, 1386}));
    for (int number : accepted) {
        CodePage codePage;
        EXPECT_TRUE(codePage.select(number)) << number;
        EXPECT_EQ(codePage.number(), number);
    }
    EXPECT_EQ(CodePage().number(), accepted.front());
}

TEST(TransliterateLetterTest, GivesTheBaseLetterOfAccentedLetters) {
    const struct {
        uint16_t codePoint;
        char letter;
    } cases[] = {
        {0x00C0, 'A'},
        {0x00C5, 'A'},
        {0x00E0, 'a'},
        {0x00E5, 'a'},
        {0x00C7, 'C'},
        {0x00E7, 'c'},
        {0x00C9, 'E'},
        {0x00EB, 'e'},
        {0x00CF, 'I'},
        {0x0131, 'i'},
        {0x00D1, 'N'},
        {0x00F1, 'n'},
        {0x00D6, 'O'},
        {0x00D8, 'O'},
        {0x00F8, 'o'},
        {0x00DC, 'U'},
        {0x00FC, 'u'},
        {0x00DD, 'Y'},
        {0x00FD, 'y'},
        {0x00FF, 'y'},
        {0x00DF, 's'},
        // Latin Extended-A, as in code pages 852, 857 and 1250.
        {0x0150, 'O'},
        {0x0151, 'o'},
        {0x0171, 'u'},
        {0x0141, 'L'},
        {0x0142, 'l'},
        {0x015F, 's'},
        {0x0130, 'I'},
        {0x011F, 'g'},
        {0x010D, 'c'},
        {0x017E, 'z'},
        {0x0152, 0},
        {0x0153, 0},
        {0x0132, 0},
        {0x014B, 0},
        {0x0138, 0},  // ligatures and letters without one
        {0x0416, 0},
        {0x05D0, 0},
        {0x4E2D, 0},  // Cyrillic, Hebrew, ideographs
        // No transliteration: other letters, plain ASCII, symbols, NUL.
        {0x00C6, 0},
        {0x00E6, 0},
        {0x00D0, 0},
        {0x00F0, 0},
        {0x00DE, 0},
        {0x00FE, 0},
        {0x00D7, 0},
        {0x0041, 0},
        {0x2500, 0},
        {0x0000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transliterateLetter(c.codePoint), c.letter) << std::hex << c.codePoint;
    }
}

TEST(AsciiFileNameTest, ReducesBookTextToPrintableAscii) {
    const struct {
        int codePage;
        const char* text;
        const char* expected;
    } cases[] = {
        {850,
         "\x9A"
         "bersicht \xAB",
         "Ubersicht _"},  // Übersicht ½
        {850,
         "Stra\xE1"
         "e",
         "Strase"},  // Straße
        {437,
         "Stra\xE1"
         "e",
         "Strase"},
        {850, "\xC4", "_"},  // box drawing
        {850,
         "\x90"
         "tat",
         "Etat"},            // capitals keep their case
        {850, "\x92", "_"},  // Æ has no letter
        {850,
         "a\x01\x09\x7F"
         "b",
         "a___b"},  // controls and DEL
        {850, " !\"*/:<>?\\|~", " !\"*/:<>?\\|~"},
        {850, "", ""},
        {852, "Er\x8Bs", "Eros"},          // Erős
        {866, "\x8C\xA8\xE0 1", "___ 1"},  // Мир 1
        {950, "\xA4\xA4\xA4\xE5", "__"},   // two ideographs, one underscore each
        {950, "\xA5\x5C|", "_|"},          // the trail byte 0x5C is no backslash
        {950, "a\xA4", "a_"},              // a lead byte without its trail byte
        {932, "\xB1\x88\x9F", "__"},       // a half-width katakana, then a kanji
    };
    for (const auto& c : cases) {
        CodePage codePage;
        ASSERT_TRUE(codePage.select(c.codePage));
        char out[64];
        const size_t length = asciiFileName(codePage, c.text, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(length, std::string(c.expected).size());
    }
}

TEST(AsciiFileNameTest, StopsOneByteBeforeTheEndOfTheOutput) {
    CodePage codePage;
    char out[8] = "xxxxxxx";
    EXPECT_EQ(asciiFileName(codePage, "abcdef", out, 4), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], 'x');

    EXPECT_EQ(asciiFileName(codePage, "abcdef", out, 1), 0u);
    EXPECT_STREQ(out, "");
}

TEST(AsciiFileNameTest, MissingTextOrOutput) {
    CodePage codePage;
    char out[4] = "xyz";
    EXPECT_EQ(asciiFileName(codePage, nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");

    out[0] = 'x';
    EXPECT_EQ(asciiFileName(codePage, "abc", out, 0), 0u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(asciiFileName(codePage, "abc", nullptr, 4), 0u);
}

}  // namespace
}  // namespace tolvane
