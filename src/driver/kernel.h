#pragma once
// The few operating-system services the converter needs, over POSIX: the
// current directory, directories, whole-file reads and directory searches.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::kernel {

// The absolute current directory, or "" when it cannot be had.
std::string currentDirectory();
// True when the path became the current directory.
bool setCurrentDirectory(const std::string& path);
// Creates one directory level; the result is not reported (entering it tells).
void createDirectory(const std::string& path);
bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);

enum class ReadStatus { ok, openFailed, sizeFailed, readFailed, closeFailed };
// Error code reported for a failed open (the "Open failed" code).
constexpr unsigned long openFailedCode = 110;

struct FileImage {
    ReadStatus status = ReadStatus::ok;
    unsigned long errorCode = 0;  // system error number of the failing step
    std::vector<uint8_t> bytes;
};
// Reads a whole regular file in one go. A short read is a read failure.
FileImage readWholeFile(const std::string& path);

// Names of the plain files in a directory (no directories, no hidden files),
// in the order the file system returns them; false when it cannot be searched.
bool listPlainFiles(const std::string& directory, std::vector<std::string>& names);

}  // namespace tolvane::kernel
