/*
 * Indexes the books of a directory and answers where a resource number, a titled panel or a book
 * folder is. Each book is first read into a BookPart, from its file or from a text the PartKeeper
 * holds, on several threads if asked. addBookPart then merges the parts one by one in directory
 * order, which matters because the first entry with a number wins. Merging marks the lookup table
 * and the title order stale, and lookups renew them. Once the last book is in, prepareLookups
 * readies the index for lookups from several threads.
 */
#include "resindex/resource_index.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <string_view>
#include <system_error>
#include <thread>

#include "book/book_title.h"
#include "book/extended_data.h"
#include "book/toc_entry.h"
#include "log/console.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "resindex/book_discovery.h"
#include "text/code_page.h"

namespace tolvane {

namespace {

// A shorter file cannot hold the header fields read here.
constexpr size_t minimumBookSize = 100;

// First capacities; each grows by doubling. They fit a typical directory of
// books without a reallocation.
constexpr size_t firstResourceCapacity = 512;
constexpr size_t firstTitleCapacity = 4096;
constexpr size_t firstPoolSize = 65536;

// One slot for each value of a 16-bit resource number, so the table can be indexed by the number
// without a range check.
constexpr size_t resourceNumbers = 65536;
constexpr size_t pageNameSize = 128;
// A TOC record's length byte limits its title to 252 bytes, so 299 never cuts
// a real title.
constexpr size_t rawTitleSize = 300;

// Written out because tolower depends on the locale, while these keys must come out the same
// everywhere.
char lowerAsciiLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key under which a name is found ignoring the case of A-Z.
std::string lowerAsciiName(const char* name) {
    std::string key(name);
    for (char& c : key) c = lowerAsciiLetter(c);
    return key;
}

// Byte order with A-Z lowered and every other byte as it is, so that titles
// in any code page compare the same way on every system. In a DBCS page the
// trail byte of a character is no letter, whatever its value: it is
// compared as it is.
int compareIgnoringCase(const char* a, const char* b, const CodePage* codePage = nullptr) {
    // Says whether the next byte is the second half of a character. In code page 932 the pairs
    // 0x83 0x41 and 0x83 0x61 are two different characters; lowering the 0x41 would make them
    // equal.
    bool trail = false;
    for (;; ++a, ++b) {
        // Unsigned, so that bytes above 127 sort after ASCII also where char is signed.
        auto ca = static_cast<unsigned char>(trail ? *a : lowerAsciiLetter(*a));
        auto cb = static_cast<unsigned char>(trail ? *b : lowerAsciiLetter(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
        // The bytes so far are the same, so both texts have a lead byte here.
        trail = !trail && codePage != nullptr && codePage->isLeadByte(ca);
    }
}

// size must be at least 1, or size - 1 wraps around and nothing is cut. With size 4, "Intro"
// becomes "Int" and its zero.
void copyCut(const char* text, char* out, size_t size) {
    size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

// The header fields of one book and its TOC offset table, all read through
// the bounds-checked image.
struct ResourceIndex::BookTables {
    ByteReader image;
    uint16_t tocCount = 0;
    uint32_t tocTable = 0;
    uint16_t resourceCount = 0;
    uint32_t resourceTable = 0;

    explicit BookTables(const ByteReader& book) : image(book) {
        InfHeader header = InfHeader::read(book);
        tocCount = header.tocCount;
        tocTable = header.tocOffset;
        resourceCount = header.resourceCount;
        resourceTable = header.resourceOffset;
    }

    bool tocTableFits() const { return image.contains(tocTable, 4ull * tocCount); }
    // A row takes 4 bytes, two for its resource number and two for its TOC entry number, though
    // the two do not lie side by side.
    bool resourceTableFits() const { return image.contains(resourceTable, 4ull * resourceCount); }
    // The 64-bit factor keeps the sum from wrapping when a damaged header puts the table near the
    // 4 GB mark. i must be below tocCount, the range that tocTableFits checked.
    uint32_t tocOffset(size_t i) const { return image.u32(tocTable + 4ull * i); }
    // Row r: the resource numbers fill the first half of the table, the TOC
    // entry numbers the second.
    uint16_t rowResource(size_t r) const { return image.u16(resourceTable + 2ull * r); }
    // With 3 resources and the table at 1000, row 1 has its resource number at 1002 and its TOC
    // entry number at 1000 + 6 + 2 = 1008.
    uint16_t rowToc(size_t r) const { return image.u16(resourceTable + 2ull * resourceCount + 2ull * r); }
};

// Reads the TOC record at entryOffset and builds the page name from its number, level, hidden flag
// and title. Either output may be null when the caller does not want it. On false both are left as
// they were, so a caller that reuses its buffers must not read them then.
bool otherBookPageName(const ByteReader& image, uint64_t entryOffset, size_t tocNumber, const CodePage& codePage,
                       char* pageOut, size_t pageSize, char* rawTitleOut, size_t rawTitleOutSize) {
    TocRecord record;
    if (!readTocRecord(image, entryOffset, record)) return false;
    char rawTitle[rawTitleSize];
    // The record gives its title as bytes with a length, so the copy is bounded by both and the
    // zero is added here.
    size_t titleLength = std::min(record.titleLength, sizeof rawTitle - 1);
    if (titleLength) std::memcpy(rawTitle, record.title, titleLength);
    rawTitle[titleLength] = '\0';

    if (pageOut && pageSize > 0)
        buildPageName(codePage, tocNumber, record.level(), record.hidden(), rawTitle, pageOut, pageSize);
    if (rawTitleOut && rawTitleOutSize > 0) copyCut(rawTitle, rawTitleOut, rawTitleOutSize);
    return true;
}

// The texts are kept side by side in one buffer: a book has thousands.
struct ResourceIndex::BookPart {
    char folder[maxFolderNameLength + 1] = "";
    int codePage = 850;
    std::string titleHtml;        // the book's reader title
    bool untitled = false;        // no title in the header nor in an entry
    bool titlesFound = false;     // the TOC table lies in the file
    bool resourcesFound = false;  // so do the resource and TOC tables
    std::vector<char> text;       // raw titles and page names, each zero-terminated
    // Offsets and not pointers, because text moves to new memory as it grows.
    struct Title {
        uint32_t title;  // offsets in text
        uint32_t page;
    };
    std::vector<Title> titles;
    struct Resource {
        uint16_t number;
        uint32_t page;  // offset in text
    };
    std::vector<Resource> resources;

    // Appends s with its zero and returns where it starts: "Intro" kept in an empty text gives 0,
    // and the next text starts at 6. s must not point into text itself, as the insertion may move
    // those bytes.
    uint32_t keep(const char* s) {
        const size_t offset = text.size();
        text.insert(text.end(), s, s + std::strlen(s) + 1);
        return static_cast<uint32_t>(offset);
    }
};

// The book files of a directory, in the order the file system lists them;
// false when it cannot be searched.
bool ResourceIndex::listBookFiles(const std::string& directory, std::vector<BookFile>& books) {
    std::vector<std::string> names;
    if (directory.empty() || !files::listPlainFiles(directory, names)) return false;
    for (const std::string& name : names) {
        if (!isBookFileName(name.c_str())) continue;
        std::string path = directory + "/" + name;
        // Named while path still holds its value, since the next line moves it away. The cut
        // matches the size of BookPart::folder, so the name printed for a book and the name in its
        // part are the same.
        std::string folderName = outputFolderName(path).substr(0, ResourceIndex::maxFolderNameLength);
        books.push_back({std::move(path), std::move(folderName)});
    }
    return true;
}

// Appends to paths without clearing it, in the order in which indexBookDirectory takes the books.
// When the directory cannot be searched, paths stays as it was.
bool ResourceIndex::bookPathsOf(const std::string& directory, std::vector<std::string>& paths) {
    std::vector<BookFile> books;
    if (!listBookFiles(directory, books)) return false;
    for (BookFile& book : books) paths.push_back(std::move(book.path));
    return true;
}

// Reads the books into parts and merges them in listing order, on threads where that pays and
// otherwise one after another. Returns the number of books accepted, or -1 when the directory
// cannot be listed. Files that turn out to be no books are passed over without a line on the
// console. With several threads, seen and keeper are called from the reader threads and must bear
// calls at the same time.
int ResourceIndex::indexBookDirectory(const std::string& directory, int commandLineCodePage, Console& console,
                                      unsigned threads, const FileSeen& seen, PartKeeper* keeper) {
    std::vector<BookFile> books;
    if (!listBookFiles(directory, books)) return -1;
    int accepted = 0;
    // Runs on the calling thread in both ways of reading, so the index and the console need no
    // lock.
    auto add = [&](const BookFile& book, const BookPart& part) {
        unsigned long added = 0;
        addBookPart(part, &added);
        indexedBooks_.push_back({book.folderName, added});
        console.print("  %-12s %6lu\n", book.folderName.c_str(), added);
        // Shown as it comes on a terminal; elsewhere a call per book costs
        // more than the line is worth.
        if (console.isTerminal()) console.flush();
        ++accepted;
    };
    // Books whose parts are kept are not read: only the others are worth
    // threads of their own.
    size_t toRead = books.size();
    if (keeper)
        for (const BookFile& book : books)
            if (keeper->keptPart(book.path)) --toRead;
    // A false result means that no thread could be started and no book was taken, so the loop
    // below can begin at the first book without adding one twice.
    if (threads > 1 && toRead > 1 &&
        readBookPartsOnThreads(
            books, commandLineCodePage, std::min<size_t>(threads, books.size()),
            [&](size_t n, const BookPart* part) {
                if (part) add(books[n], *part);
            },
            seen, keeper))
        return accepted;
    std::vector<uint8_t> memory;  // one book's bytes at a time
    for (const BookFile& book : books) {
        BookPart part;
        if (readBookPart(book.path, book.folderName, commandLineCodePage, part, &memory, seen, keeper)) add(book, part);
    }
    return accepted;
}

// The readers claim books by number and fill one slot each time, in whatever order they finish.
// The calling thread waits for slot 0, then slot 1 and so on, and hands them to take, so the
// result is the same as from reading one book after another. Returns false, with take not called,
// when no thread could be started.
bool ResourceIndex::readBookPartsOnThreads(const std::vector<BookFile>& books, int commandLineCodePage, size_t threads,
                                           const std::function<void(size_t, const BookPart*)>& take,
                                           const FileSeen& seen, PartKeeper* keeper) {
    // Slot n belongs to the reader that claimed book n until ready is set, and to the calling
    // thread from then on. The vector has its full size before the first reader starts, so no slot
    // moves.
    struct Slot {
        BookPart part;
        bool isBook = false;
        std::exception_ptr failure;  // what reading it threw, thrown here in its turn
        bool ready = false;
    };
    std::vector<Slot> slots(books.size());
    std::mutex mutex;
    std::condition_variable readyChanged;
    size_t next = 0;
    bool stopping = false;
    auto read = [&] {
        std::vector<uint8_t> memory;  // one book's bytes at a time
        for (;;) {
            size_t n;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping || next >= books.size()) return;
                // Claiming under the lock gives each book to one reader. The reading itself
                // happens outside it, or the threads would wait for each other.
                n = next++;
            }
            Slot& slot = slots[n];
            try {
                slot.isBook = readBookPart(books[n].path, books[n].folderName, commandLineCodePage, slot.part, &memory,
                                           seen, keeper);
            } catch (...) {
                // An exception that left a thread's function would end the program, so it is
                // carried to the calling thread.
                slot.failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Set under the mutex, so that a waiter which sees ready also sees the finished
                // part, and so that the change cannot fall between its check and its sleep.
                slot.ready = true;
            }
            readyChanged.notify_all();
        }
    };
    std::vector<std::thread> readers;
    for (size_t t = 0; t < threads; ++t) {
        try {
            readers.emplace_back(read);
        } catch (const std::system_error&) {
            // The threads that did start can do the work of the missing ones.
            break;
        }
    }
    if (readers.empty()) return false;
    // Joins on every way out of the loop below, also when take or a rethrown failure throws;
    // destroying a thread not yet joined would end the program. Made after slots and the mutex, it
    // is destroyed before them, while the readers may still use them. With stopping set, a reader
    // finishes the book at hand and claims no more.
    struct JoinReaders {
        std::vector<std::thread>& readers;
        std::mutex& mutex;
        bool& stopping;
        ~JoinReaders() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            for (std::thread& reader : readers) reader.join();
        }
    } joinReaders{readers, mutex, stopping};
    for (size_t n = 0; n < books.size(); ++n) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            readyChanged.wait(lock, [&] { return slots[n].ready; });
        }
        // Rethrown in its turn: the books before this one are already added, just as if they had
        // been read one by one.
        if (slots[n].failure) std::rethrow_exception(slots[n].failure);
        take(n, slots[n].isBook ? &slots[n].part : nullptr);
        // Gives the part's memory back once it is merged, instead of holding all parts until the
        // end.
        slots[n].part = BookPart();
    }
    return true;
}

// Adds a single book without a seen callback or a keeper. entriesAdded, if given, is set to 0
// first, so it holds a valid count on failure too.
bool ResourceIndex::indexAddBook(const std::string& path, const std::string& folderName, int commandLineCodePage,
                                 unsigned long* entriesAdded, std::vector<uint8_t>* memory) {
    if (entriesAdded) *entriesAdded = 0;
    BookPart part;
    if (!readBookPart(path, folderName, commandLineCodePage, part, memory)) return false;
    addBookPart(part, entriesAdded);
    return true;
}

// Tries the kept text first and reads the file if there is none or it does not parse. The result
// of reading is handed to the keeper, also when the file is no book, so that a later run can skip
// it as well. A kept text is used through a pointer, so it must stay in place while other threads
// keep theirs.
bool ResourceIndex::readBookPart(const std::string& path, const std::string& folderName, int commandLineCodePage,
                                 BookPart& part, std::vector<uint8_t>* memory, const FileSeen& seen,
                                 PartKeeper* keeper) {
    bool isBook = false;
    if (const std::string* kept = keeper ? keeper->keptPart(path) : nullptr) {
        if (partFromText(*kept, folderName, isBook, part)) return isBook;
        // A text that fails halfway leaves titles and flags behind, which must not mix with what
        // the file gives.
        part = BookPart();
    }
    isBook = readBookFilePart(path, folderName, commandLineCodePage, part, memory, seen);
    if (keeper) keeper->keep(path, partText(isBook, part));
    return isBook;
}

bool ResourceIndex::readBookFilePart(const std::string& path, const std::string& folderName, int commandLineCodePage,
                                     BookPart& part, std::vector<uint8_t>* memory, const FileSeen& seen) {
    // The caller's buffer goes into the read and comes back through GiveBack on every return, so
    // the next book can reuse its capacity. giveBack is declared after file and so runs while file
    // still exists.
    files::FileImage file = files::readWholeFile(path, memory ? std::move(*memory) : std::vector<uint8_t>());
    struct GiveBack {
        files::FileImage& file;
        std::vector<uint8_t>* memory;
        ~GiveBack() {
            if (memory) *memory = std::move(file.bytes);
        }
    } giveBack{file, memory};
    // A failing close does not spoil bytes already read.
    if (file.status != files::ReadStatus::ok && file.status != files::ReadStatus::closeFailed) return false;
    // Called before the book check, so it also gets the bytes of files that turn out to be no
    // books.
    if (seen && file.status == files::ReadStatus::ok) seen(path, file.bytes);
    if (!findBookPart(ByteReader(file.bytes.data(), file.bytes.size()), folderName, commandLineCodePage, part))
        return false;
    // A book without any title is known by its file's name.
    if (part.untitled)
        part.titleHtml = readerTitleHtml(nullptr, nullptr, CodePage(), path.substr(path.find_last_of('/') + 1));
    return true;
}

namespace {

// Writes "Intro" as "5:Intro". With the length in front, the text may itself hold digits, colons
// or spaces and needs no escaping.
void appendCounted(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// Reads "<number><end>" and steps past it.
template <typename Number>
bool readNumber(std::string_view& in, Number& value, char end) {
    // from_chars skips no spaces and fails on a value too large for Number: "70000," is refused
    // for a uint16_t.
    auto [stop, error] = std::from_chars(in.data(), in.data() + in.size(), value);
    // The test for the end of the input must come before *stop, which would otherwise read past
    // the view.
    if (error != std::errc() || stop == in.data() || stop == in.data() + in.size() || *stop != end) return false;
    in.remove_prefix(static_cast<size_t>(stop - in.data()) + 1);
    return true;
}

// Reads "<length>:<bytes>", the bytes without a zero byte.
bool readCounted(std::string_view& in, std::string_view& text) {
    size_t length = 0;
    // in has already lost the number and the colon here, so its size is what is left for the text.
    // A length beyond it means a cut or damaged text.
    if (!readNumber(in, length, ':') || length > in.size()) return false;
    text = in.substr(0, length);
    in.remove_prefix(length);
    // A zero inside would end the text early in BookPart::keep, which goes by strlen.
    return text.find('\0') == std::string_view::npos;
}

}  // namespace

// Writes a part in the form partFromText reads; a change to one needs the same change to the
// other. A book in code page 850 with both tables, the title "Guide", one panel "Intro" on page
// "p0" and resource 7 on that page becomes "B850 11 1 1 5:Guide5:Intro2:p07,2:p0". The folder is
// left out and given again on reading. A file that is no book is just "N".
std::string ResourceIndex::partText(bool isBook, const BookPart& part) {
    if (!isBook) return "N";
    std::string out = "B";
    out += std::to_string(part.codePage);
    out += part.titlesFound ? " 1" : " 0";
    out += part.resourcesFound ? "1 " : "0 ";
    out += std::to_string(part.titles.size());
    out += ' ';
    out += std::to_string(part.resources.size());
    out += ' ';
    appendCounted(out, part.titleHtml);
    for (const BookPart::Title& title : part.titles) {
        appendCounted(out, part.text.data() + title.title);
        appendCounted(out, part.text.data() + title.page);
    }
    for (const BookPart::Resource& resource : part.resources) {
        out += std::to_string(resource.number);
        out += ',';
        appendCounted(out, part.text.data() + resource.page);
    }
    return out;
}

// Returns whether the text could be read, while isBook says what it told; "N" gives true with
// isBook false. On false the part may be half filled and the caller has to drop it.
bool ResourceIndex::partFromText(std::string_view in, const std::string& folderName, bool& isBook, BookPart& part) {
    part = BookPart();
    isBook = false;
    if (in == "N") return true;
    if (in.empty() || in[0] != 'B') return false;
    in.remove_prefix(1);
    unsigned flags = 0;
    size_t titles = 0, resources = 0;
    // The two flag digits are read as one decimal number, titles in the tens and resources in the
    // ones. The checks let through 0, 1, 10 and 11; 10 means titles without resources.
    if (!readNumber(in, part.codePage, ' ') || !readNumber(in, flags, ' ') || !readNumber(in, titles, ' ') ||
        !readNumber(in, resources, ' ') || flags > 11 || flags % 10 > 1)
        return false;
    part.titlesFound = flags / 10 == 1;
    part.resourcesFound = flags % 10 == 1;
    copyCut(folderName.c_str(), part.folder, sizeof part.folder);
    std::string_view titleHtml;
    if (!readCounted(in, titleHtml)) return false;
    part.titleHtml = titleHtml;
    std::string buffer;
    // A string_view into the input has no zero at its end, which keep needs, so the text passes
    // through a string whose memory is reused.
    auto keep = [&](std::string_view text) {
        buffer.assign(text);
        return part.keep(buffer.c_str());
    };
    // Nothing is reserved for the counts given in the text: a count that is too high ends at the
    // first entry that cannot be read.
    for (size_t n = 0; n < titles; ++n) {
        std::string_view title, page;
        if (!readCounted(in, title) || !readCounted(in, page)) return false;
        const uint32_t kept = keep(title);
        part.titles.push_back({kept, keep(page)});
    }
    for (size_t n = 0; n < resources; ++n) {
        uint16_t number = 0;
        std::string_view page;
        if (!readNumber(in, number, ',') || !readCounted(in, page)) return false;
        part.resources.push_back({number, keep(page)});
    }
    isBook = true;
    // Text left over after the last entry makes the whole text invalid, even though isBook is
    // already set.
    return in.empty();
}

bool ResourceIndex::indexBookImage(const ByteReader& image, const std::string& folderName, int commandLineCodePage,
                                   unsigned long* entriesAdded) {
    if (entriesAdded) *entriesAdded = 0;
    BookPart part;
    if (!findBookPart(image, folderName, commandLineCodePage, part)) return false;
    addBookPart(part, entriesAdded);
    return true;
}

// Every TOC entry with a title, hidden ones included (a launch command may
// name any panel of the book), and the page of every resource number. When
// memory runs out the part keeps what it has, as the index would.
bool ResourceIndex::findBookPart(const ByteReader& image, const std::string& folderName, int commandLineCodePage,
                                 BookPart& part) {
    // The size is tested first, so that the signature and the header fields are read from bytes
    // that exist.
    if (image.size() < minimumBookSize || image.u8(0) != 'H' || image.u8(1) != 'S') return false;
    // The page names must be those the book's own conversion will write.
    CodePage codePage;
    codePage.select(chooseCodePage(image, commandLineCodePage).number);
    copyCut(folderName.c_str(), part.folder, sizeof part.folder);
    part.codePage = codePage.number();
    BookTables tables(image);
    char page[pageNameSize];
    char rawTitle[rawTitleSize];
    std::string firstTitle;
    try {
        if (tables.tocCount != 0 && tables.tocTableFits()) {
            part.titlesFound = true;
            for (size_t i = 0; i < tables.tocCount; ++i) {
                if (!otherBookPageName(tables.image, tables.tocOffset(i), i, codePage, page, sizeof page, rawTitle,
                                       sizeof rawTitle))
                    continue;
                // lookupTitle refuses an empty title, so such an entry could not be found anyway.
                // Its resource numbers still get their page below.
                if (rawTitle[0] == '\0') continue;
                if (firstTitle.empty() && hasVisibleText(rawTitle)) firstTitle = rawTitle;
                const uint32_t title = part.keep(rawTitle);
                part.titles.push_back({title, part.keep(page)});
            }
        }
        // Both tables must fit, as each row is followed from the resource table into the TOC
        // table.
        if (tables.resourceCount != 0 && tables.resourceTableFits() && tables.tocTableFits()) {
            part.resourcesFound = true;
            for (size_t row = 0; row < tables.resourceCount; ++row) {
                uint16_t toc = tables.rowToc(row);
                // Such a row names an entry past the end of the TOC; following it would take an
                // offset from bytes that are no part of the table.
                if (toc >= tables.tocCount) continue;
                if (!otherBookPageName(tables.image, tables.tocOffset(toc), toc, codePage, page, sizeof page, nullptr,
                                       0))
                    continue;
                part.resources.push_back({tables.rowResource(row), part.keep(page)});
            }
        }
        // One byte more than the header's 48, so that a title filling all of them still ends with
        // a zero.
        char headerTitle[49] = {};
        if (const uint8_t* title = image.span(bookTitleOffset, 48)) std::memcpy(headerTitle, title, 48);
        part.untitled = !hasVisibleText(headerTitle) && firstTitle.empty();
        part.titleHtml =
            readerTitleHtml(headerTitle, firstTitle.empty() ? nullptr : firstTitle.c_str(), codePage, folderName);
    } catch (const std::bad_alloc&) {}
    return true;
}

// Merges one part. Books without titles or resources are still entered by name. If memory runs out
// midway, the entries added so far stay and entriesAdded counts just those.
void ResourceIndex::addBookPart(const BookPart& part, unsigned long* entriesAdded) {
    addBookName(part.folder);  // a book without titles is still a book of the run
    if (part.titlesFound) addTitles(part);
    unsigned long added = 0;
    if (part.resourcesFound) {
        // New entries make the number table and the folder map outdated. Taking back
        // lookupsPrepared_ lets the next lookup rebuild the table; with it still set,
        // refreshLookupTable would leave the table stale and each lookup would scan.
        lookupStale_ = true;
        lookupsPrepared_ = false;
        firstEntryOfFolder_.clear();
        for (const BookPart::Resource& resource : part.resources) {
            if (!addResource(resource.number, part.folder, part.text.data() + resource.page)) break;
            ++added;
        }
    }
    if (added > 0) ++booksWithResources_;
    if (entriesAdded) *entriesAdded = added;
}

void ResourceIndex::addTitles(const BookPart& part) {
    size_t book = addBookName(part.folder);
    if (book == noBook) return;
    try {
        // Comes before the titles: without an entry here compareTitle would treat a double-byte
        // book as single-byte and lower its trail bytes. If there is no memory for it, the book's
        // titles are left out.
        if (bookDoubleBytePages_.size() <= book) bookDoubleBytePages_.resize(book + 1, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    try {
        // Losing the reader title is bearable: bookTitle then returns false, and the panels can
        // still be found.
        if (bookTitles_.size() <= book) bookTitles_.resize(book + 1);
        bookTitles_[book] = part.titleHtml;
    } catch (const std::bad_alloc&) {}
    CodePage codePage;
    // 0 stands for a page without double bytes, or one that cannot be selected, and spares
    // compareTitle the choice of a code page.
    bookDoubleBytePages_[book] = codePage.select(part.codePage) && codePage.isDoubleByte() ? part.codePage : 0;
    for (const BookPart::Title& title : part.titles)
        if (!addTitle(part.text.data() + title.title, part.text.data() + title.page, book)) return;
}

size_t ResourceIndex::bookNumber(const char* folderName) const {
    auto found = bookByName_.find(lowerAsciiName(folderName));
    return found == bookByName_.end() ? noBook : found->second;
}

// Gives a folder name its number, or the one it already has. Names that differ in the case of A-Z
// share a number, and the spelling that came first stays. books_ and bookByName_ must stay in
// step, since the number is an index into books_.
size_t ResourceIndex::addBookName(const char* folderName) {
    size_t found = bookNumber(folderName);
    // TitleEntry stores the number in 32 bits, so a full list gives noBook for a new name.
    if (found != noBook || books_.size() >= std::numeric_limits<uint32_t>::max()) return found;
    try {
        books_.emplace_back(folderName);
        bookByName_.emplace(lowerAsciiName(folderName), books_.size() - 1);
    } catch (const std::bad_alloc&) {
        // The name went in but its map entry did not; without this the name would hold a number
        // that no search returns.
        if (books_.size() > bookByName_.size()) books_.pop_back();
        return noBook;
    }
    return books_.size() - 1;
}

bool ResourceIndex::addResource(uint16_t resourceNumber, const char* folderName, const char* pageName) {
    ResourceEntry entry;
    entry.resourceNumber = resourceNumber;
    copyCut(folderName, entry.folderName, sizeof entry.folderName);
    copyCut(pageName, entry.pageName, sizeof entry.pageName);
    try {
        if (resources_.capacity() == 0) resources_.reserve(firstResourceCapacity);
        resources_.push_back(entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Stores both texts in the pool and an entry with their offsets. False means that memory or pool
// positions ran out, and addTitles then stops with the book's remaining titles.
bool ResourceIndex::addTitle(const char* rawTitle, const char* pageName, size_t book) {
    uint32_t titleOffset = 0, pageOffset = 0;
    if (!poolString(rawTitle, titleOffset) || !poolString(pageName, pageOffset)) return false;
    try {
        if (titles_.capacity() == 0) titles_.reserve(firstTitleCapacity);
        titles_.push_back({titleOffset, pageOffset, static_cast<uint32_t>(book)});
    } catch (const std::bad_alloc&) {
        return false;
    }
    titleOrderStale_ = true;
    lookupsPrepared_ = false;
    return true;
}

// offset is set only on success. Other code must hold offsets and not pointers while titles are
// added, as the pool moves when it grows.
bool ResourceIndex::poolString(const char* text, uint32_t& offset) {
    size_t length = std::strlen(text) + 1;
    size_t used = stringPool_.size();
    // Pool positions are 32-bit.
    if (used + length > std::numeric_limits<uint32_t>::max()) return false;
    try {
        if (stringPool_.capacity() == 0) stringPool_.reserve(firstPoolSize);
        stringPool_.insert(stringPool_.end(), text, text + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    offset = static_cast<uint32_t>(used);
    return true;
}

// False when the table cannot be had; the caller then scans the entries.
bool ResourceIndex::refreshLookupTable() const {
    // After prepareLookups the table is left as it is, because several threads may be reading it.
    // If it could not be built then, it stays stale and lookups scan the entries.
    if (!lookupStale_ || lookupsPrepared_) return !lookupStale_;
    try {
        lookupTable_.assign(resourceNumbers, -1);
    } catch (const std::bad_alloc&) {
        lookupTable_.clear();
        return false;
    }
    // Walking backwards leaves the first entry with a number in its slot.
    for (size_t n = resources_.size(); n-- > 0;) lookupTable_[resources_[n].resourceNumber] = static_cast<int32_t>(n);
    lookupStale_ = false;
    return true;
}

bool ResourceIndex::lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const {
    if (resources_.empty()) return false;
    // 0x10007 and 7 ask for the same entry.
    uint16_t number = static_cast<uint16_t>(resourceNumber & 0xFFFF);
    const ResourceEntry* found = nullptr;
    if (refreshLookupTable()) {
        int32_t slot = lookupTable_[number];
        if (slot >= 0) found = &resources_[static_cast<size_t>(slot)];
    } else {
        // Scanning forwards stops at the first entry with the number, the same one the table
        // holds.
        for (const ResourceEntry& entry : resources_)
            if (entry.resourceNumber == number) {
                found = &entry;
                break;
            }
    }
    if (!found) return false;
    folder = found->folderName;
    page = found->pageName;
    return true;
}

// Orders by book number, then by title under that book's rules for double bytes. sortTitles and
// lookupTitle both go through here; if they compared differently, the binary search would miss
// titles.
int ResourceIndex::compareTitle(const TitleEntry& entry, size_t book, const char* title) const {
    if (entry.bookNumber != book) return entry.bookNumber < book ? -1 : 1;
    if (book < bookDoubleBytePages_.size() && bookDoubleBytePages_[book] != 0) {
        CodePage codePage;
        if (codePage.select(bookDoubleBytePages_[book]))
            return compareIgnoringCase(pooled(entry.titleOffset), title, &codePage);
    }
    return compareIgnoringCase(pooled(entry.titleOffset), title);
}

// False when there are no titles or the order could not be built; lookupTitle then finds nothing,
// since there is no scan to fall back on.
bool ResourceIndex::refreshTitleOrder() const {
    if (titles_.empty()) return false;
    if (lookupsPrepared_) {
        // Sorted by the first title lookup, which may come from any thread;
        // a run whose books ask no title never sorts.
        if (titleOrderOnce_) std::call_once(*titleOrderOnce_, [this] { sortTitles(); });
        // call_once makes other threads wait until the sort is done, and it does not try again. An
        // order still stale here means that the one attempt ran out of memory.
        return !titleOrderStale_;
    }
    if (!titleOrderStale_) return true;
    return sortTitles();
}

// Sorts positions and leaves titles_ itself in the order of adding, which contentDigest reads. If
// one book adds "Setup" and then "Intro", titleOrder_ becomes 1, 0.
bool ResourceIndex::sortTitles() const {
    try {
        titleOrder_.resize(titles_.size());
    } catch (const std::bad_alloc&) {
        titleOrder_.clear();
        return false;
    }
    std::iota(titleOrder_.begin(), titleOrder_.end(), 0u);
    std::sort(titleOrder_.begin(), titleOrder_.end(), [this](uint32_t a, uint32_t b) {
        const TitleEntry& first = titles_[a];
        const TitleEntry& second = titles_[b];
        return compareTitle(first, second.bookNumber, pooled(second.titleOffset)) < 0;
    });
    titleOrderStale_ = false;
    return true;
}

// Searches titleOrder_ by halves for the pair of book number and title. An unknown book, an empty
// name or an empty title gives false with the outputs untouched.
bool ResourceIndex::lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                                std::string& page) const {
    if (bookName.empty() || title.empty() || !refreshTitleOrder()) return false;
    size_t book = bookNumber(bookName.c_str());
    if (book == noBook) return false;
    size_t lo = 0, hi = titleOrder_.size();
    // The match, if there is one, lies at lo or after it and before hi. When the two meet, the
    // title is not there.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const TitleEntry& entry = titles_[titleOrder_[mid]];
        int order = compareTitle(entry, book, title.c_str());
        if (order == 0) {
            // folder may be bookName itself: it is read no more.
            page = pooled(entry.pageOffset);
            folder = books_[book];
            return true;
        }
        if (order < 0) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

// Goes by the resource entries and not by books_, so a book that added no resource is not found
// here. The spelling returned is that of the first matching entry.
bool ResourceIndex::findBookFolder(const std::string& name, std::string& folder) const {
    if (name.empty()) return false;
    // prepareLookups leaves this map either complete or empty, so a name missing from a filled map
    // needs no scan.
    if (!firstEntryOfFolder_.empty()) {
        auto found = firstEntryOfFolder_.find(lowerAsciiName(name.c_str()));
        if (found == firstEntryOfFolder_.end()) return false;
        folder = resources_[found->second].folderName;
        return true;
    }
    for (const ResourceEntry& entry : resources_)
        if (compareIgnoringCase(entry.folderName, name.c_str()) == 0) {
            folder = entry.folderName;
            return true;
        }
    return false;
}

// A reader title that is missing or empty, as after memory ran out in addTitles, counts as not
// found.
bool ResourceIndex::bookTitle(const std::string& folder, std::string& titleHtml) const {
    const size_t book = bookNumber(folder.c_str());
    if (book == noBook || book >= bookTitles_.size() || bookTitles_[book].empty()) return false;
    titleHtml = bookTitles_[book];
    return true;
}

void ResourceIndex::releaseIndex() {
    // Swapping with empty vectors gives the memory back, not just the sizes.
    std::vector<IndexedBook>().swap(indexedBooks_);
    std::vector<std::string>().swap(books_);
    std::unordered_map<std::string, size_t>().swap(bookByName_);
    std::unordered_map<std::string, size_t>().swap(firstEntryOfFolder_);
    std::vector<std::string>().swap(bookTitles_);
    std::vector<int>().swap(bookDoubleBytePages_);
    std::vector<ResourceEntry>().swap(resources_);
    std::vector<TitleEntry>().swap(titles_);
    std::vector<char>().swap(stringPool_);
    std::vector<int32_t>().swap(lookupTable_);
    std::vector<uint32_t>().swap(titleOrder_);
    booksWithResources_ = 0;
    titleOrderOnce_.reset();
    // The flags must go with the data: an empty lookup table marked as current would be indexed by
    // the next lookup once books are added again.
    lookupStale_ = true;
    titleOrderStale_ = true;
    lookupsPrepared_ = false;
}

// Covers the names, titles and resources in the order they were added, so the same books taken in
// another order give another digest. The lookup table, the title order and the folder map are left
// out, as they follow from these.
std::string ResourceIndex::contentDigest() const {
    // The texts as they are kept, each with its length, so that no two
    // indexes read alike.
    std::string content;
    content.reserve(stringPool_.size() + 16 * titles_.size() + 96 * resources_.size());
    auto add = [&content](std::string_view text) { appendDigestPiece(content, text); };
    auto addNumber = [&add](auto number) {
        char digits[24];
        add(std::string_view(digits,
                             static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits)));
    };
    for (size_t book = 0; book < books_.size(); ++book) {
        add(books_[book]);
        // Both side lists can be shorter than books_, since a book without a TOC table does not
        // extend them; the gap is written as 0 and as an empty text.
        addNumber(book < bookDoubleBytePages_.size() ? bookDoubleBytePages_[book] : 0);
        add(book < bookTitles_.size() ? std::string_view(bookTitles_[book]) : std::string_view());
    }
    for (const TitleEntry& title : titles_) {
        add(pooled(title.titleOffset));
        add(pooled(title.pageOffset));
        addNumber(title.bookNumber);
    }
    for (const ResourceEntry& resource : resources_) {
        addNumber(resource.resourceNumber);
        add(resource.folderName);
        add(resource.pageName);
    }
    // Qualified, because inside this method the plain name means the method itself.
    return tolvane::contentDigest(content);
}

// Call it after the last book is added and before other threads start their lookups. It builds the
// number table and the folder map now and leaves the title sort to the first thread that asks for
// a title. Adding to the index later takes the prepared state back.
void ResourceIndex::prepareLookups() {
    // Must be cleared first: with it set, refreshLookupTable would refuse to rebuild a stale
    // table.
    lookupsPrepared_ = false;
    refreshLookupTable();
    // A once_flag cannot be reset, so each new sort needs a new one. With the order already
    // current there is nothing to run, and the pointer stays null.
    titleOrderOnce_ = titleOrderStale_ ? std::make_unique<std::once_flag>() : nullptr;
    firstEntryOfFolder_.clear();
    try {
        // emplace keeps what is already there, so a folder maps to its first entry, the same one
        // the scan in findBookFolder would meet.
        for (size_t n = 0; n < resources_.size(); ++n)
            firstEntryOfFolder_.emplace(lowerAsciiName(resources_[n].folderName), n);
    } catch (const std::bad_alloc&) {
        // A map filled halfway would deny the folders it lacks; empty, it sends findBookFolder to
        // its scan.
        firstEntryOfFolder_.clear();
    }
    lookupsPrepared_ = true;
}

}  // namespace tolvane
