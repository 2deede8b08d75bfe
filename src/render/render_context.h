#pragma once
// What the panel renderer reads and changes besides its PanelState: the
// options that shape the HTML, the book's code page and report, the other
// books of the run, the output folder, the loaded book with its extended
// data, the book's bitmap counter and the output stream.

#include "book/book.h"
#include "book/contents_hierarchy.h"
#include "book/extended_data.h"
#include "log/book_report.h"
#include "log/log_level.h"
#include "render/html_stream.h"

namespace tolvane {

struct BitmapWorkspace;
class CodePage;
struct ColoursUsed;
class OtherBooks;
class OutputFolder;

// The options of the run that shape a panel's HTML.
struct RenderOptions {
    LogLevel logLevel = LogLevel::quiet;  // 1 and 2 show progress; 2 adds trace comments to the pages
    int lineWidth = 70;                   // HTML source lines wrap after about this many characters
    bool frames = false;                  // links name the frameset's main frame
    bool rebuildGrids = true;             // box-drawn grids become tables
    bool modern = false;                  // -M, the reading site: pictures get an ALT text
};

struct RenderContext {
    const RenderOptions& options;
    const CodePage& codePage;      // the code page of the book's text
    BookReport& report;            // console lines, warnings and statistics, lost output
    const OtherBooks& otherBooks;  // where links into other books lead
    OutputFolder& folder;          // where the panel's PNG files go
    const Book& book;
    const ExtendedData& extended;
    unsigned& bitmapCounter;
    HtmlStream& out;
    const char* pageName = "";  // page name of the panel being rendered
    // Page names and titles of every entry, when they were decoded once for
    // the book; else links decode their target entries themselves.
    const ContentsHierarchy* names = nullptr;
    // Buffers the book's bitmaps reuse; nullptr gives each bitmap its own.
    BitmapWorkspace* bitmaps = nullptr;
    // Where the book notes the colours its style sheet needs rules for
    // beyond those every sheet has; nullptr when no sheet is written.
    ColoursUsed* coloursUsed = nullptr;
};

// One escape sequence of a slot: code, length byte and argument bytes.
struct Escape {
    uint8_t code = 0;
    unsigned length = 2;  // the length byte, at least 2
    const uint8_t* args = nullptr;
    size_t argCount = 0;  // length - 2
    // The rest of the slot after the escape, for handlers that must know
    // what the escape stands before.
    const uint8_t* following = nullptr;
    size_t followingLength = 0;

    bool has(size_t k) const { return k < argCount; }
    uint8_t arg(size_t k, uint8_t absent = 0) const { return k < argCount ? args[k] : absent; }
    uint16_t argU16(size_t k) const {
        return k + 1 < argCount ? static_cast<uint16_t>(args[k] | (args[k + 1] << 8)) : 0;
    }
};

}  // namespace tolvane
