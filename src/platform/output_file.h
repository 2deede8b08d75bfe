#pragma once
// A buffered output file in an output folder that remembers whether anything
// written to it was lost, so that a full disk is noticed when the file is
// closed. Pages are written in many small pieces (a word, a tag), so the
// buffer is our own and a piece costs a copy, not a library call.

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_folder.h"

namespace tolvane {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // Creates or replaces the file of this name in the folder; false when it
    // cannot be created, and then createError() holds the system's error
    // number.
    bool create(OutputFolder& folder, const std::string& name);
    int createError() const { return createError_; }
    bool isOpen() const { return sink_ != nullptr; }
    // The name the file was created with, as reports name it.
    const std::string& name() const { return name_; }

    void write(const char* data, size_t length) {
        if (!sink_) return;
        if (copy_) copy_->append(data, length);
        if (length <= capacity_ - used_) {
            std::copy(data, data + length, buffer_.get() + used_);
            used_ += length;
            return;
        }
        writeThrough(data, length);
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Everything written from now on is also appended to copy, until
    // copyInto(nullptr); the reading site keeps panel bodies this way.
    void copyInto(std::string* copy) { copy_ = copy; }

    // Closes the file; false when a write or the close failed. Closing a file
    // that is not open succeeds.
    bool close();

private:
    void flushBuffer();
    void writeThrough(const char* data, size_t length);

    std::unique_ptr<FileSink> sink_;
    bool failed_ = false;
    int createError_ = 0;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    std::string* copy_ = nullptr;
};

}  // namespace tolvane
