/*
 * Checks the HTML that captured addresses turn into, by rendering small slots and books through
 * the fixture and comparing the result. The cases cover what starts and ends a capture, what
 * counts as a link, and which characters stay outside it.
 */
#include "render/web_address.h"

#include <gtest/gtest.h>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::SlotWriter;

TEST(WebAddresses, JoinedWordsBecomeOneLinkWithoutTrailingPunctuation) {
    EXPECT_EQ(
        testing::renderSlot(
            [](SlotWriter& s) {
                s.word("see").spacing().word("http").word(":").word("//").word("www").word(".example").word(".org");
                s.word(".").spacing().blank().word("next");
            },
            {"-w1000"}),
        "see <A CLASS=\"weblink\" HREF=\"http://www.example.org\">http://www.example.org</A>. next");
}

TEST(WebAddresses, Cases) {
    struct Case {
        const char* name;
        std::function<void(SlotWriter&)> text;
        std::string expected;
    } cases[] = {
        {"www gets http in the target only", [](SlotWriter& s) { s.word("www.example.org"); },
         "<A CLASS=\"weblink\" HREF=\"http://www.example.org\">www.example.org</A>"},
        {"capital WWW is text", [](SlotWriter& s) { s.word("WWW.EXAMPLE.ORG"); }, "WWW.EXAMPLE.ORG"},
        {"seven characters are text", [](SlotWriter& s) { s.word("ftp://x"); }, "ftp://x"},
        {"spacing ends the capture", [](SlotWriter& s) { s.words("https rest"); }, "https rest"},
        {"closing punctuation stays outside",
         [](SlotWriter& s) { s.word("(").spacing().word("mailto:a@b.org).").spacing(); },
         "( <A CLASS=\"weblink\" HREF=\"mailto:a@b.org\">mailto:a@b.org</A>)."},
        {"an escape ends the capture",
         [](SlotWriter& s) { s.spacing().word("http://example.org").escape(0x13, {2}).word("/more"); },
         "<A CLASS=\"weblink\" HREF=\"http://example.org\">http://example.org</A><SPAN CLASS=\"fc-red\">/more</SPAN>"},
        {"quotes in the target are escaped", [](SlotWriter& s) { s.spacing().word("http://a.b/").word("x&y"); },
         "<A CLASS=\"weblink\" HREF=\"http://a.b/x&amp;y\">http://a.b/x&amp;y</A>"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::renderSlot(c.text), c.expected) << c.name;
}

// 19 characters and three words of 120 would make 379, more than the 320 flushWebAddress sizes its
// escaped copy for. Each word has its own letter, so a search can't match another word.
TEST(WebAddresses, AWordThatDoesNotFitIsKeptAsText) {
    std::string body = testing::renderSlot([](SlotWriter& s) {
        s.spacing().word("http://example.org/");
        for (int n = 0; n < 3; ++n) s.word(std::string(120, static_cast<char>('a' + n)));
    });
    EXPECT_NE(body.find(std::string(120, 'c')), std::string::npos);
    EXPECT_NE(body.find(std::string(120, 'a')), std::string::npos);
}

// 0xA1 0x5D is （ in code page 950: its trail byte is no closing bracket, so
// it is not split off the address as trailing punctuation.
TEST(WebAddresses, ATrailByteIsNoTrailingPunctuation) {
    auto render = [](uint16_t codePage) {
        return testing::renderBook([codePage](testing::BookBuilder& book) {
            book.addFont({"MINCHO", 12, 6, codePage});
            book.addPanel("Web", 1, {book.slot().spacing().word("http://example.org/\xA1\x5D").add()});
        });
    };
    EXPECT_EQ(render(950),
              "<A CLASS=\"weblink\" HREF=\"http://example.org/\xEF\xBC\x88\">"
              "http://example.org/\xEF\xBC\x88</A>");
    // In code page 850 the same two bytes are two characters, í and a closing bracket, so the
    // bracket moves behind the link.
    EXPECT_EQ(render(850),
              "<A CLASS=\"weblink\" HREF=\"http://example.org/\xC3\xAD\">http://example.org/\xC3\xAD</A>]");
}

}  // namespace
}  // namespace tolvane
