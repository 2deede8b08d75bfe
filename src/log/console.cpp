/*
 * Formats text and sends it to the stream or, when there is none, to the collected string.
 * Progress calls check the quiet flag first, while notices go straight to the same output path.
 */
#include "log/console.h"

namespace tolvane {

void appendFormatted(std::string& text, const char* format, va_list args) {
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    char piece[512];
    int length = std::vsnprintf(piece, sizeof piece, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof piece) {
        text.append(piece, static_cast<size_t>(length));
    } else if (length > 0) {
        size_t start = text.size();
        // A text of 600 characters grows the string by 601, leaving room for the terminating zero,
        // which the last resize cuts off again. A negative length, a format error, appends
        // nothing.
        text.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data() + start, static_cast<size_t>(length) + 1, format, again);
        text.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
}

void Console::printFormatted(const char* format, va_list args) {
    if (out_) std::vfprintf(out_, format, args);
    else appendFormatted(collected_, format, args);
}

void Console::print(const char* format, ...) {
    if (quiet_) return;
    va_list args;
    va_start(args, format);
    printFormatted(format, args);
    va_end(args);
}

void Console::notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printFormatted(format, args);
    va_end(args);
}

void Console::write(std::string_view text) {
    if (!quiet_) writeNotice(text);
}

void Console::writeNotice(std::string_view text) {
    if (out_) std::fwrite(text.data(), 1, text.size(), out_);
    else collected_.append(text);
}

std::string Console::takeText() {
    std::string text;
    // The swap leaves the collected text empty for the next call.
    text.swap(collected_);
    return text;
}

}  // namespace tolvane
