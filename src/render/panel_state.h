#pragma once
// The renderer's state for one panel: spacing, owed breaks, emphasis, open
// inline elements, indentation levels, the list term and the web address being
// collected, and the output columns that drive line wrapping.

#include <cstddef>
#include <cstdint>

namespace tolvane {

enum class PendingBreak : uint8_t { none = 0, lineBreak = 1, paragraph = 2 };
enum class LinkKind : uint8_t { none = 0, anchor = 1, span = 2 };
enum class MonoKind : uint8_t { none = 0, example = 1, lines = 2 };

constexpr int maxLevels = 16;
constexpr size_t maxTermLength = 24;

enum class LevelKind : uint8_t { indentation = 0, list = 1 };  // a DIV or a UL

// Blanks and breaks between words.
struct TextFlow {
    bool spacing = true;  // words are separated by blanks
    bool atLineStart = false;
    bool marginJustSet = false;
    bool pendingSpace = false;
    PendingBreak pendingBreak = PendingBreak::none;
};

// Emphasis and the inline elements open around the text, with those to
// reopen after a block that had to close them.
struct InlineElements {
    bool bold = false, italic = false, underline = false;
    LinkKind linkKind = LinkKind::none;
    char linkTag[420] = {};
    LinkKind reopenLinkKind = LinkKind::none;
    uint8_t highlight = 0;
    uint8_t foreColour = 0, backColour = 0;
    bool styleSpanOpen = false;
    char styleTag[80] = {};
    uint8_t fontIndex = 0;
    bool fontSpanOpen = false;
    bool hideSpanOpen = false;
    char hideKey[44] = {};
    bool reopenFont = false, reopenHide = false;
};

// Example, lines and right-margin blocks.
struct Blocks {
    bool monospace = false;
    MonoKind monoKind = MonoKind::none;
    bool linesBlockOpen = false;
    // The first line of a lines block holds no word or blank yet: a figure
    // starts with its picture on that line, its caption on the next.
    bool openingLine = false;
    // Automatic spacing as it stood when the lines block began.
    bool spacingBeforeBlock = false;
    // The lines block was opened inside an example block.
    bool linesInExample = false;
    unsigned rightMargin = 0;
    bool rightMarginBlockOpen = false;
    // Indentation levels that were open when the right-margin DIV opened:
    // the levels above them opened inside it and end before it does.
    int rightMarginDepth = 0;
    // A right margin set inside a monospace block, where no block markup may
    // stand; it takes effect when the block ends.
    bool rightMarginPending = false;
};

// Indentation levels opened by left margins; level 0 is the panel itself.
struct Levels {
    unsigned margin[maxLevels + 1] = {};
    unsigned indent[maxLevels + 1] = {};
    LevelKind kind[maxLevels + 1] = {};
    int depth = 0;
    // Levels were ended early (with the right-margin DIV they opened in):
    // the margin in force opens them again at the next word.
    bool reopen = false;
};

// A short word at a line start after a margin, held back because it may be
// a list item's marker.
struct ListTerm {
    char text[64] = {};
    unsigned length = 0;
    bool active = false;
    bool pendingSpace = false;
};

// A web address being collected across words, written as a link when it ends.
struct WebAddress {
    char text[320] = {};
    unsigned length = 0;
    bool active = false;
};

// Output columns: `column` counts the characters on the current line of the
// page's source, which is wrapped at the width; `line` those since the last
// line break the reader sees.
struct Columns {
    uint32_t column = 0;
    uint32_t line = 0;
};

struct PanelState {
    uint16_t slotNumber = 0;  // slot being decoded, for reports
    TextFlow flow;
    InlineElements inlines;
    Blocks blocks;
    Levels levels;
    ListTerm term;
    WebAddress webAddress;
    Columns columns;
    uint32_t unhandledEscapes = 0;  // escapes of the panel that no handler took, for the log
};

}  // namespace tolvane
