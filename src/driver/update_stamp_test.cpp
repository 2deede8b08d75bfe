/*
 * Checks the stamp's text format in memory, without a folder or a run. One sample stamp is written
 * and read back, then its text is damaged in many ways, each of which readUpdateStamp has to
 * refuse. The damaged texts are made by replacing exact pieces of the sample's text, so the
 * sample's values and those pieces have to change together.
 */
#include "driver/update_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/content_digest.h"

namespace tolvane {
namespace {

UpdateStamp sampleStamp() {
    UpdateStamp s;
    s.version = "1.12";
    s.buildTime = "2023-11-14 22:13:20";
    // The "%" is written as "%25", which the broken escape case below cuts to "%2".
    s.bookName = "my book%";
    s.bookSize = 123456;
    s.bookDigest = "00112233445566778899aabbccddeeff";
    s.options = "c0 w70 F";
    s.answersDigest = "ffeeddccbbaa99887766554433221100";
    s.lookups = {{LookupQuery::byResource, 65535, {}, {}},
                 {LookupQuery::byTitle, 0, "-", "Topic\nwith a line"},
                 {LookupQuery::byTitle, 0, "book", ""},
                 {LookupQuery::byFolder, 0, "\xC3\xA9t\xC3\xA9", {}}};
    s.references.noteNamed("PMREF.INF", 12);
    s.references.noteNamed("cmd ref");
    s.references.unresolvedByNumber = 7;
    s.libraryTitleHtml = "A &amp; B";
    s.libraryPages = 42;
    return s;
}

bool sameStamps(const UpdateStamp& a, const UpdateStamp& b) {
    // The sizes of the named lists are compared here so that the loop below can use one index for
    // both.
    if (!a.sameSourceAs(b) || a.answersDigest != b.answersDigest || a.lookups != b.lookups ||
        a.libraryTitleHtml != b.libraryTitleHtml || a.libraryPages != b.libraryPages ||
        a.references.unresolvedByNumber != b.references.unresolvedByNumber ||
        a.references.named.size() != b.references.named.size())
        return false;
    for (size_t i = 0; i < a.references.named.size(); ++i)
        if (a.references.named[i].name != b.references.named[i].name ||
            a.references.named[i].count != b.references.named[i].count)
            return false;
    return true;
}

// Any text a book or a run can give comes back as it was: blanks, line
// feeds, "%", "-", the empty text and UTF-8 included.
TEST(UpdateStamp, ReadsBackWhatItWrote) {
    const UpdateStamp stamp = sampleStamp();
    const std::string text = updateStampText(stamp);
    EXPECT_EQ(text.rfind("tolvane update stamp 1\n", 0), 0u) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
    UpdateStamp read;
    ASSERT_TRUE(readUpdateStamp(text, read)) << text;
    EXPECT_TRUE(sameStamps(read, stamp)) << text;
    // Writing the read stamp again also covers what sameStamps leaves out, such as the shelf and
    // the book file's times.
    EXPECT_EQ(updateStampText(read), text);
}

// A stamp that is not whole, or not of this format, is no stamp: the book
// is converted.
TEST(UpdateStamp, RefusesWhatIsNotAWholeStamp) {
    const std::string text = updateStampText(sampleStamp());
    // The check is the last line, so the search runs from the end; everything before this position
    // is what the digest is made over.
    const size_t check = text.rfind("check ");
    // A line changed and the check made to fit it: only the line is wrong.
    auto rechecked = [&](const std::string& from, const std::string& to) {
        std::string body = text.substr(0, check);
        size_t at = body.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        body.replace(at, from.size(), to);
        // With a fitting digest the text gets past the check, so a refusal has to come from the
        // changed line itself.
        return body + "check " + contentDigest(body) + "\n";
    };
    // The first five texts fail without a new check; the changed byte at 40 is the "t" of "built",
    // after 23 bytes of format line and 13 of version line. The others carry a fitting check. The
    // one without a version has only valid lines and is refused by the test for an empty version
    // alone.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", text.substr(0, text.size() / 2)},
        {"without its last line feed", text.substr(0, text.size() - 1)},
        {"without its check", text.substr(0, check)},
        {"a changed byte", std::string(text).replace(40, 1, "X")},
        {"another format", rechecked("stamp 1\n", "stamp 2\n")},
        {"an unknown line", rechecked("unresolved 7\n", "unresolved 7\nlater 1\n")},
        {"a word too many", rechecked("unresolved 7\n", "unresolved 7 8\n")},
        {"a number that is none", rechecked("unresolved 7\n", "unresolved seven\n")},
        {"a broken escape", rechecked("book%25 ", "book%2 ")},
        {"an empty word", rechecked("unresolved 7\n", "unresolved  7\n")},
        {"no version", rechecked("version 1.12\n", "")},
        {"a reference counted 0", rechecked("refers 12 ", "refers 0 ")},
    };
    for (const Case& c : cases) {
        UpdateStamp read;
        EXPECT_FALSE(readUpdateStamp(c.text, read)) << c.what;
    }
}

}  // namespace
}  // namespace tolvane
