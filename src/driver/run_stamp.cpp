/*
 * Turns a RunStamp into lines of words and back. The writer puts single values first, then the
 * indexed books, then each book's line followed by its shelf and references, and closes with the
 * check. The reader starts from an empty stamp and fills it line by line once the check holds, so
 * a book's lines must stay together and in order.
 */
#include "driver/run_stamp.h"

#include "driver/stamp_text.h"

namespace tolvane {

namespace {

using namespace stamp_text;

constexpr std::string_view formatLine = "tolvane run stamp 1\n";

// Key and exact word count together choose the case, so an unknown key or a missing or extra word
// refuses the whole stamp.
bool readLine(const Words& w, RunStamp& s) {
    const std::string_view key = w[0];
    const size_t n = w.n;
    if (key == "inputs" && n == 2) return unword(w[1], s.inputs);
    if (key == "index" && n == 2) return unword(w[1], s.indexDigest);
    if (key == "options" && n == 2) return unword(w[1], s.options);
    if (key == "built" && n == 2) return unword(w[1], s.buildTime);
    if (key == "counts" && n == 4)
        return number(w[1], s.indexedFiles) && number(w[2], s.booksWithResources) && number(w[3], s.entries);
    if (key == "indexed" && n == 3) {
        ResourceIndex::IndexedBook book;
        if (!number(w[1], book.entries) || !unword(w[2], book.folderName)) return false;
        s.indexedBooks.push_back(std::move(book));
        return true;
    }
    // Folder at 1, the two stats at 2 to 4 and 5 to 7, then pages, title and unresolved count at 8
    // to 10: 11 words with the key.
    if (key == "book" && n == 11) {
        StampedBook book;
        if (!unword(w[1], book.outputDir) || !readStatWords(w, 2, book.bookStat) ||
            !readStatWords(w, 5, book.stampStat) || !number(w[8], book.libraryPages) ||
            !unword(w[9], book.libraryTitleHtml) || !number(w[10], book.references.unresolvedByNumber))
            return false;
        s.books.push_back(std::move(book));
        return true;
    }
    // Belongs to the book line read last; before the first book there is none, and back() on an
    // empty vector would be undefined.
    if (key == "shelf" && n == 4 && !s.books.empty()) return readShelfWords(w, 1, s.books.back().shelf);
    if (key == "refers" && n == 3 && !s.books.empty()) return readRefersWords(w, s.books.back().references);
    return false;
}

}  // namespace

std::string runStampText(const RunStamp& s) {
    std::string text(formatLine);
    text += "inputs " + word(s.inputs) + "\n";
    text += "index " + word(s.indexDigest) + "\n";
    text += "options " + word(s.options) + "\n";
    text += "built " + word(s.buildTime) + "\n";
    text += "counts " + std::to_string(s.indexedFiles) + " " + std::to_string(s.booksWithResources) + " " +
        std::to_string(s.entries) + "\n";
    for (const ResourceIndex::IndexedBook& book : s.indexedBooks)
        text += "indexed " + std::to_string(book.entries) + " " + word(book.folderName) + "\n";
    for (const StampedBook& book : s.books) {
        text += "book " + word(book.outputDir) + " " + statWords(book.bookStat) + " " + statWords(book.stampStat) +
            " " + std::to_string(book.libraryPages) + " " + word(book.libraryTitleHtml) + " " +
            std::to_string(book.references.unresolvedByNumber) + "\n";
        text += "shelf " + shelfWords(book.shelf) + "\n";
        text += refersLines(book.references);
    }
    addCheck(text);
    return text;
}

bool readRunStamp(std::string_view text, RunStamp& stamp) {
    // On failure the stamp may be left partly filled.
    stamp = RunStamp();
    return readCheckedLines(text, formatLine, [&stamp](const Words& words) { return readLine(words, stamp); }) &&
        !stamp.inputs.empty();
}

}  // namespace tolvane
