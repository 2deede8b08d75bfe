#include "render/caption_spacing.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "bitmap_record.h"
#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::SlotWriter;

// The item sequences around figures and headed examples as compilers stored
// them in real books: the toggles before the lines block and on its first
// line decide the spacing of the caption below the picture.
struct CaptionCase {
    const char* name;
    std::function<void(SlotWriter&, const Bytes& picture)> text;
    const char* caption;  // the line after the opening line, as the author wrote it
    std::vector<std::string> options = {};
};

// The caption line: the second line of the last lines block.
std::string captionOf(const std::string& body) {
    size_t block = body.find("<PRE>", body.rfind("<DIV CLASS=\"lines\""));
    if (block == std::string::npos) return "";
    std::string text = std::regex_replace(body.substr(block), std::regex("<[^>]*>"), "");
    size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class CaptionSpacing : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionSpacing, ReadsAsWritten) {
    const CaptionCase& c = GetParam();
    std::vector<std::string> options = {"-w1000"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::string body = testing::renderBook(
        [&](testing::BookBuilder& book) {
            uint32_t offset = book.addBitmapRecord(testing::makeBitmapRecord(testing::checkerPicture()));
            Bytes picture = testing::bitmapEscapeArgs(offset, 0x05);
            SlotWriter s = book.slot();
            c.text(s, picture);
            book.addPanel("Figures", 1, {s.add()});
        },
        options);
    EXPECT_EQ(captionOf(body), c.caption) << body;
}

Bytes left = {0x01};

// "and then." with the toggle after the full stop that compilers write
// before a figure.
void sentenceBeforeFigure(SlotWriter& s) { s.word("and").spacing().word("then").spacing().word(".").spacing(); }

const CaptionCase captionCases[] = {
    {"AfterAFullStop",
     [](SlotWriter& s, const Bytes& picture) {
         sentenceBeforeFigure(s);
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.word("A").spacing().word("User").word("'").spacing().word("s").word("Desktop").lineBreak().escape(0x1B);
     },
     "A User's Desktop"},
    {"ToggleBeforeTheEndOfTheBlockBefore",
     [](SlotWriter& s, const Bytes& picture) {
         s.escape(0x1A, left).lineBreak().words("Sample Beeps").spacing().escape(0x1B);
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.spacing().words("The Warning Beep Page").lineBreak().escape(0x1B);
     },
     "The Warning Beep Page"},
    {"ToggleAfterTheEndOfTheBlockBefore",
     [](SlotWriter& s, const Bytes& picture) {
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak().words("Color Palette").lineBreak().escape(0x1B);
         s.spacing().escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.words("Determining RGB Values").lineBreak().escape(0x1B);
     },
     "Determining RGB Values"},
    {"EmptyOpeningLine",
     [](SlotWriter& s, const Bytes&) {
         sentenceBeforeFigure(s);
         s.escape(0x1A, left).lineBreak();
         s.spacing().word("CONFIG").word(".").spacing().words("SYS Modification").lineBreak().escape(0x1B);
     },
     "CONFIG.SYS Modification"},
    // Some compilers leave spacing the other way round after a toggle at the
    // start of a line; the caption's words tell which reading is meant.
    {"ToggleAtALineStartBeforeTheFigure",
     [](SlotWriter& s, const Bytes& picture) {
         s.word("listbox").spacing().word(".").lineBreak().spacing();
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.spacing().words("Opening Settings for a Data File").lineBreak().escape(0x1B);
     },
     "Opening Settings for a Data File"},
    {"ToggleAtALineStartBeforeAnEmptyOpeningLine",
     [](SlotWriter& s, const Bytes&) {
         s.word("register").spacing().word(".").lineBreak().spacing();
         s.escape(0x1A, left).lineBreak();
         s.spacing().word("ModR").word("/").spacing().words("M and SIB").lineBreak().escape(0x1B);
     },
     "ModR/M and SIB"},
    // A double-byte book's words need no blanks: its caption keeps the
    // spacing the toggles leave.
    {"DoubleByteBookFollowsTheToggles",
     [](SlotWriter& s, const Bytes& picture) {
         sentenceBeforeFigure(s);
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.word("A").spacing().word("User").word("'").spacing().word("s").word("Desktop").lineBreak().escape(0x1B);
     },
     "A User's Desktop",
     {"-c932"}},
    {"DoubleByteBookAfterAToggleBeforeTheEndOfTheBlockBefore",
     [](SlotWriter& s, const Bytes& picture) {
         s.escape(0x1A, left).lineBreak().words("Sample Beeps").spacing().escape(0x1B);
         s.escape(0x1A, left).escape(0x0E, picture).lineBreak();
         s.spacing().words("The Warning Beep Page").lineBreak().escape(0x1B);
     },
     "The Warning Beep Page",
     {"-c932"}},
    // Lines after a line with words start spaced, as before.
    {"LineAfterAWordLine",
     [](SlotWriter& s, const Bytes&) {
         s.escape(0x1A, left).spacing().words("Line one").lineBreak().words("Line two").lineBreak().escape(0x1B);
     },
     "Line two"},
};

INSTANTIATE_TEST_SUITE_P(Figures, CaptionSpacing, ::testing::ValuesIn(captionCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tolvane
