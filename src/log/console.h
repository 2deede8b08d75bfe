#pragma once
// All console output of a run goes through one Console, so tests can capture
// it and the program can route it to standard output. Progress is redrawn in
// place with cursor sequences only on a terminal; in a pipe or a file those
// sequences would be noise.

#include <cstdarg>
#include <cstdio>

namespace tolvane {

class Console {
public:
    explicit Console(std::FILE* out = stdout) : out_(out) {}

    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(out_, format, args);
        va_end(args);
    }
    void write(const char* text) { std::fputs(text, out_); }
    void flush() { std::fflush(out_); }
    std::FILE* stream() const { return out_; }

    // Set by the program when standard output is a terminal; off by default.
    bool isTerminal() const { return terminal_; }
    void setTerminal(bool terminal) { terminal_ = terminal; }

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
    std::FILE* out_;
    bool terminal_ = false;
};

}  // namespace tolvane
