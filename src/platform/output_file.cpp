/*
 * Gathers small writes in a 64 KB buffer and passes them to the sink in large pieces. A failed
 * write only sets failed_, which close() reports, so a caller can write on and check once at the
 * end. The buffer outlives the file and serves the next one.
 */
#include "platform/output_file.h"

#include <algorithm>
#include <cstdio>

namespace tolvane {

namespace {
constexpr size_t bufferSize = 1 << 16;
}

bool OutputFile::create(OutputFolder& folder, const std::string& name) {
    // Also clears copy_, so copyInto() has to come after create().
    close();
    name_ = name;
    failed_ = false;
    used_ = 0;
    sink_ = folder.createFile(name, createError_);
    if (!sink_) return false;
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize);
        capacity_ = bufferSize;
    }
    return true;
}

void OutputFile::flushBuffer() {
    if (used_ && !sink_->write(buffer_.get(), used_)) failed_ = true;
    used_ = 0;
}

void OutputFile::writeThrough(const char* data, size_t length) {
    // The buffered bytes were written earlier, so they must reach the sink first.
    flushBuffer();
    if (length < capacity_) {
        std::copy(data, data + length, buffer_.get());
        used_ = length;
    } else if (!sink_->write(data, length)) {
        failed_ = true;
    }
}

void OutputFile::print(const char* format, ...) {
    if (!sink_) return;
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
    // The first vsnprintf used up args, so they are started again.
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    write(longer.data(), static_cast<size_t>(length));
}

bool OutputFile::close() {
    copy_ = nullptr;
    if (!sink_) return true;
    flushBuffer();
    // finish() stands first so that the file is ended even after a failed write.
    bool ok = sink_->finish() && !failed_;
    sink_.reset();
    return ok;
}

}  // namespace tolvane
