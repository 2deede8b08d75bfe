/*
 * Builds books around arbitrary slot bytes and runs the converter on them under strict checks.
 * panelFuzzBook() puts the given bytes into the first panel of an otherwise well-formed book, with
 * the words and bitmaps that panelFuzzWords() and panelFuzzBitmapOffsets() describe, and
 * panelFuzzOptions() turns one byte into command-line options. convertInThrowawayFolder() then
 * converts a set of books in a fresh folder and aborts the process if the run fails, changes its
 * directory, leaves a page unfinished or puts a file in the wrong place.
 */
#include "fuzz_books.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bitmap_record.h"
#include "driver/run_context.h"
#include "driver/run_driver.h"

namespace tolvane::testing {

namespace fs = std::filesystem;

namespace {

uint16_t proseSlot(BookBuilder& book, const std::string& text) { return book.slot().words(text).add(); }

BitmapSpec fourBitPicture() {
    BitmapSpec spec;
    spec.cx = 16;
    spec.cy = 8;
    spec.cBitCount = 4;
    spec.palette = {0xFFFFFF, 0x000080, 0xC0C0C0, 0xFF0000};
    // Bands four pixels wide that move on by one colour per row: row 0 uses indexes 0, 1, 2, 3 and
    // row 1 uses 1, 2, 3, 0. The final modulo keeps each index inside the four-entry palette.
    for (int y = 0; y < spec.cy; ++y)
        for (int x = 0; x < spec.cx; ++x) spec.pixels.push_back(static_cast<uint32_t>((x / 4 + y) % 4));
    return spec;
}

BitmapSpec oneBitPicture() {
    BitmapSpec spec;
    // Nine pixels of one bit each do not fill whole bytes, so a row ends inside its second byte.
    spec.cx = 9;
    spec.cy = 3;
    spec.cBitCount = 1;
    spec.palette = {0x000000, 0xFFFFFF};
    for (int i = 0; i < spec.cx * spec.cy; ++i) spec.pixels.push_back(static_cast<uint32_t>(i % 3 == 0));
    return spec;
}

// True colour in several blocks, so that block boundaries and catch-up run.
BitmapSpec trueColourPicture() {
    BitmapSpec spec;
    spec.cx = 5;
    spec.cy = 4;
    spec.cBitCount = 24;
    // Five pixels of three bytes make 15 bytes a row and 60 for the picture, far more than one
    // block of 16 holds.
    spec.uncompressedBlockSize = 16;
    for (int i = 0; i < spec.cx * spec.cy; ++i) spec.pixels.push_back(0x102030u * static_cast<uint32_t>(i));
    return spec;
}

bool writeImage(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    // Aborting ends the process with a signal, which a fuzzer records as a finding. No destructors
    // run and the final remove_all is not reached, so the temporary folder stays on disk for
    // inspection.
    std::fprintf(stderr, "convertInThrowawayFolder: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("cannot create a temporary folder", pattern);
    return pattern;
}

// Cuts at the last dot only: "a.b.inf" gives "a.b". A name without a dot is kept whole, because
// rfind then returns npos.
std::string bookFolderOf(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string tailOf(const fs::path& path, size_t length) {
    // Opening at the end makes tellg() return the file size, or -1 if the file could not be
    // opened; the empty result then matches no expected ending. With 100 bytes and a length of 8,
    // reading starts at 92; a shorter file is read from 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in.tellg();
    if (size < 0) return {};
    std::streamoff start = size > static_cast<std::streamoff>(length) ? size - static_cast<std::streamoff>(length) : 0;
    in.seekg(start);
    std::string tail(static_cast<size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return tail;
}

// A run that reports success has written every page and picture to its end.
void checkFinished(const fs::path& path) {
    std::string name = path.filename().string();
    if (endsWith(name, ".html") && !endsWith(tailOf(path, 8), "</HTML>\n")) fail("a page without its end", name);
    // A PNG file closes with the IEND chunk, which has no data, so its last eight bytes are the
    // chunk name and its checksum. The explicit length keeps the comparison to exactly these
    // bytes.
    if (endsWith(name, ".png") && tailOf(path, 8) != std::string("IEND\xAE\x42\x60\x82", 8))
        fail("a PNG file without its end", name);
}

// Everything the run left must be one of the books, the log, or a finished
// plain file directly inside the output folder of one of the books; the
// start folder stays empty.
void checkContainment(const fs::path& root, const std::vector<NamedBook>& books) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) fail("cannot walk the temporary folder", error.message());
        // Works on the path text alone, so a symbolic link is judged by where it lies, not by
        // where it points. "out/book/page.html" has depth 3.
        fs::path relative = it->path().lexically_relative(root);
        auto part = relative.begin();
        std::string top = part->string();
        size_t depth = static_cast<size_t>(std::distance(relative.begin(), relative.end()));
        // is_regular_file follows links, so a link to a plain file would pass without the second
        // test.
        bool regular = it->is_regular_file(error) && !it->is_symlink(error);
        // Only the three folders themselves pass here. Whatever lies below "start" matches none of
        // the later cases and reaches fail().
        if (top == "books" || top == "start" || top == "out") {
            if (depth == 1) continue;
        }
        if (top == "log.txt" && depth == 1 && regular) continue;
        if (top == "books" && depth == 2 && regular) continue;
        if (top == "out" && depth >= 2) {
            std::string folder = std::next(part)->string();
            bool isBookFolder = false;
            for (const NamedBook& book : books) isBookFolder = isBookFolder || folder == bookFolderOf(book.fileName);
            if (isBookFolder && depth == 2) continue;
            // Depth 3 must be a plain file, so a folder inside a book's output folder fails and
            // nothing deeper can be accepted.
            if (isBookFolder && depth == 3 && regular) {
                checkFinished(it->path());
                continue;
            }
        }
        fail("a file outside the output folders", relative.string());
    }
}

// Discards console output while the code that writes it still runs. It owns the stream, so it has
// to outlive each Console made from file().
class NullConsole {
public:
    NullConsole() : file_(std::fopen("/dev/null", "w")) {
        if (!file_) fail("cannot open", "/dev/null");
    }
    ~NullConsole() { std::fclose(file_); }
    NullConsole(const NullConsole&) = delete;
    NullConsole& operator=(const NullConsole&) = delete;
    std::FILE* file() const { return file_; }

private:
    std::FILE* file_;
};

}  // namespace

Bytes fuzzPartnerBook() {
    BookBuilder book;
    book.title = "Partner";
    book.addPanel("Converting many books", 1, {proseSlot(book, "One folder per book.")});
    book.addPanel("Keeping the originals", 2, {proseSlot(book, "Keep them.")});
    book.addPanel("Hidden note", 2, {proseSlot(book, "Hidden.")}, true);
    // Resource numbers point at TOC entries in the order the panels were added: 100 at entry 0,
    // 101 at entry 1 and 7 at the hidden entry 2.
    book.addResource(100, 0);
    book.addResource(101, 1);
    book.addResource(7, 2);
    return book.build();
}

const std::vector<std::string>& panelFuzzWords() {
    static const std::vector<std::string> words = [] {
        // The position in this list is the word's number in the fuzzed slot's local dictionary, so
        // byte 0 in the slot text means "text" and byte 1 means "more". Inserting or reordering
        // words changes what stored fuzz inputs stand for.
        std::vector<std::string> list = {
            "text",
            "more",
            "Word",
            ".",
            ",",
            ":",
            "-",
            "1.",
            "\x07",
            "a",
            "b",
            "http://example.org/a",
            "www.example.com",
            "https",
            "://",
            "example.org",
            "/path",
            "mailto:",
            "user@example.org",
            "ftp://host/file",
            "<&>\"'",
            "\x81\x82\x84\xE1",
            "\x01",
            "\x02",
            "\x01<B>\x02",
            "\xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF",
            "\xB3",
            "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
            "\xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9",
            "\xC4\xC4\xC4",
            "\xC9\xCD\xCD\xCB\xCD\xCD\xBB",
            "\xBA",
            "\xC8\xCD\xCD\xCA\xCD\xCD\xBC",
            "\xCD\xCD",
            "cell",
            "Hyph-",
            "enated",
            "\t",
            "\r",
            "%s%n",
            "\\..\\/",
            std::string(200, 'W'),
            std::string(254, '\xC4'),
        };
        // Fills up to 250 words, so that every byte from 0x00 to 0xF9 names a word; 0xFA and above
        // are control codes. A filler is named after its own index, the first being "w43".
        while (list.size() < 0xFA) {
            std::string word = "w";
            word += std::to_string(list.size());
            list.push_back(word);
        }
        return list;
    }();
    return words;
}

const std::vector<uint32_t>& panelFuzzBitmapOffsets() {
    static const std::vector<uint32_t> offsets = [] {
        // The offsets count from the start of the bitmap area, so those from this scratch book
        // hold in panelFuzzBook() only while both add the same records in the same order.
        BookBuilder scratch;
        std::vector<uint32_t> list;
        list.push_back(scratch.addBitmapRecord(makeBitmapRecord(fourBitPicture())));
        list.push_back(scratch.addBitmapRecord(makeBitmapRecord(oneBitPicture())));
        list.push_back(scratch.addBitmapRecord(makeBitmapRecord(trueColourPicture())));
        return list;
    }();
    return offsets;
}

Bytes panelFuzzBook(const Bytes& slotText) {
    BookBuilder book;
    book.title = "Panel \"fuzz\" <book>";
    book.addFont({"Courier", 12, 8, 850});
    book.addFont({"Helv", 10, 6, 437});
    book.addDatabase(fuzzPartnerFileName);
    book.addDatabase("missing.inf");
    book.addBitmapRecord(makeBitmapRecord(fourBitPicture()));
    book.addBitmapRecord(makeBitmapRecord(oneBitPicture()));
    book.addBitmapRecord(makeBitmapRecord(trueColourPicture()));

    Slot fuzzed;
    fuzzed.text = slotText;
    // addRawWord gives each word an entry of its own without reusing existing ones, which keeps
    // local dictionary positions equal to list positions.
    for (const std::string& word : panelFuzzWords())
        fuzzed.localDict.push_back(book.addRawWord(Bytes(word.begin(), word.end())));
    // The panels below become TOC entries 0 to 4 in this order. The resources and index entries
    // refer to them by number, such as 3 for the window, so a panel inserted between them shifts
    // those targets.
    book.addPanel("Fuzzed panel", 1, {book.addSlot(fuzzed)});
    book.addPanel("Second", 2, {proseSlot(book, "second panel")});
    book.addPanel("Footnote", 2, {proseSlot(book, "a footnote")}, true);
    TocSpec windowed;
    windowed.title = "Window";
    windowed.level = 3;
    windowed.extended = true;
    windowed.window = {0x03, 0x04, {1, 10, 0, 20, 0, 2, 50, 0, 60, 0, 5, 0}};
    windowed.slots = {proseSlot(book, "in a window")};
    book.addToc(windowed);
    book.addPanel("", 1, {proseSlot(book, "untitled")});
    book.addResource(300, 1);
    book.addResource(301, 3);
    book.addIndexEntry({1, false, 0, "fuzzed"});
    book.addIndexEntry({2, false, 1, "second"});
    book.addIndexEntry({1, true, 3, "window"});
    book.addIndexEntry({.level = 1, .toc = 1, .text = "keyed", .sortKey = "key"});
    return book.build();
}

std::vector<std::string> panelFuzzOptions(uint8_t selector) {
    std::vector<std::string> options;
    if (selector & 0x01) options.push_back("-t");
    // Bits 0x02 and 0x04 are read as one field, so -v and -V are never given together; both set or
    // both clear gives neither. Selector 0x0B yields -t, -v and -c437.
    if ((selector & 0x06) == 0x02) options.push_back("-v");
    if ((selector & 0x06) == 0x04) options.push_back("-V");
    if (selector & 0x08) options.push_back("-c437");
    if (selector & 0x10) options.push_back("-w12");
    if (selector & 0x20) options.push_back("-F");
    if (selector & 0x40) options.push_back("-T");
    if (selector & 0x80) options.push_back("-E");
    return options;
}

void convertInThrowawayFolder(const std::vector<NamedBook>& books, const std::vector<std::string>& options) {
    const fs::path startDirectory = fs::current_path();
    const fs::path root = makeTempFolder();
    fs::create_directory(root / "books");
    fs::create_directory(root / "start");
    for (const NamedBook& book : books)
        if (!writeImage(root / "books" / book.fileName, book.image)) fail("cannot write", book.fileName);

    std::vector<std::string> args = options;
    args.push_back("-L");
    args.push_back((root / "log.txt").string());
    args.push_back((root / "books").string());
    args.push_back((root / "out").string());
    std::vector<const char*> argv{"tolvane"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());

    // The run starts in an empty folder inside root, so a file written to a relative path by
    // mistake lands where checkContainment() finds it.
    fs::current_path(root / "start");
    int exitCode;
    {
        // Declared before the context, so it is destroyed after it and the stream stays open while
        // the context is torn down.
        NullConsole console;
        RunContext runContext;
        runContext.console = Console(console.file());
        exitCode = runProgram(static_cast<int>(argv.size()), argv.data(), runContext);
    }
    fs::path endDirectory = fs::current_path();
    // The old directory is restored before any check and before the removal, so the process does
    // not stand in a folder that is about to be deleted.
    fs::current_path(startDirectory);
    if (endDirectory != root / "start") fail("the run ended in another directory", endDirectory.string());
    // Runs before the exit code is looked at, so a misplaced or unfinished file is reported first
    // even when the run also failed.
    checkContainment(root, books);
    if (exitCode != 0) fail("exit code", std::to_string(exitCode));
    std::error_code error;
    fs::remove_all(root, error);
}

}  // namespace tolvane::testing
