// The list of files a conversion wrote: read back as written, and never a
// name that could lead out of the book's folder or remove a stamp.

#include "driver/written_files.h"

#include <gtest/gtest.h>

#include "driver/stamp_text.h"
#include "driver/update_stamp.h"

namespace tolvane {
namespace {

TEST(WrittenFiles, ReadsBackTheNamesWritten) {
    std::set<std::string> names = {"000_L1_Start.html", "book.epub", "name with blank%.png"};
    std::vector<std::string> read;
    ASSERT_TRUE(readWrittenFilesText(writtenFilesText(names), read));
    EXPECT_EQ(std::set<std::string>(read.begin(), read.end()), names);
    std::string cut = writtenFilesText(names);
    cut.erase(cut.size() - 10);
    EXPECT_FALSE(readWrittenFilesText(cut, read));
}

TEST(WrittenFiles, RefusesNamesOutsideTheFolder) {
    for (const char* name : {"../up.html", "sub/page.html", "..", ".", updateStampName, writtenFilesName}) {
        std::string text = "tolvane written files 1\nwrote " + stamp_text::word(name) + "\n";
        stamp_text::addCheck(text);
        std::vector<std::string> read;
        EXPECT_FALSE(readWrittenFilesText(text, read)) << name;
        EXPECT_EQ(writtenFilesText({name}).find("wrote"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tolvane
