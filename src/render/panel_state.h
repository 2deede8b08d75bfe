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

struct PanelState {
    uint16_t slotNumber = 0;  // slot being decoded, for reports
    bool spacing = true;
    bool monospace = false;
    bool bold = false, italic = false, underline = false;
    bool atLineStart = false;
    bool marginJustSet = false;
    bool pendingSpace = false;
    PendingBreak pendingBreak = PendingBreak::none;
    LinkKind linkKind = LinkKind::none;
    char linkTag[420] = {};
    LinkKind reopenLinkKind = LinkKind::none;
    uint8_t highlight = 0;
    uint8_t foreColour = 0, backColour = 0;
    bool styleSpanOpen = false;
    char styleTag[80] = {};
    MonoKind monoKind = MonoKind::none;
    bool linesBlockOpen = false;
    // The current line of a lines block shows a picture and no text yet.
    bool pictureLine = false;
    // The lines block was opened inside an example block.
    bool linesInExample = false;
    uint8_t fontIndex = 0;
    bool fontSpanOpen = false;
    bool hideSpanOpen = false;
    char hideKey[44] = {};
    bool reopenFont = false, reopenHide = false;
    unsigned rightMargin = 0;
    bool rightMarginBlockOpen = false;
    char webAddress[320] = {};
    unsigned webAddressLength = 0;
    bool webAddressActive = false;
    unsigned levelMargin[maxLevels + 1] = {};
    unsigned levelIndent[maxLevels + 1] = {};
    uint8_t levelKind[maxLevels + 1] = {};  // 0 indentation DIV, 1 list UL
    int depth = 0;
    char term[64] = {};
    unsigned termLength = 0;
    bool termActive = false;
    bool termPendingSpace = false;
    uint32_t column = 0;
    uint32_t lineColumn = 0;
    uint32_t unhandledEscapes = 0;  // escapes of the panel that no handler took, for the log
};

}  // namespace tolvane
