#pragma once
// The resindex subsystem finds the books of a folder and indexes them for the links between books.
//
// The cross-book index: which book and page define a resource number, which
// page of a named book carries a title, and which folder names are known.
// Built from every book of one directory before any book is converted, then
// only read: prepareLookups() builds the lookup tables, after which books
// converted at once can share the index. Page names of the indexed books come from the same rule that
// names the pages of a book being converted, so links match the files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/byte_reader.h"
#include "resindex/other_books.h"

namespace tolvane {

class CodePage;
class Console;

// Page name and raw title (code-page text) of TOC entry tocNumber of a book
// that is not being converted, its record starting at entryOffset of image.
// pageOut is written when pageSize > 0, rawTitleOut when it and its size are
// given; both are cut to their size - 1 and terminated. False, with nothing
// written, when the record's three fixed bytes lie outside the image.
bool otherBookPageName(const ByteReader& image, uint64_t entryOffset, size_t tocNumber, const CodePage& codePage,
                       char* pageOut, size_t pageSize, char* rawTitleOut, size_t rawTitleSize);

class ResourceIndex : public OtherBooks {
public:
    // Book names hold at most this many characters; the book table has no
    // limit.
    static constexpr size_t maxFolderNameLength = 63;

    // Each lookup returns false and leaves its outputs untouched when it
    // finds nothing. Only the low 16 bits of the resource number count.
    bool lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const override;
    // Book and title compare ignoring the case of A-Z only; folder receives
    // the book name as the index holds it (it may be bookName itself).
    bool lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                     std::string& page) const override;
    // Knows only books that contributed resource entries.
    bool findBookFolder(const std::string& name, std::string& folder) const override;
    // Knows every book with a contents table.
    bool bookTitle(const std::string& folder, std::string& titleHtml) const override;
    // True when a book of this folder name (ignoring the case of A-Z) was
    // added, whatever it holds.
    bool hasBook(const std::string& folderName) const { return bookNumber(folderName.c_str()) != noBook; }

    // Builds the lookup tables once the books are added. From then on a
    // lookup only reads; a table that found no memory is done without.
    void prepareLookups();

    // Shown the bytes of every file the index reads, on the thread that read
    // them: an update run takes the digests of the books from here instead
    // of reading every book again.
    using FileSeen = std::function<void(const std::string& path, const std::vector<uint8_t>& bytes)>;

    // Keeps what each book gives the index from one run to the next: an
    // update run takes the part of a book that did not change from here
    // instead of reading the book again. The parts are texts only the index
    // reads.
    class PartKeeper {
    public:
        virtual ~PartKeeper() = default;
        // The part kept for the book at path, when the book is as it was
        // then; nullptr otherwise.
        virtual const std::string* keptPart(const std::string& path) const = 0;
        // What the book at path gave the index this time; called on the
        // threads that read the books.
        virtual void keep(const std::string& path, std::string part) = 0;
    };

    // Adds every book of the directory, in the order the file system lists
    // them, printing one line per accepted book; returns how many were
    // accepted, or -1 when the directory cannot be searched or holds no plain
    // file. Page names are built in each book's own code page, as its
    // conversion chooses it (commandLineCodePage is -c, or 0 when not given).
    // With threads > 1 the books are read on that many threads and added
    // in the same order, with the same lines.
    int indexBookDirectory(const std::string& directory, int commandLineCodePage, Console& console,
                           unsigned threads = 1, const FileSeen& seen = {}, PartKeeper* keeper = nullptr);
    // True when the file is a book (at least 100 bytes, starting with "HS"),
    // whatever was found in it. entriesAdded, when given, receives the number
    // of resource entries taken from it. memory, when given, lends its
    // bytes for reading the file and gets them back.
    bool indexAddBook(const std::string& path, const std::string& folderName, int commandLineCodePage,
                      unsigned long* entriesAdded = nullptr, std::vector<uint8_t>* memory = nullptr);
    // As indexAddBook, for a book already in memory.
    bool indexBookImage(const ByteReader& image, const std::string& folderName, int commandLineCodePage,
                        unsigned long* entriesAdded = nullptr);

    // The books indexBookDirectory accepted, in its order, with the resource
    // entries taken from each: its lines on the console.
    struct IndexedBook {
        std::string folderName;
        unsigned long entries = 0;
    };
    const std::vector<IndexedBook>& indexedBooks() const { return indexedBooks_; }
    // The paths of the files indexBookDirectory reads, in its order; false
    // when the directory cannot be searched or holds no plain file.
    static bool bookPathsOf(const std::string& directory, std::vector<std::string>& paths);

    unsigned long resourceEntryCount() const { return static_cast<unsigned long>(resources_.size()); }
    int booksWithResourcesCount() const { return booksWithResources_; }
    size_t titleEntryCount() const { return titles_.size(); }
    size_t bookCount() const { return books_.size(); }
    // Frees everything and empties the index, book table included.
    void releaseIndex();
    // A digest of everything the lookups answer from: two indexes with the
    // same digest answer every lookup alike.
    std::string contentDigest() const;

private:
    struct ResourceEntry {
        uint16_t resourceNumber;
        char folderName[maxFolderNameLength + 1];
        char pageName[128];
    };
    struct TitleEntry {
        uint32_t titleOffset;  // positions in stringPool_
        uint32_t pageOffset;
        uint32_t bookNumber;
    };
    struct BookTables;
    // What one book adds to the index, found without touching the index, so
    // that books can be read on several threads and added in order.
    struct BookPart;
    struct BookFile {
        std::string path;
        std::string folderName;
    };
    static bool listBookFiles(const std::string& directory, std::vector<BookFile>& books);
    // Reads the books on `threads` threads and hands each part, or nullptr
    // for a file that is no book, to `take` in book order, on this thread.
    // False, with nothing handed over, when no thread could start.
    static bool readBookPartsOnThreads(const std::vector<BookFile>& books, int commandLineCodePage, size_t threads,
                                       const std::function<void(size_t, const BookPart*)>& take, const FileSeen& seen,
                                       PartKeeper* keeper);
    static bool findBookPart(const ByteReader& image, const std::string& folderName, int commandLineCodePage,
                             BookPart& part);
    static bool readBookPart(const std::string& path, const std::string& folderName, int commandLineCodePage,
                             BookPart& part, std::vector<uint8_t>* memory, const FileSeen& seen = {},
                             PartKeeper* keeper = nullptr);
    // A book's part as a kept text, and back; a file that is no book keeps
    // that it is none.
    static bool readBookFilePart(const std::string& path, const std::string& folderName, int commandLineCodePage,
                                 BookPart& part, std::vector<uint8_t>* memory, const FileSeen& seen);
    static std::string partText(bool isBook, const BookPart& part);
    static bool partFromText(std::string_view text, const std::string& folderName, bool& isBook, BookPart& part);
    void addBookPart(const BookPart& part, unsigned long* entriesAdded);
    void addTitles(const BookPart& part);

    static constexpr size_t noBook = static_cast<size_t>(-1);

    size_t bookNumber(const char* folderName) const;
    size_t addBookName(const char* folderName);
    bool addTitle(const char* rawTitle, const char* pageName, size_t book);
    bool addResource(uint16_t resourceNumber, const char* folderName, const char* pageName);
    bool poolString(const char* text, uint32_t& offset);
    const char* pooled(uint32_t offset) const { return stringPool_.data() + offset; }
    bool refreshLookupTable() const;
    bool refreshTitleOrder() const;
    bool sortTitles() const;
    int compareTitle(const TitleEntry& entry, size_t book, const char* title) const;

    std::vector<IndexedBook> indexedBooks_;
    std::vector<std::string> books_;  // position = book number
    // Book number by name with A-Z lowered, so that finding a book costs the
    // same however many books the folder holds.
    std::unordered_map<std::string, size_t> bookByName_;
    std::vector<std::string> bookTitles_;  // each book's reader title (escaped HTML)
    // The code page of each book's titles when it is a double-byte page,
    // else 0: titles in a single-byte page compare byte by byte.
    std::vector<int> bookDoubleBytePages_;
    std::vector<ResourceEntry> resources_;  // in directory and table order
    std::vector<TitleEntry> titles_;
    std::vector<char> stringPool_;  // zero-terminated texts
    int booksWithResources_ = 0;

    // Built on the first query after a change, so that indexing stays a
    // sequence of appends and queries stay cheap.
    mutable std::vector<int32_t> lookupTable_;  // resource number -> first entry, or -1
    mutable bool lookupStale_ = true;
    mutable std::vector<uint32_t> titleOrder_;  // by book number, then title ignoring case
    mutable bool titleOrderStale_ = true;
    // Once the lookups are prepared, the title order is sorted once, on the
    // first title lookup.
    std::unique_ptr<std::once_flag> titleOrderOnce_;
    // The first resource entry of each book, by name with A-Z lowered;
    // built by prepareLookups (empty: the entries are scanned).
    std::unordered_map<std::string, size_t> firstEntryOfFolder_;
    bool lookupsPrepared_ = false;  // the tables are as they stay
};

}  // namespace tolvane
