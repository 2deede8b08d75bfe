/*
 * Checks how a language is chosen and that the word table is complete. Tags go into siteWordsFor
 * directly; for pageLanguage, small books are built and loaded, with and without a country code,
 * and paired with a code page.
 */
#include "site/site_words.h"

#include <gtest/gtest.h>

#include "loaded_book.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

// A whole tag first, then its language; Chinese in traditional characters
// unless it is zh-CN; English for the rest.
TEST(SiteWords, TheBooksLanguageOrEnglish) {
    const struct {
        const char* tag;
        const char* chosen;
        const char* contents;
    } cases[] = {
        {"de", "de", "Inhalt"},
        {"de-AT", "de", "Inhalt"},
        {"fr-CA", "fr", "Sommaire"},
        {"zh-TW", "zh-TW", "\u76ee\u9304"},
        {"zh-HK", "zh-TW", "\u76ee\u9304"},
        {"zh-CN", "zh-CN", "\u76ee\u5f55"},
        {"ru", "ru", "\u0421\u043e\u0434\u0435\u0440\u0436\u0430\u043d\u0438\u0435"},
        {"ja", "en", "Contents"},
        {"", "en", "Contents"},
    };
    for (const auto& c : cases) {
        SiteWords words = siteWordsFor(c.tag);
        // Compares with the row's tag, not the one asked for: "de-AT" must report "de", and "ja"
        // must report "en".
        EXPECT_EQ(words.language, c.chosen) << c.tag;
        EXPECT_EQ(words[SiteWord::contents], c.contents) << c.tag;
    }
}

TEST(SiteWords, EveryLanguageHasEveryWord) {
    // A language added to the table must be added here too, or its words go unchecked.
    for (const char* tag : {"en", "de", "fr", "es", "it", "nl", "sv", "fi", "hu", "ru", "zh-TW", "zh-CN"}) {
        SiteWords words = siteWordsFor(tag);
        // Shows that the tag has a row of its own; the English fallback would pass all the checks
        // below.
        EXPECT_EQ(words.language, tag);
        for (int k = 0; k < static_cast<int>(SiteWord::count); ++k)
            EXPECT_FALSE(words[static_cast<SiteWord>(k)].empty()) << tag << " " << k;
        EXPECT_NE(words[SiteWord::untitledPage].find("{book}"), std::string_view::npos) << tag;
        EXPECT_NE(words[SiteWord::manyPages].find("{n}"), std::string_view::npos) << tag;
    }
}

TEST(SiteWords, UntitledPagesAndTheScript) {
    // The "{n}" inside the title must survive, which holds only if the number is filled in before
    // the title.
    EXPECT_EQ(untitledPageName(siteWordsFor("de"), "Hilfe &amp; {n}", 7), "Hilfe &amp; {n}, Seite 7");
    EXPECT_EQ(untitledPageName(siteWordsFor("hu"), "K", 3), "K, 3. oldal");
    std::string script = siteWordsScript(siteWordsFor("en"));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(script.rfind("window.tolvaneWords={\"contents\":\"Contents\",\"index\":\"Index\",", 0), 0u);
    EXPECT_NE(script.find("\"anchor\":\"Link to this section\",\"ebook\":\"E-book\"};\n"), std::string::npos);
}

// The record's language first, then the code page's, then English.
TEST(SiteWords, PageLanguageFromTheRecordElseTheCodePage) {
    using testing::BookBuilder;
    BookBuilder german;
    german.countryCode = 49;
    german.addPanel("A", 1, {german.slot().word("x").add()});
    testing::LoadedBook loadedGerman(german.build());
    CodePage cyrillic;
    cyrillic.select(866);
    // Code page 866 alone would give "ru", so "de" shows that the record wins.
    EXPECT_EQ(pageLanguage(loadedGerman.book, cyrillic), "de");
    BookBuilder plain;
    plain.addPanel("A", 1, {plain.slot().word("x").add()});
    testing::LoadedBook loadedPlain(plain.build());
    EXPECT_EQ(pageLanguage(loadedPlain.book, cyrillic), "ru");
    EXPECT_EQ(pageLanguage(loadedPlain.book, CodePage()), "en");
}

}  // namespace
}  // namespace tolvane
