/*
 * Wraps POSIX calls for directories, file facts and reads, and reports failures as return values
 * instead of exceptions of its own. Functions that take a path ask the system anew at each call;
 * nothing is remembered between calls. The readers look at the descriptor they opened rather than
 * at the path again, so the facts and the bytes belong to one file. Three readers serve different
 * needs: the first bytes, a small text in few calls, and a whole file into memory that can be used
 * again.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/huge_pages.h"

namespace tolvane::files {

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    // getcwd fails when the path does not fit or the directory was removed; both give the empty
    // string.
    if (!::getcwd(buffer.data(), buffer.size())) return {};
    return buffer.data();
}

namespace {

// Makes one level; 0 when it is a directory afterwards.
int makeOneDirectory(const std::string& path) {
    // Tries to create first and looks only after EEXIST, so a directory that another process makes
    // at the same moment counts as success.
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    int error = errno;
    if (error != EEXIST) return error;
    // Something of that name exists: a directory, or a link to one, will do; a plain file gives
    // ENOTDIR.
    return isDirectory(path) ? 0 : ENOTDIR;
}

FileStat statOf(const struct stat& info) {
    auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    FileStat stat;
    stat.size = static_cast<uint64_t>(info.st_size);
    stat.device = static_cast<uint64_t>(info.st_dev);
    stat.inode = static_cast<uint64_t>(info.st_ino);
    stat.modifiedNs = nanoseconds(info.st_mtim);
    stat.changedNs = nanoseconds(info.st_ctim);
    return stat;
}

// error is the errno value and code the number reported to the outside; they differ for a failed
// open, where code is openFailedCode.
FileImage failedRead(ReadStatus status, int error, unsigned long code) {
    FileImage image;
    image.status = status;
    image.errorCode = code;
    image.systemError = error;
    return image;
}

// Reads count bytes; 0 when all came, else why not (EIO when the file ended
// before its size).
int readFully(int fd, uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        // A read may return less than asked, so each turn continues at done. An interrupted call
        // moved nothing and is repeated.
        ssize_t n = ::read(fd, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

int createDirectories(const std::string& path) {
    if (path.empty()) return ENOENT;
    // Every parent first, from the root down; "a//b" and a trailing "/" make
    // empty steps, which are passed over.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // "a//b2/" has slashes at 1, 2 and 5: the first makes "a", the second is passed over, the
        // third makes "a//b2". The search starts at 1, so the slash of an absolute path never
        // yields an empty parent.
        if (path[slash - 1] == '/') continue;
        if (int error = makeOneDirectory(path.substr(0, slash))) return error;
    }
    // The last level has no slash after it. After a trailing "/" it was already made in the loop,
    // and EEXIST on a directory counts as success.
    return makeOneDirectory(path);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int searchError(const std::string& path) {
    if (path.empty()) return ENOENT;
    // AT_EACCESS asks for the effective user, whose rights count when files are opened; plain
    // access would ask for the real one.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    // An empty file gives 0 too, so 0 does not tell whether the file exists.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool fileStat(const std::string& path, FileStat& stat) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Written only on success; after false the caller's stat holds what it held before.
    stat = statOf(info);
    return true;
}

int64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    // Directories have an identity too, so unlike fileStat this does not ask for a regular file.
    // stat follows links, which gives a link the identity of its target.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

std::vector<uint8_t> readFileStart(const std::string& path, size_t count) {
    std::vector<uint8_t> bytes;
    // Without O_NONBLOCK, opening a pipe would wait for a writer before fstat could turn it down.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(count);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::read(fd, bytes.data() + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Cut to what came: asking for 100 bytes of a 5-byte file returns 5. A read error also
        // ends here, with the bytes read before it.
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

bool readSmallFile(const std::string& path, std::string& text, FileStat* stat) {
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // Only a caller that passes stat has the file type checked.
    if (stat && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return false;
    }
    if (stat) *stat = statOf(info);
    char buffer[16384];
    bool ok = true;
    for (;;) {
        ssize_t n;
        do n = ::read(fd, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        // After an error text still holds the bytes that came before it, so the result has to be
        // looked at first.
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Saves the extra read that would return 0. A file of exactly 16384 bytes fills the buffer
        // and does need that second read.
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    ::close(fd);
    return ok;
}

FileImage readWholeFile(const std::string& path, std::vector<uint8_t> memory) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failedRead(ReadStatus::openFailed, errno, openFailedCode);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!S_ISREG(info.st_mode)) error = EINVAL;  // a device or a pipe has no size to read
    if (error) {
        ::close(fd);
        // A directory can be opened for reading, so it is noticed only by fstat; it is still
        // reported as a failed open, with EISDIR as the reason.
        if (error == EISDIR) return failedRead(ReadStatus::openFailed, error, openFailedCode);
        return failedRead(ReadStatus::sizeFailed, error, static_cast<unsigned long>(error));
    }
    FileImage image;
    // The bytes the memory holds need no clearing: the read overwrites them.
    image.bytes = std::move(memory);
    // The old memory is released before the new is reserved, so the two are not held at once.
    // reserve touches no contents, which lets the advice arrive before resize writes to the pages
    // for the first time.
    if (image.bytes.capacity() < static_cast<size_t>(info.st_size)) {
        image.bytes = std::vector<uint8_t>();
        image.bytes.reserve(static_cast<size_t>(info.st_size));
        adviseHugePages(image.bytes.data(), image.bytes.capacity());
    }
    // Stays within the capacity, so the buffer does not move. Only elements beyond the old size
    // are zeroed: going from 5000 bytes to 30 clears nothing.
    image.bytes.resize(static_cast<size_t>(info.st_size));
    if ((error = readFully(fd, image.bytes.data(), image.bytes.size())) != 0) {
        ::close(fd);
        FileImage failed = failedRead(ReadStatus::readFailed, error, static_cast<unsigned long>(error));
        failed.bytes = std::move(image.bytes);  // its size is still reported
        return failed;
    }
    // The bytes are complete by now and stay in the image; only the status tells of the failed
    // close.
    if (::close(fd) != 0) {
        image.status = ReadStatus::closeFailed;
        image.systemError = errno;
        image.errorCode = static_cast<unsigned long>(image.systemError);
    }
    return image;
}

// Adds to names without clearing it. With names empty at the start, a directory that holds no
// plain file gives false, just like one that cannot be opened.
bool listPlainFiles(const std::string& directory, std::vector<std::string>& names) {
    if (directory.empty()) return false;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        // This also drops "." and "..".
        if (entry->d_name[0] == '.') continue;
#ifdef DT_REG
        // The listing says what most entries are; only a link, or an entry
        // the file system does not describe, costs a look of its own.
        if (entry->d_type == DT_REG) {
            names.emplace_back(entry->d_name);
            continue;
        }
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
#endif
        // The entry name is relative to the directory, not to the current one. stat follows a
        // link, so a link to a file is listed under its own name and a dangling one is left out.
        std::string path = directory + "/" + entry->d_name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return !names.empty();
}

namespace {

// strerror_r comes in two kinds: the GNU one returns the text, the POSIX one
// fills the buffer and returns a status.
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) { return text; }
// The return type of strerror_r picks the overload at compile time, so one of the two stays
// uncalled on a given system.
[[maybe_unused]] const char* errorTextOf(int status, const char* buffer) {
    return status == 0 ? buffer : "unknown error";
}

}  // namespace

std::string errorText(int error) {
    if (error == 0) return "unknown error";
    char buffer[256] = "";
    // The text is copied into the returned string before buffer goes out of scope.
    return errorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace tolvane::files
