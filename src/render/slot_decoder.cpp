#include "render/slot_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "grid/monospace_capture.h"
#include "render/attributes.h"
#include "render/blocks.h"
#include "render/caption_spacing.h"
#include "render/escape_table.h"
#include "render/slot_record.h"
#include "render/web_address.h"

namespace tolvane {

namespace {

// Locates a slot's text and local dictionary; parts that lie outside the file
// are cut off and reported.
SlotRecord locateSlot(RenderContext& ctx, uint16_t slotNumber, uint32_t position) {
    SlotRecord slot;
    ByteReader image = ctx.book.reader();
    if (position == missingPosition || !image.contains(position, 8)) {
        ctx.report.log.logWarning("Slot %d: record lies outside the file", slotNumber);
        return slot;
    }
    uint32_t dictOffset = image.u32(position + 1);
    slot.localDictCount = image.u8(position + 5);
    slot.textLength = image.u16(position + 6);
    size_t available = image.available(position + 8);
    if (slot.textLength > available) {
        ctx.report.log.logWarning("Slot %d: text of %lu bytes runs past the end of the file", slotNumber,
                                  static_cast<unsigned long>(slot.textLength));
        slot.textLength = available;
    }
    slot.text = image.span(position + 8, slot.textLength);
    if (slot.localDictCount && !image.contains(dictOffset, 2 * slot.localDictCount)) {
        ctx.report.log.logWarning("Slot %d: local dictionary at %lu lies outside the file", slotNumber,
                                  static_cast<unsigned long>(dictOffset));
        slot.localDictCount = image.available(dictOffset) / 2;
    }
    slot.localDict = slot.localDictCount ? image.span(dictOffset, 2 * slot.localDictCount) : nullptr;
    return slot;
}

// Line feeds and blanks inside a monospace block are block text.
void writeBlockByte(RenderContext& ctx, const char* text) {
    if (ctx.out.capture && ctx.out.capture->active()) ctx.out.capture->captureText(ctx.codePage, text, 1);
    else writeRaw(ctx.out, text);
}

void handleParagraph(RenderContext& ctx, PanelState& state) {
    flushWebAddress(ctx, state);
    flushTerm(ctx, state);
    state.blocks.openingLine = false;
    if (!state.blocks.monospace) state.flow.pendingBreak = PendingBreak::paragraph;
    else writeBlockByte(ctx, "\n");
    state.columns.column = 0;
    state.columns.line = 0;
    state.flow.spacing = true;
    state.flow.atLineStart = true;
    state.flow.pendingSpace = false;
}

// The spacing a lines block's second line starts with, when its first line
// held no word. The compiler's toggles before the block and on that line
// leave spacing the opposite of what the block inherited; where the
// compilers of some books left it otherwise, the line's own words decide.
bool spacingAfterOpeningLine(RenderContext& ctx, const PanelState& state, const SlotRecord& slot, size_t next) {
    bool inherited = !(state.blocks.spacingBeforeBlock ^ state.flow.spacing);
    return lineStartsSpaced(ctx, slot, next, inherited);
}

void handleLineBreak(RenderContext& ctx, PanelState& state, const SlotRecord& slot, size_t p) {
    flushWebAddress(ctx, state);
    flushTerm(ctx, state);
    if (!state.blocks.monospace) {
        if (state.flow.pendingBreak == PendingBreak::none) state.flow.pendingBreak = PendingBreak::lineBreak;
        state.flow.spacing = true;
        state.flow.atLineStart = true;
    } else {
        writeBlockByte(ctx, "\n");
        // A new line of a lines block starts spaced, except the line after
        // an opening line without words (a figure's caption under its
        // picture). Lines inside an example keep the example's rule: a
        // break leaves spacing alone.
        if (state.blocks.monoKind == MonoKind::lines && !state.blocks.linesInExample)
            state.flow.spacing = state.blocks.openingLine ? spacingAfterOpeningLine(ctx, state, slot, p + 1) : true;
    }
    state.blocks.openingLine = false;
    state.columns.column = 0;
    state.columns.line = 0;
    state.flow.pendingSpace = false;
}

void handleBlank(RenderContext& ctx, PanelState& state) {
    flushWebAddress(ctx, state);
    state.blocks.openingLine = false;
    uint32_t width = static_cast<uint32_t>(ctx.options.lineWidth);
    if (!state.blocks.monospace) {
        if (state.columns.column > width) {
            writeRaw(ctx.out, "\n");
            state.columns.column = 0;
            state.flow.pendingSpace = false;
        } else {
            writeRaw(ctx.out, " ");
            ++state.columns.column;
            ++state.columns.line;
        }
        return;
    }
    int blanks = state.flow.pendingSpace ? 2 : 1;
    for (int k = 0; k < blanks; ++k) {
        writeBlockByte(ctx, " ");
        ++state.columns.column;
        ++state.columns.line;
    }
    state.flow.pendingSpace = state.flow.spacing;
}

void afterWord(RenderContext& ctx, PanelState& state) {
    state.flow.atLineStart = false;
    state.blocks.openingLine = false;
    state.flow.marginJustSet = false;
    if (!state.flow.spacing) return;
    state.flow.pendingSpace = true;
    uint32_t width = static_cast<uint32_t>(ctx.options.lineWidth);
    if (!state.blocks.monospace && !state.webAddress.active && !anyInlineOpen(state) && state.columns.column > width) {
        writeRaw(ctx.out, "\n");
        state.columns.column = 0;
        state.flow.pendingSpace = false;
    }
}

void handleWord(RenderContext& ctx, PanelState& state, const SlotRecord& slot, uint8_t code) {
    if (code >= slot.localDictCount) {
        ctx.report.log.logWarning("Slot %d: word index %d above the local dictionary (%d)", state.slotNumber, code,
                                  static_cast<int>(slot.localDictCount));
        return;
    }
    const std::string_view* found = slot.word(ctx.book, code);
    if (!found) {
        uint16_t w = static_cast<uint16_t>(slot.localDict[2 * code] | (slot.localDict[2 * code + 1] << 8));
        ctx.report.log.logWarning("Slot %d: word %d above the global dictionary (%d)", state.slotNumber, w,
                                  ctx.book.header.dictCount);
        return;
    }
    const std::string_view word = *found;
    if (!state.blocks.monospace) {
        if (state.term.active) {
            if (extendTerm(state, word.data(), word.size())) return;
            writeHeldTerm(ctx, state);
        } else if (state.flow.atLineStart && state.flow.marginJustSet && word.size() <= maxTermLength &&
                   (!anyInlineOpen(state) || (word.size() == 1 && word[0] == 0x07))) {
            state.term.active = true;
            std::memcpy(state.term.text, word.data(), word.size());
            state.term.text[word.size()] = '\0';
            state.term.length = static_cast<unsigned>(word.size());
            state.term.pendingSpace = state.flow.spacing;
            return;
        }
    }
    if (state.flow.marginJustSet && !state.blocks.monospace) {
        applyLeftMargin(ctx, state, state.levels.margin[0], false, nullptr);
    } else if (state.levels.reopen && !state.blocks.monospace) {
        // Levels that ended early with a right-margin block continue the
        // text they held: the break owed stays.
        PendingBreak owed = state.flow.pendingBreak;
        applyLeftMargin(ctx, state, state.levels.margin[0], false, nullptr);
        state.flow.pendingBreak = owed;
    }
    flushPendingBreak(ctx, state);
    if (!state.blocks.monospace) {
        if (state.webAddress.active) {
            if (!state.flow.pendingSpace && isWebAddressWord(word) && appendToWebAddress(state, word)) {
                afterWord(ctx, state);
                return;
            }
            flushWebAddress(ctx, state);
        }
        if (startsWithWebPrefix(word)) {
            if (state.flow.pendingSpace) {
                writeMarkup(ctx.out, " ", &state);
                state.flow.pendingSpace = false;
            }
            state.webAddress.text[0] = '\0';
            state.webAddress.length = 0;
            appendToWebAddress(state, word);
            state.webAddress.active = true;
            afterWord(ctx, state);
            return;
        }
    }
    if (state.flow.pendingSpace) {
        if (ctx.out.capture && ctx.out.capture->active()) ctx.out.capture->captureText(ctx.codePage, " ", 1);
        else writeMarkup(ctx.out, " ", &state);
        state.flow.pendingSpace = false;
    }
    writeText(ctx.out, word.data(), word.size(), &state);
    afterWord(ctx, state);
}

// Returns false when the rest of the slot must be skipped.
bool handleEscape(RenderContext& ctx, PanelState& state, const SlotRecord& slot, size_t& p) {
    flushWebAddress(ctx, state);
    if (p + 2 >= slot.textLength) {
        ctx.report.log.logWarning("Slot %d: truncated escape sequence at %lu", state.slotNumber,
                                  static_cast<unsigned long>(p));
        return false;
    }
    Escape e;
    e.length = slot.text[p + 1];
    e.code = slot.text[p + 2];
    const EscapeKind& kind = escapeKind(e.code);
    if (kind.owedBreak == OwedBreak::dropped) state.flow.pendingBreak = PendingBreak::none;
    else if (kind.owedBreak == OwedBreak::written) flushPendingBreak(ctx, state);
    if (e.length < 2) e.length = 2;
    if (p + e.length >= slot.textLength) {
        ctx.report.log.logWarning("Slot %d: escape 0x%02X runs past the end of the slot", state.slotNumber, e.code);
        return false;
    }
    e.args = slot.text + p + 3;
    e.argCount = e.length - 2u;
    e.following = slot.text + p + e.length + 1;
    e.followingLength = slot.textLength - (p + e.length + 1);
    bool handled = kind.handler && kind.handler(ctx, state, e);
    ctx.report.log.countEscape(e.code, handled);
    if (!handled) ++state.unhandledEscapes;
    p += e.length + 1u;
    return true;
}

}  // namespace

void decodeSlot(RenderContext& ctx, PanelState& state, uint16_t slotNumber) {
    state.slotNumber = slotNumber;
    if (slotNumber >= ctx.book.header.slotCount || slotNumber >= ctx.book.slots.size()) {
        writeMarkup(ctx.out, "<!-- Error: invalid slot number found -->", &state);
        if (ctx.options.logLevel >= LogLevel::verbose)
            ctx.report.console.print("\nError: Invalid slot number %d\n", slotNumber);
        return;
    }
    SlotRecord slot = locateSlot(ctx, slotNumber, ctx.book.slots[slotNumber]);
    size_t p = 0;
    while (p < slot.textLength) {
        uint8_t b = slot.text[p];
        switch (b) {
            case 0xFA: handleParagraph(ctx, state); break;
            case 0xFB: writeMarkup(ctx.out, "<!--0xfb-->", &state); break;
            case 0xFC: state.flow.spacing = !state.flow.spacing; break;
            case 0xFD: handleLineBreak(ctx, state, slot, p); break;
            case 0xFE: handleBlank(ctx, state); break;
            case 0xFF:
                if (!handleEscape(ctx, state, slot, p)) return;
                continue;
            default: handleWord(ctx, state, slot, b); break;
        }
        ++p;
    }
}

namespace {

void finishPanel(RenderContext& ctx, PanelState& state) {
    // A term still being collected is text that follows the owed break, so
    // it is written with its break before a break owed at the very end is
    // dropped; otherwise it would be glued to the text before it.
    flushWebAddress(ctx, state);
    flushTerm(ctx, state);
    state.flow.pendingBreak = PendingBreak::none;
    endCapture(ctx);
    if (state.blocks.monospace) {
        state.blocks.monospace = false;
        state.blocks.monoKind = MonoKind::none;
    }
    closeLinesAndRightMargin(ctx, state);
    closeLevelsAbove(ctx, state, 0);
    closeInlineElements(ctx, state);
    state.inlines.reopenLinkKind = LinkKind::none;
    state.inlines.reopenFont = false;
    state.inlines.reopenHide = false;
}

// Takes the text of all the panel's slots from the book's budget, or none of
// it. Entries and slot lists may name the same slots over and over; the
// budget keeps that from multiplying the work, and a panel that would
// overdraw it is left out whole, with one comment and one warning.
bool takePanelText(RenderContext& ctx, PanelState& state, const TocEntry& entry) {
    ByteReader image = ctx.book.reader();
    uint64_t textBytes = 0;
    for (unsigned i = 0; i < entry.slotCount; ++i) {
        uint16_t slotNumber = image.u16(static_cast<uint64_t>(entry.slotList) + 2u * i);
        uint32_t position = slotNumber < ctx.book.slots.size() ? ctx.book.slots[slotNumber] : missingPosition;
        if (position == missingPosition) continue;
        textBytes += std::min<uint64_t>(image.u16(uint64_t{position} + 6), image.available(uint64_t{position} + 8));
    }
    if (ctx.book.budget.takeSlotText(textBytes)) return true;
    writeMarkup(ctx.out, "<!-- Error: panel text left out, the panels name more text than the book holds -->", &state);
    ctx.report.log.logWarning("Panel %s: text left out, the panels have named %lu times the book's size in slot text",
                              ctx.pageName, static_cast<unsigned long>(WorkBudget::slotTextPerImageByte));
    return false;
}

}  // namespace

PanelResult renderPanel(RenderContext& ctx, const TocEntry& entry) {
    PanelState state;
    const uint32_t textBefore = ctx.out.textCharacters;
    Console& console = ctx.report.console;
    LogLevel logLevel = ctx.options.logLevel;
    ByteReader image = ctx.book.reader();
    unsigned slotCount = takePanelText(ctx, state, entry) ? entry.slotCount : 0;
    for (unsigned i = 0; i < slotCount; ++i) {
        if (logLevel >= LogLevel::verbose && console.isTerminal()) {
            console.restorePosition();
            console.print("%3d%%", static_cast<int>(i * 100 / (entry.slotCount + 1u)));
            console.flush();
        }
        uint16_t slotNumber = image.u16(static_cast<uint64_t>(entry.slotList) + 2u * i);
        if (logLevel == LogLevel::veryVerbose) {
            char comment[48];
            std::snprintf(comment, sizeof comment, "<!-- entering slot %d -->", slotNumber);
            writeMarkup(ctx.out, comment, &state);
        }
        decodeSlot(ctx, state, slotNumber);
    }
    finishPanel(ctx, state);
    // Off a terminal the entry's line just ends: a bitmap line may stand
    // between it and this point, and a percentage after it would only mislead.
    if (logLevel >= LogLevel::verbose && console.isTerminal()) {
        console.restorePosition();
        console.print("100\n");
    } else if (logLevel >= LogLevel::verbose) {
        console.print("\n");
    }
    return PanelResult{ctx.out.textCharacters - textBefore, state.unhandledEscapes};
}

}  // namespace tolvane
