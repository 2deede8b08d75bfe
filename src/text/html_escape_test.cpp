/*
 * Checks the conversion of book bytes to HTML text at its edges: reserved characters, both kinds
 * of code page, tight output buffers and missing arguments. Most cases go through two helpers, one
 * that escapes into a buffer of a given size and one that gives the text all the room it can need.
 * Each test makes its own CodePage, which starts as page 850 until select changes it, so the
 * expected bytes of a case hold only for the page chosen before it.
 */
#include "text/html_escape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Needs outSize of at least 1, because out[length] is read even after a failed EXPECT. The 'x'
// fill makes the terminator check mean something: a zero found there was stored by escapeHtml.
std::string escape(const CodePage& codePage, const std::string& text, size_t outSize, bool escapeQuotes) {
    std::vector<char> out(outSize, 'x');
    const size_t length = escapeHtml(codePage, text.data(), text.size(), out.data(), outSize, escapeQuotes);
    EXPECT_LT(length, outSize);
    EXPECT_EQ(out[length], 0);
    return std::string(out.data(), length);
}

// With 6 * n + 1 bytes no piece is dropped, so a difference comes from the conversion and not from
// the buffer. Empty text still gets one byte for the terminator.
std::string escapeFully(const CodePage& codePage, const std::string& text, bool escapeQuotes) {
    return escape(codePage, text, escapedSize(text.size()), escapeQuotes);
}

TEST(EscapeHtmlTest, ReplacesReservedCharactersAndEncodesTheRest) {
    using namespace std::string_literals;
    const struct {
        // A std::string with the s suffix keeps embedded zero bytes, which a plain literal turned
        // into a string would lose from the first zero on.
        std::string text;
        bool escapeQuotes;
        std::string expected;
    } cases[] = {
        {"a<b&c", false, "a&lt;b&amp;c"},
        {"x>y", false, "x&gt;y"},
        {"say \"hi\"", false, "say \"hi\""},
        {"say \"hi\"", true, "say &quot;hi&quot;"},
        {"it's", false, "it's"},
        {"it's", true, "it's"},
        {"a\0b\0"s, false, "ab"},  // zero bytes are skipped, not the end
        {"\0"s, true, ""},
        {"gr\x81n \xC4", false, "gr\xC3\xBCn \xE2\x94\x80"},
        {"&lt;", false, "&amp;lt;"},
        {"", false, ""},
    };
    CodePage codePage;
    for (const auto& c : cases) {
        EXPECT_EQ(escapeFully(codePage, c.text, c.escapeQuotes), c.expected) << c.text;
    }
}

TEST(EscapeHtmlTest, EveryByteIsItsEntityOrItsUtf8Form) {
    for (int number : {850, 437}) {
        CodePage codePage;
        ASSERT_TRUE(codePage.select(number));
        for (bool escapeQuotes : {false, true}) {
            // Starts at 1 because zero differs between the two functions: escapeHtml gives no
            // output for it, while encodeUtf8 returns length 1.
            for (int value = 1; value < 256; ++value) {
                const auto byte = static_cast<uint8_t>(value);
                std::string expected;
                if (const char* entity = htmlEntity(byte, escapeQuotes)) {
                    expected = entity;
                } else {
                    char utf8[4];
                    expected.assign(utf8, static_cast<size_t>(encodeUtf8(codePage, byte, utf8)));
                }
                EXPECT_EQ(escapeFully(codePage, std::string(1, static_cast<char>(byte)), escapeQuotes), expected)
                    << number << " byte " << value << " quotes " << escapeQuotes;
            }
        }
    }
}

// Selecting another page on the same object must switch the piece table too: 0x9B is U+00F8 in
// page 850 and U+00A2 in 437.
TEST(EscapeHtmlTest, UsesTheSelectedCodePage) {
    CodePage codePage;
    EXPECT_EQ(escapeFully(codePage, "\x9B", false), "\xC3\xB8");
    ASSERT_TRUE(codePage.select(437));
    EXPECT_EQ(escapeFully(codePage, "\x9B", false), "\xC2\xA2");
}

// All sizes here are below 8, so the word-copy loop of escapeHtml never runs and these cases
// exercise its exact-copy loop alone.
TEST(EscapeHtmlTest, NeverCutsAPiece) {
    const struct {
        std::string text;
        size_t outSize;
        std::string expected;
    } cases[] = {
        {"&", 5, ""},  // "&amp;" and the terminator need 6
        {"&", 6, "&amp;"},
        {"&a", 5, ""},    // output ends at the first piece that does not fit
        {"\xC4", 3, ""},  // a 3-byte sequence is dropped whole
        {"\xC4", 4, "\xE2\x94\x80"},
        {"a\xC4", 4, "a"},
        {"\x81\x81", 4, "\xC3\xBC"},
        {"abc", 1, ""},
        {"abc", 3, "ab"},
    };
    CodePage codePage;
    for (const auto& c : cases) {
        EXPECT_EQ(escape(codePage, c.text, c.outSize, false), c.expected) << c.text << " in " << c.outSize;
    }
}

// Every output size gives the longest prefix of whole pieces that fits, and
// nothing is written at or behind out[outSize].
TEST(EscapeHtmlTest, EveryOutputSizeEndsAtAPieceBoundary) {
    CodePage codePage;
    // Holds pieces of every length from 1 to 6 bytes, so the end of the output falls inside each
    // kind at some size.
    const std::string text = "Box \xC4\xC4 & \"quote\" <tag> gr\x81n\xD5 0123456789 \xC4&<\x81";
    std::vector<std::string> pieces;
    // Escaping byte by byte gives the right pieces only because page 850 is single-byte; in a DBCS
    // page it would part the pairs.
    for (char c : text) pieces.push_back(escapeFully(codePage, std::string(1, c), true));
    const size_t fullLength = escapeFully(codePage, text, true).size();

    // Runs past fullLength + 1, where everything first fits, until the last piece too, 2 bytes
    // long, has room for a whole 8-byte word copy (from fullLength + 6).
    for (size_t outSize = 1; outSize <= fullLength + 10; ++outSize) {
        std::string expected;
        for (const std::string& piece : pieces) {
            if (expected.size() + piece.size() >= outSize) break;
            expected += piece;
        }
        // The 16 extra bytes are a guard zone for word copies that run over the end. Bytes between
        // the terminator and outSize are not compared, since they are scratch space.
        std::vector<char> out(outSize + 16, 'x');
        const size_t length = escapeHtml(codePage, text.data(), text.size(), out.data(), outSize, true);
        ASSERT_EQ(std::string(out.data(), length), expected) << "outSize " << outSize;
        ASSERT_EQ(out[length], 0);
        for (size_t i = outSize; i < out.size(); ++i) ASSERT_EQ(out[i], 'x') << "outSize " << outSize << " at " << i;
    }
}

TEST(EscapeHtmlTest, EscapedSizeHoldsTheWorstCase) {
    CodePage codePage;
    EXPECT_EQ(escapedSize(260), 1561u);
    // With quotes escaped, "&quot;" is the longest piece at 6 bytes, so 260 of them fill 1560
    // bytes and the terminator takes the last of the 1561.
    const std::string quotes(260, '"');
    EXPECT_EQ(escapeFully(codePage, quotes, true).size(), 6u * 260);
}

TEST(EscapeHtmlTest, MissingInputOrOutput) {
    CodePage codePage;
    char out[8] = "xxxxxxx";
    EXPECT_EQ(escapeHtml(codePage, "&", 1, out, 0, false), 0u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(escapeHtml(codePage, "&", 1, nullptr, 8, false), 0u);
    // The length of 5 must be ignored when the text is null; the output is still terminated.
    EXPECT_EQ(escapeHtml(codePage, nullptr, 5, out, sizeof out, false), 0u);
    EXPECT_STREQ(out, "");

    out[0] = 'x';
    EXPECT_EQ(escapeHtmlString(codePage, nullptr, out, sizeof out, false), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(escapeHtmlString(codePage, nullptr, nullptr, 0, false), 0u);
}

TEST(EscapeHtmlStringTest, StopsAtTheTerminator) {
    CodePage codePage;
    const char text[] = "a&b\0<hidden>";
    char out[32];
    EXPECT_EQ(escapeHtmlString(codePage, text, out, sizeof out, true), 7u);
    EXPECT_STREQ(out, "a&amp;b");
}

TEST(EscapeHtmlShortTest, KeepsQuotesAndLimitsTheOutput) {
    CodePage codePage;
    EXPECT_EQ(escapeHtmlShort(codePage, "\"A\" & 'B' <\x81>"), "\"A\" &amp; 'B' &lt;\xC3\xBC&gt;");
    EXPECT_EQ(escapeHtmlShort(codePage, nullptr), "");

    const std::string ampersands(400, '&');
    // The buffer has 1561 bytes. The 312th piece ends at 1560 and leaves one byte for the
    // terminator; the 313th no longer fits.
    EXPECT_EQ(escapeHtmlShort(codePage, ampersands.c_str()).size(), 1560u);  // 312 whole "&amp;"
    const std::string longest(260, '\xC4');
    EXPECT_EQ(escapeHtmlShort(codePage, longest.c_str()).size(), 3u * 260);
}

TEST(EscapeHtmlTest, DoubleBytePagesConvertWholeCharacters) {
    using namespace std::string_literals;
    CodePage big5;
    ASSERT_TRUE(big5.select(950));
    CodePage russian;
    ASSERT_TRUE(russian.select(866));
    const struct {
        // A reference, so the pages must be declared before the table and outlive it. Page 866 is
        // single-byte and takes the other path through escapeHtml.
        const CodePage& codePage;
        std::string text;
        std::string expected;
    } cases[] = {
        {big5, "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
        {big5, "\xA5\x5C<", "\xE5\x8A\x9F&lt;"},                 // 功: its trail byte is no backslash
        {big5, "\xA5<b", "\xEF\xBF\xBD&lt;b"},                   // a lead byte before a non-trail byte
        {big5, "ab\xA4", "ab\xEF\xBF\xBD"},                      // a lead byte at the end
        {big5, "\xA4\0\xA4\xA4"s, "\xEF\xBF\xBD\xE4\xB8\xAD"},   // NUL is no trail byte and is dropped
        {big5, "\"&\xA1\x41", "\"&amp;\xEF\xBC\x8C"},            // ，
        {russian, "\x8C\xA8\xE0", "\xD0\x9C\xD0\xB8\xD1\x80"},   // Мир
    };
    for (const auto& c : cases) EXPECT_EQ(escapeFully(c.codePage, c.text, false), c.expected) << c.text;
}

TEST(EscapeHtmlTest, DoubleByteOutputEndsBeforeACharacterThatDoesNotFit) {
    CodePage big5;
    ASSERT_TRUE(big5.select(950));
    // 中 and 文 take three bytes each: with room for 5 bytes and the
    // terminator, only the first fits, and 文 is never cut.
    EXPECT_EQ(escape(big5, "\xA4\xA4\xA4\xE5", 6, false), "\xE4\xB8\xAD");
    EXPECT_EQ(escape(big5, "\xA4\xA4\xA4\xE5", 7, false), "\xE4\xB8\xAD\xE6\x96\x87");
    // One 3-byte character needs 4 bytes with its terminator, so at 3 the result is empty.
    EXPECT_EQ(escape(big5, "\xA4\xA4", 3, false), "");
}

TEST(WholeCharactersWithinTest, NeverPartsALeadByteFromItsTrailByte) {
    CodePage western;
    CodePage big5;
    ASSERT_TRUE(big5.select(950));
    const std::string text = "a\xA4\xA4\xA4\xE5";  // a中文
    // Characters of the text end at offsets 1, 3 and 5 in page 950. Limit 2 falls inside the first
    // pair and goes back to 1, while the single-byte page can stop at any offset.
    EXPECT_EQ(wholeCharactersWithin(western, text.data(), text.size(), 2), 2u);
    EXPECT_EQ(wholeCharactersWithin(big5, text.data(), text.size(), 2), 1u);
    EXPECT_EQ(wholeCharactersWithin(big5, text.data(), text.size(), 3), 3u);
    EXPECT_EQ(wholeCharactersWithin(big5, text.data(), text.size(), 4), 3u);
    EXPECT_EQ(wholeCharactersWithin(big5, text.data(), text.size(), 9), 5u);
    // The result may exceed the limit: the first pair is taken whole although the limit is 1, so a
    // caller working piece by piece always moves forward.
    EXPECT_EQ(wholeCharactersWithin(big5, text.data() + 1, 4, 1), 2u);  // one character at least
}

}  // namespace
}  // namespace tolvane
