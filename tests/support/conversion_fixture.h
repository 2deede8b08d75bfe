#pragma once
// Runs the converter in-process on books written by the book builder into a
// temporary folder, with the console captured, and reads back what it wrote.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book_builder.h"

namespace tolvane {
struct RunContext;
}

namespace tolvane::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;
    std::string console;
};

// Runs the program with these arguments (without the program name);
// prepare, when given, may change the run's context before the run starts.
RunResult runTolvane(const std::vector<std::string>& args, const std::function<void(RunContext&)>& prepare = {});
// The same with a console that acts as a terminal.
RunResult runTolvaneOnTerminal(const std::vector<std::string>& args);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);
std::string currentDirectory();
// Names of the files in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);
// Every file below root by its path relative to root, with its bytes; the
// conversion log's lines that tell the time are emptied.
std::map<std::string, std::string> readTree(const std::string& root);

struct ConvertedBook {
    TempDir dir;
    RunResult run;
    std::string folder;  // the book's output folder

    std::string file(const std::string& name) const { return readFile(folder + "/" + name); }
    // The file name of the page of TOC entry i.
    std::string pageName(size_t i) const;
    std::string page(size_t i) const { return file(pageName(i)); }
    // The panel's own HTML: what follows the navigation bar up to the page end.
    std::string panelBody(size_t i) const;
};

// Writes the book as <tmp>/<bookName>, converts it into <tmp>/out with the
// options given and returns where everything went.
void convert(ConvertedBook& result, BookBuilder& book, const std::vector<std::string>& options = {},
             const std::string& bookName = "book.inf");

// The body of panel 0 of a one-panel book whose only slot the function
// writes; the book is converted with the options given.
std::string renderSlot(const std::function<void(SlotWriter&)>& text, const std::vector<std::string>& options = {});
// The body of panel 0 of a book the function builds.
std::string renderBook(const std::function<void(BookBuilder&)>& build, const std::vector<std::string>& options = {});

}  // namespace tolvane::testing
