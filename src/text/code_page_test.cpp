#include "text/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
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

// Converts one byte with the C library's converter; empty when it fails.
std::string iconvUtf8(iconv_t converter, uint8_t byte) {
    char input = static_cast<char>(byte);
    char output[8];
    char* in = &input;
    char* out = output;
    size_t inLeft = 1;
    size_t outLeft = sizeof output;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return "";
    return std::string(output, sizeof output - outLeft);
}

struct SystemCodePage {
    int number;
    const char* iconvName;
};

class AllBytesTest : public ::testing::TestWithParam<SystemCodePage> {};

TEST_P(AllBytesTest, EveryByteMatchesTheSystemConverter) {
    CodePage codePage;
    ASSERT_TRUE(codePage.select(GetParam().number));
    iconv_t converter = iconv_open("UTF-8", GetParam().iconvName);
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "iconv lacks " << GetParam().iconvName;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        std::string expected;
        if (byte < 0x20) {
            expected = utf8OfCodePoint(kExpectedLow[byte]);
        } else if (byte == 0x7F) {
            expected = "\x7F";
        } else {
            expected = iconvUtf8(converter, byte);
            ASSERT_FALSE(expected.empty()) << "byte " << value;
        }
        EXPECT_EQ(utf8Of(codePage, byte), expected) << "byte " << value;
        EXPECT_EQ(utf8OfCodePoint(codePage.toUnicode(byte)), expected) << "byte " << value;
    }
    iconv_close(converter);
}

INSTANTIATE_TEST_SUITE_P(CodePages, AllBytesTest,
                         ::testing::Values(SystemCodePage{850, "IBM850"}, SystemCodePage{437, "IBM437"}));

struct ByteCase {
    int codePage;
    uint8_t byte;
    uint16_t codePoint;
    const char* utf8;
};

TEST(CodePageTest, ConvertsTheCharacteristicBytes) {
    const ByteCase cases[] = {
        {850, 0x81, 0x00FC, "\xC3\xBC"},      // u with diaeresis
        {850, 0xD5, 0x0131, "\xC4\xB1"},      // dotless i
        {850, 0x9B, 0x00F8, "\xC3\xB8"},      // o with stroke
        {437, 0x9B, 0x00A2, "\xC2\xA2"},      // cent sign
        {437, 0xD5, 0x2552, "\xE2\x95\x92"},  // box drawing
        {437, 0xE0, 0x03B1, "\xCE\xB1"},      // alpha
        {850, 0xC4, 0x2500, "\xE2\x94\x80"},  // horizontal line
        {437, 0xC4, 0x2500, "\xE2\x94\x80"},
        {850, 0x01, 0x263A, "\xE2\x98\xBA"},  // smiling face
        {437, 0x01, 0x263A, "\xE2\x98\xBA"},
        {850, 0x09, 0x0009, "\t"},
        {850, 0x7F, 0x007F, "\x7F"},  // not the house glyph
        {437, 0x7F, 0x007F, "\x7F"},
        {850, 'A', 0x0041, "A"},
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

TEST(CodePageTest, SelectionAcceptsOnly850And437) {
    CodePage codePage;
    EXPECT_EQ(codePage.number(), 850);
    EXPECT_EQ(codePage.toUnicode(0x9B), 0x00F8);

    EXPECT_TRUE(codePage.select(437));
    EXPECT_EQ(codePage.number(), 437);

    for (int unknown : {1252, 0, -1, 852, 4370}) {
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
    EXPECT_EQ(accepted, (std::vector<int>{850, 437}));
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
        {0x00C0, 'A'}, {0x00C5, 'A'}, {0x00E0, 'a'}, {0x00E5, 'a'}, {0x00C7, 'C'}, {0x00E7, 'c'},
        {0x00C9, 'E'}, {0x00EB, 'e'}, {0x00CF, 'I'}, {0x0131, 'i'}, {0x00D1, 'N'}, {0x00F1, 'n'},
        {0x00D6, 'O'}, {0x00D8, 'O'}, {0x00F8, 'o'}, {0x00DC, 'U'}, {0x00FC, 'u'}, {0x00DD, 'Y'},
        {0x00FD, 'y'}, {0x00FF, 'y'}, {0x00DF, 's'},
        // No transliteration: other letters, plain ASCII, symbols, NUL.
        {0x00C6, 0}, {0x00E6, 0}, {0x00D0, 0}, {0x00F0, 0}, {0x00DE, 0}, {0x00FE, 0}, {0x00D7, 0},
        {0x0041, 0}, {0x2500, 0}, {0x0000, 0},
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
        {850, "\x9A" "bersicht \xAB", "Ubersicht _"},  // Übersicht ½
        {850, "Stra\xE1" "e", "Strase"},              // Straße
        {437, "Stra\xE1" "e", "Strase"},
        {850, "\xC4", "_"},                   // box drawing
        {850, "\x90" "tat", "Etat"},          // capitals keep their case
        {850, "\x92", "_"},                   // Æ has no letter
        {850, "a\x01\x09\x7F" "b", "a___b"},  // controls and DEL
        {850, " !\"*/:<>?\\|~", " !\"*/:<>?\\|~"},
        {850, "", ""},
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
