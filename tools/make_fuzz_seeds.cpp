// Writes the seed corpora of the fuzz targets into the folder given on the
// command line, one subfolder per target: whole books for "conversion", slot
// texts for "panel", LZW blocks for "lzw" and captured monospace blocks for
// "grid". Everything is made here with the book builder, so the seeds show
// the fuzzers every record and escape of the format without a single
// third-party file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap_record.h"
#include "book_builder.h"
#include "escape_codes.h"
#include "fuzz_books.h"
#include "lzw_encoder.h"
#include "slot_text.h"

namespace fs = std::filesystem;
using namespace tolvane::testing;

namespace {

using namespace tolvane::testing::escapes;

// The folder of one fuzz target. It holds no more than a path, so the writers below take it by
// value, and creating it also creates missing parent folders.
class SeedFolder {
public:
    explicit SeedFolder(const fs::path& path) : path_(path) { fs::create_directories(path_); }

    // Replaces a file of the same name, so a second run into the same folder renews the seeds.
    void add(const std::string& name, const Bytes& bytes) {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open shows up here too, because the stream keeps its failed state through the
        // write.
        if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
    }
    void add(const std::string& name, const std::string& text) { add(name, Bytes(text.begin(), text.end())); }

private:
    fs::path path_;
};

// ---- Books for the conversion target ---------------------------------------

BitmapSpec picture(uint16_t cx, uint16_t cy, uint16_t bitCount, uint16_t planes = 1) {
    BitmapSpec spec;
    spec.cx = cx;
    spec.cy = cy;
    spec.cBitCount = bitCount;
    spec.cPlanes = planes;
    // Above 8 bits a pixel carries its own colour, so 0 here means no palette. Otherwise the
    // planes multiply the depth: 4 bits in 2 planes give 1 << 8 = 256 colours.
    uint32_t colours = bitCount > 8 ? 0 : 1u << (bitCount * planes);
    for (uint32_t i = 0; i < colours && i < 256; ++i) spec.palette.push_back(i * 0x010203u);
    // Palette pixels come in runs of three: 0, 0, 0, 1, 1, 1 and so on, starting again after the
    // last colour. The modulo is evaluated only for palette pictures, so the colour count of 0
    // never divides.
    for (uint32_t i = 0; i < uint32_t{cx} * cy; ++i)
        spec.pixels.push_back(bitCount > 8 ? i * 0x030507u : (i / 3) % (colours > 256 ? 256 : colours));
    return spec;
}

// Shared by the feature book, as an example block, and by the "single" seed of the grid target.
// The word "keep-" runs on as "ing" in the line below, whose first cell is blank, so one table row
// spans two lines.
const std::vector<std::string> boxGrid = {"\xDA\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xBF",
                                          "\xB3 -F \xB3 frame \xB3",
                                          "\xC3\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xB4",
                                          "\xB3 -t \xB3 keep- \xB3",
                                          "\xB3    \xB3 ing   \xB3",
                                          "\xC0\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xD9"};

// Puts many record kinds and escapes into one book. Pictures are added first because the text
// needs the offsets they return, and slots before panels because a panel lists slot numbers. Links
// and index entries name panels by their order from 0: the link to 1 reads "second" and index
// entry 3 is "windowed". A panel inserted in between would shift those targets.
BookBuilder featureBook() {
    BookBuilder book;
    book.title = "Feature book";
    book.addFont({"Courier", 12, 8, 850});
    book.addFont({"Tms Rmn", 0, 0, 437});
    book.addDatabase("partner.inf");
    // No seed of this name is written, so the links to database 1 name a book that is not in the
    // corpus, whereas partner.inf lies beside this one.
    book.addDatabase("C:\\OS2\\BOOK\\missing.INF");
    uint32_t four = book.addBitmapRecord(makeBitmapRecord(picture(12, 6, 4)));
    uint32_t one = book.addBitmapRecord(makeBitmapRecord(picture(17, 3, 1)));
    BitmapSpec colour = picture(6, 5, 24);
    // Six pixels of 24 bits take 18 bytes, or 20 when padded to a multiple of four, so a block of
    // 20 has room for one such row.
    colour.uncompressedBlockSize = 20;
    uint32_t trueColour = book.addBitmapRecord(makeBitmapRecord(colour));
    uint32_t planes = book.addBitmapRecord(makeBitmapRecord(picture(5, 2, 4, 2)));

    SlotWriter s = book.slot();
    s.words("Plain words, then").escape(style, {1}).word("italic").escape(style, {2}).word("bold");
    s.escape(style, {3}).word("both").escape(style, {0}).paragraph();
    s.escape(highlight, {1}).word("highlight").escape(highlight, {0}).escape(foreground, {2}).word("red");
    s.escape(background, {4}).word("on").escape(foreground, {0}).escape(background, {0});
    s.escape(font, {1}).words("mono text").escape(font, {0}).lineBreak();
    s.words("See").escape(crossReference, u16Bytes(1)).word("second").escape(linkEnd);
    s.escape(footnote, u16Bytes(2)).word("note").escape(linkEnd);
    s.escape(inlineReference, {0, 1, 0}).escape(informLink).word("inform").escape(linkEnd).paragraph();
    s.escape(launch, textArgs({0}, "view partner Keeping the originals")).word("launch").escape(linkEnd);
    s.escape(externalReference, u16Bytes(100)).word("resource").escape(linkEnd);
    // The first byte picks the database in the order added, the second is the length of the name
    // behind it: 4 for "more", 2 for "id" below.
    s.escape(databaseLink, textArgs({0, 4}, "more")).word("database").escape(linkEnd);
    s.escape(databaseLink, textArgs({1, 2}, "id")).word("missing").escape(linkEnd);
    s.escape(ddf, u16Bytes(5)).escape(viewport, {1, 2, 3}).escape(hideBegin, textArgs({}, "KEY")).word("hidden");
    s.escape(hideEnd).paragraph();
    s.escape(bitmap, bitmapArgs(0x04, four)).escape(bitmap, bitmapArgs(0x02, one));
    s.escape(bitmap, bitmapArgs(0x10, trueColour)).escape(bitmap, bitmapArgs(0x00, planes));
    // An address cut into four words. The spacing switch around them keeps automatic blanks out,
    // so the pieces read as one.
    s.spacing().words("http :// example.org /x").spacing().word(".").paragraph();
    uint16_t first = s.add();

    SlotWriter lists = book.slot();
    lists.words("Steps:").lineBreak();
    // A list item is made of margins: the label stands at margin 2 and its text at margin 6.
    for (const char* step : {"one", "two"})
        lists.lineBreak().escape(leftMargin, {2}).word("1.").escape(leftMargin, {6}).word(step);
    lists.lineBreak().escape(leftMarginBreak, {4}).word("\x07").escape(leftMarginPlain, {8}).word("bullet");
    lists.escape(rightMargin, {10}).words("right margin").escape(marginAtColumn).word("column");
    lists.lineBreak().escape(leftMargin, {0}).escape(exampleBegin);
    for (const std::string& line : boxGrid) lists.monospaceLine(line);
    lists.escape(exampleEnd).escape(linesBegin, {0x04}).words("kept").lineBreak().words("lines").escape(linesEnd);
    uint16_t second = lists.add();

    // Quotes and angle brackets in the title have to be escaped wherever it is put into markup.
    book.addPanel("Features \"all\" <here>", 1, {first, second});
    book.addPanel("Second panel", 2, {book.slot().words("second text").add()});
    book.addPanel("Footnote", 3, {book.slot().words("a note").add()}, true);
    // Filled in by hand, since this entry also carries raw window bytes, which the addPanel calls
    // here do not pass.
    TocSpec windowed;
    windowed.title = "Windowed";
    windowed.level = 2;
    windowed.extended = true;
    windowed.window = {
        0x0B, 0x04, {0x01, 0x10, 0x00, 0x20, 0x00, 0x02, 0x30, 0x00, 0x40, 0x00, 0x05, 0x00, 0x07, 0x00}};
    windowed.slots = {book.slot().word("window").add()};
    book.addToc(windowed);
    // An empty title and no slots: a panel without any text.
    book.addPanel("", 1, {});
    // The only resource number this book declares, so the link to resource 100 above has no match
    // within the book.
    book.addResource(5, 1);
    book.addIndexEntry({1, false, 0, "features"});
    book.addIndexEntry({2, false, 1, "second"});
    book.addIndexEntry({1, true, 3, "windowed"});
    // The sort key differs from the text, so sorting by one or the other can give a different
    // place.
    book.addIndexEntry({.level = 1, .toc = 1, .text = "keyed", .sortKey = "key"});
    return book;
}

// The smallest book of the corpus: one panel with one slot, and no links or pictures.
BookBuilder smallBook() {
    BookBuilder book;
    book.title = "Small";
    book.addPanel("Only", 1, {book.slot().words("one small panel").add()});
    return book;
}

// Covers outlines that do not step down one level at a time.
BookBuilder nestedBook() {
    BookBuilder book;
    book.title = "Nested levels";
    // Level 3 is followed by 5, and 0 by 4, so a reader cannot count on finding a parent exactly
    // one level up.
    const uint8_t levels[] = {1, 2, 3, 3, 5, 2, 1, 0, 4, 1};
    // The title carries level and index, as in "Level 5 #4". The last argument is true at indexes
    // 3 and 7; the feature book sets the same one for its footnote.
    for (size_t i = 0; i < std::size(levels); ++i)
        book.addPanel("Level " + std::to_string(levels[i]) + " #" + std::to_string(i), levels[i],
                      {book.slot().word("n" + std::to_string(i)).add()}, i % 4 == 3);
    return book;
}

// The counterpart to the .inf books: the .inf style is switched off, the extended block is forced,
// and resource numbers 1000 and 1001 lead to the two panels in order.
BookBuilder helpBook() {
    BookBuilder book;
    book.title = "Program help";
    book.infStyle = false;
    book.forceExtendedBlock = true;
    book.addPanel("Help for Main", 1, {book.slot().words("press F1").add()});
    book.addPanel("Keys", 2, {book.slot().words("keys help").add()});
    book.addResource(1000, 0);
    book.addResource(1001, 1);
    return book;
}

BookBuilder bitmapBook() {
    BookBuilder book;
    book.title = "Bitmaps";
    SlotWriter s = book.slot();
    const BitmapSpec specs[] = {picture(3, 2, 1), picture(7, 3, 2), picture(9, 4, 8), picture(4, 4, 24)};
    for (const BitmapSpec& spec : specs)
        s.escape(bitmap, bitmapArgs(0x04, book.addBitmapRecord(makeBitmapRecord(spec))));
    // Each compressed block lacks its end code, so a decoder must stop where the block's bytes run
    // out. The 64 bytes of pixels, cut at 24, make blocks of 24, 24 and 16.
    BitmapSpec unended = picture(8, 8, 8);
    unended.lzw.writeEndCode = false;
    unended.uncompressedBlockSize = 24;
    s.escape(bitmap, bitmapArgs(0, book.addBitmapRecord(makeBitmapRecord(unended))));
    // The record is filled from an ordinary picture first and then altered, so the block of ten 7s
    // goes behind the picture's own data.
    RawBitmapRecord raw = rawBitmapRecord(picture(6, 6, 8));
    raw.uncompressedBlockSize = 50;
    raw.blocks.push_back({lzwEncode(Bytes(10, 7)), 2, -1});
    s.escape(bitmap, bitmapArgs(0, book.addBitmapRecord(makeRawBitmapRecord(raw))));
    book.addPanel("Pictures", 1, {s.add()});
    return book;
}

// One link of each of four kinds. Database 0 is partner.inf, which is written beside this book,
// and the cross reference starts with panel number 1 in two bytes, low byte first, followed by two
// more argument bytes.
BookBuilder linkingBook() {
    BookBuilder book;
    book.title = "Links";
    book.addDatabase("partner.inf");
    SlotWriter s = book.slot();
    s.escape(externalReference, u16Bytes(101)).word("resource").escape(linkEnd);
    s.escape(launch, textArgs({0}, "view partner.inf Converting*")).word("view").escape(linkEnd);
    s.escape(databaseLink, textArgs({0, 3}, "abc")).word("db").escape(linkEnd);
    s.escape(crossReference, {1, 0, 0x40, 0x00}).word("auto").escape(linkEnd);
    book.addPanel("Linking", 1, {s.add()});
    book.addPanel("Target", 1, {book.slot().word("target").add()});
    return book;
}

void writeConversionSeeds(SeedFolder folder) {
    folder.add("feature.inf", featureBook().build());
    folder.add("small.inf", smallBook().build());
    folder.add("nested.inf", nestedBook().build());
    folder.add("help.hlp", helpBook().build());
    folder.add("bitmaps.inf", bitmapBook().build());
    folder.add("links.inf", linkingBook().build());
    // The name must stay as it is: the feature book and the linking book both refer to it.
    folder.add("partner.inf", fuzzPartnerBook());
}

// ---- Slot texts for the panel target ---------------------------------------

// Text bytes in the fixed local dictionary of the panel target's book.
class PanelText {
public:
    // Writes the word's index in the fixed dictionary as one byte, taking the first match. A word
    // missing there throws, which ends the whole run, so new seed text must keep to that list or
    // extend it. Indexes have to stay below the control bytes, or a word would read as a control.
    PanelText& word(const std::string& w) {
        const std::vector<std::string>& words = panelFuzzWords();
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == w) return byte(static_cast<uint8_t>(i));
        throw std::invalid_argument("not a panel word: " + w);
    }
    // addWords needs nothing but word(), so each piece between blanks must be a dictionary word.
    PanelText& words(const std::string& spaced) { return addWords(*this, spaced); }
    PanelText& byte(uint8_t b) {
        text_.push_back(b);
        return *this;
    }
    PanelText& escape(uint8_t code, const Bytes& args = {}) {
        // The length counts itself and the code but not the 0xFF: one argument byte gives 3, none
        // gives 2. It has to fit in a byte, so at most 253 argument bytes are possible.
        byte(0xFF).byte(static_cast<uint8_t>(args.size() + 2)).byte(code);
        text_.insert(text_.end(), args.begin(), args.end());
        return *this;
    }
    // The fuzz target's input is a selector byte followed by the slot text. The text is left
    // unchanged, so one PanelText can give several seeds.
    Bytes seed(uint8_t selector) const {
        Bytes bytes{selector};
        bytes.insert(bytes.end(), text_.begin(), text_.end());
        return bytes;
    }

private:
    Bytes text_;
};

// Control bytes of the slot text, sent with byte() because they are not dictionary indexes. A
// spacing byte switches automatic blanks off or on again, so it is used in pairs.
constexpr uint8_t paragraph = 0xFA, lineBreak = 0xFD, blank = 0xFE, spacing = 0xFC;

void writePanelSeeds(SeedFolder folder) {
    PanelText prose;
    prose.words("text more Word , text").byte(paragraph).words("a b").byte(lineBreak).words("more text .");
    // With spacing switched, the two halves of the word meet without a blank between them.
    prose.byte(0xFB).byte(blank).byte(spacing).words("Hyph- enated").byte(spacing);
    folder.add("prose", prose.seed(0x00));

    PanelText attributes;
    attributes.escape(style, {1}).word("text").escape(style, {2}).word("more").escape(style, {0});
    attributes.escape(highlight, {2}).word("Word").escape(foreground, {3}).escape(background, {5}).word("a");
    attributes.escape(font, {1}).word("b").escape(font, {2}).escape(font, {0}).escape(highlight, {0});
    attributes.escape(hideBegin, {'K'}).word("text").escape(hideEnd);
    folder.add("attributes", attributes.seed(0x02));

    PanelText lists;
    lists.word("text").byte(lineBreak);
    for (int i = 0; i < 2; ++i)
        lists.byte(lineBreak).escape(leftMargin, {2}).word("1.").escape(leftMargin, {6}).word("more");
    lists.byte(lineBreak).escape(leftMarginBreak, {3}).word("\x07").escape(leftMarginPlain, {5}).word("a");
    lists.escape(rightMargin, {4}).words("text more").escape(marginAtColumn).word("b").escape(leftMargin, {0});
    folder.add("lists", lists.seed(0x04));

    PanelText links;
    links.escape(crossReference, u16Bytes(1)).word("text").escape(linkEnd);
    links.escape(footnote, u16Bytes(2)).word("more").escape(linkEnd);
    // No word stands between the start and the end of this link, so it has no text to show. The
    // same goes for resource 300 and the second database link.
    links.escape(crossReference, {3, 0, 0x40, 0x00}).escape(linkEnd);
    links.escape(inlineReference, {0, 3, 0}).escape(informLink).word("a").escape(linkEnd);
    links.escape(launch, textArgs({0}, "view partner Keeping the originals")).word("b").escape(linkEnd);
    links.escape(externalReference, u16Bytes(100)).word("text").escape(linkEnd);
    links.escape(externalReference, u16Bytes(300)).escape(linkEnd);
    links.escape(databaseLink, textArgs({0, 3}, "abc")).word("more").escape(linkEnd);
    links.escape(databaseLink, textArgs({1, 2}, "xy")).escape(linkEnd).escape(ddf, u16Bytes(9));
    links.escape(viewport, {1, 2});
    folder.add("links", links.seed(0x24));

    PanelText grid;
    grid.word("text").escape(exampleBegin);
    grid.word("\xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF").byte(lineBreak);
    grid.word("\xB3").byte(blank).word("a").byte(blank).word("\xB3").byte(blank).word("cell").word("\xB3").byte(
        lineBreak);
    grid.word("\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4").byte(lineBreak);
    // The style escapes sit inside a cell but take up no column. "Hyph-" runs on as "enated" in
    // the right-hand cell of the next line.
    grid.word("\xB3").escape(style, {2}).word("b").escape(style, {0}).word("\xB3").word("Hyph-").word("\xB3");
    grid.byte(lineBreak).word("\xB3").byte(blank).word("\xB3").word("enated").word("\xB3").byte(lineBreak);
    grid.word("\xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9").byte(lineBreak).escape(exampleEnd);
    folder.add("grid", grid.seed(0x00));
    // The same text under another selector, so the two seeds differ in their first byte alone.
    folder.add("grid-kept", grid.seed(0x01));

    PanelText doubleGrid;
    // A table in a lines block instead of an example block, drawn with the double-line characters.
    doubleGrid.escape(linesBegin, {0x04}).word("\xC9\xCD\xCD\xCB\xCD\xCD\xBB").byte(lineBreak);
    doubleGrid.word("\xBA").word("a").word("\xBA").word("b").word("\xBA").byte(lineBreak);
    doubleGrid.word("\xC8\xCD\xCD\xCA\xCD\xCD\xBC").byte(lineBreak).escape(linesEnd).word("text");
    folder.add("lines-grid", doubleGrid.seed(0x08));

    PanelText pictures;
    // Offsets of the pictures in the panel target's own book; at least three are needed here.
    const std::vector<uint32_t>& offsets = panelFuzzBitmapOffsets();
    pictures.escape(bitmap, bitmapArgs(0x04, offsets[0])).word("text");
    pictures.escape(bitmap, bitmapArgs(0x02, offsets[1])).escape(bitmap, bitmapArgs(0x10, offsets[2]));
    // An offset near the top of the 32-bit range: adding 16 to it in 32 bits wraps to 0, so a
    // bounds check has to allow for that.
    pictures.escape(bitmap, bitmapArgs(0x00, 0xFFFFFFF0u));
    folder.add("bitmaps", pictures.seed(0x00));

    PanelText web;
    // Addresses come whole, cut at a blank item, and cut into separate words, where joining
    // depends on the spacing state.
    web.words("text http://example.org/a .").byte(blank).byte(spacing).words("www.example.com /path").byte(spacing);
    web.words(", mailto: user@example.org ftp://host/file").byte(spacing).words("https :// example.org");
    folder.add("web", web.seed(0x10));

    PanelText odd;
    // Control characters, markup, percent signs and path pieces as plain words, together with a
    // word of 200 letters.
    odd.words("\x01 \x02 \x01<B>\x02 <&>\"' \x81\x82\x84\xE1 %s%n \\..\\/").word(std::string(200, 'W'));
    odd.escape(exampleBegin).word("\x01<B>\x02").word(std::string(254, '\xC4')).byte(lineBreak).word("\t");
    // Byte 0xFF begins an escape, but the length 1 counts only itself and no code follows;
    // escape() cannot write this, as its lengths start at 2. These bytes must stay last for the
    // text to end inside the escape.
    odd.word("\r").escape(exampleEnd).byte(0xF9).byte(0xFF).byte(0x01);
    folder.add("odd", odd.seed(0x46));
}

// ---- LZW blocks ------------------------------------------------------------

Bytes lzwSeed(uint8_t mode, const Bytes& data, const LzwEncodeOptions& options = {}) {
    // The mode byte comes first, then the block without any length or separator.
    Bytes seed{mode};
    Bytes block = lzwEncode(data, options);
    seed.insert(seed.end(), block.begin(), block.end());
    return seed;
}

void writeLzwSeeds(SeedFolder folder) {
    // In "ABABABA" a greedy encoder sends A, B, AB and then ABA, a string it has defined only in
    // the step before, so the decoder meets a code it is still building.
    std::string text = "ABABABA TOBEORNOTTOBEORTOBEORNOT the quick brown fox";
    folder.add("text", lzwSeed(0x00, Bytes(text.begin(), text.end())));
    // Greedy matching takes strings of 1, 2, 3 and more bytes in turn, so about 77 codes cover the
    // run: 76 reach 2926 bytes, 77 would reach 3003.
    folder.add("run", lzwSeed(0x30, Bytes(3000, 0x41)));
    Bytes noisy;
    // A fixed start makes the noise the same on every run. The bytes come from bit 16 up because
    // the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        noisy.push_back(static_cast<uint8_t>(x >> 16));
    }
    folder.add("noise-clear", lzwSeed(0x31, noisy));
    // The same noise, but with no clear code when the table is full and no end code to stop at.
    LzwEncodeOptions full;
    full.clearWhenFull = false;
    full.writeEndCode = false;
    folder.add("noise-full", lzwSeed(0x02, noisy, full));
    Bytes two{0x01};
    for (const Bytes& part : {lzwEncode(Bytes(40, 9)), lzwEncode(Bytes(text.begin(), text.end()))})
        two.insert(two.end(), part.begin(), part.end());
    folder.add("two-blocks", two);
    LzwBitWriter loop;  // codes that name table entries not yet defined
    // Put in by hand at 9 bits each, since an encoder writes only codes it has already defined.
    // All of them are below 512 and so fit.
    for (uint32_t code : {65u, 300u, 258u, 510u, 256u, 66u, 259u, 257u}) loop.put(code, 9);
    Bytes looping{0x04};
    for (uint8_t b : loop.bytes()) looping.push_back(b);
    folder.add("undefined-codes", looping);
}

// ---- Captured blocks for the grid target -----------------------------------

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    // Line ends go between lines and not after the last, so an empty last element is what makes a
    // text end in a newline.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void writeGridSeeds(SeedFolder folder) {
    folder.add("single", joinLines(boxGrid));
    folder.add("double",
               joinLines({"\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xBB", "\xBA one \xBA two\xBA", "\xBA    \xBA    \xBA",
                          "\xBA par \xBA x  \xBA", "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xBC"}));
    // The literal is split before "a" because a hex escape takes every hex digit that follows:
    // "\x02a" would be the single character 0x2A.
    folder.add("markup",
               joinLines({"\x01<PRE>\x02\xDA\xC4\xC4\xC2\xC4\xC4\xBF",
                          "\xB3\x01<B>\x02"
                          "a\x01</B>\x02\xB3 b\xB3",
                          "\xC0\xC4\xC4\xC1\xC4\xC4\xD9\x01</PRE>\x02"}));
    // An indented table with three cells under a border drawn for two, a line holding just a
    // carriage return, and another at the end of the bottom border.
    folder.add("ragged",
               joinLines({"  \xDA\xC4\xC4\xC4\xC2\xC4\xBF", "  \xB3 a \xB3 b \xB3 c \xB3", "\r",
                          "  \xC0\xC4\xC4\xC4\xC1\xC4\xD9\r", ""}));
    // The middle line has no borders at all, so the block is not a table throughout.
    folder.add("foreign", joinLines({"\xDA\xC4\xC4\xC4\xBF", "text", "\xC0\xC4\xC4\xC4\xD9"}));
    std::string wide = "\xDA";
    // Makes a top border of 142 characters with 70 junctions, above a row of 5 characters and a
    // bottom border of 3.
    for (int i = 0; i < 70; ++i) wide += "\xC4\xC2";
    folder.add("wide", joinLines({wide + "\xBF", "\xB3 x \xB3", "\xC0\xC4\xD9"}));
}

}  // namespace

// Returns 2 for wrong usage, 1 when a seed cannot be made or written, and 0 once all four folders
// are filled.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    // The first failure, a word missing from the dictionary included, ends the run; seeds written
    // before it stay on disk.
    try {
        fs::path root = argv[1];
        writeConversionSeeds(SeedFolder(root / "conversion"));
        writePanelSeeds(SeedFolder(root / "panel"));
        writeLzwSeeds(SeedFolder(root / "lzw"));
        writeGridSeeds(SeedFolder(root / "grid"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
