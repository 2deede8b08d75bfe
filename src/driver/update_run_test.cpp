// Update runs (-u): after any change, the output folder holds what a full
// run writes, and only the books that changed, or whose links changed, are
// converted again.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "driver/index_cache.h"
#include "driver/run_context.h"
#include "driver/run_stamp.h"
#include "driver/update_stamp.h"
#include "driver/written_files.h"
#include "platform/files.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::RunResult;
using testing::TempDir;

Bytes launchArgs(const std::string& command) {
    Bytes args = {0};
    for (char c : command) args.push_back(static_cast<uint8_t>(c));
    return args;
}

// Links into b by resource number, into c by a launch link and a database
// link, to resource 400, which only the late book d defines, and to a book
// "ghost" that no run has.
BookBuilder bookA() {
    BookBuilder book;
    book.title = "Alpha";
    book.addDatabase("C.INF");
    book.addPanel("Start", 1,
                  {book.slot()
                       .words("See")
                       .escape(0x1D, testing::u16Bytes(200))
                       .words("the target,")
                       .escape(0x08)
                       .escape(0x10, launchArgs("view c Topic"))
                       .words("the topic,")
                       .escape(0x08)
                       .escape(0x1F, {0})
                       .words("book c")
                       .escape(0x08)
                       .words("and")
                       .escape(0x1D, testing::u16Bytes(400))
                       .words("the late one.")
                       .escape(0x08)
                       .escape(0x10, launchArgs("view ghost Intro"))
                       .words("A book nobody has.")
                       .escape(0x08)
                       .add()});
    return book;
}

BookBuilder bookB(const std::string& targetTitle = "Target", const std::string& words = "The target.") {
    BookBuilder book;
    book.title = "Beta";
    book.addPanel("Start", 1, {book.slot().words("Beta starts.").add()});
    book.addPanel(targetTitle, 2, {book.slot().words(words).add()});
    book.addResource(200, 1);
    return book;
}

BookBuilder bookC() {
    BookBuilder book;
    book.title = "Gamma";
    book.addPanel("Topic", 1, {book.slot().words("The topic.").add()});
    book.addResource(300, 0);
    return book;
}

BookBuilder bookD() {
    BookBuilder book;
    book.title = "Delta";
    book.addPanel("Late", 1, {book.slot().words("Late words.").add()});
    book.addResource(400, 0);
    return book;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every case runs twice: with books just written, which each run reads
// again, and with books whose times say they were not written since, which
// a run takes by their times and the index stamp.
class UpdateRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        write("a.inf", bookA());
        write("b.inf", bookB());
        write("c.inf", bookC());
    }

    void write(const std::string& name, BookBuilder book) { testing::writeFile(in / name, book.build()); }

    // An update run into `out` with the quiet console, whose line of each
    // book says whether it was converted. Settled: the run's clock is an
    // hour ahead, so that the books just written look as if they had not
    // been touched for long; bookReads then counts the books the run reads
    // besides the index.
    RunResult update(std::vector<std::string> options = {}) { return update(std::move(options), GetParam()); }
    RunResult update(std::vector<std::string> options, bool settled) {
        options.insert(options.begin(), {"-u", "-q"});
        options.push_back(in.path());
        options.push_back(out.path());
        bookReads = 0;
        RunResult r = testing::runTolvane(options, [this, settled](RunContext& run) {
            if (!settled) return;
            run.clock = [] { return files::nowNanoseconds() + 3'600'000'000'000; };
            run.readBookFile = [this](const std::string& path) {
                ++bookReads;
                return files::readWholeFile(path);
            };
        });
        EXPECT_EQ(r.exitCode, 0) << r.console;
        return r;
    }
    RunResult settledUpdate(std::vector<std::string> options = {}) { return update(std::move(options), true); }

    // What the console says of the index.
    static std::string indexLines(const RunResult& r) {
        size_t start = r.console.find("Indexing");
        return r.console.substr(start, r.console.find("\nConverting") - start);
    }

    // "converted", "up to date", or "absent" for a book of the run.
    static std::string outcome(const RunResult& r, const std::string& book) {
        size_t at = r.console.find("/" + book + ": ");
        if (at == std::string::npos) return "absent";
        return r.console.compare(at + book.size() + 3, 10, "up to date") == 0 ? "up to date" : "converted";
    }

    static std::map<std::string, std::string> withoutStamps(std::map<std::string, std::string> tree) {
        std::erase_if(tree, [](const auto& file) {
            return endsWith(file.first, updateStampName) || endsWith(file.first, writtenFilesName) ||
                file.first == runStampName || file.first == indexCacheName;
        });
        return tree;
    }

    // What a full run with these options writes into a fresh folder. With
    // -M an update run's library page lists the missing books, so a full
    // run is asked for with -u too, and its stamps are left out.
    std::map<std::string, std::string> fullRun(std::vector<std::string> options = {}) {
        TempDir fresh;
        if (std::find(options.begin(), options.end(), "-M") != options.end()) options.push_back("-u");
        options.push_back(in.path());
        options.push_back(fresh.path());
        RunResult r = testing::runTolvane(options);
        EXPECT_EQ(r.exitCode, 0) << r.console;
        return withoutStamps(testing::readTree(fresh.path()));
    }

    std::map<std::string, std::string> updated() const { return withoutStamps(testing::readTree(out.path())); }

    void expectOutcomes(const RunResult& r, const std::map<std::string, std::string>& expected) {
        for (const auto& [book, state] : expected) EXPECT_EQ(outcome(r, book), state) << book << "\n" << r.console;
    }

    TempDir in, out;
    std::atomic<int> bookReads{0};
};

TEST_P(UpdateRun, AFirstRunConvertsEverythingAndWritesAStampPerBook) {
    RunResult r = update();
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "converted"}});
    EXPECT_NE(r.console.find("\n3 books converted, 0 up to date, 0 skipped.\n"), std::string::npos) << r.console;
    for (const char* book : {"a", "b", "c"})
        EXPECT_TRUE(testing::fileExists(out / (std::string(book) + "/" + updateStampName))) << book;
    EXPECT_EQ(updated(), fullRun());
}

// Nothing is written again: a mark put into a page stays.
TEST_P(UpdateRun, AnUnchangedFolderIsLeftAsItIs) {
    update();
    const std::string page = out / "b/001_L2_Target.html";
    std::string marked = testing::readFile(page) + "<!-- mark -->";
    testing::writeFile(page, Bytes(marked.begin(), marked.end()));
    RunResult r = update();
    expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    EXPECT_NE(r.console.find("\n0 books converted, 3 up to date, 0 skipped.\n"), std::string::npos) << r.console;
    EXPECT_EQ(testing::readFile(page), marked);
}

// A change inside a panel changes only that book; a changed title changes
// the page names that links of other books lead to.
TEST_P(UpdateRun, AChangedBookIsConvertedAgainWithTheBooksThatLinkIntoIt) {
    update();
    write("b.inf", bookB("Target", "The tarhet."));  // of the same size
    RunResult r = update();
    expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
    EXPECT_EQ(updated(), fullRun());

    write("b.inf", bookB("Renamed target"));
    r = update();
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
    std::map<std::string, std::string> full = fullRun();
    // The page of the old title is gone, as in a full run into a new folder.
    EXPECT_EQ(updated(), full);
    EXPECT_NE(full.at("a/000_L1_Start.html").find("../b/001_L2_Renamedtarget.html"), std::string::npos);
}

TEST_P(UpdateRun, AnAddedBookIsConvertedWithTheBooksItResolves) {
    update();
    write("d.inf", bookD());
    RunResult r = update();
    expectOutcomes(r,
                   {{"a.inf", "converted"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}, {"d.inf", "converted"}});
    EXPECT_EQ(updated(), fullRun());
}

// The folder of a removed book stays, as a full run into the same folder
// leaves it; the books that linked into it are converted again.
TEST_P(UpdateRun, ARemovedBookChangesTheBooksThatLinkedIntoIt) {
    update();
    std::filesystem::remove(in / "c.inf");
    RunResult r = update();
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "up to date"}, {"c.inf", "absent"}});
    std::map<std::string, std::string> after = updated();
    std::erase_if(after, [](const auto& file) { return file.first.rfind("c/", 0) == 0; });
    EXPECT_EQ(after, fullRun());
}

TEST_P(UpdateRun, AnotherOptionConvertsEveryBookAgain) {
    update();
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-T"}, {"-F", "-T"}, {"-M", "-F", "-T"}}) {
        RunResult r = update(options);
        expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "converted"}});
        EXPECT_EQ(updated(), fullRun(options)) << options.front();
        r = update(options);
        expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    }
}

TEST_P(UpdateRun, ADamagedStampMeansConvert) {
    update();
    const std::string stampPath = out / (std::string("b/") + updateStampName);
    const std::string stamp = testing::readFile(stampPath);
    UpdateStamp other;
    ASSERT_TRUE(readUpdateStamp(stamp, other));
    other.version = "0.9";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short", stamp.substr(0, stamp.size() / 2)},
        {"empty", ""},
        {"a byte changed", std::string(stamp).replace(stamp.size() / 2, 1, "#")},
        {"another version", updateStampText(other)},
        {"another book's", testing::readFile(out / (std::string("c/") + updateStampName))},
    };
    for (const Case& c : cases) {
        testing::writeFile(stampPath, Bytes(c.text.begin(), c.text.end()));
        RunResult r = update();
        expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
        EXPECT_EQ(testing::readFile(stampPath), stamp) << c.what;
    }
    std::filesystem::remove(stampPath);
    expectOutcomes(update(), {{"b.inf", "converted"}});
    EXPECT_EQ(updated(), fullRun());
}

// A run that ends while a book's folder is half written leaves no stamp in
// it: the stamp of the earlier run goes before the first file is written.
TEST_P(UpdateRun, AnInterruptedRunLeavesNoStampBehind) {
    TempDir single;
    testing::writeFile(single / "guide.inf", bookB().build());
    const std::string target = single / "out";
    ASSERT_EQ(testing::runTolvane({"-u", "-F", single / "guide.inf", target}).exitCode, 0);
    ASSERT_TRUE(testing::fileExists(target + "/" + updateStampName));
    // With -T every page is written again; the frameset cannot be, which
    // ends a single-book run there.
    std::filesystem::remove(target + "/index.html");
    ASSERT_EQ(mkdir((target + "/index.html").c_str(), 0777), 0);
    RunResult broken = testing::runTolvane({"-u", "-F", "-T", single / "guide.inf", target});
    EXPECT_EQ(broken.exitCode, 1) << broken.console;
    EXPECT_NE(testing::readFile(target + "/000_L1_Start.html").find("<H1>Start</H1>"), std::string::npos);
    EXPECT_FALSE(testing::fileExists(target + "/" + updateStampName));
    // The folder now holds pages of -T: a run without it must write them again.
    std::filesystem::remove(target + "/index.html");
    RunResult again = testing::runTolvane({"-u", "-F", single / "guide.inf", target});
    EXPECT_EQ(again.exitCode, 0) << again.console;
    EXPECT_NE(again.console.find("Output goes to dir"), std::string::npos) << again.console;
    TempDir fresh;
    ASSERT_EQ(testing::runTolvane({"-F", single / "guide.inf", fresh.path()}).exitCode, 0);
    EXPECT_EQ(withoutStamps(testing::readTree(target)), testing::readTree(fresh.path()));
}

// A book whose output was lost gets no stamp, so the next update run
// converts it again.
TEST_P(UpdateRun, ABookWithLostOutputHasNoStamp) {
    ASSERT_EQ(mkdir((out / "b").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((out / "b/001_L2_Target.html").c_str(), 0777), 0);
    RunResult r = testing::runTolvane({"-u", "-q", in.path(), out.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.console.find("Warning: \"001_L2_Target.html\" could not be created"), std::string::npos) << r.console;
    EXPECT_FALSE(testing::fileExists(out / (std::string("b/") + updateStampName)));
    EXPECT_TRUE(testing::fileExists(out / (std::string("a/") + updateStampName)));
    std::filesystem::remove(out / "b/001_L2_Target.html");
    expectOutcomes(update(), {{"a.inf", "up to date"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
    EXPECT_EQ(updated(), fullRun());
}

// A run without -u writes no stamp and removes the stamp of an earlier
// update run, whose options it may not share.
TEST_P(UpdateRun, ARunWithoutUpdateRemovesTheStamps) {
    update({"-M"});
    ASSERT_TRUE(testing::fileExists(out / (std::string("a/") + libraryWordsName)));
    ASSERT_EQ(testing::runTolvane({"-M", "-T", in.path(), out.path()}).exitCode, 0);
    for (const char* stamp : {updateStampName, writtenFilesName, libraryWordsName})
        EXPECT_FALSE(testing::fileExists(out / (std::string("a/") + stamp))) << stamp;
    expectOutcomes(update({"-M"}), {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "converted"}});
    EXPECT_EQ(updated(), fullRun({"-M"}));
}

// The library page lists the books found up to date as well, so it is the
// page a full run writes.
TEST_P(UpdateRun, TheLibraryPageListsEveryBook) {
    update({"-M"});
    write("b.inf", bookB("Target", "Other words."));
    RunResult r = update({"-M"});
    expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
    const std::string library = testing::readFile(out / "index.html");
    EXPECT_NE(library.find("<P>3 books.</P>"), std::string::npos) << library;
    EXPECT_NE(library.find("<A HREF=\"a/a.html\">Alpha</A>"), std::string::npos) << library;
    // A full run writes the same page, with the same list of missing books.
    EXPECT_NE(library.find("<TR><TD>ghost</TD><TD CLASS=\"n\">1</TD><TD CLASS=\"n\">1</TD></TR>"), std::string::npos)
        << library;
    EXPECT_NE(library.find("resolves: 1.</P>"), std::string::npos) << library;
    EXPECT_EQ(updated(), fullRun({"-M"}));
}

// An update run that converts nothing leaves the library page and its
// search scripts as they are; the words of the books it did not convert come
// from the files their conversion left, so a changed book gives the page a
// full run writes, e-book links included.
TEST_P(UpdateRun, TheLibraryPageIsWrittenAgainOnlyWhenABookChanges) {
    update({"-M", "-E"});
    const std::string page = out / "index.html";
    std::string marked = testing::readFile(page) + "<!-- mark -->";
    testing::writeFile(page, Bytes(marked.begin(), marked.end()));
    update({"-M", "-E"});
    EXPECT_EQ(testing::readFile(page), marked);
    write("c.inf", bookC());
    write("b.inf", bookB("Target", "Words nobody searched for."));
    // A script of the search of an earlier library, whose words are gone.
    testing::writeFile(out / "tolvane-search/w7a7a.js", Bytes{'/', '/'});
    RunResult r = update({"-M", "-E"});
    expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "converted"}});
    EXPECT_EQ(updated(), fullRun({"-M", "-E"}));
    // A words file changed by hand is not taken for the book's words.
    const std::string words = out / (std::string("c/") + libraryWordsName);
    testing::writeFile(words, Bytes{'x'});
    write("b.inf", bookB());
    r = testing::runTolvane({"-u", "-q", "-M", "-E", in.path(), out.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.console.find("changed since it was written"), std::string::npos) << r.console;
}

// Books whose times say they were not written since the last update run are
// neither read nor indexed again: the index's lines come from the index
// stamp at the output root.
TEST_P(UpdateRun, SettledBooksAreNeitherReadNorIndexedAgain) {
    RunResult first = settledUpdate();
    ASSERT_TRUE(testing::fileExists(out / runStampName));
    RunResult second = settledUpdate();
    expectOutcomes(second, {{"a.inf", "up to date"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    EXPECT_EQ(bookReads, 0);
    EXPECT_EQ(indexLines(second), indexLines(first));
    EXPECT_EQ(updated(), fullRun());
    // Not so when the books were written within the last seconds: then they
    // are read, and no index stamp is written.
    std::filesystem::remove(out / runStampName);
    update({}, false);
    EXPECT_FALSE(testing::fileExists(out / runStampName));
}

// With the index taken from the stamp, a book to convert still gets the
// links a full run gives it: the index is built for it.
TEST_P(UpdateRun, ABookToConvertGetsTheIndexAfterAll) {
    settledUpdate();
    std::filesystem::remove(out / (std::string("a/") + updateStampName));
    RunResult r = settledUpdate();
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    EXPECT_EQ(updated(), fullRun());
    r = settledUpdate({"-T"});
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "converted"}});
    EXPECT_EQ(updated(), fullRun({"-T"}));
}

// A book written again with the same bytes is not converted; its stamp takes
// its new times, so that the next run does not read it again.
TEST_P(UpdateRun, ABookWrittenAgainUnchangedKeepsItsFolder) {
    settledUpdate();
    const std::string stampPath = out / (std::string("c/") + updateStampName);
    const std::string before = testing::readFile(stampPath);
    std::filesystem::remove(in / "c.inf");
    write("c.inf", bookC());
    RunResult r = settledUpdate();
    expectOutcomes(r, {{"a.inf", "up to date"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    EXPECT_NE(testing::readFile(stampPath), before);
    settledUpdate();
    EXPECT_EQ(bookReads, 0);
    write("b.inf", bookB("Renamed target"));
    r = settledUpdate();
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "converted"}, {"c.inf", "up to date"}});
    EXPECT_EQ(updated(), fullRun());
}

// A book converted with the parts of the index kept from the last run names
// the other books by their titles, as when every book is read again.
TEST_P(UpdateRun, ABookConvertedFromTheKeptIndexNamesTheOtherBooks) {
    update({"-E"});
    BookBuilder changed = bookA();
    changed.title = "Alpha, second edition";
    write("a.inf", changed);
    RunResult r = update({"-E"});
    expectOutcomes(r, {{"a.inf", "converted"}, {"b.inf", "up to date"}, {"c.inf", "up to date"}});
    EXPECT_EQ(updated(), fullRun({"-E"}));
}

// A book converted again leaves no file of its last conversion that this
// one did not write (the page of a renamed panel, a picture, an e-book of
// an option dropped), and nothing else: a file of the reader's own stays.
TEST_P(UpdateRun, AFileTheBookNoLongerWritesIsRemoved) {
    update({"-E"});
    ASSERT_TRUE(testing::fileExists(out / "b/001_L2_Target.html"));
    testing::writeFile(out / "b/notes.txt", Bytes{'m', 'y'});
    write("b.inf", bookB("Renamed target"));
    update({"-E"});
    EXPECT_FALSE(testing::fileExists(out / "b/001_L2_Target.html"));
    EXPECT_TRUE(testing::fileExists(out / "b/001_L2_Renamedtarget.html"));
    EXPECT_TRUE(testing::fileExists(out / "b/notes.txt"));
    update();
    EXPECT_FALSE(testing::fileExists(out / "b/b.epub"));
    std::filesystem::remove(out / "b/notes.txt");
    EXPECT_EQ(updated(), fullRun());
}

// A single book has its stamp too; without -R it asks an empty index.
TEST_P(UpdateRun, ASingleBookIsLeftAsItIsUntilItChanges) {
    const std::string target = out / "single";
    auto run = [&] {
        bookReads = 0;
        RunResult r = testing::runTolvane({"-u", "-q", in / "a.inf", target}, [](RunContext& context) {
            if (GetParam()) context.clock = [] { return files::nowNanoseconds() + 3'600'000'000'000; };
        });
        EXPECT_EQ(r.exitCode, 0) << r.console;
        return r.console;
    };
    EXPECT_NE(run().find("/a.inf: 1 panel, 0 pictures, 0 warnings\n"), std::string::npos);
    EXPECT_NE(run().find("/a.inf: up to date\n"), std::string::npos);
    write("a.inf", bookB());
    EXPECT_NE(run().find("/a.inf: 2 panels, 0 pictures, 0 warnings\n"), std::string::npos);
    TempDir fresh;
    ASSERT_EQ(testing::runTolvane({in / "a.inf", fresh.path()}).exitCode, 0);
    EXPECT_EQ(withoutStamps(testing::readTree(target)), testing::readTree(fresh.path()));
}

INSTANTIATE_TEST_SUITE_P(BooksJustWrittenAndSettled, UpdateRun, ::testing::Values(false, true));

}  // namespace
}  // namespace tolvane
