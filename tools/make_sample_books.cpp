// Writes the sample books that "make demo" converts: a small user's guide to
// tolvane itself, written with the test book builder, so that the demo always
// shows what the converter can do.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "book_builder.h"

using tolvane::testing::BookBuilder;
using tolvane::testing::SlotWriter;

namespace {

// Adds prose: blank-separated words with automatic spacing; "\n" starts a
// new line and an empty line a new paragraph.
void prose(SlotWriter& slot, const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.empty()) slot.paragraph();
        else slot.words(line);
        if (end < text.size() && !line.empty() && end + 1 < text.size() && text[end + 1] != '\n') slot.lineBreak();
        start = end + 1;
    }
}

uint16_t panel(BookBuilder& book, const std::string& title, int level, const std::string& text, bool hidden = false) {
    SlotWriter slot = book.slot();
    prose(slot, text);
    uint16_t number = slot.add();
    return book.addPanel(title, static_cast<uint8_t>(level), {number}, hidden);
}

BookBuilder userGuide() {
    BookBuilder book;
    book.title = "tolvane - User's Guide";
    panel(book, "Welcome", 1,
          "tolvane turns OS/2 online help books into web pages that open in any browser.\n\n"
          "An INF book is a manual for reading; an HLP book is the help of a program. Both were made by the "
          "Information Presentation Facility, and both are read by tolvane the same way.");
    panel(book, "What a book holds", 1,
          "A book is one file. Its text is not stored as letters but as numbers of words in a dictionary, which "
          "kept the books small on the floppy disks of their time. tolvane reads the dictionary, the table of "
          "contents and every panel, and writes one web page for each entry of the table of contents.");
    panel(book, "Panels and the table of contents", 2,
          "Every entry of the table of contents shows one panel. Entries are nested by their level, and the "
          "contents page of a converted book shows the same nesting as the original viewer did.\n\n"
          "Each panel page has a navigation bar:\n"
          "Back and Next follow the order of the book,\n"
          "Up leads to the entry one level higher.");
    panel(book, "The whole book in one page", 2,
          "Besides one page per panel, every converted book gets a page that holds the whole book, so that it "
          "can be searched or printed in one go. Links between panels lead to the right place inside that page.");
    panel(book, "Running tolvane", 1,
          "Give tolvane a book file, or a folder of books, and it writes a folder of web pages for each book. "
          "The folder is named after the book file. Open the contents page of a book in a browser to start "
          "reading. A long paragraph like this one is wrapped into lines of moderate length in the HTML source, "
          "so that the pages stay easy to read in a text editor as well as in a browser, while the browser "
          "itself flows the text to the width of its window as usual.");
    panel(book, "Options", 2,
          "-F writes a frameset page with the contents on the left.\n"
          "-T repeats the title of a panel at the top of its page.\n"
          "-v and -V show more of what is going on.\n"
          "-L appends a conversion log with statistics to a file.");
    panel(book, "A hidden panel", 2,
          "This panel is hidden: the original viewer showed it only when another panel linked to it. It has a "
          "page of its own, but no line in the contents.",
          true);
    panel(book, "Keeping your books safe", 1,
          "tolvane only reads a book; it never changes it. A damaged book is converted as far as it can be read, "
          "and every problem is counted and can be written to the conversion log.");
    return book;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_books <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!writeFile(folder + "/tolvane.inf", userGuide().build())) {
        std::fprintf(stderr, "cannot write the sample books into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
