// Over the real books beside the project: every panel of a book's e-book
// shows the text its HTML page shows, word for word.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "conversion_fixture.h"
#include "text/utf8.h"
#include "zip_reader.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// What a reader sees of HTML or XHTML: tags and comments dropped,
// references read, blanks and line ends run together. The pages use few
// named references; those unknown here stay as they are written.
std::string visibleText(std::string_view html) {
    // The transparent comparator std::less<> lets find take a string_view without making a
    // std::string of it first.
    static const std::map<std::string, unsigned long, std::less<>> named = {
        {"amp", '&'},   {"lt", '<'},      {"gt", '>'},        {"quot", '"'},  {"apos", '\''},
        {"nbsp", 0xA0}, {"middot", 0xB7}, {"rsaquo", 0x203A}, {"copy", 0xA9}, {"reg", 0xAE},
    };
    std::string out;
    // Starts as true so that blanks before the first visible character are dropped.
    bool blank = true;
    // The blank flag outlives each call, so blanks on both sides of a tag still merge: "a <b> c"
    // gives "a c". Only the four ASCII blanks count. A no-break space arrives as its UTF-8 bytes
    // and is kept, so a difference in those shows up in the comparison.
    auto put = [&](std::string_view text) {
        for (char c : text) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                if (!blank) out += ' ';
                blank = true;
            } else {
                out += c;
                blank = false;
            }
        }
    };
    for (size_t i = 0; i < html.size();) {
        // Must come before the test for a plain tag: a comment may hold a ">" inside, and reading
        // it as a tag would leave its tail as visible text. A comment without an end drops the
        // rest.
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
        } else if (html[i] == '<') {
            size_t end = html.find('>', i);
            // A tag leaves no blank behind, so "a<br>b" reads as "ab". Both sides of the
            // comparison go through this same rule.
            i = end == std::string_view::npos ? html.size() : end + 1;
        } else if (html[i] == '&') {
            size_t end = html.find(';', i);
            // Without a ";" the name is empty, which matches no reference, and the "&" is then
            // kept as text.
            std::string_view name = html.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
            std::string character;
            if (name.size() > 1 && name[0] == '#') {
                // For "&#xA0;" the name is "#xA0" and the digits start at position 2, read in base
                // 16. For "&#183;" they start at position 1, in base 10.
                bool hex = name[1] == 'x' || name[1] == 'X';
                appendUtf8(
                    character,
                    static_cast<char32_t>(std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10)));
            } else if (auto found = named.find(name); found != named.end()) {
                appendUtf8(character, static_cast<char32_t>(found->second));
            }
            if (character.empty()) {
                // Only the "&" is written and passed over. What follows is read as ordinary text,
                // so an unknown "&foo;" comes out unchanged.
                put("&");
                ++i;
            } else {
                put(character);
                // A character was found only if the name was not empty, so end is a real position
                // here.
                i = end + 1;
            }
        } else {
            size_t end = html.find_first_of("<&", i);
            if (end == std::string_view::npos) end = html.size();
            put(html.substr(i, end - i));
            i = end;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Each panel's section of the e-book's documents, without its title and
// the names of other books that links into them became, by the page name
// its id is made of.
std::map<std::string, std::string> epubPanels(const testing::ZipArchive& epub) {
    std::map<std::string, std::string> panels;
    const std::string start = "<section class=\"panel\" id=\"p";
    for (const testing::ZipEntry& entry : epub.entries) {
        if (entry.name.rfind("EPUB/part", 0) != 0) continue;
        const std::string& text = entry.data;
        // The search goes on one character past the last match, so every section start in the
        // document is visited.
        for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
            size_t idEnd = text.find('"', at + start.size());
            std::string page = text.substr(at + start.size(), idEnd - at - start.size());
            size_t body = text.find('>', idEnd) + 1;
            // The title is a heading of any level: position body + 3 holds the level digit and is
            // not compared. The 5 added to the position of "</h" steps over that closing tag,
            // "</h1>" for example.
            if (text.compare(body, 3, "\n<h") == 0 && text.compare(body + 4, 12, " class=\"pt\">") == 0)
                body = text.find("</h", body) + 5;
            std::string section = text.substr(body, text.find("\n</section>", body) - body);
            for (size_t note = section.find("<span class=\"otherbook\">"); note != std::string::npos;
                 note = section.find("<span class=\"otherbook\">", note))
                section.erase(note, section.find("</span>", note) + 7 - note);
            // A second section with the same id replaces the first. The panel count then falls
            // short of the page count, which the test compares at the end of each book.
            panels[page] = section;
        }
    }
    return panels;
}

// Converts each folder of books, then compares in both directions: each page must find its panel
// with equal visible text, and equal counts show that the e-book has no panel beyond the pages.
// Without the books folder the test is skipped, not failed.
TEST(EpubText, EveryPanelShowsTheTextOfItsPage) {
    const fs::path books = fs::path(TOLVANE_SOURCE_DIR) / ".." / "shared" / "books";
    if (!fs::is_directory(books)) GTEST_SKIP() << "no books at " << books;
    testing::TempDir dir;
    size_t compared = 0, epubs = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(books)) {
        if (!folder.is_directory()) continue;
        const std::string out = dir / folder.path().filename().string();
        testing::RunResult run = testing::runTolvane({"-E", folder.path().string(), out});
        // An ASSERT ends the whole test, since without output there is nothing to compare.
        // Differing text uses EXPECT, so one run reports all the differing pages it reaches.
        ASSERT_EQ(run.exitCode, 0) << folder.path() << "\n" << run.console;
        for (const fs::directory_entry& bookFolder : fs::directory_iterator(out)) {
            if (!bookFolder.is_directory()) continue;
            const std::string name = bookFolder.path().filename().string();
            SCOPED_TRACE(name);
            testing::ZipArchive epub = testing::readZip(testing::readFile(bookFolder.path() / (name + ".epub")));
            ASSERT_TRUE(epub.ok) << epub.error;
            ++epubs;
            const std::map<std::string, std::string> panels = epubPanels(epub);
            size_t pages = 0;
            for (const fs::directory_entry& file : fs::directory_iterator(bookFolder)) {
                const std::string page = file.path().stem().string();
                // Takes only panel pages: the first character that is not a digit must be where
                // "_L" starts. "12_L3" passes, "index" and "a1_L3" do not.
                if (file.path().extension() != ".html" || page.find("_L") == std::string::npos ||
                    page.find_first_not_of("0123456789") != page.find("_L"))
                    continue;
                ++pages;
                // The section's id is the page name with what no XML name holds as "_".
                std::string id = page;
                // The cast to unsigned char is needed because isalnum is undefined for negative
                // values, which a plain char above 0x7F can have.
                for (char& c : id)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
                auto found = panels.find(id);
                ASSERT_NE(found, panels.end()) << page << " is missing from the e-book";
                const std::string html = testing::readFile(file.path().string());
                // The navigation block exists only in the HTML page, so the text starts after it.
                // The 7 is the length of "</NAV>" and its line end. A page without the block is
                // read from its start.
                size_t body = html.find("</NAV>\n");
                body = body == std::string::npos ? 0 : body + 7;
                // Searches from the back, so the last closing body tag ends the text.
                const std::string pageText = visibleText(html.substr(body, html.rfind("\n</BODY>") - body));
                EXPECT_EQ(visibleText(found->second), pageText) << page;
                ++compared;
            }
            EXPECT_EQ(pages, panels.size());
        }
    }
    // Lower bounds keep the test from passing when the folders hold hardly anything to compare.
    EXPECT_GT(epubs, 10u);
    EXPECT_GT(compared, 1000u);
}

}  // namespace
}  // namespace tolvane
