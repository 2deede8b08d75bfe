/*
 * Wraps POSIX calls so that a failure comes back as a value: an empty string, false, or a status
 * with an error code. Paths are tested with stat(), which follows symbolic links, so a link counts
 * as what it leads to.
 */
#include "driver/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tolvane::kernel {

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (!::getcwd(buffer.data(), buffer.size())) return {};
    return buffer.data();
}

bool setCurrentDirectory(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

// An existing directory makes mkdir() fail, which is ignored; the process umask narrows the 0777.
void createDirectory(const std::string& path) {
    if (!path.empty()) (void)::mkdir(path.c_str(), 0777);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileImage readWholeFile(const std::string& path) {
    FileImage image;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        image.status = ReadStatus::openFailed;
        image.errorCode = openFailedCode;
        return image;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // open() for reading succeeds on a directory, so one is caught here and reported as a
        // failed open. When fstat() fails, info is still all zero, which is no directory, and the
        // status is sizeFailed.
        image.status = S_ISDIR(info.st_mode) ? ReadStatus::openFailed : ReadStatus::sizeFailed;
        image.errorCode = S_ISDIR(info.st_mode) ? openFailedCode : static_cast<unsigned long>(errno);
        ::close(fd);
        return image;
    }
    image.bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // read() may give less than asked: 10 bytes can come as 4 and then 6. An interrupted call is
    // repeated; an end of file before the size fstat() gave leaves done short.
    while (done < image.bytes.size()) {
        ssize_t n = ::read(fd, image.bytes.data() + done, image.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done != image.bytes.size()) {
        image.status = ReadStatus::readFailed;
        image.errorCode = static_cast<unsigned long>(errno);
        ::close(fd);
        return image;
    }
    if (::close(fd) != 0) {
        image.status = ReadStatus::closeFailed;
        image.errorCode = static_cast<unsigned long>(errno);
    }
    return image;
}

bool listPlainFiles(const std::string& directory, std::vector<std::string>& names) {
    if (directory.empty()) return false;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = directory + "/" + entry->d_name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // names is appended to, not cleared, so it must come in empty for false to mean that nothing
    // was found.
    return !names.empty();
}

}  // namespace tolvane::kernel
