#include "book/book_title.h"

#include <gtest/gtest.h>

#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::LoadedBook;

struct TitleCase {
    const char* header;
    std::vector<std::string> entryTitles;
    const char* expected;
};

// The header's title wins when it shows anything; a help book with a blank
// header is named by its first titled entry; a book with neither by its file.
TEST(ReaderTitle, FallsBackFromTheHeaderToTheFirstTitledEntryToTheFileName) {
    const TitleCase cases[] = {
        {"Guide <One>", {"Intro"}, "Guide &lt;One&gt;"},
        {"", {"", "  ", "Icon \"Editor\" Help"}, "Icon &quot;Editor&quot; Help"},
        {"   ", {"\x82t\x82"}, "\xC3\xA9t\xC3\xA9"},
        {"", {"", ""}, "icon&amp;edit.hlp"},
        {"", {}, "icon&amp;edit.hlp"},
    };
    for (const TitleCase& c : cases) {
        BookBuilder builder;
        builder.title = c.header;
        for (const std::string& title : c.entryTitles) builder.addPanel(title, 0, {builder.slot().word("x").add()});
        LoadedBook loaded(builder.build());
        EXPECT_EQ(readerTitleHtml(loaded.book, CodePage(), "icon&edit.hlp"), c.expected) << c.header;
    }
}

}  // namespace
}  // namespace tolvane
