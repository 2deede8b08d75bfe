#include "text/search_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    forEachSearchWord(text, [&](std::string_view word) { words.emplace_back(word); });
    return words;
}

// As the site script splits and folds: signs part words, "_" and digits do
// not; accents go, case goes (Cyrillic too, й to и as NFD has it); every
// Chinese character is a word; broken UTF-8 parts words.
TEST(SearchWords, SplitsAndFoldsAsTheSiteScriptDoes) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"WM_COMMAND message", {"wm_command", "message"}},
        {"CONFIG.SYS, (x86)", {"config", "sys", "x86"}},
        {"\xC3\x89"
         "cran d'\xC3\xA9t\xC3\xA9",
         {"ecran", "d", "ete"}},
        {"\xD0\x99\xD0\xBE\xD0\x93", {"\xD0\xB8\xD0\xBE\xD0\xB3"}},
        {"ab\xE7\xB3\xBB\xE7\xB5\xB1"
         "cd",
         {"ab", "\xE7\xB3\xBB", "\xE7\xB5\xB1", "cd"}},
        {"a\xFF"
         "b",
         {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
}

TEST(SearchWords, FoldsSingleCharacters) {
    EXPECT_EQ(foldForSearch(U'A'), U'a');
    EXPECT_EQ(foldForSearch(U'\u00C7'), U'c');
    EXPECT_EQ(foldForSearch(U'\u0130'), U'i');
    EXPECT_EQ(foldForSearch(U'\u03AC'), U'\u03B1');
    EXPECT_EQ(foldForSearch(U'\u7CFB'), U'\u7CFB');
}

}  // namespace
}  // namespace tolvane
