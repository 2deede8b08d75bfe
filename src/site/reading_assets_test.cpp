#include "site/reading_assets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

std::string sourceFile(const std::string& name) {
    std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/src/site/reading_assets/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReadingAssets, TheProgramCarriesTheSourceFilesAsTheyAre) {
    EXPECT_EQ(readingSiteScript(), sourceFile("reading_site.js"));
    EXPECT_EQ(readingSiteStyle(), sourceFile("reading_site.css"));
}

TEST(ReadingAssets, NothingIsFetchedFromTheNetwork) {
    for (std::string_view asset : {readingSiteScript(), readingSiteStyle()}) {
        EXPECT_EQ(asset.find("http"), std::string_view::npos);
        EXPECT_EQ(asset.find("@import"), std::string_view::npos);
        EXPECT_EQ(asset.find("url("), std::string_view::npos);
    }
}

// Runs the site script's search functions under Node.js, where there is one:
// the script is the one the pages load, without a document.
std::string runSearchScript(const std::string& program) {
    testing::TempDir dir;
    std::string harness = dir / "harness.js";
    std::ofstream out(harness);
    out << "globalThis.window = globalThis;\n"
        << readingSiteScript() << "\nconst s = window.tolvaneSearchRank;\n"
        << program << "\n";
    out.close();
    std::string command = "node " + harness + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) result += buffer;
    pclose(pipe);
    return result;
}

bool haveNode() { return std::system("node --version >/dev/null 2>&1") == 0; }

TEST(ReadingAssets, SearchFoldsCaseAndAccentsCharacterForCharacter) {
    if (!haveNode()) GTEST_SKIP() << "Node.js is not installed; the browser check covers the search";
    EXPECT_EQ(runSearchScript("console.log(s.fold('Über CAFÉ Straße naïve Ångström'));"),
              "uber cafe straße naive angstrom\n");
    // One character for one: a position in the folded text is one in the original.
    EXPECT_EQ(runSearchScript("const t = 'Ça İst Œuvre é'; console.log(s.fold(t).length === t.length);"), "true\n");
}

TEST(ReadingAssets, SearchMatchesWordStartsAndRanksTitlesThenTermsThenText) {
    if (!haveNode()) GTEST_SKIP() << "Node.js is not installed; the browser check covers the search";
    std::string program =
        "const titles = ['intro', 'window handles', 'other', 'window', 'handle', 'windowing'].map(s.fold);\n"
        "const texts = ['a window and a handle', 'nothing here', 'handle window handle window', "
        "'no second word', 'the window is here', 'windows and handles'].map(s.fold);\n"
        "const terms = [, , , , ['drawing lines'].map(s.fold)];\n"
        "const show = q => console.log(s.rankPanels(titles, texts, terms, q).map(h => h.entry).join(','));\n"
        "show('window handle'); show('WINDOW'); show('\"handle window\"'); show('ndow'); show('  ');"
        "show('H\u00e1ndle'); show('drawing lines');";
    // A title that is the query first, then titles with every word whole,
    // then with every word, index terms, then text by whole words and counts;
    // words match at their start only; a phrase only in its order.
    EXPECT_EQ(runSearchScript(program), "1,2,0,4,5\n3,1,5,2,0,4\n2\n\n\n4,1,2,0,5\n4\n");
}

}  // namespace
}  // namespace tolvane
