/*
 * Turns an update stamp into lines of words and back, and decides from it whether a book's folder
 * still holds what the present run would write. updateStampText and readLine are two halves of one
 * format: a line that only the writer knows makes readUpdateStamp refuse the whole stamp, and the
 * book is converted again. folderIsUpToDate reads the stamp from the folder, compares it with the
 * run context, then with the book file, then with the answers of the run's index. The stamp it
 * fills in also serves refreshUpdateStamp and stampedBookOf.
 */
#include "driver/update_stamp.h"

#include <algorithm>

#include "driver/run_context.h"
#include "driver/stamp_text.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

using namespace stamp_text;

// The first line names the format; a stamp of another format is not read.
constexpr std::string_view formatLine = "tolvane update stamp 1\n";

// One line of the stamp after the first; false when it is not one.
bool readLine(const Words& w, UpdateStamp& s) {
    const std::string_view key = w[0];
    const size_t n = w.n;
    std::string a, b;
    // Key and word count are tested together before further words are used, so a known key with a
    // word too many or too few falls through to the final false.
    if (key == "version" && n == 2) return unword(w[1], s.version);
    if (key == "built" && n == 2) return unword(w[1], s.buildTime);
    if (key == "book" && n == 4)
        return unword(w[1], s.bookName) && number(w[2], s.bookSize) && unword(w[3], s.bookDigest);
    if (key == "options" && n == 2) return unword(w[1], s.options);
    // "file -" is a valid line: the book's times were not settled when the stamp was written, and
    // bookStat stays empty.
    if (key == "file" && n == 2 && w[1] == "-") return true;
    if (key == "file" && n == 4) {
        files::FileStat stat;
        if (!readStatWords(w, 1, stat)) return false;
        s.bookStat = stat;
        return true;
    }
    if (key == "answers" && n == 2) return unword(w[1], s.answersDigest);
    if (key == "lookup" && n == 3 && w[1] == "r") {
        LookupQuery query;
        query.kind = LookupQuery::byResource;
        if (!number(w[2], query.resourceNumber)) return false;
        // Lookups are appended in the order of their lines, so the list that folderIsUpToDate
        // hands to lookupAnswersDigest has the order it was written in.
        s.lookups.push_back(query);
        return true;
    }
    if (key == "lookup" && n == 4 && w[1] == "t") {
        if (!unword(w[2], a) || !unword(w[3], b)) return false;
        s.lookups.push_back({LookupQuery::byTitle, 0, a, b});
        return true;
    }
    if (key == "lookup" && n == 3 && w[1] == "f") {
        if (!unword(w[2], a)) return false;
        s.lookups.push_back({LookupQuery::byFolder, 0, a, {}});
        return true;
    }
    if (key == "lookup" && n == 3 && w[1] == "b") {
        if (!unword(w[2], a)) return false;
        s.lookups.push_back({LookupQuery::bookTitle, 0, a, {}});
        return true;
    }
    if (key == "refers" && n == 3) return readRefersWords(w, s.references);
    if (key == "unresolved" && n == 2) return number(w[1], s.references.unresolvedByNumber);
    if (key == "library" && n == 3) return number(w[1], s.libraryPages) && unword(w[2], s.libraryTitleHtml);
    if (key == "shelf" && n == 4) return readShelfWords(w, 1, s.shelf);
    return false;
}

}  // namespace

std::string refersLines(const BookReferences& references) {
    std::string text;
    for (const BookReferences::Named& named : references.named)
        text += "refers " + std::to_string(named.count) + " " + word(named.name) + "\n";
    return text;
}

bool readRefersWords(const stamp_text::Words& w, BookReferences& references) {
    unsigned count = 0;
    std::string name;
    // Both words are parsed before noteNamed is called, so a refused line adds nothing to the
    // references.
    if (!number(w[1], count) || !unword(w[2], name) || count == 0 || name.empty()) return false;
    references.noteNamed(name, count);
    return true;
}

std::string shelfWords(const LibraryShelf& shelf) {
    return word(shelf.language) + " " + word(shelf.ebookHref) + " " + word(shelf.wordsDigest);
}

// The caller has to make sure that three words stand at `from`; readLine does so with n == 4 and
// from 1. A word that fails leaves the fields before it already filled in.
bool readShelfWords(const stamp_text::Words& w, size_t from, LibraryShelf& shelf) {
    return unword(w[from], shelf.language) && unword(w[from + 1], shelf.ebookHref) &&
        unword(w[from + 2], shelf.wordsDigest);
}

std::string updateStampText(const UpdateStamp& s) {
    std::string text(formatLine);
    text += "version " + word(s.version) + "\n";
    text += "built " + word(s.buildTime) + "\n";
    text += "book " + word(s.bookName) + " " + std::to_string(s.bookSize) + " " + word(s.bookDigest) + "\n";
    text += "options " + word(s.options) + "\n";
    // The mark "-" keeps a word on the line when there are no times to record, which readLine
    // takes as the two-word form.
    text += "file " + (s.bookStat ? statWords(*s.bookStat) : std::string("-")) + "\n";
    text += "answers " + word(s.answersDigest) + "\n";
    for (const LookupQuery& query : s.lookups) {
        switch (query.kind) {
            case LookupQuery::byResource: text += "lookup r " + std::to_string(query.resourceNumber) + "\n"; break;
            case LookupQuery::byTitle: text += "lookup t " + word(query.name) + " " + word(query.title) + "\n"; break;
            case LookupQuery::byFolder: text += "lookup f " + word(query.name) + "\n"; break;
            case LookupQuery::bookTitle: text += "lookup b " + word(query.name) + "\n"; break;
        }
    }
    text += refersLines(s.references);
    text += "unresolved " + std::to_string(s.references.unresolvedByNumber) + "\n";
    text += "library " + std::to_string(s.libraryPages) + " " + word(s.libraryTitleHtml) + "\n";
    text += "shelf " + shelfWords(s.shelf) + "\n";
    // Comes last because the check is made over all the text before it; a line added after this
    // call would not be covered.
    addCheck(text);
    return text;
}

bool readUpdateStamp(std::string_view text, UpdateStamp& stamp) {
    // Lookups and references are appended while reading, so a stamp used before would otherwise
    // mix its old entries with the new ones.
    stamp = UpdateStamp();
    // readLine sees one line at a time and cannot notice that the version line is absent. The
    // version starts out empty, so testing it afterwards does. After a false result the stamp may
    // be partly filled.
    return readCheckedLines(text, formatLine, [&stamp](const Words& words) { return readLine(words, stamp); }) &&
        !stamp.version.empty();
}

std::optional<files::FileStat> refreshUpdateStamp(const std::string& folder, const UpdateStamp& stamp) {
    files::FileStat stat;
    // The file is looked at only after the write has succeeded, so the result describes the new
    // stamp and not the one it replaces. A failed look gives nullopt too, although the stamp is
    // then written.
    if (!writeStampFile(folder, updateStampName, updateStampText(stamp)) ||
        !files::fileStat(folder + "/" + updateStampName, stat))
        return std::nullopt;
    return stat;
}

StampedBook stampedBookOf(const std::string& folder, const UpdateStamp& stamp, const files::FileStat& stampStat) {
    // The values go by position and must follow the member order of StampedBook, with the title
    // before the page count. The empty second one leaves bookStat at its default.
    return StampedBook{folder,     {}, stampStat, stamp.references, stamp.libraryTitleHtml, stamp.libraryPages,
                       stamp.shelf};
}

std::optional<StampedBook> readStampedBook(const std::string& folder) {
    std::string text;
    files::FileStat stat;
    UpdateStamp stamp;
    if (!files::readSmallFile(folder + "/" + updateStampName, text, &stat) || !readUpdateStamp(text, stamp))
        return std::nullopt;
    return stampedBookOf(folder, stamp, stat);
}

UpdateStamp stampOfSource(const RunContext& runContext, const std::string& bookName,
                          const std::vector<uint8_t>& bytes) {
    // Sets just the fields that sameSourceAs compares. The book's times, the lookups with their
    // digest and what the run reports keep their defaults.
    UpdateStamp stamp;
    stamp.version = TOLVANE_VERSION;
    stamp.buildTime = runContext.buildTime;
    stamp.bookName = bookName;
    stamp.bookSize = bytes.size();
    stamp.bookDigest = contentDigest(bytes.data(), bytes.size());
    stamp.options = runContext.settings.outputOptionsText();
    return stamp;
}

bool statIsSettled(const files::FileStat& stat, int64_t now) {
    // Coarser than any file system's clock (FAT keeps two seconds).
    constexpr int64_t settleTime = 3'000'000'000;
    // The later of the two times counts. With a write at 10 s and a change at 11 s, a look at 13.9
    // s gives 2.9 s and is not settled, while one at 14 s gives exactly 3 s and is. A time ahead
    // of `now` gives a negative difference and is not settled either.
    return now - std::max(stat.modifiedNs, stat.changedNs) >= settleTime;
}

std::optional<files::FileStat> settledStatOf(const std::string& path, int64_t now) {
    files::FileStat stat;
    if (!files::fileStat(path, stat) || !statIsSettled(stat, now)) return std::nullopt;
    return stat;
}

namespace {

// The size and digest of a book of the run: as the cross-book index saw it,
// else read now.
bool bookOfRun(const RunContext& runContext, const std::string& bookPath, RunContext::SeenBook& book) {
    // A book that the index has already read is not read and digested a second time.
    auto seen = runContext.seenBooks.find(bookPath);
    if (seen != runContext.seenBooks.end()) {
        book = seen->second;
        return true;
    }
    files::FileImage file = runContext.readBookFile(bookPath);
    // A book that cannot be read makes folderIsUpToDate answer false, so its folder does not count
    // as current.
    if (file.status != files::ReadStatus::ok) return false;
    book = {file.bytes.size(), contentDigest(file.bytes.data(), file.bytes.size())};
    return true;
}

// The book's present size, times and identity: as the run looked at them,
// else now; nullopt when they are not settled.
std::optional<files::FileStat> presentStat(const RunContext& runContext, const std::string& bookPath) {
    auto looked = runContext.bookStats.find(bookPath);
    if (looked == runContext.bookStats.end()) return settledStatOf(bookPath, runContext.clock());
    // Unsettled times are not looked up again here; nullopt sends folderIsUpToDate to the book's
    // size and digest instead.
    if (!statIsSettled(looked->second, runContext.clock())) return std::nullopt;
    return looked->second;
}

}  // namespace

bool folderIsUpToDate(const RunContext& runContext, const std::string& folder, const std::string& bookName,
                      const std::string& bookPath, UpdateStamp& stamp, bool* stampToRefresh,
                      files::FileStat* stampStat) {
    std::string text;
    if (!files::readSmallFile(folder + "/" + updateStampName, text, stampStat) || !readUpdateStamp(text, stamp))
        return false;
    // The cheap comparisons first; the book and the answers last.
    if (stamp.version != TOLVANE_VERSION || stamp.bookName != bookName ||
        stamp.options != runContext.settings.outputOptionsText() || stamp.buildTime != runContext.buildTime)
        return false;
    const std::optional<files::FileStat> present = presentStat(runContext, bookPath);
    // Equal times on both sides skip the book's bytes altogether. If either side has none, or they
    // differ, size and digest decide.
    if (!present || !stamp.bookStat || *present != *stamp.bookStat) {
        RunContext::SeenBook book;
        if (!bookOfRun(runContext, bookPath, book) || book.size != stamp.bookSize || book.digest != stamp.bookDigest)
            return false;
        // Unsettled times are not worth a new stamp, so the flag becomes false for them. Other
        // paths leave the flag untouched, so the caller has to give it a starting value.
        if (stampToRefresh) *stampToRefresh = present.has_value();
        // refreshUpdateStamp writes the stamp it is given, so the present times have to be in it
        // by then.
        stamp.bookStat = present;
    }
    // An index taken from the index stamp is the one every book's answers
    // were checked against.
    if (runContext.indexFromStamp && !runContext.indexBuilt) return true;
    // The recorded questions are put to this run's index again. A changed answer gives another
    // digest, and the book is converted although its own bytes are the same.
    return stamp.answersDigest == lookupAnswersDigest(stamp.lookups, runContext.index);
}

}  // namespace tolvane
