/*
 * Counts what happens during a book's conversion and gathers its log lines in memory. Counters
 * grow whether or not a log is open, but lines are kept only between a successful openLog() and
 * the closing of the file. closeLog() then appends them in one go, while abandonLog() drops them.
 * writeSummary() reads the counters and sends its lines both to the console and to the collected
 * text, so it has to run before the log is closed to appear there.
 */
#include "log/conversion_log.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

namespace tolvane {

// The size check counts 9 single counters, 7 arrays of 256 and one of 8, 1809 in all. It stops the
// build when a member is added without changing the sum, as a reminder to extend the additions
// below. Sums wrap around like any uint32_t.
void ConversionStats::add(const ConversionStats& other) {
    // Every member is a counter; a new member must be added here too.
    static_assert(sizeof(ConversionStats) == sizeof(uint32_t) * (9 + 7 * 256 + 8));
    auto addArray = [](uint32_t* to, const uint32_t* from, size_t count) {
        for (size_t i = 0; i < count; ++i) to[i] += from[i];
    };
    panels += other.panels;
    panelsWithoutText += other.panelsWithoutText;
    visibleCharacters += other.visibleCharacters;
    unhandledEscapes += other.unhandledEscapes;
    warnings += other.warnings;
    externalReferences += other.externalReferences;
    externalResolved += other.externalResolved;
    launchReferences += other.launchReferences;
    launchResolved += other.launchResolved;
    addArray(escapeSeen, other.escapeSeen, 256);
    addArray(escapeUnhandled, other.escapeUnhandled, 256);
    addArray(styleArgCounts, other.styleArgCounts, 256);
    addArray(colourArgCounts, other.colourArgCounts, 256);
    addArray(foregroundArgCounts, other.foregroundArgCounts, 256);
    addArray(backgroundArgCounts, other.backgroundArgCounts, 256);
    addArray(fontArgCounts, other.fontArgCounts, 256);
    addArray(gridOutcomes, other.gridOutcomes, 8);
}

ConversionLog::~ConversionLog() { closeLog(); }

bool ConversionLog::openLog(const std::string& logPath, const char* bookPath, unsigned long fileSize,
                            const char* rawTitle, int codePage) {
    // The counters are reset even if the file then cannot be opened. A log still open from before
    // is written out first, so its lines do not end up under the new header.
    startCountsAfresh();
    closeLog();
    file_ = std::fopen(logPath.c_str(), "a");
    if (!file_) return false;

    char timeText[64] = "?";
    std::time_t now = std::time(nullptr);
    if (now != static_cast<std::time_t>(-1)) {
        std::tm local{};
        // When strftime returns 0 the buffer's contents are undefined, so the question mark is put
        // back.
        if (localtime_r(&now, &local) && std::strftime(timeText, sizeof timeText, "%a %b %e %H:%M:%S %Y", &local) == 0)
            std::strcpy(timeText, "?");
    }
    // An empty line sets this section apart from what the file already holds.
    logLine("%s", "");
    logLine("======================================================");
    logLine("tolvane conversion log");
    logLine("Time      : %s", timeText);
    logLine("Input     : %s (%lu bytes)", bookPath ? bookPath : "?", fileSize);
    logLine("Title     : %s", rawTitle ? rawTitle : "");
    logLine("Codepage  : %d", codePage);
    logLine("------------------------------------------------------");
    logLine("%-6s %-5s %-6s %-9s %-10s %s", "TOC", "Lvl", "Slots", "Visible", "Unhandled", "File");
    return true;
}

void ConversionLog::logLine(const char* format, ...) {
    if (!file_) return;
    va_list args;
    va_start(args, format);
    appendFormatted(text_, format, args);
    va_end(args);
    text_ += '\n';
}

void ConversionLog::logWarning(const char* format, ...) {
    // Counted before the check for an open file, so the summary's total includes warnings that no
    // log received.
    ++stats.warnings;
    if (!file_) return;
    text_ += "WARNING: ";
    va_list args;
    va_start(args, format);
    appendFormatted(text_, format, args);
    va_end(args);
    text_ += '\n';
}

// The unhandled number is only printed here; the counter for it grows in countEscape(), so adding
// it again would count it twice.
void ConversionLog::logPanel(unsigned long tocIndex, int level, bool hidden, unsigned long slotCount,
                             unsigned long textChars, unsigned long unhandled, const char* fileName) {
    ++stats.panels;
    stats.visibleCharacters += static_cast<uint32_t>(textChars);
    if (textChars == 0) ++stats.panelsWithoutText;
    logLine("%-6lu %-5d %-6lu %-9lu %-11lu %s%s", tocIndex, level, slotCount, textChars, unhandled,
            fileName ? fileName : "", hidden ? "   [hidden]" : "");
}

void ConversionLog::countEscape(unsigned code, bool handled) {
    // Keeps the index inside the 256 entries: 0x104 counts as 0x04.
    code &= 0xFF;
    ++stats.escapeSeen[code];
    if (!handled) {
        ++stats.unhandledEscapes;
        ++stats.escapeUnhandled[code];
    }
}

// Unlike in countEscape(), the code is not masked, so 0x104 matches no case and is ignored. The
// value is masked: 0x1FF counts under 255.
void ConversionLog::countEscapeArgument(unsigned code, unsigned value) {
    uint32_t* counts = nullptr;
    switch (code) {
        case 0x04: counts = stats.styleArgCounts; break;
        case 0x0D: counts = stats.colourArgCounts; break;
        case 0x13: counts = stats.foregroundArgCounts; break;
        case 0x14: counts = stats.backgroundArgCounts; break;
        case 0x19: counts = stats.fontArgCounts; break;
        default: return;
    }
    ++counts[value & 0xFF];
}

void ConversionLog::countGridOutcome(int outcome) {
    // Outcomes outside 0 to 7 have no counter and are dropped.
    if (outcome >= 0 && outcome <= 7) ++stats.gridOutcomes[outcome];
}

void ConversionLog::countExternalReference(bool resolved) {
    ++stats.externalReferences;
    if (resolved) ++stats.externalResolved;
}

void ConversionLog::countLaunchReference(bool resolved) {
    ++stats.launchReferences;
    if (resolved) ++stats.launchResolved;
}

void ConversionLog::summaryLine(Console& console, const char* text) {
    // The text is passed as an argument, not as the format, because finished lines may hold
    // percent signs. A quiet console drops the line, but the log still gets it.
    console.print("%s\n", text);
    if (!file_) return;
    text_ += text;
    text_ += '\n';
}

// Writes one line of value=count pairs, leaving out zero counts, and no line at all when every
// count is zero. With counts of 12 for value 5 and 3 for value 9, the pairs read " 5=12 9=3".
void ConversionLog::histogramLine(Console& console, const char* label, const uint32_t* counts) {
    bool any = false;
    for (int i = 0; i < 256 && !any; ++i) any = counts[i] != 0;
    if (!any) return;
    char line[256];
    int length = std::snprintf(line, sizeof line, "  %s:", label);
    for (int value = 0; value < 256; ++value) {
        if (!counts[value]) continue;
        char piece[40];
        int pieceLength =
            std::snprintf(piece, sizeof piece, " %d=%lu", value, static_cast<unsigned long>(counts[value]));
        // A pair that would bring the line to 199 characters or more is left out whole, though a
        // shorter one after it may still fit. The copy includes the terminating zero, so the line
        // is a valid string after each pair.
        if (length + pieceLength < 199) {
            std::memcpy(line + length, piece, static_cast<size_t>(pieceLength) + 1);
            length += pieceLength;
        }
    }
    summaryLine(console, line);
}

void ConversionLog::writeSummary(Console& console, const SummaryNames& names) {
    const ConversionStats& s = stats;
    char line[256];
    // Every formatted line reuses the one buffer, which works because summaryLine() copies the
    // text before returning; longer text is cut at 255 characters.
    auto emit = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        summaryLine(console, line);
    };
    // Rounds down: 2 of 3 gives 200 / 3 = 66. The whole must not be zero, which is why both
    // callers test their total first.
    auto percent = [](uint32_t part, uint32_t whole) {
        return static_cast<unsigned long>(static_cast<uint32_t>(part * 100u) / whole);
    };
    summaryLine(console, "");
    summaryLine(console, "--- Summary --------------------------------------------");
    emit("panels                 : %lu", static_cast<unsigned long>(s.panels));
    emit("of those without text  : %lu", static_cast<unsigned long>(s.panelsWithoutText));
    emit("visible characters     : %lu", static_cast<unsigned long>(s.visibleCharacters));
    emit("unhandled escapes      : %lu", static_cast<unsigned long>(s.unhandledEscapes));
    emit("warnings               : %lu", static_cast<unsigned long>(s.warnings));
    if (s.externalReferences)
        emit("external references    : %lu, resolved %lu (%lu%%)", static_cast<unsigned long>(s.externalReferences),
             static_cast<unsigned long>(s.externalResolved), percent(s.externalResolved, s.externalReferences));
    if (s.launchReferences)
        emit("launch references      : %lu, resolved %lu (%lu%%)", static_cast<unsigned long>(s.launchReferences),
             static_cast<unsigned long>(s.launchResolved), percent(s.launchResolved, s.launchReferences));
    summaryLine(console, "");
    summaryLine(console, "Monospace blocks:");
    emit("  rebuilt as table     : %lu", static_cast<unsigned long>(s.gridOutcomes[0]));
    // Outcome 0 has its own line above, shown even when zero; the reasons for rejection appear
    // only when they occurred.
    for (int outcome = 1; outcome <= 7; ++outcome)
        if (s.gridOutcomes[outcome])
            emit("  rejected (%-28s): %lu", names.gridOutcome(outcome),
                 static_cast<unsigned long>(s.gridOutcomes[outcome]));
    summaryLine(console, "");
    summaryLine(console, "Escape codes (seen / unhandled):");
    // Codes that were always handled are listed too, with 0 in the second column.
    for (unsigned code = 0; code < 256; ++code)
        if (s.escapeSeen[code])
            emit("  0x%02X  %8lu  %8lu   %s", code, static_cast<unsigned long>(s.escapeSeen[code]),
                 static_cast<unsigned long>(s.escapeUnhandled[code]), names.escapeCode(code));
    summaryLine(console, "");
    summaryLine(console, "Argument values:");
    histogramLine(console, "0x04 style     ", s.styleArgCounts);
    histogramLine(console, "0x0D colour    ", s.colourArgCounts);
    histogramLine(console, "0x13 foreground", s.foregroundArgCounts);
    histogramLine(console, "0x14 background", s.backgroundArgCounts);
    histogramLine(console, "0x19 font      ", s.fontArgCounts);
    summaryLine(console, "======================================================");
}

bool ConversionLog::closeLog() {
    // With no log open there is nothing to lose, so this counts as success and a repeated call
    // does no harm.
    if (!file_) return true;
    bool ok = std::fwrite(text_.data(), 1, text_.size(), file_) == text_.size();
    text_.clear();
    // The earlier result stands last in each condition so that the flush and the close run even
    // after a failed write. Buffered data may fail only at these steps, so their results count as
    // well.
    ok = std::fflush(file_) == 0 && !std::ferror(file_) && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

void ConversionLog::abandonLog() {
    text_.clear();
    // Nothing has been written to the stream before closeLog(), so closing it here adds no text to
    // the file.
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void ConversionLog::startOver() {
    abandonLog();
    stats.resetBook();
    // Unlike startCountsAfresh(), this clears the flag, so the book again counts as one that
    // carries on from earlier counters until a log is opened for it.
    countsStartedAfresh_ = false;
}

// Opens and closes the file by itself, independent of any ConversionLog. As in closeLog(), a
// failed write does not keep the file from being closed.
bool appendToLogFile(const std::string& logPath, const std::string& text) {
    std::FILE* file = std::fopen(logPath.c_str(), "a");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    return std::fclose(file) == 0 && ok;
}

}  // namespace tolvane
