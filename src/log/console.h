#pragma once
// All console output goes through a Console, so tests can capture it and the
// program can route it to standard output. Progress is redrawn in place with
// cursor sequences only on a terminal; in a pipe or a file those sequences
// would be noise. A console without a stream collects its text instead: each
// book of a run has a console of its own, and one that collects lets its
// lines wait until they can be written in book order. A quiet console (-q)
// drops the progress and shows only notices: warnings and errors.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane {

class Console {
public:
    // out nullptr: the console collects its text until takeText().
    explicit Console(std::FILE* out = stdout) : out_(out) {}
    static Console collecting(bool terminal = false) {
        Console console(nullptr);
        console.setTerminal(terminal);
        return console;
    }

    // Progress and reports: dropped by a quiet console.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(std::string_view text);
    // Warnings and errors: shown by a quiet console too.
    void notice(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeNotice(std::string_view text);
    void flush() {
        if (out_) std::fflush(out_);
    }
    std::FILE* stream() const { return out_; }
    // The text collected since the last call; always empty for a console
    // that writes to a stream.
    std::string takeText();

    // Set by the program when standard output is a terminal; off by default.
    bool isTerminal() const { return terminal_; }
    void setTerminal(bool terminal) { terminal_ = terminal; }
    bool isQuiet() const { return quiet_; }
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // A console that collects, as terminal and as quiet as this one.
    Console collectingCopy() const {
        Console copy = collecting(terminal_);
        copy.quiet_ = quiet_;
        return copy;
    }

    // Cursor control ("ESC[nA", "ESC[s", "ESC[u"); written only on a terminal.
    void cursorUp(int lines) {
        if (terminal_) print("%c[%dA", 27, lines);
    }
    void savePosition() {
        if (terminal_) print("%c[s", 27);
    }
    void restorePosition() {
        if (terminal_) print("%c[u", 27);
    }

private:
    void printFormatted(const char* format, va_list args);

    std::FILE* out_;
    bool terminal_ = false;
    bool quiet_ = false;
    std::string collected_;
};

// Appends printf-style text of any length to a string.
void appendFormatted(std::string& text, const char* format, va_list args);

}  // namespace tolvane
