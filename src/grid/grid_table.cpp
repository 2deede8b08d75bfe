#include "grid/grid_table.h"

#include <array>
#include <cstring>

#include "grid/grid_outcome.h"
#include "grid/monospace_capture.h"
#include "text/code_page.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

constexpr size_t maxGridLines = 600;
constexpr size_t maxGridLineLength = 4000;
constexpr size_t maxBoundaries = 64;
constexpr size_t cellBufferSize = escapedSize(4096);
constexpr size_t maxPlainRun = 4095;
constexpr size_t noSegment = static_cast<size_t>(-1);

constexpr uint8_t markupStart = static_cast<uint8_t>(spanStart);
constexpr uint8_t markupEnd = static_cast<uint8_t>(spanEnd);

// Box characters have the same byte values in code pages 437 and 850.
bool isHorizontalRule(uint8_t byte) { return byte == 0xC4 || byte == 0xCD; }

// Every box character with a vertical stroke.
bool isSeparator(uint8_t byte) {
    switch (byte) {
        case 0xB3:
        case 0xB4:
        case 0xB9:
        case 0xBA:
        case 0xBB:
        case 0xBC:
        case 0xBF:
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCE:
        case 0xD9:
        case 0xDA: return true;
        default: return false;
    }
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// The end of the markup span whose start byte stands at start: the position of
// its end byte, or end when the span is never closed.
size_t spanClose(const uint8_t* text, size_t start, size_t end) {
    const void* close = std::memchr(text + start + 1, markupEnd, end - start - 1);
    return close ? static_cast<size_t>(static_cast<const uint8_t*>(close) - text) : end;
}

// The first position at or behind pos (which lies outside markup) that holds
// a byte of text, skipping markup spans and their marker bytes; length when
// there is none.
size_t nextTextByte(const uint8_t* line, size_t length, size_t pos) {
    while (pos < length) {
        if (line[pos] == markupStart) {
            pos = spanClose(line, pos, length) + 1;
        } else if (line[pos] == markupEnd) {
            ++pos;  // a stray end byte closes nothing
        } else {
            return pos;
        }
    }
    return length;
}

size_t nextSeparator(const uint8_t* line, size_t length, size_t pos) {
    for (pos = nextTextByte(line, length, pos); pos < length; pos = nextTextByte(line, length, pos + 1)) {
        if (isSeparator(line[pos])) return pos;
    }
    return length;
}

// The first text byte that is not a blank, or -1 when there is none.
int firstNonBlank(const uint8_t* line, size_t length) {
    for (size_t pos = nextTextByte(line, length, 0); pos < length; pos = nextTextByte(line, length, pos + 1)) {
        if (line[pos] != ' ') return line[pos];
    }
    return -1;
}

enum LineClass : uint8_t { lineEmpty, lineRule, lineRow, lineForeign };

struct GridLine {
    size_t start;
    uint16_t length;
    uint16_t separators;  // outside markup
    LineClass lineClass;
};

struct GridLines {
    std::array<GridLine, maxGridLines> lines;
    size_t count = 0;
};

GridLine classifyLine(const uint8_t* plain, size_t start, size_t length) {
    const uint8_t* line = plain + start;
    size_t rules = 0;
    size_t separators = 0;
    size_t others = 0;
    for (size_t pos = nextTextByte(line, length, 0); pos < length; pos = nextTextByte(line, length, pos + 1)) {
        const uint8_t byte = line[pos];
        if (byte == ' ' || byte == '\t' || byte == 0) continue;
        if (isHorizontalRule(byte)) ++rules;
        else if (isSeparator(byte)) ++separators;
        else ++others;
    }
    LineClass lineClass = lineForeign;
    if (rules + separators + others == 0) lineClass = lineEmpty;
    else if (others == 0 && rules >= 3) lineClass = lineRule;
    else if (separators >= 2) lineClass = lineRow;
    return {start, static_cast<uint16_t>(length), static_cast<uint16_t>(separators), lineClass};
}

// False when the block has too many lines or too long a line.
bool splitLines(const uint8_t* plain, size_t length, GridLines& grid) {
    size_t start = 0;
    for (;;) {
        const void* feed = std::memchr(plain + start, '\n', length - start);
        const size_t end = feed ? static_cast<size_t>(static_cast<const uint8_t*>(feed) - plain) : length;
        size_t lineLength = end - start;
        while (lineLength > 0 && plain[start + lineLength - 1] == '\r') --lineLength;
        if (grid.count == maxGridLines || lineLength > maxGridLineLength) return false;
        grid.lines[grid.count++] = classifyLine(plain, start, lineLength);
        if (!feed) return true;
        start = end + 1;
    }
}

// Calls handleRun(begin, end) for every maximal run of row lines strictly
// between first and last; returns false as soon as a call does.
template <typename HandleRun>
bool forEachRowRun(const GridLines& grid, size_t first, size_t last, HandleRun handleRun) {
    for (size_t begin = first + 1; begin < last;) {
        if (grid.lines[begin].lineClass != lineRow) {
            ++begin;
            continue;
        }
        size_t end = begin;
        while (end < last && grid.lines[end].lineClass == lineRow) ++end;
        if (!handleRun(begin, end)) return false;
        begin = end;
    }
    return true;
}

// Finds the first and last non-empty lines; false unless they are rule lines
// with the top and bottom left corners, at least two lines apart.
bool findFrame(const uint8_t* plain, const GridLines& grid, size_t& first, size_t& last) {
    first = 0;
    while (first < grid.count && grid.lines[first].lineClass == lineEmpty) ++first;
    last = grid.count;
    while (last > first && grid.lines[last - 1].lineClass == lineEmpty) --last;
    if (last == first || last - 1 - first < 2) return false;
    --last;
    const GridLine& top = grid.lines[first];
    const GridLine& bottom = grid.lines[last];
    if (top.lineClass != lineRule || bottom.lineClass != lineRule) return false;
    const int topCorner = firstNonBlank(plain + top.start, top.length);
    const int bottomCorner = firstNonBlank(plain + bottom.start, bottom.length);
    return (topCorner == 0xDA || topCorner == 0xC9) && (bottomCorner == 0xC0 || bottomCorner == 0xC8);
}

bool hasForeignLine(const GridLines& grid, size_t first, size_t last) {
    for (size_t i = first + 1; i < last; ++i) {
        if (grid.lines[i].lineClass == lineForeign) return true;
    }
    return false;
}

// The column boundaries: the most separators in one rule line of the frame.
size_t countBoundaries(const GridLines& grid, size_t first, size_t last) {
    size_t boundaries = 0;
    for (size_t i = first; i <= last; ++i) {
        const GridLine& line = grid.lines[i];
        if (line.lineClass == lineRule && line.separators > boundaries) boundaries = line.separators;
    }
    return boundaries;
}

// A row line must begin with a separator and hold nothing but blanks and
// markup behind its last one.
bool rowLineIsFramed(const uint8_t* line, size_t length) {
    bool separatorSeen = false;
    bool textBehind = false;
    for (size_t pos = nextTextByte(line, length, 0); pos < length; pos = nextTextByte(line, length, pos + 1)) {
        if (isSeparator(line[pos])) {
            separatorSeen = true;
            textBehind = false;
        } else if (line[pos] != ' ') {
            if (!separatorSeen) return false;
            textBehind = true;
        }
    }
    return separatorSeen && !textBehind;
}

bool rowsLineUp(const uint8_t* plain, const GridLines& grid, size_t first, size_t last, size_t boundaries) {
    return forEachRowRun(grid, first, last, [&](size_t begin, size_t end) {
        const size_t runSeparators = grid.lines[begin].separators;
        for (size_t i = begin; i < end; ++i) {
            const GridLine& line = grid.lines[i];
            if (line.separators < 2 || line.separators > boundaries || line.separators != runSeparators) return false;
            if (!rowLineIsFramed(plain + line.start, line.length)) return false;
        }
        return true;
    });
}

// Collects the text of one cell from its segments on consecutive row lines.
// Whatever does not fit the buffer is dropped; the result never exceeds it.
class CellText {
public:
    explicit CellText(const CodePage& codePage) : codePage_(codePage) {}

    void clear() {
        length_ = 0;
        pendingBreak_ = false;
        ended_ = false;
    }

    void addSegment(const uint8_t* segment, size_t length) {
        if (ended_) return;
        trim(segment, length);
        if (length == 0) {
            // A blank segment between filled ones marks a paragraph break.
            if (length_ > 0) pendingBreak_ = true;
            return;
        }
        if (length_ > 0 && !joinSegment(static_cast<char>(segment[0]))) {
            ended_ = true;
            return;
        }
        copySegment(segment, length);
    }

    const char* data() const { return text_.data(); }
    size_t length() const { return length_; }

private:
    static bool isTrimmed(uint8_t byte) { return byte == ' ' || isHorizontalRule(byte); }

    static void trim(const uint8_t*& segment, size_t& length) {
        while (length > 0 && isTrimmed(segment[0])) {
            ++segment;
            --length;
        }
        while (length > 0 && isTrimmed(segment[length - 1])) --length;
    }

    bool endsInHyphenAfterLetter() const {
        return length_ >= 2 && text_[length_ - 1] == '-' && isAsciiLetter(text_[length_ - 2]);
    }

    // Writes what stands between the cell text and the next segment; false
    // when it does not fit, which ends the cell text.
    bool joinSegment(char next) {
        if (pendingBreak_) {
            pendingBreak_ = false;
            return append("<BR><BR>", 8, 9);
        }
        if (endsInHyphenAfterLetter() && isAsciiLetter(next)) {
            // A word divided at the line end becomes whole again; a hyphen
            // between a capital and a small letter belongs to the word.
            if (isAsciiLower(text_[length_ - 2]) == isAsciiLower(next)) --length_;
            return true;
        }
        return append(" ", 1, 1);
    }

    // Copies the text when the cell text plus needed bytes stays below the
    // buffer size; needed is at least the text's length.
    bool append(const char* text, size_t length, size_t needed) {
        if (length_ + needed >= text_.size()) return false;
        std::memcpy(text_.data() + length_, text, length);
        length_ += length;
        return true;
    }

    // Plain text is converted, markup copied without its marker bytes. A
    // piece that does not fit is dropped together with the rest of the
    // segment.
    void copySegment(const uint8_t* segment, size_t length) {
        size_t runStart = 0;
        size_t pos = 0;
        while (pos < length) {
            const uint8_t byte = segment[pos];
            if (byte == markupStart || byte == markupEnd) {
                if (!appendPlain(segment + runStart, pos - runStart)) return;
                if (byte == markupStart) {
                    const size_t close = spanClose(segment, pos, length);
                    const char* markup = reinterpret_cast<const char*>(segment + pos + 1);
                    if (!append(markup, close - pos - 1, close - pos - 1)) return;
                    pos = close;  // the end byte, or the segment's end for a span never closed
                }
                pos = pos < length ? pos + 1 : length;
                runStart = pos;
                continue;
            }
            if (pos - runStart == maxPlainRun) {
                if (!appendPlain(segment + runStart, pos - runStart)) return;
                runStart = pos;
            }
            ++pos;
        }
        appendPlain(segment + runStart, pos - runStart);
    }

    bool appendPlain(const uint8_t* text, size_t length) {
        if (length == 0) return true;
        const size_t converted = escapeHtml(codePage_, reinterpret_cast<const char*>(text), length, converted_.data(),
                                            converted_.size(), false);
        return append(converted_.data(), converted, converted);
    }

    const CodePage& codePage_;
    std::array<char, cellBufferSize> text_;
    std::array<char, cellBufferSize> converted_;
    size_t length_ = 0;
    bool pendingBreak_ = false;
    bool ended_ = false;
};

// Writes the table rows. Cells are assembled in order, so each row line keeps
// a cursor at the start of its next segment instead of searching again.
class TableWriter {
public:
    TableWriter(const CodePage& codePage, const uint8_t* plain, const GridLines& grid, std::string& html)
        : cell_(codePage), plain_(plain), grid_(grid), html_(html) {}

    void writeRow(size_t begin, size_t end, size_t columns) {
        const size_t firstSeparators = grid_.lines[begin].separators;
        size_t cells = firstSeparators > 1 ? firstSeparators - 1 : 1;
        if (cells > columns) cells = columns;
        for (size_t i = begin; i < end; ++i) {
            const GridLine& line = grid_.lines[i];
            const size_t separator = nextSeparator(plain_ + line.start, line.length, 0);
            segmentStart_[i] = separator < line.length ? separator + 1 : noSegment;
        }
        html_ += "<TR>";
        for (size_t j = 0; j < cells; ++j) {
            assembleCell(begin, end);
            const size_t span = j + 1 == cells ? columns - cells + 1 : 1;
            writeCell(span);
        }
        html_ += "</TR>\n";
    }

private:
    void assembleCell(size_t begin, size_t end) {
        cell_.clear();
        for (size_t i = begin; i < end; ++i) {
            size_t& start = segmentStart_[i];
            if (start == noSegment) continue;
            const GridLine& line = grid_.lines[i];
            const uint8_t* text = plain_ + line.start;
            const size_t close = nextSeparator(text, line.length, start);
            cell_.addSegment(text + start, close - start);
            start = close < line.length ? close + 1 : noSegment;
        }
    }

    void writeCell(size_t span) {
        if (span > 1) {
            html_ += "<TD COLSPAN=";
            html_ += std::to_string(span);
            html_ += '>';
        } else {
            html_ += "<TD>";
        }
        html_.append(cell_.data(), cell_.length());
        html_ += "</TD>";
    }

    CellText cell_;
    const uint8_t* plain_;
    const GridLines& grid_;
    std::string& html_;
    std::array<size_t, maxGridLines> segmentStart_;
};

void writeTable(const CodePage& codePage, const uint8_t* plain, const GridLines& grid, size_t first, size_t last,
                size_t boundaries, std::string& html) {
    const size_t columns = boundaries - 1;
    html += "\n<TABLE CLASS=\"ipf\">\n";
    TableWriter writer(codePage, plain, grid, html);
    forEachRowRun(grid, first, last, [&](size_t begin, size_t end) {
        writer.writeRow(begin, end, columns);
        return true;
    });
    html += "</TABLE>\n";
}

GridOutcome recognizeGrid(const uint8_t* plain, const GridLines& grid, size_t& first, size_t& last,
                          size_t& boundaries) {
    if (!findFrame(plain, grid, first, last)) return GridOutcome::noFrame;
    if (hasForeignLine(grid, first, last)) return GridOutcome::foreignLines;
    boundaries = countBoundaries(grid, first, last);
    if (boundaries > maxBoundaries) return GridOutcome::tooLarge;
    if (boundaries < 3) return GridOutcome::fewerThanTwoColumns;
    if (!rowsLineUp(plain, grid, first, last, boundaries)) return GridOutcome::rulesDoNotLineUp;
    return GridOutcome::ok;
}

}  // namespace

GridOutcome buildGridTable(const CodePage& codePage, const uint8_t* plain, size_t length, std::string& html) {
    if (plain == nullptr || length == 0) return GridOutcome::noFrame;
    GridLines grid;
    if (!splitLines(plain, length, grid)) return GridOutcome::tooLarge;
    size_t first = 0;
    size_t last = 0;
    size_t boundaries = 0;
    const GridOutcome outcome = recognizeGrid(plain, grid, first, last, boundaries);
    if (outcome == GridOutcome::ok) writeTable(codePage, plain, grid, first, last, boundaries, html);
    return outcome;
}

}  // namespace tolvane
