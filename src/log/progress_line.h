#pragma once
// The line a folder run keeps at the foot of a terminal while it converts:
// books done of all, megabytes done of all and the time left, redrawn in
// place as each book is taken in. Off a terminal it writes nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane {

class Console;

class ProgressLine {
public:
    // Seconds since some fixed moment; tests give a clock of their own.
    using Clock = std::function<double()>;
    static double steadySeconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    ProgressLine(Console& console, size_t books, uint64_t bytes, Clock clock = steadySeconds);

    // Counts a book taken in, of this many bytes.
    void bookDone(uint64_t bytes);
    // Shows the line, replacing the one shown.
    void draw();
    // Takes the line away, so that other text can follow from the start of
    // the line.
    void erase();

    // "12 of 600 books, 1.3 of 63.0 MB, 0:42 left": the time left from the
    // bytes done so far, once there are some.
    std::string text() const;

private:
    Console& console_;
    size_t books_;
    uint64_t bytes_;
    Clock clock_;
    double start_;
    size_t booksDone_ = 0;
    uint64_t bytesDone_ = 0;
    bool shown_ = false;
};

}  // namespace tolvane
