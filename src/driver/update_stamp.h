#pragma once
// The stamp that an update run (-u) writes last into a book's folder, once
// everything else of the folder is written: what the folder was made from.
// A later update run leaves the folder as it is only when the stamp is whole,
// of this version and build, and says what the run would say of the book:
// its bytes, its name, the options that change output, and the answers that
// the other books of the run give to what the book asks of them. So a book
// converted again is one that changed, or whose links would change, or that
// a run with other options converts; a stamp that is missing, cut short or
// from another version means: convert. Converting a book first removes the
// stamp, so a folder left half written by an interrupted run has none.
//
// The stamp also keeps what the run reports of a book that is not converted
// again: its line on the library page and its references to other books.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/stamp_text.h"
#include "log/book_references.h"
#include "platform/files.h"
#include "resindex/recorded_lookups.h"

namespace tolvane {

class OtherBooks;
struct RunContext;

inline constexpr const char* updateStampName = "tolvane.stamp";
// With -M in a directory run, the book's words for the library's search,
// written before the stamp.
inline constexpr const char* libraryWordsName = "tolvane-words.stamp";

// What the library page of -M shows of a book beyond its title and pages.
struct LibraryShelf {
    std::string language;     // BCP 47
    std::string ebookHref;    // relative to the output root, or empty
    std::string wordsDigest;  // of the book's words file, or empty
};

struct UpdateStamp {
    // What the folder was made from.
    std::string version;    // of the program
    std::string buildTime;  // that every page shows
    std::string bookName;   // the book's folder name, which its pages use
    uint64_t bookSize = 0;
    std::string bookDigest;  // contentDigest of the book's bytes
    // The book file's size, times and identity when it was read, if they
    // can tell a later write (statIsSettled): while they are the same, the
    // book is not read again to see whether it changed.
    std::optional<files::FileStat> bookStat;
    std::string options;  // Settings::outputOptionsText()
    std::vector<LookupQuery> lookups;
    std::string answersDigest;  // lookupAnswersDigest of the lookups
    // What the run reports of the book.
    BookReferences references;
    std::string libraryTitleHtml;
    size_t libraryPages = 0;
    LibraryShelf shelf;

    // Everything that shows the folder holds what a run would write, but
    // the answers, which only the other books can give.
    bool sameSourceAs(const UpdateStamp& other) const {
        return version == other.version && buildTime == other.buildTime && bookName == other.bookName &&
            bookSize == other.bookSize && bookDigest == other.bookDigest && options == other.options;
    }
};

// A book's folder as an update run left it, for the run's stamp and its
// report: the size, times and identity of the book's stamp, and what the run
// reports of a book it does not convert again.
struct StampedBook {
    std::string outputDir;
    files::FileStat bookStat;  // of the book file, when the run stamp keeps it
    files::FileStat stampStat;
    BookReferences references;
    std::string libraryTitleHtml;
    size_t libraryPages = 0;
    LibraryShelf shelf;
};

// True when a file's times can tell a later write: it was last written long
// enough ago that a write within the same tick of the file system's clock
// cannot follow unseen.
bool statIsSettled(const files::FileStat& stat, int64_t now);
// The file's size, times and identity, when they are settled at `now`.
std::optional<files::FileStat> settledStatOf(const std::string& path, int64_t now);

// A book's references to other books as "refers COUNT NAME" lines, and one
// such line's words back.
std::string refersLines(const BookReferences& references);
bool readRefersWords(const stamp_text::Words& w, BookReferences& references);

// A shelf as three words of a stamp line, and back.
std::string shelfWords(const LibraryShelf& shelf);
bool readShelfWords(const stamp_text::Words& w, size_t from, LibraryShelf& shelf);

std::string updateStampText(const UpdateStamp& stamp);
// False when the text is not a whole stamp of this format: cut short,
// changed, or written by another format.
bool readUpdateStamp(std::string_view text, UpdateStamp& stamp);

// Writes the stamp again, with the book's present times: the book changed
// its times but not its bytes. A stamp that cannot be written only costs a
// later run a look at the book's bytes.
// Returns the size, times and identity of the stamp written.
std::optional<files::FileStat> refreshUpdateStamp(const std::string& folder, const UpdateStamp& stamp);

// The source part of the stamp this run would write for the book.
UpdateStamp stampOfSource(const RunContext& runContext, const std::string& bookName, const std::vector<uint8_t>& bytes);

// True when the folder's stamp shows it holds what this run would write for
// the book at bookPath; stamp then holds what the stamp keeps. The book is
// read only when its size, times or identity differ from the stamp's and the
// cross-book index did not read it (RunContext::seenBooks). When the book was
// found unchanged by its bytes, stampToRefresh is set: the stamp should be
// written again with the book's present times. stampStat, when given,
// receives the size, times and identity of the stamp read.
bool folderIsUpToDate(const RunContext& runContext, const std::string& folder, const std::string& bookName,
                      const std::string& bookPath, UpdateStamp& stamp, bool* stampToRefresh = nullptr,
                      files::FileStat* stampStat = nullptr);

// The folder as a book's stamp describes it: what the run reports of the
// book, and the size, times and identity of the stamp.
StampedBook stampedBookOf(const std::string& folder, const UpdateStamp& stamp, const files::FileStat& stampStat);
// The same read from the folder's stamp; nullopt when it holds no whole one.
std::optional<StampedBook> readStampedBook(const std::string& folder);

}  // namespace tolvane
