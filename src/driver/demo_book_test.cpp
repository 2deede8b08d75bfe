// The sample books that "make demo" converts show the program at its best,
// so their own text must read well once converted: words where the book
// means words, no blank before a full stop, none at the start of a link's
// underline, and one after a full stop.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "conversion_fixture.h"
#include "sample_books.h"

namespace tolvane {
namespace {

struct ConvertedDemo {
    testing::TempDir dir;
    testing::RunResult run;

    ConvertedDemo() {
        std::filesystem::create_directory(dir / "samples");
        testing::writeFile(dir / "samples/tolvane.inf", testing::sampleUserGuide().build());
        testing::writeFile(dir / "samples/tolvane-more.inf", testing::sampleSecondBook().build());
        run = testing::runTolvane({dir / "samples", dir / "demo"});
    }
    std::string page(const std::string& name) const { return testing::readFile(dir / ("demo/" + name)); }
};

TEST(DemoBook, ItsTextReadsWell) {
    ConvertedDemo demo;
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.console;
    EXPECT_NE(demo.page("tolvane/008_L1_Examples.html")
                  .find("<PRE>The pages turn,\nthe floppies fade,\nthe words remain.\n</PRE>"),
              std::string::npos);

    const std::regex blankBeforeStop(R"([ \n][.,;:]([ \n<]|$))");
    const std::regex linkStartingWithBlank(R"(<A [^>]*>\s)");
    const std::regex noBlankAfterStop(R"([.,;:]\()");
    size_t pages = 0;
    for (const char* book : {"tolvane", "tolvane-more"}) {
        for (const std::string& name : testing::listFolder(demo.dir / ("demo/" + std::string(book)))) {
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".html") != 0) continue;
            SCOPED_TRACE(name);
            ++pages;
            std::string html = demo.page(std::string(book) + "/" + name);
            std::smatch found;
            EXPECT_FALSE(std::regex_search(html, found, blankBeforeStop)) << found.str();
            EXPECT_FALSE(std::regex_search(html, found, linkStartingWithBlank)) << found.str();
            EXPECT_FALSE(std::regex_search(html, found, noBlankAfterStop)) << found.str();
        }
    }
    EXPECT_GT(pages, 15u);
}

}  // namespace
}  // namespace tolvane
