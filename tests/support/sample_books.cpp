/*
 * Builds the sample books: a user's guide that exercises many kinds of markup, a second book that
 * its links lead into, and small numbered books that link to each other in a ring. Text goes into
 * a slot, adding the slot gives a number, and a panel is made from such numbers. Panels are
 * referred to by their place in the order of adding, counted from 0, so links, resources and index
 * entries all depend on that order.
 */
#include "sample_books.h"

#include <map>
#include <string>
#include <vector>

#include "bitmap_record.h"
#include "escape_codes.h"

namespace tolvane::testing {

namespace {

using namespace tolvane::testing::escapes;

// Adds prose: blank-separated words with automatic spacing; "\n" starts a
// new line and an empty line a new paragraph.
void prose(SlotWriter& slot, const std::string& text) {
    size_t start = 0;
    bool lineBefore = false;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.empty()) {
            // For "A\nB\n\nC" this gives A, a line break, B, a paragraph, C. The empty rest after
            // a closing "\n" adds nothing, because there the end of the line is also the end of
            // the text.
            if (end < text.size()) slot.paragraph();
            lineBefore = false;
        } else {
            if (lineBefore) slot.lineBreak();
            slot.words(line);
            lineBefore = true;
        }
        start = end + 1;
    }
}

// Code page 850 bytes for the box-drawing characters used in the samples.
std::string toCodePage(const std::string& utf8) {
    static const std::map<std::string, char> boxes = {
        {"┌", '\xDA'}, {"─", '\xC4'}, {"┬", '\xC2'}, {"┐", '\xBF'}, {"│", '\xB3'}, {"├", '\xC3'},
        {"┼", '\xC5'}, {"┤", '\xB4'}, {"└", '\xC0'}, {"┴", '\xC1'}, {"┘", '\xD9'}, {"ü", '\x81'},
    };
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        bool matched = false;
        // A box character takes three bytes in UTF-8 but one here, which keeps the columns of a
        // grid aligned. Bytes that match no entry are copied one at a time, so ASCII passes
        // unchanged, and a character missing from the table would stay as its separate UTF-8
        // bytes.
        for (const auto& [glyph, byte] : boxes)
            if (utf8.compare(i, glyph.size(), glyph) == 0) {
                out += byte;
                i += glyph.size();
                matched = true;
                break;
            }
        if (!matched) out += utf8[i++];
    }
    return out;
}

// One line of a monospace block, given in UTF-8.
void monospaceLine(SlotWriter& slot, const std::string& line) { slot.monospaceLine(toCodePage(line)); }

// A 4-bit picture of a book with a "t" on its cover, drawn pixel by pixel.
BitmapSpec bookPicture() {
    BitmapSpec spec;
    spec.cx = 48;
    spec.cy = 40;
    spec.cBitCount = 4;
    spec.palette = {0xFFFFFF, 0x1F3A93, 0x3C5FC8, 0xF2F2F2, 0xC8A02A, 0x202020};
    // Pixels are palette indexes, stored row by row, and all start as 0, the white background. The
    // palette has six entries, so the indexes drawn below must stay within 0 to 5.
    spec.pixels.assign(static_cast<size_t>(spec.cx) * spec.cy, 0);
    auto set = [&](size_t x, size_t y, uint32_t colour) { spec.pixels[y * spec.cx + x] = colour; };
    // The cover fills columns 8 to 39 and rows 4 to 35, its first four columns in the darker blue.
    // The loops after it paint over it, so their order matters: the light page edge, the stem of
    // the "t", its crossbar, and last the dark bottom line, which runs over the spine as well.
    for (size_t y = 4; y < 36; ++y)
        for (size_t x = 8; x < 40; ++x) set(x, y, x < 12 ? 1 : 2);
    for (size_t y = 6; y < 34; ++y) set(39, y, 3);
    for (size_t y = 10; y < 28; ++y)
        for (size_t x = 23; x < 27; ++x) set(x, y, 4);
    for (size_t x = 18; x < 32; ++x)
        for (size_t y = 13; y < 16; ++y) set(x, y, 4);
    for (size_t x = 8; x < 40; ++x) set(x, 35, 5);
    return spec;
}

// A true-colour sunset gradient.
BitmapSpec gradientPicture() {
    BitmapSpec spec;
    spec.cx = 120;
    spec.cy = 30;
    spec.cBitCount = 24;
    for (uint32_t y = 0; y < spec.cy; ++y)
        for (uint32_t x = 0; x < spec.cx; ++x) {
            // Each part stays within one byte for this size, so the shifted values never overlap:
            // red runs from 255 down to 168, green from 120 to 239, blue from 60 to 234. The last
            // pixel is 0xA8EFEA. A larger picture would need smaller steps.
            uint32_t r = 255 - y * 3, g = 120 + x, b = 60 + y * 6;
            spec.pixels.push_back((r << 16) | (g << 8) | b);
        }
    return spec;
}

// Makes a complete slot of prose and returns its number, ready for the slot list of addPanel.
// Panels that mix prose with escapes call prose() on a slot they keep open instead.
uint16_t addText(BookBuilder& book, const std::string& text) {
    SlotWriter slot = book.slot();
    prose(slot, text);
    return slot.add();
}

}  // namespace

BookBuilder sampleUserGuide() {
    BookBuilder book;
    book.title = "tolvane - User's Guide";
    // The font escape names fonts by this order: in the colours panel, 1 selects Courier and 0
    // returns to the first one.
    book.addFont({"System Proportional", 0, 0, 850});
    book.addFont({"Courier", 12, 8, 850});
    book.addDatabase("tolvane-more.inf");
    // Records are added before the slots, because the bitmap escapes need the values returned
    // here.
    uint32_t picture = book.addBitmapRecord(makeBitmapRecord(bookPicture()));
    uint32_t gradient = book.addBitmapRecord(makeBitmapRecord(gradientPicture()));

    // 0 Welcome
    {
        SlotWriter s = book.slot();
        s.escape(bitmap, bitmapArgs(0x04, picture));
        s.words("tolvane turns").escape(style, {2}).words("OS/2 online help books").escape(style, {0});
        s.words("into web pages that open in any browser.").paragraph();
        s.words("An").escape(style, {1}).word("INF").escape(style, {0}).words("book is a manual for reading; an");
        s.escape(style, {1})
            .word("HLP")
            .escape(style, {0})
            .words("book is the help of a program. Both were made by the");
        s.words("Information Presentation Facility, and tolvane reads both the same way.").paragraph();
        // 4 is the panel "Running tolvane", counted from 0. A panel inserted before it would shift
        // this number, the footnote's 11 and the panel numbers of the index entries.
        s.words("See").escape(crossReference, u16Bytes(4)).words("Running tolvane").escape(linkEnd);
        s.words("to start, or read about").escape(inlineReference, {0, 2, 0}).word("first.");
        book.addPanel("Welcome", 1, {s.add()});
    }
    // 1 What a book holds
    book.addPanel("What a book holds", 1,
                  {addText(book,
                           "A book is one file. Its text is not stored as letters but as numbers of words in a "
                           "dictionary, which kept the books small on the floppy disks of their time. tolvane "
                           "reads the dictionary, the table of contents and every panel, and writes one web page "
                           "for each entry of the table of contents.")});
    // 2 Panels
    {
        SlotWriter s = book.slot();
        prose(s,
              "Every entry of the table of contents shows one panel. Entries are nested by their level, and the "
              "contents page shows the same nesting as the original viewer did.\n\n"
              "Each panel page has a navigation bar:\n"
              "Back and Next follow the order of the book,\n"
              "Up leads to the entry one level higher.");
        // Panel 11 is the hidden "Footnote" panel. The words in brackets are added as a single
        // word, blank included, and form the link's text up to the link end.
        s.escape(footnote, u16Bytes(11)).word("(a footnote)").escape(linkEnd);
        book.addPanel("Panels and the table of contents", 2, {s.add()});
    }
    // 3 Whole book
    book.addPanel("The whole book in one page", 2,
                  {addText(book,
                           "Besides one page per panel, every converted book gets a page that holds the whole "
                           "book, so that it can be searched or printed in one go. Links between panels lead to "
                           "the right place inside that page.")});
    // 4 Running
    book.addPanel("Running tolvane", 1,
                  {addText(book,
                           "Give tolvane a book file, or a folder of books, and it writes a folder of web pages "
                           "for each book. The folder is named after the book file. Open the contents page of a "
                           "book in a browser to start reading. A long paragraph like this one is wrapped into "
                           "lines of moderate length in the HTML source, so that the pages stay easy to read in a "
                           "text editor as well as in a browser, while the browser itself flows the text to the "
                           "width of its window as usual.")});
    // 5 Options: a definition-style list and a table
    {
        SlotWriter s = book.slot();
        s.words("The options, each a letter after a dash:").lineBreak();
        const char* options[][2] = {{"-F", "writes a frameset page with the contents on the left."},
                                    {"-T", "repeats the title of a panel at the top of its page."},
                                    {"-v", "shows more of what is going on."},
                                    {"-L", "appends a conversion log with statistics to a file."}};
        for (auto& option : options) {
            // The two columns come from margins alone: the option stands at 2 and its description
            // at 8 on the same line. The margin of 0 after the loop is needed so that the next
            // paragraph is not indented.
            s.lineBreak().escape(leftMargin, {2}).word(option[0]).escape(leftMargin, {8}).words(option[1]);
        }
        s.lineBreak().escape(leftMargin, {0}).paragraph().words("The same as a table:");
        s.escape(exampleBegin);
        // Only the line with the crossing starts a new row, so the line with an empty first cell
        // continues the -t row. That gives the grid a cell whose text runs over two lines.
        for (const char* line : {"┌──────┬─────────────────────────────┐", "│ -F   │ frameset page with contents │",
                                 "├──────┼─────────────────────────────┤", "│ -t   │ keep box-drawn grids as     │",
                                 "│      │ preformatted text           │", "└──────┴─────────────────────────────┘"})
            monospaceLine(s, line);
        s.escape(exampleEnd);
        book.addPanel("Options", 2, {s.add()});
    }
    // 6 Hidden
    book.addPanel("A hidden panel", 2,
                  {addText(book,
                           "This panel is hidden: the original viewer showed it only when another panel linked "
                           "to it. It has a page of its own, but no line in the contents.")},
                  true);
    // 7 Lists
    {
        SlotWriter s = book.slot();
        s.words("Converting a folder of books takes three steps:").lineBreak();
        const char* steps[] = {"Put the books into one folder.", "Run tolvane with that folder.",
                               "Open the contents page of any book."};
        int n = 1;
        for (const char* step : steps) {
            // The numbers are ordinary words, "1." to "3.", set at margin 2 with the step's text
            // at 6.
            s.lineBreak().escape(leftMargin, {2}).word(std::to_string(n++) + ".").escape(leftMargin, {6}).words(step);
        }
        s.lineBreak().escape(leftMargin, {0}).paragraph().words("Every book folder holds:").lineBreak();
        for (const char* item : {"a page per panel,", "a contents page and an index,", "the pictures as PNG files."}) {
            // Byte 7 is the bullet glyph of the PC code pages, so this list too is made of plain
            // words and margins.
            s.lineBreak().escape(leftMargin, {2}).word("\x07").escape(leftMargin, {4}).words(item);
        }
        s.lineBreak().escape(leftMargin, {0});
        book.addPanel("Lists", 1, {s.add()});
    }
    // 8 Examples
    {
        SlotWriter s = book.slot();
        s.words("A command as you would type it:");
        s.escape(exampleBegin);
        monospaceLine(s, "tolvane -L log.txt books/ html/");
        monospaceLine(s, "tolvane -c437 -F guide.inf");
        s.escape(exampleEnd);
        s.words("And a poem, kept line by line:");
        // The block starts with spacing off, as the compiler leaves it; the
        // switch turns it on for the first line (each line break does for
        // the lines after it).
        s.escape(linesBegin, {0x04}).spacing();
        // Every line ends with a break, the last one included, so the block's end escape comes at
        // the start of a new line.
        for (const char* line : {"The pages turn,", "the floppies fade,", "the words remain."}) {
            s.words(line).lineBreak();
        }
        s.escape(linesEnd);
        book.addPanel("Examples", 1, {s.add()});
    }
    // 9 Colours and fonts
    {
        SlotWriter s = book.slot();
        s.words("Books colour their text:").escape(highlight, {1}).words("highlighted,").escape(highlight, {0});
        s.escape(foreground, {2}).words("red,").escape(foreground, {4}).word("green").escape(foreground, {0});
        // Spacing is off for the word before a full stop, so that no blank
        // comes between them.
        s.words("and fonts:").escape(font, {1}).word("monospaced").spacing().word("text").escape(font, {0});
        s.word(".").spacing().paragraph();
        s.escape(bitmap, bitmapArgs(0x04, gradient));
        // The address consists of four words that must come out as one, so spacing is switched off
        // before the first of them. It is switched on again only after the last, which lets the
        // full stop follow without a blank and still puts one after the full stop.
        s.words("The project's page is at").spacing().word("https").word("://").word("example.org").word("/tolvane");
        s.spacing().word(".").words("(an example address)");
        book.addPanel("Colours, fonts and pictures", 1, {s.add()});
    }
    // 10 Other books
    {
        SlotWriter s = book.slot();
        s.words("Books of one folder link to each other:").lineBreak();
        // A link that writes no owed blank of its own gets it before it, as a
        // blank item, so that its underline does not start with a blank.
        s.word("by").word("resource").spacing().word("number:").blank().spacing();
        // Resource number 100 is given to panel 0 of sampleSecondBook(), whose title is the text
        // of this link. The two numbers have to be changed together.
        s.escape(externalReference, u16Bytes(100)).words("Converting many books").escape(linkEnd);
        // The command names the other book and then a panel title, which must stay the same as the
        // title of the second panel in sampleSecondBook().
        s.lineBreak().words("by title:").escape(launch, textArgs({0}, "view tolvane-more Keeping the originals"));
        s.words("Keeping the originals").escape(linkEnd);
        s.lineBreak().words("and by book").spacing().word("name:").blank().spacing();
        s.escape(databaseLink, textArgs({0, 4}, "more"));
        // Spacing is off from the last word of the link to the full stop, so the stop joins the
        // word although the link ends between them.
        s.words("the second sample").spacing().word("book").escape(linkEnd).word(".").spacing();
        book.addPanel("Links between books", 1, {s.add()});
    }
    // 11 Footnote (hidden)
    book.addPanel("Footnote", 2, {addText(book, "Footnotes are hidden panels that a link opens.")}, true);
    // 12 Keeping safe
    book.addPanel("Keeping your books safe", 1,
                  {addText(book,
                           "tolvane only reads a book; it never changes it. A damaged book is converted as far "
                           "as it can be read, and every problem is counted and can be written to the "
                           "conversion log.")});

    // The third value is the panel number, for example 5 for "Options" and 10 for "Links between
    // books". The first is the level: the two entries of level 2 follow "options" directly and so
    // belong under it. The list runs in panel order, not by alphabet.
    const IndexEntrySpec index[] = {
        {1, false, 1, "dictionary"}, {1, false, 2, "navigation bar"}, {1, false, 3, "whole book"},
        {1, true, 5, "options"},     {2, false, 5, "-F (frameset)"},  {2, false, 5, "-L (log)"},
        {1, false, 7, "lists"},      {1, false, 9, "colours"},        {1, false, 10, "links between books"},
    };
    for (const IndexEntrySpec& entry : index) book.addIndexEntry(entry);
    return book;
}

BookBuilder sampleSecondBook() {
    BookBuilder book;
    book.title = "tolvane - More";
    book.addPanel("Converting many books", 1,
                  {addText(book,
                           "A folder of books is converted in one run: each book gets its own folder, and the "
                           "links between the books lead from one folder into the other.")});
    book.addPanel("Keeping the originals", 1,
                  {addText(book,
                           "Keep the original books: the web pages are made from them and can be made again "
                           "at any time.")});
    // These numbers let another book link to a panel here without knowing its position: 100 leads
    // to panel 0 and 101 to panel 1.
    book.addResource(100, 0);
    book.addResource(101, 1);
    return book;
}

Bytes smallLibraryBook(int n, int count, int edition) {
    BookBuilder book;
    book.title = "Small book " + std::to_string(n);
    BitmapSpec spec;
    spec.cx = 24;
    spec.cy = 16;
    spec.cBitCount = 4;
    spec.palette = {0x000000, 0xFFFFFF, 0x336699, 0xCC9933};
    // The remainder keeps every index within the four palette entries. For book 0 a row runs 0, 3,
    // 2, 1 and repeats; since 24 is a multiple of 4, all rows are alike and form vertical stripes.
    // The next book's stripes are shifted by one colour, so neighbouring books have different
    // pictures.
    for (int p = 0; p < 24 * 16; ++p) spec.pixels.push_back(static_cast<uint32_t>((p * 7 + n) % 4));
    uint32_t picture = book.addBitmapRecord(makeBitmapRecord(spec));
    // Each book links to the one after it and the last back to the first: with a count of 3, book
    // 2 points to 1000, the number of book 0. This needs n from 0 to count - 1 and a count of at
    // least 1, as 0 would divide by zero. A single book links to itself.
    const uint16_t next = static_cast<uint16_t>(1000 + (n + 1) % count);
    std::string first = "The first panel of book " + std::to_string(n) + ".";
    // Edition 0 leaves the sentence out, so the same n and count with another edition give a book
    // that differs in the text of its first panel.
    if (edition > 0) first += " Edition " + std::to_string(edition) + ".";
    book.addPanel("Start", 1, {book.slot().words(first).add()});
    // Eight panels with the same words, link and picture, each with a slot of its own; the picture
    // record is stored once and shared.
    for (int p = 0; p < 8; ++p)
        book.addPanel("Topic " + std::to_string(p), 2,
                      {book.slot()
                           .words("Some words on a topic, and")
                           .escape(externalReference, u16Bytes(next))
                           .words("the next book")
                           .escape(linkEnd)
                           .escape(bitmap, bitmapArgs(0, picture))
                           .add()});
    // The previous book's links arrive at this number and lead to the panel "Start". The number
    // must fit in 16 bits.
    book.addResource(static_cast<uint16_t>(1000 + n), 0);
    return book.build();
}

}  // namespace tolvane::testing
