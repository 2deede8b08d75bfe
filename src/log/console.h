#pragma once
// All console output of a run goes through one Console, so tests can capture
// it and the program can route it to standard output.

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

private:
    std::FILE* out_;
};

}  // namespace tolvane
