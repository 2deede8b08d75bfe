/*
 * Builds the progress text from the books and bytes counted by bookDone and draws it over itself
 * on a terminal. The flag shown_ links draw and erase: it is set only after a real drawing, so
 * erase writes nothing off a terminal or when called twice.
 */
#include "log/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log/console.h"

namespace tolvane {

namespace {

// "0:42", "12:05", "1:02:33".
std::string durationText(double seconds) {
    // Rounded before it is split, so 59.6 seconds give "1:00" and not "0:60".
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(Console& console, size_t books, uint64_t bytes, Clock clock)
    : console_(console), books_(books), bytes_(bytes), clock_(std::move(clock)), start_(clock_()) {}

void ProgressLine::bookDone(uint64_t bytes) {
    ++booksDone_;
    bytesDone_ += bytes;
}

std::string ProgressLine::text() const {
    char line[160];
    std::snprintf(line, sizeof line, "%zu of %zu books, %.1f of %.1f MB", booksDone_, books_,
                  static_cast<double>(bytesDone_) / 1e6, static_cast<double>(bytes_) / 1e6);
    std::string text = line;
    // Without bytes done there is no rate to divide by, and after the last book there is nothing
    // left to wait for.
    if (bytesDone_ > 0 && booksDone_ < books_) {
        const double elapsed = clock_() - start_;
        // Assumes the rest goes at the average rate so far: 6.3 of 63 MB in 12 seconds leaves 12 *
        // 56.7 / 6.3 = 108 seconds, "1:48". The min keeps the unsigned subtraction from wrapping
        // if more bytes are done than announced.
        const double left =
            elapsed * static_cast<double>(bytes_ - std::min(bytes_, bytesDone_)) / static_cast<double>(bytesDone_);
        text += ", " + durationText(left) + " left";
    }
    return text;
}

void ProgressLine::draw() {
    if (!console_.isTerminal()) return;
    // From the start of the line, and the rest of the line cleared.
    console_.notice("\r%s%c[K", text().c_str(), 27);
    console_.flush();
    shown_ = true;
}

void ProgressLine::erase() {
    if (!shown_) return;
    console_.notice("\r%c[K", 27);
    shown_ = false;
}

}  // namespace tolvane
