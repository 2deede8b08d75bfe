#pragma once
// The platform subsystem is the ground the others stand on: file and directory services, output folders and files, byte buffers.
//
// The few operating-system services the converter needs, over POSIX: the
// start location, directories, whole-file reads and directory searches.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::files {

// The absolute current directory, or "" when it cannot be had. The program
// never changes it: it is the start location of the run.
std::string currentDirectory();
// Creates the directory with every missing parent, as "mkdir -p" does.
// Returns 0 when the directory exists afterwards, else the system's error
// number (ENOTDIR when the path or a parent is something else).
int createDirectories(const std::string& path);
bool isDirectory(const std::string& path);
// 0 when the files inside the directory can be reached (the search
// permission that entering it takes), else the system's error number.
int searchError(const std::string& path);
bool fileExists(const std::string& path);

// Which file a path leads to, whatever way it is written ("./x", "x", links).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when the path leads to nothing that can be asked.
bool fileIdentity(const std::string& path, FileIdentity& identity);
// The size of a regular file; 0 for anything else.
uint64_t fileSize(const std::string& path);

// What the system says of a file without reading it: enough to tell that a
// file was not written since it was last looked at. The change time moves
// whenever the file is written, and no program can set it back.
struct FileStat {
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970
    int64_t changedNs = 0;
    bool operator==(const FileStat&) const = default;
};
// False when the path leads to no regular file.
bool fileStat(const std::string& path, FileStat& stat);
// The system's clock in nanoseconds since 1970, the clock of FileStat's times.
int64_t nowNanoseconds();
// Up to count bytes from the start of a regular file; empty for anything
// else (a missing file, a directory, a pipe: opening them must not block).
std::vector<uint8_t> readFileStart(const std::string& path, size_t count);

// A file that is small as a rule, read with as few calls as can be: a read
// that returns fewer bytes than asked for is taken as its end, so the text
// must tell by itself when it is cut (a check at its end). False when it
// cannot be opened or read; opening it never blocks. stat, when given,
// receives what the system says of the file that was read.
bool readSmallFile(const std::string& path, std::string& text, FileStat* stat = nullptr);

enum class ReadStatus { ok, openFailed, sizeFailed, readFailed, closeFailed };
// Error code reported for a failed open (the "Open failed" code).
constexpr unsigned long openFailedCode = 110;

struct FileImage {
    ReadStatus status = ReadStatus::ok;
    unsigned long errorCode = 0;  // code reported for the failing step (openFailedCode for the open)
    int systemError = 0;          // errno of the failing step (EIO for a read that ended early)
    std::vector<uint8_t> bytes;
};
// Reads a whole regular file in one go. A short read is a read failure.
// The bytes go into `memory` when it can hold them: a caller reading many
// files one after another hands back the last image's bytes, so that the
// system does not supply fresh pages for every file.
FileImage readWholeFile(const std::string& path, std::vector<uint8_t> memory = {});

// Names of the plain files in a directory (no directories, no hidden files),
// in the order the file system returns them; false when it cannot be searched.
bool listPlainFiles(const std::string& directory, std::vector<std::string>& names);

// The system's text for an error number, "unknown error" for 0. Unlike
// strerror it may be called by books converting at once.
std::string errorText(int error);

}  // namespace tolvane::files
