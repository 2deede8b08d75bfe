/*
 * Checks the generated sheet line by line for books with a chosen list of fonts. cssFor takes a
 * book from the builder through the extended data reader to the sheet, and linesOf cuts the result
 * so that a rule can be named by its position. Those positions rest on the order of fixed, font
 * and colour rules, so an added fixed rule shifts the indexes after it.
 */
#include "site/style_sheet.h"

#include <gtest/gtest.h>

#include "book/extended_data.h"
#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::LoadedBook;

std::string cssFor(BookBuilder& builder) {
    LoadedBook loaded(builder.build());
    ExtendedData data;
    Console quiet(std::tmpfile());
    // The sheet depends on the font count that this call fills in, so it must come before
    // styleSheetText.
    readExtendedData(loaded.book, data, LogLevel::quiet, quiet, loaded.log);
    std::fclose(quiet.stream());
    return styleSheetText(loaded.book, data);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last newline is dropped: "a\nb" gives only "a".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(StyleSheet, FixedRulesThenColoursWithoutFonts) {
    BookBuilder builder;
    builder.addFont({"System Proportional", 10, 6, 850});  // font 0 gets no rule
    std::vector<std::string> lines = linesOf(cssFor(builder));
    // 33 fixed rules, then 14 foreground and 14 background classes.
    ASSERT_EQ(lines.size(), 33u + 28u);
    EXPECT_EQ(lines[0], ":root{--inf-base:13px;--inf-mono:Consolas,\"DejaVu Sans Mono\",\"Lucida Console\",monospace}");
    EXPECT_EQ(lines[32], "hr.pb{border:0;border-top:1px solid #ddd;margin:1.8em 0 0.8em}");
    EXPECT_EQ(lines[33], ".fc-blue{color:#0000c0}");
    EXPECT_EQ(lines[38], ".fc-yellow{color:#806000}");
    EXPECT_EQ(lines[46], ".fc-palegray{color:#999999}");
    EXPECT_EQ(lines[47], ".bc-blue{background-color:#0000c0}");
    EXPECT_EQ(lines[60], ".bc-palegray{background-color:#999999}");
}

TEST(StyleSheet, FontRulesClampTheSizeButShowTheStoredHeight) {
    BookBuilder builder;
    // Takes number 0, so the five fonts give four rules and "Helv" becomes .font1.
    builder.addFont({"Default", 0, 0, 850});
    builder.addFont({"Helv", 6, 4, 850});
    builder.addFont({"Tms Rmn", 72, 30, 437});
    builder.addFont({"Courier", 0, 0, 850});
    builder.addFont({"Evil */ {}", 12, 5, 850});
    std::vector<std::string> lines = linesOf(cssFor(builder));
    ASSERT_EQ(lines.size(), 33u + 4u + 28u);
    EXPECT_EQ(lines[33], ".font1{font-family:Helvetica,Arial,sans-serif;font-size:9px} /* Helv 6x4 cp850 */");
    EXPECT_EQ(lines[34],
              ".font2{font-family:\"Times New Roman\",Times,serif;font-size:48px} /* Tms Rmn 72x30 cp437 */");
    EXPECT_EQ(lines[35], ".font3{font-family:var(--inf-mono)} /* Courier 0x0 cp850 */");
    EXPECT_EQ(lines[36], ".font4{font-family:sans-serif;font-size:12px} /* Evil * / {} 12x5 cp850 */");
}

}  // namespace
}  // namespace tolvane
