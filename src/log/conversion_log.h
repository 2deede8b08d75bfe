#pragma once
// The log subsystem carries what a conversion tells: the console, the conversion log and each book's report.
//
// Per-book statistics, the warning channel and the appended conversion log.
// Warnings never reach the console: they are counted and, while a log file is
// open, written to it. The log text of a book is collected and appended to
// the file in one piece when the log is closed, so that the books of a run
// never mix their lines.

#include <cstdint>
#include <cstdio>
#include <string>

#include "log/console.h"

namespace tolvane {

// A book's counters. They are reset when a log is opened for the book;
// without a log a book starts from the counters the book before it ended
// with, so that its summary shows the running totals of the run.
struct ConversionStats {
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
    uint32_t gridOutcomes[8] = {};  // by grid outcome: 0 rebuilt as a table, else why not

    void resetBook() { *this = ConversionStats{}; }
    // Adds every counter of other: a book counted from zero, added to the
    // counters it would have started from, ends where it would have ended.
    void add(const ConversionStats& other);
};

// Names the summary gives to what the log counts by number: grid outcomes
// and escape codes. They live with the code that knows them.
struct SummaryNames {
    const char* (*gridOutcome)(int);
    const char* (*escapeCode)(unsigned);
};

class ConversionLog {
public:
    // carried: the counters to start from (see ConversionStats).
    explicit ConversionLog(const ConversionStats& carried = {}) : stats(carried) {}
    ConversionLog(const ConversionLog&) = delete;
    ConversionLog& operator=(const ConversionLog&) = delete;
    ~ConversionLog();

    ConversionStats stats;

    // Starts the counters from zero, as a book with a log does; a book whose
    // counters never started afresh carries on from the book before it.
    void startCountsAfresh() {
        stats.resetBook();
        countsStartedAfresh_ = true;
    }
    bool countsStartedAfresh() const { return countsStartedAfresh_; }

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
    // The summary on the console and in the log.
    void writeSummary(Console& console, const SummaryNames& names);
    // Appends the collected text to the file and closes it; false when
    // something written to it was lost.
    bool closeLog();
    // Closes the file without appending what was collected: the book's lines
    // are not to be written after all.
    void abandonLog();
    // Forgets everything counted and collected and closes the file without
    // appending to it, for the book to be converted again from its start.
    void startOver();

private:
    void summaryLine(Console& console, const char* text);
    void histogramLine(Console& console, const char* label, const uint32_t* counts);

    std::FILE* file_ = nullptr;
    std::string text_;  // what goes into the file when the log is closed
    bool countsStartedAfresh_ = false;
};

// Appends a text to the log file, as the run's own section after the books'
// sections; false when it could not be written whole.
bool appendToLogFile(const std::string& logPath, const std::string& text);

}  // namespace tolvane
