#pragma once
// Per-book statistics, the warning channel and the appended conversion log.
// Warnings never reach the console: they are counted and, while a log file is
// open, written to it.

#include <cstdint>
#include <cstdio>
#include <string>

#include "log/console.h"

namespace tolvane {

struct ConversionStats {
    // Per panel; reset by the book pipeline before each panel.
    uint32_t panelTextChars = 0;
    uint32_t panelUnhandledEscapes = 0;

    // Per book; reset when a log is opened (without a log they run on).
    uint32_t panels = 0;
    uint32_t panelsWithoutText = 0;
    uint32_t visibleCharacters = 0;
    uint32_t unhandledEscapes = 0;
    uint32_t warnings = 0;
    uint32_t externalReferences = 0;
    uint32_t externalResolved = 0;
    uint32_t launchReferences = 0;
    uint32_t launchResolved = 0;
    uint32_t escapeSeen[256] = {};
    uint32_t escapeUnhandled[256] = {};
    uint32_t styleArgCounts[256] = {};
    uint32_t colourArgCounts[256] = {};
    uint32_t foregroundArgCounts[256] = {};
    uint32_t backgroundArgCounts[256] = {};
    uint32_t fontArgCounts[256] = {};
    uint32_t gridOutcomes[8] = {};

    void resetBook();
};

const char* escapeCodeName(unsigned code);

class ConversionLog {
public:
    ConversionLog() = default;
    ConversionLog(const ConversionLog&) = delete;
    ConversionLog& operator=(const ConversionLog&) = delete;
    ~ConversionLog();

    ConversionStats stats;

    bool openLog(const std::string& logPath, const char* bookPath, unsigned long fileSize, const char* rawTitle,
                 int codePage);
    bool isOpen() const { return file_ != nullptr; }
    void logLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logPanel(unsigned long tocIndex, int level, bool hidden, unsigned long slotCount, unsigned long textChars,
                  unsigned long unhandled, const char* fileName);
    void countEscape(unsigned code, bool handled);
    void countEscapeArgument(unsigned code, unsigned value);
    void countGridOutcome(int outcome);
    void countExternalReference(bool resolved);
    void countLaunchReference(bool resolved);
    void writeSummary(Console& console);
    // Closes the log; false when something written to it was lost.
    bool closeLog();

private:
    void summaryLine(Console& console, const char* text);
    void histogramLine(Console& console, const char* label, const uint32_t* counts);

    std::FILE* file_ = nullptr;
};

}  // namespace tolvane
