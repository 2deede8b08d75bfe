/*
 * Gathers output in a buffer of its own and hands it to an unbuffered stdio file. A failed write
 * only sets failed_, and close() reports it, so callers must look at the result of close().
 */
#include "site/output_file.h"

#include <algorithm>
#include <cerrno>

namespace tolvane {

namespace {
constexpr size_t bufferSize = 1 << 16;
}

bool OutputFile::create(const std::string& path) {
    // Sends the buffered bytes of a file still open to that file before the state is reset.
    close();
    path_ = path;
    failed_ = false;
    used_ = 0;
    createError_ = 0;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        createError_ = errno;
        return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);  // our own buffer does the buffering
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize);
        capacity_ = bufferSize;
    }
    return true;
}

void OutputFile::flushBuffer() {
    // A short write loses these bytes for good: used_ is cleared either way and nothing is
    // retried.
    if (used_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_) failed_ = true;
    used_ = 0;
}

void OutputFile::writeThrough(const char* data, size_t length) {
    // Earlier bytes must go out first to keep the order.
    flushBuffer();
    if (length < capacity_) {
        std::copy(data, data + length, buffer_.get());
        used_ = length;
    } else if (std::fwrite(data, 1, length, file_) != length) {
        failed_ = true;
    }
}

void OutputFile::print(const char* format, ...) {
    if (!file_) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) {
        failed_ = true;
        return;
    }
    if (static_cast<size_t>(length) < sizeof text) {
        write(text, static_cast<size_t>(length));
        return;
    }
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    // The first vsnprintf used up the argument list, so it is started again.
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    write(longer.data(), static_cast<size_t>(length));
}

bool OutputFile::close() {
    copy_ = nullptr;
    if (!file_) return true;
    flushBuffer();
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose stands first so that it runs even after a failure.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace tolvane
