#pragma once
// A buffered output file that remembers whether anything written to it was
// lost, so that a full disk is noticed when the file is closed.

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // Creates or replaces the file; false when it cannot be created.
    bool create(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    void write(const char* data, size_t length) {
        if (file_ && length && std::fwrite(data, 1, length, file_) != length) failed_ = true;
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes the file; false when a write or the close failed. Closing a file
    // that is not open succeeds.
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string path_;
};

}  // namespace tolvane
