#include "resindex/resource_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "book/extended_data.h"
#include "book/toc_entry.h"
#include "log/console.h"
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

constexpr size_t resourceNumbers = 65536;
constexpr size_t pageNameSize = 128;
// A TOC record's length byte limits its title to 252 bytes, so 299 never cuts
// a real title.
constexpr size_t rawTitleSize = 300;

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
    bool trail = false;
    for (;; ++a, ++b) {
        auto ca = static_cast<unsigned char>(trail ? *a : lowerAsciiLetter(*a));
        auto cb = static_cast<unsigned char>(trail ? *b : lowerAsciiLetter(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
        // The bytes so far are the same, so both texts have a lead byte here.
        trail = !trail && codePage != nullptr && codePage->isLeadByte(ca);
    }
}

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
    bool resourceTableFits() const { return image.contains(resourceTable, 4ull * resourceCount); }
    uint32_t tocOffset(size_t i) const { return image.u32(tocTable + 4ull * i); }
    // Row r: the resource numbers fill the first half of the table, the TOC
    // entry numbers the second.
    uint16_t rowResource(size_t r) const { return image.u16(resourceTable + 2ull * r); }
    uint16_t rowToc(size_t r) const { return image.u16(resourceTable + 2ull * resourceCount + 2ull * r); }
};

bool otherBookPageName(const ByteReader& image, uint64_t entryOffset, size_t tocNumber, const CodePage& codePage,
                       char* pageOut, size_t pageSize, char* rawTitleOut, size_t rawTitleOutSize) {
    TocRecord record;
    if (!readTocRecord(image, entryOffset, record)) return false;
    char rawTitle[rawTitleSize];
    size_t titleLength = std::min(record.titleLength, sizeof rawTitle - 1);
    if (titleLength) std::memcpy(rawTitle, record.title, titleLength);
    rawTitle[titleLength] = '\0';

    if (pageOut && pageSize > 0)
        buildPageName(codePage, tocNumber, record.level(), record.hidden(), rawTitle, pageOut, pageSize);
    if (rawTitleOut && rawTitleOutSize > 0) copyCut(rawTitle, rawTitleOut, rawTitleOutSize);
    return true;
}

int ResourceIndex::indexBookDirectory(const std::string& directory, int commandLineCodePage, Console& console) {
    std::vector<std::string> names;
    if (directory.empty() || !files::listPlainFiles(directory, names)) return -1;
    int accepted = 0;
    std::vector<uint8_t> memory;  // one book's bytes at a time
    for (const std::string& name : names) {
        if (!isBookFileName(name.c_str())) continue;
        std::string path = directory + "/" + name;
        std::string folderName = outputFolderName(path).substr(0, maxFolderNameLength);
        unsigned long added = 0;
        if (!indexAddBook(path, folderName, commandLineCodePage, &added, &memory)) continue;
        console.print("  %-12s %6lu\n", folderName.c_str(), added);
        console.flush();
        ++accepted;
    }
    return accepted;
}

bool ResourceIndex::indexAddBook(const std::string& path, const std::string& folderName, int commandLineCodePage,
                                 unsigned long* entriesAdded, std::vector<uint8_t>* memory) {
    if (entriesAdded) *entriesAdded = 0;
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
    return indexBookImage(ByteReader(file.bytes.data(), file.bytes.size()), folderName, commandLineCodePage,
                          entriesAdded);
}

bool ResourceIndex::indexBookImage(const ByteReader& image, const std::string& folderName, int commandLineCodePage,
                                   unsigned long* entriesAdded) {
    if (entriesAdded) *entriesAdded = 0;
    if (image.size() < minimumBookSize || image.u8(0) != 'H' || image.u8(1) != 'S') return false;
    // The page names must be those the book's own conversion will write.
    CodePage codePage;
    codePage.select(chooseCodePage(image, commandLineCodePage).number);
    char folder[maxFolderNameLength + 1];
    copyCut(folderName.c_str(), folder, sizeof folder);
    BookTables tables(image);
    indexTitles(tables, folder, codePage);
    unsigned long added = indexResources(tables, folder, codePage);
    if (added > 0) ++booksWithResources_;
    if (entriesAdded) *entriesAdded = added;
    return true;
}

size_t ResourceIndex::bookNumber(const char* folderName) const {
    auto found = bookByName_.find(lowerAsciiName(folderName));
    return found == bookByName_.end() ? noBook : found->second;
}

size_t ResourceIndex::addBookName(const char* folderName) {
    size_t found = bookNumber(folderName);
    if (found != noBook || books_.size() >= std::numeric_limits<uint32_t>::max()) return found;
    try {
        books_.emplace_back(folderName);
        bookByName_.emplace(lowerAsciiName(folderName), books_.size() - 1);
    } catch (const std::bad_alloc&) {
        if (books_.size() > bookByName_.size()) books_.pop_back();
        return noBook;
    }
    return books_.size() - 1;
}

// Every TOC entry with a title, hidden ones included: a launch command may
// name any panel of the book.
void ResourceIndex::indexTitles(const BookTables& tables, const char* folderName, const CodePage& codePage) {
    if (tables.tocCount == 0 || !tables.tocTableFits()) return;
    size_t book = addBookName(folderName);
    if (book == noBook) return;
    try {
        if (bookCodePages_.size() <= book) bookCodePages_.resize(book + 1, 850);
    } catch (const std::bad_alloc&) {
        return;
    }
    bookCodePages_[book] = codePage.number();
    char page[pageNameSize];
    char rawTitle[rawTitleSize];
    for (size_t i = 0; i < tables.tocCount; ++i) {
        if (!otherBookPageName(tables.image, tables.tocOffset(i), i, codePage, page, sizeof page, rawTitle,
                               sizeof rawTitle))
            continue;
        if (rawTitle[0] == '\0') continue;
        if (!addTitle(rawTitle, page, book)) return;
    }
}

unsigned long ResourceIndex::indexResources(const BookTables& tables, const char* folderName,
                                            const CodePage& codePage) {
    if (tables.resourceCount == 0 || !tables.resourceTableFits() || !tables.tocTableFits()) return 0;
    lookupStale_ = true;
    lookupsPrepared_ = false;
    firstEntryOfFolder_.clear();
    unsigned long added = 0;
    char page[pageNameSize];
    for (size_t row = 0; row < tables.resourceCount; ++row) {
        uint16_t toc = tables.rowToc(row);
        if (toc >= tables.tocCount) continue;
        if (!otherBookPageName(tables.image, tables.tocOffset(toc), toc, codePage, page, sizeof page, nullptr, 0))
            continue;
        if (!addResource(tables.rowResource(row), folderName, page)) break;
        ++added;
    }
    return added;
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
    uint16_t number = static_cast<uint16_t>(resourceNumber & 0xFFFF);
    const ResourceEntry* found = nullptr;
    if (refreshLookupTable()) {
        int32_t slot = lookupTable_[number];
        if (slot >= 0) found = &resources_[static_cast<size_t>(slot)];
    } else {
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

int ResourceIndex::compareTitle(const TitleEntry& entry, size_t book, const char* title) const {
    if (entry.bookNumber != book) return entry.bookNumber < book ? -1 : 1;
    CodePage codePage;
    if (book < bookCodePages_.size() && codePage.select(bookCodePages_[book]) && codePage.isDoubleByte())
        return compareIgnoringCase(pooled(entry.titleOffset), title, &codePage);
    return compareIgnoringCase(pooled(entry.titleOffset), title);
}

bool ResourceIndex::refreshTitleOrder() const {
    if (titles_.empty()) return false;
    if (!titleOrderStale_ || lookupsPrepared_) return !titleOrderStale_;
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

bool ResourceIndex::lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                                std::string& page) const {
    if (bookName.empty() || title.empty() || !refreshTitleOrder()) return false;
    size_t book = bookNumber(bookName.c_str());
    if (book == noBook) return false;
    size_t lo = 0, hi = titleOrder_.size();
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

bool ResourceIndex::findBookFolder(const std::string& name, std::string& folder) const {
    if (name.empty()) return false;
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

void ResourceIndex::releaseIndex() {
    // Swapping with empty vectors gives the memory back, not just the sizes.
    std::vector<std::string>().swap(books_);
    std::unordered_map<std::string, size_t>().swap(bookByName_);
    std::unordered_map<std::string, size_t>().swap(firstEntryOfFolder_);
    std::vector<int>().swap(bookCodePages_);
    std::vector<ResourceEntry>().swap(resources_);
    std::vector<TitleEntry>().swap(titles_);
    std::vector<char>().swap(stringPool_);
    std::vector<int32_t>().swap(lookupTable_);
    std::vector<uint32_t>().swap(titleOrder_);
    booksWithResources_ = 0;
    lookupStale_ = true;
    titleOrderStale_ = true;
    lookupsPrepared_ = false;
}

void ResourceIndex::prepareLookups() {
    lookupsPrepared_ = false;
    refreshLookupTable();
    refreshTitleOrder();
    firstEntryOfFolder_.clear();
    try {
        for (size_t n = 0; n < resources_.size(); ++n)
            firstEntryOfFolder_.emplace(lowerAsciiName(resources_[n].folderName), n);
    } catch (const std::bad_alloc&) {
        firstEntryOfFolder_.clear();
    }
    lookupsPrepared_ = true;
}

}  // namespace tolvane
