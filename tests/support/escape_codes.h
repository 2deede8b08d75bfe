#pragma once
// Names for the escape codes of panel text, for books written by hand.

#include <cstdint>

namespace tolvane::testing::escapes {

enum : uint8_t {
    leftMargin = 0x02,
    rightMargin = 0x03,
    style = 0x04,
    crossReference = 0x05,
    footnote = 0x07,
    linkEnd = 0x08,
    exampleBegin = 0x0B,
    exampleEnd = 0x0C,
    highlight = 0x0D,
    bitmap = 0x0E,
    inlineReference = 0x0F,
    launch = 0x10,
    leftMarginBreak = 0x11,
    leftMarginPlain = 0x12,
    foreground = 0x13,
    background = 0x14,
    informLink = 0x16,
    hideBegin = 0x17,
    hideEnd = 0x18,
    font = 0x19,
    linesBegin = 0x1A,
    linesEnd = 0x1B,
    marginAtColumn = 0x1C,
    externalReference = 0x1D,
    databaseLink = 0x1F,
    ddf = 0x20,
    viewport = 0x21,
};

}  // namespace tolvane::testing::escapes
